// smooth.cpp - the smoothing filter (to come).
#include "demo/smooth.h"

void Smooth() {}
