// rom_font.h - the 8x8 font of 128 glyphs that the platform maps at linear
// 0xFFA6E, in the ROM layout: glyph c at 8*c, byte r = row r from the top,
// bit 7 the leftmost column.
#pragma once

#include <cstdint>

// The 1,024 bytes of the font in use.
const uint8_t* RomFont();
// Replaces the font in use with 1,024 bytes of another one (copied).
void SetRomFont(const uint8_t* bytes);
