// raster.cpp - scan conversion (to come).
#include "gfx/raster.h"

// Gives the scan conversion routines empty bodies: a call accepts whatever arguments it gets,
// touches no memory and returns at once.
void FlatTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t) {}
void AddTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t) {}
void HLine(int16_t, int16_t, int16_t, uint8_t) {}
void AddHLine(int16_t, int16_t, int16_t, int16_t) {}
void Line(int16_t, int16_t, int16_t, int16_t, uint8_t) {}
void FilledCircle(int16_t, int16_t, int16_t, uint8_t) {}
