// rom_font.cpp - the platform's 8x8 font (glyphs to come).
#include "platform/rom_font.h"

#include <cstring>

namespace {
uint8_t Font[1024];
}

const uint8_t* RomFont() { return Font; }
void SetRomFont(const uint8_t* bytes) { std::memcpy(Font, bytes, sizeof Font); }
