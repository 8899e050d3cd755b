// The terminal's picture through chafa: its symbols decoded back into dots
// (the caption's columns at 160 columns, the codes of each colour kind),
// and the sixel and kitty pictures. Skipped in a build without chafa.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/demo/main_routine.h"
#include "core/gfx/vertex.h"
#include "frontends/terminal_cells.h"
#include "tests/support/picture_files.h"
#include "tests/support/terminal_encode.h"
#include "tests/support/test_support.h"

namespace {

// What a redraw leaves on the terminal, cell by cell, as colours: the
// characters of the picture decoded into two columns of four dots, SGR
// colours of any kind through xterm's palette; and which kinds of SGR
// colour codes came.
class SymbolTerminal {
  public:
    struct TCell {
        uint32_t Symbol = ' ';
        uint32_t Fg = 0, Bg = 0;
    };
    SymbolTerminal(int columns, int rows) : Columns(columns), Cells(columns * rows) {}
    void Feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            if (s[i] == '\x1b') {
                size_t j = i + 2;
                while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
                ASSERT_LT(j, s.size()) << "cut sequence";
                Sequence(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
                continue;
            }
            const auto b = static_cast<unsigned char>(s[i]);
            const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            uint32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
            for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 63);
            i += static_cast<size_t>(n);
            ASSERT_TRUE(Row >= 0 && Column < Columns);
            Cells[Row * Columns + Column++] = {c, Fg, Bg};
        }
    }
    // The colour of dot (`x` 0..1, `y` 0..3) of a cell; -1 for a character
    // that is not one of the picture's.
    int64_t Dot(int column, int row, int x, int y) const {
        const TCell& c = Cells[row * Columns + column];
        const int mask = Mask(c.Symbol);
        if (mask < 0) return -1;
        return mask >> (y * 2 + x) & 1 ? c.Fg : c.Bg;
    }
    std::set<std::string> Kinds;  // "reset", "24-bit", "256", "16", or the odd code itself

  private:
    static int Bits(const char* rows) {  // 8 characters: 4 rows of 2, '#' set
        int m = 0;
        for (int k = 0; k < 8; ++k) m |= (rows[k] == '#') << k;
        return m;
    }
    static int Mask(uint32_t c) {
        if (c >= 0x2800 && c <= 0x28FF) {  // braille: dots 1-3 and 7 left, 4-6 and 8 right
            static const int kDot[8] = {0, 2, 4, 1, 3, 5, 6, 7};
            int m = 0;
            for (int k = 0; k < 8; ++k) m |= ((c - 0x2800) >> k & 1) << kDot[k];
            return m;
        }
        switch (c) {
            case ' ': return 0;
            case 0x2588: return 255;
            case 0x2580: return Bits("####....");
            case 0x2584: return Bits("....####");
            case 0x258C: return Bits("#.#.#.#.");
            case 0x2590: return Bits(".#.#.#.#");
            case 0x2596: return Bits("....#.#.");
            case 0x2597: return Bits(".....#.#");
            case 0x2598: return Bits("#.#.....");
            case 0x259D: return Bits(".#.#....");
            case 0x2599: return Bits("#.#.####");
            case 0x259A: return Bits("#.#..#.#");
            case 0x259B: return Bits("#####.#.");
            case 0x259C: return Bits("####.#.#");
            case 0x259E: return Bits(".#.##.#.");
            case 0x259F: return Bits(".#.#####");
            default: return -1;
        }
    }
    void Sequence(const std::string& params, char final) {
        const std::vector<int> p = CsiParameters(params);
        if (final == 'H') {
            Row = p[0] - 1;
            Column = p[1] - 1;
        } else if (final == 'C') {
            Column += params.empty() ? 1 : p[0];
        } else if (final == 'J') {
            for (TCell& c : Cells) c = TCell{};
        } else if (final == 'm') {
            for (size_t k = 0; k < p.size(); ++k) {
                const int v = p[k];
                if (v == 0) {
                    Kinds.insert("reset");
                } else if ((v == 38 || v == 48) && k + 4 < p.size() + 0 && p[k + 1] == 2) {
                    (v == 38 ? Fg : Bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                    Kinds.insert("24-bit");
                    k += 4;
                } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                    (v == 38 ? Fg : Bg) = TerminalPaletteColour(p[k + 2]);
                    Kinds.insert(p[k + 2] >= 16 ? "256" : "256 below 16");
                    k += 2;
                } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                    Fg = TerminalPaletteColour(v < 90 ? v - 30 : v - 90 + 8);
                    Kinds.insert("16");
                } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                    Bg = TerminalPaletteColour(v < 100 ? v - 40 : v - 100 + 8);
                    Kinds.insert("16");
                } else {
                    Kinds.insert(params);
                }
            }
        }
    }
    int Columns;
    std::vector<TCell> Cells;
    int Row = -1, Column = 0;
    uint32_t Fg = 0, Bg = 0;
};

