// text.cpp - bitmap text (to come).
#include "gfx/text.h"

bool FontPixel(uint8_t, int, int) { return false; }
void DrawChar(int16_t, int16_t, uint8_t, uint8_t) {}
void WriteText(int16_t, int16_t, TShortString, uint8_t) {}
