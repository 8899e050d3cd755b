// extended.cpp - the C library's sine and cosine for the native extended type.
#include "core/types/extended.h"

#if !defined(VEXA_SOFT_EXTENDED)
#include <cmath>
Extended ExtSin(Extended v) { return sinl(v); }
Extended ExtCos(Extended v) { return cosl(v); }
#endif
