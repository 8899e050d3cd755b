// text.cpp - bitmap text in the machine's 8x8 ROM font.
//
// The font is read a byte at a time through the machine's view of the first
// megabyte. Codes 128..255 have no glyph: the ROM table ends after code 127,
// so FontPixel answers "no ink" for them without reading anything, and they
// draw nothing (their cell is still used up, so the text after them keeps
// its place).
//
// WriteText walks a copy of the text with a #0 appended, where the copy, as
// any short string, keeps at most 255 characters. The first character is
// always drawn; the walk stops before a #0 at position 2 or later and also
// at the end of the copy. So:
//   - an empty text draws glyph 0 in its first cell (the copy is just the
//     terminator), which is blank in the machine's own font;
//   - a text of 255 characters has no room left for the terminator and is
//     drawn whole, all 255 cells.
// Nothing beyond the copy is ever read.
#include "core/gfx/text.h"

#include "core/gfx/framebuffer.h"
#include "core/machine/machine.h"

namespace {

constexpr uint32_t kGlyphsInRom = kRomFontBytes / 8;  // codes 0..127

}  // namespace

bool FontPixel(uint8_t ch, int col, int row) {
    if (ch >= kGlyphsInRom) return false;
    const uint8_t bits = ReadLowMemory(kRomFontAddress + 8u * ch + static_cast<uint32_t>(row));
    return ((bits >> (7 - col)) & 1) != 0;
}

// The glyph's eight row bytes are read once per cell (the font is ROM: the
// bytes FontPixel would read pixel by pixel are these), then drawn column by
// column, each column top to bottom, as FontPixel and PutPixel would.
void DrawChar(int16_t x, int16_t y, uint8_t ch, uint8_t colour) {
    if (ch >= kGlyphsInRom) return;  // FontPixel: no ink at all
    uint8_t rows[8];
    for (uint32_t row = 0; row < 8; ++row)
        rows[row] = ReadLowMemory(kRomFontAddress + 8u * ch + row);
    if (x >= 1 && x + 7 <= 318 && y >= 1 && y + 7 <= 198) {
        // The whole cell passes PutPixel's test: its stores, directly.
        uint8_t* const cell = Buffer + y * kBufferWidth + x;
        for (int32_t col = 0; col < 8; ++col) {
            const uint8_t mask = static_cast<uint8_t>(0x80u >> col);
            for (int32_t row = 0; row < 8; ++row)
                if (rows[row] & mask) cell[row * kBufferWidth + col] = colour;
        }
        return;
    }
    for (int32_t col = 0; col < 8; ++col) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> col);
        for (int32_t row = 0; row < 8; ++row)
            if (rows[row] & mask)
                PutPixel(static_cast<uint32_t>(x + col), static_cast<uint32_t>(y + row), colour);
    }
}

void WriteText(int16_t x, int16_t y, TShortString text, uint8_t colour) {
    // The copy with its terminator, which a 255-character text has no room for.
    TShortString copy = text;
    if (copy.Length < kShortStringMax) copy.Chars[copy.Length++] = 0;

    int32_t offset = 0;
    int position = 1;
    for (;;) {
        DrawChar(static_cast<int16_t>(x + offset), y, static_cast<uint8_t>(copy.At(position)),
                 colour);
        offset += 8;
        ++position;
        if (position > copy.Length || copy.At(position) == 0) break;
    }
}
