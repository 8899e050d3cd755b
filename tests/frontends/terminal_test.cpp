// The terminal front end: the picture fit; the half-block encoding checked
// by a small terminal model over a run of changing frames; chafa's symbols
// decoded back into dots (the caption's columns at 160 columns, the codes
// of each colour kind), the sixel and kitty pictures, the start-up query's
// answers, the colours from the environment; and the real vexa in tmux
// (the picture drawn, a key ends it and stays for the next program, the
// terminal restored after a key and after signals).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontends/terminal.h"
#include "pc/vga.h"
#include "tests/support/frontend_support.h"
#include "tests/support/picture_files.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TerminalPictureRectTest, FitsAt4By3WithCellsTwiceAsTallAndCentres) {
    struct Case {
        int Columns, Rows;
        TCellRect Want;
    } cases[] = {
        {160, 60, {0, 0, 160, 60}},     {80, 24, {8, 0, 64, 24}},  // rows limit
        {100, 100, {0, 31, 100, 38}},                              // columns limit
        {400, 200, {40, 40, 320, 120}},                            // never more than 320 columns
        {0, 24, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TCellRect r = TerminalPictureRect(c.Columns, c.Rows);
        EXPECT_EQ(r.Column, c.Want.Column) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(r.Row, c.Want.Row) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(r.Columns, c.Want.Columns) << c.Columns << "x" << c.Rows;
        EXPECT_EQ(r.Rows, c.Want.Rows) << c.Columns << "x" << c.Rows;
    }
}

// A model of the terminal: cursor moves, SGR colours, three characters.
// The numbers of a control sequence's parameters ("12;34"), -1 for a
// private marker ('?').
std::vector<int> CsiParameters(const std::string& params) {
    std::vector<int> p;
    for (size_t k = 0; k <= params.size();) {
        const size_t e = std::min(params.find(';', k), params.size());
        p.push_back(params[k] == '?' ? -1 : std::atoi(params.c_str() + k));
        k = e + 1;
    }
    return p;
}

class TerminalModel {
  public:
    struct TCell {
        int64_t Upper = -1, Lower = -1;  // colours the cell shows
    };
    TerminalModel(int columns, int rows) : Columns(columns), Rows(rows), Cells(columns * rows) {}
    void Feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\x1b') {
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
                ASSERT_LT(j, s.size()) << "cut sequence";
                Sequence(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
            } else if (s.compare(i, 3, "\xE2\x96\x80") == 0) {
                Put(Fg, Bg);
                i += 3;
            } else if (s.compare(i, 3, "\xE2\x96\x88") == 0) {
                Put(Fg, Fg);
                i += 3;
            } else {
                ASSERT_EQ(s[i], ' ') << "at " << i;
                Put(Bg, Bg);
                ++i;
            }
        }
    }
    const TCell& At(int column, int row) const { return Cells[row * Columns + column]; }

  private:
    void Sequence(const std::string& params, char final) {
        const std::vector<int> p = CsiParameters(params);
        if (final == 'H') {
            Row = p[0] - 1;
            Column = p[1] - 1;
        } else if (final == 'C') {
            ASSERT_GE(Row, 0) << "relative move from an unknown place";
            Column += params.empty() ? 1 : p[0];
        } else if (final == 'J') {
            for (TCell& c : Cells) c = TCell{};
        } else if (final == 'm') {
            for (size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 0) Fg = Bg = -1;
                if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() + 0 && p[k + 1] == 2) {
                    const int64_t rgb = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                    (p[k] == 38 ? Fg : Bg) = rgb;
                    k += 4;
                }
            }
        }
    }
    void Put(int64_t upper, int64_t lower) {
        ASSERT_TRUE(Row >= 0 && Row < Rows && Column >= 0 && Column < Columns);
        ASSERT_TRUE(upper >= 0 && lower >= 0) << "colour not set";
        Cells[Row * Columns + Column] = {upper, lower};
        if (++Column == Columns) Row = -1;  // pending wrap: place unknown
    }
    int Columns, Rows;
    std::vector<TCell> Cells;
    int Row = -1, Column = 0;
    int64_t Fg = -1, Bg = -1;
};

int64_t Rgb(const TDacEntry* dac, uint8_t index) {
    const TDacEntry& e = dac[index];
    return DacTo8(e.Red) << 16 | DacTo8(e.Green) << 8 | DacTo8(e.Blue);
}

std::string Encode(const uint8_t* screen, const TDacEntry* dac, int columns, int rows, bool full) {
    static std::vector<char> out(4 << 20);
    return std::string(
        out.data(), EncodeTerminalFrame(screen, dac, columns, rows, full, out.data(), out.size()));
}

