// face_pass.cpp - shading, back-face test and depth sort (to come).
#include "demo/face_pass.h"

void DrawModel() {}
void DrawFace(TVertex, TVertex, TVertex, uint8_t) {}
void SortFaces() {}
