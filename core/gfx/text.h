// text.h - bitmap text in the machine's 8x8 ROM font.
//
// WriteText draws a text left to right in cells 8 pixels apart; only ink is
// drawn, and only where PutPixel would store it.
#pragma once

#include <cstdint>

#include "core/types/short_string.h"

// True when glyph ch has ink at column col (0 = left) of row row.
bool FontPixel(uint8_t ch, int col, int row);
// Draws one glyph with its top-left corner at (x, y).
void DrawChar(int16_t x, int16_t y, uint8_t ch, uint8_t colour);
// Draws a text (taken by value) from (x, y).
void WriteText(int16_t x, int16_t y, TShortString text, uint8_t colour);