// The half-block encoder, the picture of a build without chafa.
TEST(TerminalEncodeTest, RedrawsLeaveTheTerminalShowingEveryFrameAndSendOnlyChanges) {
    SetTerminalEncoding({TTerminalPicture::HalfBlocks, TTerminalColours::TrueColour, 0, 0});
    static uint8_t screen[kScreenBytes];
    TDacEntry dac[256];
    for (int i = 0; i < 256; ++i)
        dac[i] = {static_cast<uint8_t>(i / 4), static_cast<uint8_t>(i % 64),
                  static_cast<uint8_t>(63 - i / 4)};
    std::mt19937 random(7);
    for (auto [columns, rows] : {std::pair{160, 60}, {80, 24}, {101, 37}}) {
        TerminalModel terminal(columns, rows);
        const TCellRect r = TerminalPictureRect(columns, rows);
        std::fill(std::begin(screen), std::end(screen), 0);
        for (int frame = 0; frame < 12; ++frame) {
            // Blocks of colour, moved a little each frame; the palette too.
            for (int n = 0; n < 40; ++n) {
                const int x0 = random() % 300, y0 = random() % 180;
                const uint8_t c = static_cast<uint8_t>(random());
                for (int y = y0; y < y0 + 20; ++y)
                    for (int x = x0; x < x0 + 20; ++x) screen[y * 320 + x] = c;
            }
            if (frame == 6) dac[0] = {10, 20, 30};
            const std::string bytes = Encode(screen, dac, columns, rows, frame == 0);
            ASSERT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
            ASSERT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
            terminal.Feed(bytes);
            for (int cy = 0; cy < r.Rows; ++cy)
                for (int cx = 0; cx < r.Columns; ++cx) {
                    const int x = (2 * cx + 1) * 320 / (2 * r.Columns);
                    const int upper = (4 * cy + 1) * 200 / (4 * r.Rows);
                    const int lower = (4 * cy + 3) * 200 / (4 * r.Rows);
                    const auto& cell = terminal.At(r.Column + cx, r.Row + cy);
                    ASSERT_EQ(cell.Upper, Rgb(dac, screen[upper * 320 + x]))
                        << frame << " " << cx << "," << cy;
                    ASSERT_EQ(cell.Lower, Rgb(dac, screen[lower * 320 + x]))
                        << frame << " " << cx << "," << cy;
                }
            // Outside the picture nothing is drawn.
            if (r.Column > 0) {
                EXPECT_EQ(terminal.At(r.Column - 1, r.Row).Upper, -1);
            }
        }
        EXPECT_EQ(Encode(screen, dac, columns, rows, false), "") << "nothing changed, nothing sent";
        EXPECT_NE(Encode(screen, dac, columns + 1, rows, false).find("\x1b[2J"), std::string::npos)
            << "a new size redraws everything";
    }
}

TEST(TerminalEncodeTest, ColoursAreSetOnlyWhenTheyChangeAndOneCellCostsFewBytes) {
    SetTerminalEncoding({TTerminalPicture::HalfBlocks, TTerminalColours::TrueColour, 0, 0});
    static uint8_t screen[kScreenBytes];
    TDacEntry dac[256] = {};
    dac[1] = {63, 0, 0};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (y * 60 / 100) % 2 ? 0 : 1;
    // 160x60: every cell red over black.
    const std::string full = Encode(screen, dac, 160, 60, true);
    EXPECT_EQ(Count(full, "\xE2\x96\x80"), 160u * 60);
    EXPECT_EQ(Count(full, "38;2;"), 1u);
    EXPECT_EQ(Count(full, "48;2;"), 1u);
    EXPECT_LT(full.size(), 160u * 60 * 3 + 60 * 9 + 64);

    screen[102 * 320 + 161] = 1;  // the lower half of cell (80, 30) turns red
    const std::string one = Encode(screen, dac, 160, 60, false);
    EXPECT_EQ(Count(one, "\xE2\x96\x88") + Count(one, "\xE2\x96\x80") + Count(one, " "), 1u) << one;
    EXPECT_LT(one.size(), 40u) << one;
}

// --- chafa's symbols and colours, and the pixel pictures.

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

