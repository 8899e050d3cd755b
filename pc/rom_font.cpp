// rom_font.cpp - the machine's 8x8 font of 128 glyphs in the ROM layout.
//
// The glyphs of codes 32..126 are drawn in rom_font_glyphs.inc as rows of
// '#' and '.'; they are converted here, at compile time, to the layout the
// core reads at linear 0xFFA6E: glyph c at byte 8*c, byte r = row r from the
// top, bit 7 = the leftmost column. Code 0, the control codes 1..31 and
// code 127 are blank. A font loaded with SetRomFont replaces it for the run.
#include "pc/rom_font.h"

#include <cstring>

#include "core/machine/machine.h"

namespace {

// One drawn glyph: its code and eight rows of eight '#' or '.'.
struct TGlyphArt {
    char Code;
    const char* Rows[8];
};

constexpr TGlyphArt kGlyphArt[] = {
#include "pc/rom_font_glyphs.inc"
};

constexpr int kFirstDrawn = 32;
constexpr int kLastDrawn = 126;

// True when the drawings cover codes 32..126 once each, in order, with
// eight rows of exactly eight '#' or '.' each.
constexpr bool GlyphArtIsWellFormed() {
    if (sizeof kGlyphArt / sizeof kGlyphArt[0] != kLastDrawn - kFirstDrawn + 1) return false;
    for (int g = 0; g <= kLastDrawn - kFirstDrawn; ++g) {
        if (kGlyphArt[g].Code != static_cast<char>(kFirstDrawn + g)) return false;
        for (const char* row : kGlyphArt[g].Rows) {
            int n = 0;
            for (; row[n] != 0; ++n)
                if (row[n] != '#' && row[n] != '.') return false;
            if (n != 8) return false;
        }
    }
    return true;
}
static_assert(GlyphArtIsWellFormed(),
              "rom_font_glyphs.inc: each of the codes 32..126 once, in order, "
              "with eight rows of eight '#' or '.'");

// The 1,024 bytes of the font in the ROM layout.
struct TFontBytes {
    uint8_t Bytes[kRomFontBytes];
};

constexpr TFontBytes BuildFont() {
    TFontBytes font{};
    for (const TGlyphArt& glyph : kGlyphArt) {
        const int base = 8 * static_cast<unsigned char>(glyph.Code);
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = 0;
            for (int col = 0; col < 8; ++col)
                if (glyph.Rows[r][col] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> col));
            font.Bytes[base + r] = bits;
        }
    }
    return font;
}

constexpr TFontBytes kOwnFont = BuildFont();

TFontBytes Font = kOwnFont;

}  // namespace

const uint8_t* RomFont() { return Font.Bytes; }
void SetRomFont(const uint8_t* bytes) { std::memcpy(Font.Bytes, bytes, sizeof Font.Bytes); }
