// Bitmap text: the machine font's layout and its mapping in the first
// megabyte, FontPixel's bit order, DrawChar's clipping, WriteText's #0 rules
// and cell positions. The recorder's --font and --dump-font options are
// tested in tests/program/recorder_files_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gfx/framebuffer.h"
#include "core/gfx/text.h"
#include "pc/rom_font.h"
#include "core/machine/machine.h"
#include "tests/support/test_support.h"

namespace {

// Saves the font in use and puts it back, so that tests may install others.
class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessForTests();
        std::memcpy(Saved, RomFont(), sizeof Saved);
        ClearBuffer();
    }
    void TearDown() override { SetRomFont(Saved); }

    // Installs a font whose every glyph is a full 8x8 block of ink.
    static void UseSolidFont() {
        uint8_t solid[kRomFontBytes];
        std::memset(solid, 0xFF, sizeof solid);
        SetRomFont(solid);
    }
    // Ink pixels (non-zero bytes) of Buffer in columns x0..x1, rows y0..y1.
    static int InkIn(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += Buffer[y * 320 + x] != 0;
        return n;
    }

    uint8_t Saved[kRomFontBytes];
};

TEST_F(TextTest, OwnFontIsMappedAtFFA6EInRomLayoutWithBlankControlCodes) {
    const uint8_t* font = RomFont();
    for (uint32_t i = 0; i < kRomFontBytes; ++i)
        ASSERT_EQ(ReadLowMemory(kRomFontAddress + i), font[i]) << i;
    // Nothing else of the first megabyte is mapped.
    EXPECT_EQ(ReadLowMemory(kRomFontAddress - 1), 0);
    EXPECT_EQ(ReadLowMemory(kRomFontAddress + kRomFontBytes), 0);

    for (int c = 0; c < 128; ++c) {
        int ink = 0;
        for (int r = 0; r < 8; ++r) ink += font[8 * c + r] != 0;
        const bool printable = c > 32 && c < 127;
        EXPECT_EQ(ink != 0, printable) << "glyph " << c;
    }
    // 'A' as drawn: "..##....", ".####...", "##..##..", "##..##..",
    // "######..", "##..##..", "##..##..", "........".
    const uint8_t a[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    EXPECT_EQ(std::memcmp(font + 8 * 'A', a, 8), 0);
    // '_' is a full bottom row, the cursor of the caption.
    const uint8_t underscore[8] = {0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(std::memcmp(font + 8 * '_', underscore, 8), 0);
    // Capitals leave column 7 clear, so that neighbouring letters stay apart.
    for (int c = 'A'; c <= 'Z'; ++c)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(font[8 * c + r] & 1, 0) << char(c) << " row " << r;
}

TEST_F(TextTest, FontPixelReadsByte8ChPlusRowWithBit7AsColumn0) {
    // Glyph 'A' a diagonal from top-left; glyph 'B' only its last row, rightmost bit.
    uint8_t font[kRomFontBytes] = {};
    for (int r = 0; r < 8; ++r) font[8 * 'A' + r] = static_cast<uint8_t>(0x80 >> r);
    font[8 * 'B' + 7] = 0x01;
    SetRomFont(font);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(FontPixel('A', c, r), c == r) << c << "," << r;
            EXPECT_EQ(FontPixel('B', c, r), c == 7 && r == 7) << c << "," << r;
            EXPECT_FALSE(FontPixel('@', c, r));
            EXPECT_FALSE(FontPixel('C', c, r));
        }
}

TEST_F(TextTest, CodesFrom128DrawNothingEvenWhenTheFontIsSolid) {
    UseSolidFont();
    EXPECT_TRUE(FontPixel(127, 7, 7));
    for (int c = 128; c < 256; ++c) {
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col) ASSERT_FALSE(FontPixel(uint8_t(c), col, r)) << c;
        DrawChar(100, 100, static_cast<uint8_t>(c), 7);
    }
    EXPECT_EQ(InkIn(0, 0, 319, 199), 0);
    // Such a character still takes up its cell in a text.
    WriteText(100, 100,
              MakeShortString("A\xC8"
                              "B"),
              7);
    EXPECT_EQ(InkIn(100, 100, 107, 107), 64);
    EXPECT_EQ(InkIn(108, 100, 115, 107), 0);
    EXPECT_EQ(InkIn(116, 100, 123, 107), 64);
}