// Frame 399 of the recorder: the whole caption "Flat shading" with its
// cursor, in the grey ramp the demo sets.
const std::string& CaptionFrame() {
    static const std::string frame = [] {
        TTempDir dir;
        CopyShippedModel(dir.Path());
        const TRunResult run =
            RunProgram({RecordPath(), "--frames", "400", "--raw", "frames.raw"}, dir.Path());
        const std::string all = ReadFile(dir.Path() + "/frames.raw");
        return run.Status == 0 && all.size() == 400u * kScreenBytes
                   ? all.substr(all.size() - kScreenBytes)
                   : std::string();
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

TEST(TerminalQueryTest, AnswersAreReadAndEverythingElseIsAKey) {
    struct Case {
        std::string Bytes;
        bool Answered, Sixel, Kitty;
        int CellWidth, CellHeight;
        std::string Keys;
    } cases[] = {
        {"\x1b[?62;4;9;22c", true, true, false, 0, 0, ""},  // DA1 with sixel
        {"\x1b[?1;2c", true, false, false, 0, 0, ""},       // tmux
        {"\x1b[?64;44c", true, false, false, 0, 0, ""},     // 44 is not 4
        {"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, false, true, 10, 20, ""},  // kitty
        {"\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?62c", true, false, false, 0, 0, ""},
        {"x\x1b[?63;4cy", true, true, false, 0, 0, "xy"},  // keys around an answer
        {"\x03", false, false, false, 0, 0, "\x03"},       // Ctrl-C, no answer yet
        {"\x1b[A\x1b[?62;4", false, false, false, 0, 0, "\x1b[A\x1b[?62;4"},  // a key, a cut answer
        {"\x1b", false, false, false, 0, 0, "\x1b"},                          // Escape
    };
    for (const Case& c : cases) {
        char keys[64];
        const TTerminalReplies r = ReadTerminalReplies(c.Bytes.data(), c.Bytes.size(), keys, 64);
        EXPECT_EQ(r.Answered, c.Answered) << c.Bytes;
        EXPECT_EQ(r.Sixel, c.Sixel) << c.Bytes;
        EXPECT_EQ(r.Kitty, c.Kitty) << c.Bytes;
        EXPECT_EQ(r.CellWidth, c.CellWidth) << c.Bytes;
        EXPECT_EQ(r.CellHeight, c.CellHeight) << c.Bytes;
        EXPECT_EQ(std::string(keys, r.Keys), c.Keys) << c.Bytes;
    }
}

TEST(TerminalColoursTest, ComeFromTheEnvironment) {
    struct Case {
        const char *ColorTerm, *Term;
        TTerminalColours Want;
    } cases[] = {
        {"truecolor", "xterm", TTerminalColours::TrueColour},
        {"24bit", nullptr, TTerminalColours::TrueColour},
        {nullptr, "xterm-256color", TTerminalColours::Indexed256},
        {"", "tmux-256color", TTerminalColours::Indexed256},
        {nullptr, "xterm", TTerminalColours::Indexed16},
        {nullptr, "screen", TTerminalColours::Indexed16},
        {nullptr, nullptr, TTerminalColours::Indexed16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalColoursFor(c.ColorTerm, c.Term), c.Want)
            << (c.ColorTerm ? c.ColorTerm : "-") << " " << (c.Term ? c.Term : "-");
}

// --- The real vexa in tmux.

class TmuxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveProgram("tmux")) GTEST_SKIP() << "needs tmux";
        CopyShippedModel(Dir);
        Socket = "tmux.socket";
    }
    void TearDown() override {
        if (!Socket.empty()) Tmux("kill-server");
    }
    std::string Tmux(const std::string& args) {
        return Shell("tmux -S '" + Dir + "/" + Socket + "' " + args + " 2>/dev/null");
    }
    // Starts vexa (or `command`, words quoted for the shell) in a 160x60
    // tmux pane with no display and 24-bit colour; the shell then records
    // the status and the terminal settings, and reads one byte.
    void Start(const std::string& command = "") {
        WriteFile(Dir + "/run.sh",
                  "unset DISPLAY WAYLAND_DISPLAY\n"
                  "export COLORTERM=truecolor\n"  // tmux shows 24-bit colour
                  "cd '" +
                      Dir +
                      "'\n"
                      "sh -c 'echo $$ > pid.txt; exec " +
                      (command.empty() ? "\"" + ProgramPath() + "\"" : command) +
                      "'\n"
                      "echo $? > status.txt\n"
                      "stty -a > stty.txt\n"
                      "stty -icanon -echo min 0 time 20\n"
                      "dd bs=1 count=1 of=key.txt 2>/dev/null\n"
                      "echo done > done.txt\n"
                      "sleep 60\n");
        Tmux("new-session -d -x 160 -y 60 'sh \"" + Dir + "/run.sh\"'");
    }
    bool Drawing() {
        return WaitFor(
            [&] {
                const std::string pane = Tmux("capture-pane -p -e");
                return HasPictureSymbols(pane) && pane.find("\x1b[38;2;") != std::string::npos;
            },
            20);
    }
    bool Done() {
        return WaitFor([&] { return !ReadFile(Dir + "/done.txt").empty(); }, 20);
    }
    void ExpectRestored() {
        const std::string stty = ReadFile(Dir + "/stty.txt");
        for (const std::string mode : {"icanon", "echo", "isig", "ixon"}) {
            bool on = false;  // listed without a "-" in front
            for (size_t at = stty.find(mode); at != std::string::npos; at = stty.find(mode, at + 1))
                on |= (at == 0 || stty[at - 1] != '-') &&
                      std::isspace(static_cast<unsigned char>(stty[at + mode.size()]));
            EXPECT_TRUE(on) << mode << " in " << stty;
        }
        EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    }
    int Status() { return std::atoi(ReadFile(Dir + "/status.txt").c_str()); }
    TTempDir Temp;
    const std::string Dir = Temp.Path();
    std::string Socket;
};

TEST_F(TmuxTest, DrawsThePictureAndAKeyEndsItWithStatus0LeavingTheKeyForTheNextProgram) {
    Start();
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    ExpectRestored();
}

TEST_F(TmuxTest, CtrlCIsAnOrdinaryKeystroke) {
    Start();
    ASSERT_TRUE(Drawing());
    Tmux("send-keys C-c");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "\x03");
    ExpectRestored();
}