int Brightness(int64_t rgb) {  // 0 for a character not of the picture
    if (rgb < 0) return 0;
    return static_cast<int>(((rgb >> 16 & 255) + (rgb >> 8 & 255) + (rgb & 255)) / 3);
}

// Frame 399 of the recorder: the whole caption "Flat shading" with its// Frame 399 of the demo: the whole caption "Flat shading" with its cursor,
// in the grey ramp the demo sets; drawn in this process by the frame loop
// under the headless front end, as the recorder draws it.
const std::string& CaptionFrame() {
    static const std::string frame = [] {
        UseHeadlessForTests();
        InitTrigTables();
        LoadShippedModel();
        SetUpFrameLoop();
        for (int k = 0; k < 400; ++k) RunFrame();
        return std::string(reinterpret_cast<const char*>(VgaScreen()), kScreenBytes);
    }();
    return frame;
}

TEST(TerminalSymbolsTest, EveryColumnOfTheCaptionShowsAt160ColumnsInEachColourKind) {
    if (!TerminalHasChafa()) GTEST_SKIP() << "built without chafa: half blocks only";
    const std::string& frame = CaptionFrame();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kScreenBytes));
    const auto* screen = reinterpret_cast<const uint8_t*>(frame.data());
    const std::vector<TDacEntry> dac = GreyRamp();
    constexpr uint8_t kCaption = 90;  // the caption's colour, rows 2..9
    struct Case {
        TTerminalColours Colours;
        const char* Kind;
    } cases[] = {{TTerminalColours::TrueColour, "24-bit"},
                 {TTerminalColours::Indexed256, "256"},
                 {TTerminalColours::Indexed16, "16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        SetTerminalEncoding({TTerminalPicture::Symbols, c.Colours, 0, 0});
        SymbolTerminal terminal(160, 60);
        terminal.Feed(Encode(screen, dac.data(), 160, 60, true));
        EXPECT_EQ(terminal.Kinds, (std::set<std::string>{"reset", c.Kind}));
        // At 160 columns a cell holds two columns of the picture: every
        // column of the caption's vertical strokes (three pixels or more)
        // shows lit in its half of a cell of the caption's rows, and a
        // column with no caption beside it stays dark. (Half blocks, one
        // pixel sampled for each half cell, lose every second column.)
        std::string shown, wanted;
        for (int x = 0; x < 100; ++x) {
            int inColumn = 0;
            bool nearCaption = false;
            for (int y = 2; y < 10; ++y)
                for (int dx = -1; dx <= 1; ++dx) {
                    const bool lit = x + dx >= 0 && screen[y * 320 + x + dx] == kCaption;
                    nearCaption |= lit;
                    inColumn += lit && dx == 0;
                }
            int brightest = 0;
            for (int row = 0; row < 3; ++row)
                for (int y = 0; y < 4; ++y)
                    brightest = std::max(brightest, Brightness(terminal.Dot(x / 2, row, x % 2, y)));
            wanted += inColumn >= 3 ? '#' : nearCaption ? '?' : '.';
            shown += brightest >= 40 ? '#' : brightest >= 10 ? '+' : '.';
        }
        for (int x = 0; x < 100; ++x)
            if (wanted[x] != '?') {
                EXPECT_EQ(shown[x], wanted[x]) << x << "\n" << wanted << "\n" << shown;
            }
    }
}