TEST_F(TextTest, DrawCharPutsTheGlyphAtItsCellAndClipsAtTheEdges) {
    struct TCase {
        int16_t X, Y;
        int Ink;  // pixels of the solid glyph that PutPixel keeps
    } const cases[] = {
        {100, 100, 64},      {0, 50, 56},     // loses its leftmost column (x = 0)
        {50, 0, 56},                          // loses its top row (y = 0)
        {0, 0, 49},          {311, 50, 64},   // ends at column 318, the last one written
        {1, 1, 64},                           // starts at the first column and row written
        {311, 191, 64},                       // ends at column 318 and row 198
        {312, 50, 56},                        // loses column 319
        {50, 192, 56},                        // loses row 199
        {312, 192, 49},                       // loses column 319 and row 199
        {319, 50, 0},                         // wholly beyond the last writable column
        {-6, 50, 8},                          // only its rightmost column lands, at x = 1
        {-7, 50, 0},                          // its rightmost column would be x = 0
        {50, -7, 0},         {32767, 50, 0},  // sums in 32 bits do not wrap onto the screen
        {-32768, -32768, 0},
    };
    UseSolidFont();
    for (const auto& c : cases) {
        ClearBuffer();
        DrawChar(c.X, c.Y, 'X', 33);
        EXPECT_EQ(InkIn(0, 0, 319, 199), c.Ink) << c.X << "," << c.Y;
        // Whatever is drawn lies inside the cell, in the colour given.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inCell = x >= c.X && x <= c.X + 7 && y >= c.Y && y <= c.Y + 7;
                if (Buffer[y * 320 + x] != 0) {
                    ASSERT_TRUE(inCell) << c.X << "," << c.Y << ": " << x << "," << y;
                    ASSERT_EQ(Buffer[y * 320 + x], 33);
                }
            }
    }
}

TEST_F(TextTest, OwnGlyphLandsExactlyInTheCaptionCellInItsColour) {
    DrawChar(1, 2, 'v', 90);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inCell = x >= 1 && x <= 8 && y >= 2 && y <= 9;
            const bool ink = inCell && FontPixel('v', x - 1, y - 2);
            ASSERT_EQ(Buffer[y * 320 + x], ink ? 90 : 0) << x << "," << y;
        }
}

TEST_F(TextTest, WriteTextStopsBeforeA0FromPosition2AndAtTheEndOfItsCopy) {
    struct TCase {
        const char* Name;
        std::string Text;
        int Cells;
    } const cases[] = {
        {"plain", "ABC", 3},
        {"#0 inside ends it", std::string("AB\0CD", 5), 2},
        {"#0 first is drawn as glyph 0", std::string("\0AB", 3), 3},
        {"#0 first then #0 again", std::string("\0\0A", 3), 1},
        {"empty: glyph 0 in one cell", "", 1},
    };
    UseSolidFont();
    for (const auto& c : cases) {
        ClearBuffer();
        TShortString text;
        for (char ch : c.Text) text.Chars[text.Length++] = ch;
        WriteText(16, 40, text, 5);
        for (int cell = 0; cell < 8; ++cell)
            EXPECT_EQ(InkIn(16 + 8 * cell, 40, 23 + 8 * cell, 47), cell < c.Cells ? 64 : 0)
                << c.Name << ", cell " << cell;
        // Only the text's row of cells is touched.
        EXPECT_EQ(InkIn(0, 0, 319, 199), 64 * c.Cells) << c.Name;
    }
}

TEST_F(TextTest, WriteTextOf255CharactersDrawsAllOfThemAndNothingAfter) {
    UseSolidFont();
    TShortString text;
    for (int i = 0; i < 255; ++i) text.Chars[text.Length++] = 'x';
    // Cell k (from 0) at x + 8k: cell 254, the last, lands at column 8.
    WriteText(static_cast<int16_t>(8 - 8 * 254), 60, text, 5);
    EXPECT_EQ(InkIn(1, 60, 7, 67), 56);   // cell 253, its column 0 clipped
    EXPECT_EQ(InkIn(8, 60, 15, 67), 64);  // cell 254
    EXPECT_EQ(InkIn(16, 60, 319, 199), 0);
    EXPECT_EQ(text.Length, 255);  // the caller's text is untouched
}

TEST_F(TextTest, ReadoutCellsEndAtColumn318AndANinthCharacterLeavesNoPixel) {
    UseSolidFont();
    WriteText(255, 182, MakeShortString("123456789"), 100);
    EXPECT_EQ(InkIn(255, 182, 318, 189), 64 * 8);
    EXPECT_EQ(Buffer[182 * 320 + 318], 100);
    EXPECT_EQ(InkIn(0, 0, 319, 199), 64 * 8);
}

TEST_F(TextTest, TextIsTransparentAndDrawingItTwiceChangesNothing) {
    for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(i * 13 + i / 320);
    uint8_t picture[kBufferBytes];
    std::memcpy(picture, Buffer, sizeof picture);
    const TShortString text = MakeShortString("Hi, 42 fps");
    WriteText(30, 20, text, 200);
    uint8_t once[kBufferBytes];
    std::memcpy(once, Buffer, sizeof once);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int cell = (x - 30) / 8;
            const bool ink =
                x >= 30 && cell < text.Length && y >= 20 && y < 28 &&
                FontPixel(static_cast<uint8_t>(text.Chars[cell]), (x - 30) % 8, y - 20);
            ASSERT_EQ(Buffer[y * 320 + x], ink ? 200 : picture[y * 320 + x]) << x << "," << y;
        }
    WriteText(30, 20, text, 200);
    EXPECT_EQ(std::memcmp(once, Buffer, sizeof once), 0);
}

}  // namespace