TEST_F(TmuxTest, RecorderPlayDrawsInTheTerminalUntilAKeyWhichStaysForTheNextProgram) {
    // Without a display --play takes the terminal; its frames are those of
    // a run without it.
    Start("\"" + RecordPath() + "\" --play --fps 20 --raw play.raw");
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    ExpectRestored();
    const std::string played = ReadFile(Dir + "/play.raw");
    ASSERT_EQ(played.size() % 64000, 0u);
    ASSERT_GE(played.size(), 64000u);
    const TRunResult plain =
        RunProgram({RecordPath(), "--fps", "20", "--frames", std::to_string(played.size() / 64000),
                    "--raw", Dir + "/plain.raw"},
                   Dir, 30);
    ASSERT_EQ(plain.Status, 0) << plain.Stderr;
    EXPECT_TRUE(ReadFile(Dir + "/plain.raw") == played) << "--play changed the frames";
}

TEST_F(TmuxTest, RecorderFrontEndTerminalShowsTheRunUnpacedAndPrintsTheBenchLine) {
    // So many frames, then the line on standard error; then frames without
    // end, shown until a key, which stays for the next program.
    Start("\"" + RecordPath() + "\" --bench --frontend terminal --frames 3000 2> bench.txt");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(BenchLineFrames(ReadFile(Dir + "/bench.txt")), 3000) << ReadFile(Dir + "/bench.txt");
    ExpectRestored();
    Tmux("kill-server");

    for (const char* f : {"/status.txt", "/stty.txt", "/done.txt", "/bench.txt"})
        std::remove((Dir + f).c_str());
    Socket = "tmux-until-key.socket";
    Start("\"" + RecordPath() + "\" --bench --frontend terminal --frames 4000000000 2> bench.txt");
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    const long long frames = BenchLineFrames(ReadFile(Dir + "/bench.txt"));
    EXPECT_GT(frames, 0) << ReadFile(Dir + "/bench.txt");
    EXPECT_LT(frames, 4000000000LL);
    ExpectRestored();
}

TEST_F(TmuxTest, SignalsDuringTheLoopRestoreTheTerminal) {
    struct Case {
        int Signal, Status;
    } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Signal);
        for (const char* f : {"/pid.txt", "/status.txt", "/stty.txt", "/done.txt"})
            std::remove((Dir + f).c_str());
        // A server of its own for each run: a killed one may linger a moment.
        Socket = "tmux-" + std::to_string(c.Signal) + ".socket";
        Start();
        ASSERT_TRUE(Drawing());
        const int pid = std::atoi(ReadFile(Dir + "/pid.txt").c_str());
        ASSERT_GT(pid, 0);
        kill(pid, c.Signal);
        ASSERT_TRUE(Done());
        EXPECT_EQ(Status(), c.Status);
        ExpectRestored();
        if (c.Signal == SIGINT) {  // the break key: the report, readable on the main screen
            EXPECT_NE(Tmux("capture-pane -p").find("Runtime error 0 at 0x"), std::string::npos);
        }
        Tmux("kill-server");
    }
}

}  // namespace