TEST(TerminalSymbolsTest, ColourKindsGiveOnlyTheirOwnCodesAndRedrawOnlyChangedCells) {
    if (!TerminalHasChafa()) GTEST_SKIP() << "built without chafa: half blocks only";
    const std::string& frame = CaptionFrame();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kScreenBytes));
    std::vector<uint8_t> screen(frame.begin(), frame.end());
    const std::vector<TDacEntry> dac = GreyRamp();
    for (const TTerminalColours colours :
         {TTerminalColours::Indexed256, TTerminalColours::Indexed16})
        for (auto [columns, rows] : {std::pair{160, 60}, {80, 24}}) {
            SCOPED_TRACE(columns);
            SetTerminalEncoding({TTerminalPicture::Symbols, colours, 0, 0});
            SymbolTerminal terminal(columns, rows);
            terminal.Feed(Encode(screen.data(), dac.data(), columns, rows, true));
            EXPECT_EQ(terminal.Kinds.size(), 2u);
            EXPECT_EQ(*terminal.Kinds.begin(),
                      colours == TTerminalColours::Indexed16 ? "16" : "256");
            EXPECT_EQ(Encode(screen.data(), dac.data(), columns, rows, false), "");
            // A spot of white in the middle: a few cells, not the picture.
            for (int y = 96; y < 104; ++y)
                for (int x = 156; x < 164; ++x) screen[y * 320 + x] = 255;
            const std::string spot = Encode(screen.data(), dac.data(), columns, rows, false);
            EXPECT_GT(spot.size(), 0u);
            EXPECT_LT(spot.size(), 400u) << spot;
            std::copy(frame.begin(), frame.end(), screen.begin());
        }
}

TEST(TerminalPixelsTest, SixelAndKittyPicturesFillTheFittedCellsAndComeOnlyOnChange) {
    if (!TerminalHasChafa()) GTEST_SKIP() << "built without chafa: half blocks only";
    const std::string& frame = CaptionFrame();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kScreenBytes));
    const auto* screen = reinterpret_cast<const uint8_t*>(frame.data());
    const std::vector<TDacEntry> dac = GreyRamp();
    struct Case {
        TTerminalPicture Picture;
        const char* Start;  // what the picture begins with, after the cursor move
    } cases[] = {{TTerminalPicture::Sixel, "\x1b[3;1H\x1bP0;1;0q\"1;1;960;714"},
                 {TTerminalPicture::Kitty, "\x1b[3;1H\x1b_G"}};
    for (const Case& c : cases) {
        // xterm's 6x13 cells at 160x60: 160 x 55 cells, the last row free.
        SetTerminalEncoding({c.Picture, TTerminalColours::Indexed16, 6, 13});
        EXPECT_EQ(CurrentTerminalEncoding().Picture, c.Picture);
        const std::string bytes = Encode(screen, dac.data(), 160, 60, true);
        EXPECT_NE(bytes.find(c.Start), std::string::npos) << bytes.substr(0, 80);
        EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
        EXPECT_EQ(Encode(screen, dac.data(), 160, 60, false), "") << "nothing changed";
    }
    // Without a cell size the picture is symbols.
    SetTerminalEncoding({TTerminalPicture::Sixel, TTerminalColours::TrueColour, 0, 0});
    EXPECT_EQ(CurrentTerminalEncoding().Picture, TTerminalPicture::Symbols);
}

}  // namespace
