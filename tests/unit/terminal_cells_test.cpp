// The terminal's cell encoder: the picture fit; the half-block encoding
// checked by a small terminal model over a run of changing frames; the
// colours from the environment.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frontends/terminal_cells.h"
#include "tests/support/terminal_encode.h"

namespace {

// Overlapping matches count too, as each search starts one byte after the last hit. The tests use
// it to count glyphs and colour sequences in the encoder's output.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// With cells twice as tall as wide, 24 rows are worth 48 column widths, so a 4:3 picture takes 64
// of 80 columns and starts at (80 - 64) / 2 = 8. For 100x100 the columns decide: 100 * 3 / 4 / 2 =
// 37.5, taken as 38 rows. A window without columns gives an empty rectangle.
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

// The cell and window sizes a terminal gives, hostile ones among them:
// beyond a real terminal's the picture is nothing and sixel or kitty fall
// back to symbols, as without an answer; a real one fits within 8192
// pixels each way.
TEST(PixelPictureRectTest, FitsRealCellsAndWindowsAndTakesNoOthers) {
    // The second case shows the arithmetic: 23 of the 24 rows are used, 23 * 128 = 2944 pixels
    // high, which allows 3925 pixels of width, or 61 whole cells of 64. Want and Taken are
    // separate because an oversized window empties the rectangle yet keeps sixel, while a bad cell
    // size loses both.
    struct Case {
        int Columns, Rows, CellWidth, CellHeight;
        TCellRect Want;  // the picture is Want.Columns * CellWidth x Want.Rows * CellHeight
        bool Taken;      // the encoding keeps sixel
    } cases[] = {
        {160, 60, 6, 13, {0, 2, 160, 55}, true},          // 960 x 715 pixels
        {80, 24, 64, 128, {9, 0, 61, 23}, true},          // the largest cell: 3904 x 2944
        {1024, 512, 64, 128, {448, 231, 128, 48}, true},  // held at 8192 x 6144
        {80, 24, 5000, 5000, {0, 0, 0, 0}, false},
        {80, 24, 400, 400, {0, 0, 0, 0}, false},
        {80, 24, 3000, 3000, {0, 0, 0, 0}, false},
        {80, 24, 65, 16, {0, 0, 0, 0}, false},
        {80, 24, 8, 129, {0, 0, 0, 0}, false},
        {80, 24, 0, 16, {0, 0, 0, 0}, false},
        {80, 24, -8, -16, {0, 0, 0, 0}, false},
        {1025, 24, 8, 16, {0, 0, 0, 0}, true},  // a window beyond a real one
        {80, 513, 8, 16, {0, 0, 0, 0}, true},
        {65535, 65535, 8, 16, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const TTerminalEncoding e = {TTerminalPicture::Sixel, TTerminalColours::TrueColour,
                                     c.CellWidth, c.CellHeight};
        const TCellRect r = PixelPictureRect(c.Columns, c.Rows, e);
        const std::string at = std::to_string(c.Columns) + "x" + std::to_string(c.Rows) + " of " +
                               std::to_string(c.CellWidth) + "x" + std::to_string(c.CellHeight);
        EXPECT_EQ(r.Column, c.Want.Column) << at;
        EXPECT_EQ(r.Row, c.Want.Row) << at;
        EXPECT_EQ(r.Columns, c.Want.Columns) << at;
        EXPECT_EQ(r.Rows, c.Want.Rows) << at;
        // The rectangle is checked in every build, but the choice of sixel only where chafa is
        // built in.
        if (!TerminalHasChafa()) continue;
        SetTerminalEncoding(e);
        EXPECT_EQ(CurrentTerminalEncoding().Picture,
                  c.Taken ? TTerminalPicture::Sixel : TTerminalPicture::Symbols)
            << at;
    }
}

// A model of the terminal: cursor moves, SGR colours, three characters.
class TerminalModel {
  public:
    struct TCell {
        int64_t Upper = -1, Lower = -1;  // colours the cell shows
    };
    TerminalModel(int columns, int rows) : Columns(columns), Rows(rows), Cells(columns * rows) {}
    // Fails on any byte the model doesn't know, so the encoder can't send something that goes
    // unchecked. An ASSERT ends only the method it stands in: after a failure in Sequence or Put
    // this loop still goes on.
    void Feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\x1b') {
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
                ASSERT_LT(j, s.size()) << "cut sequence";
                // The synchronised update marks, ending in h and l, come through here as well and
                // change nothing in the model.
                Sequence(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
            } else if (s.compare(i, 3, "\xE2\x96\x80") == 0) {
                // The upper half block shows the foreground above and the background below; the
                // full block is foreground throughout and a space background throughout.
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
            // The sequence counts rows and columns from 1, the model from 0.
            Row = p[0] - 1;
            Column = p[1] - 1;
        } else if (final == 'C') {
            ASSERT_GE(Row, 0) << "relative move from an unknown place";
            Column += params.empty() ? 1 : p[0];
        } else if (final == 'J') {
            // Cleared cells go back to -1, so a cell that isn't drawn again after a clear is found
            // out. Cursor and colours stay as they were.
            for (TCell& c : Cells) c = TCell{};
        } else if (final == 'm') {
            for (size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 0) Fg = Bg = -1;
                if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() + 0 && p[k + 1] == 2) {
                    const int64_t rgb = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                    (p[k] == 38 ? Fg : Bg) = rgb;
                    // Steps over the mode and the three components, so that they aren't read as
                    // codes themselves: in 38;2;0;0;0 the zeros would otherwise reset both
                    // colours.
                    k += 4;
                }
            }
        }
    }
    void Put(int64_t upper, int64_t lower) {
        ASSERT_TRUE(Row >= 0 && Row < Rows && Column >= 0 && Column < Columns);
        // After a reset, or at the start, a colour must be set before a glyph that shows it.
        ASSERT_TRUE(upper >= 0 && lower >= 0) << "colour not set";
        Cells[Row * Columns + Column] = {upper, lower};
        // Terminals differ in where the cursor stands after the last column, so the encoder must
        // place it absolutely before it draws or moves relatively again.
        if (++Column == Columns) Row = -1;  // pending wrap: place unknown
    }
    int Columns, Rows;
    std::vector<TCell> Cells;
    // Row -1 means the place is unknown; the first glyph needs an absolute move before it.
    int Row = -1, Column = 0;
    int64_t Fg = -1, Bg = -1;
};

// The 8-bit component a 6-bit DAC component shows as: the six bits, then
// their top two again below them.
constexpr int64_t Widened(int c) { return c * 4 + c / 16; }
static_assert(Widened(0) == 0 && Widened(1) == 4 && Widened(32) == 130 && Widened(63) == 255);

// Packs the colour as TerminalModel::Sequence does, red in the high byte, so the two compare
// directly.
int64_t Rgb(const TDacEntry* dac, uint8_t index) {
    const TDacEntry& e = dac[index];
    return Widened(e.Red) << 16 | Widened(e.Green) << 8 | Widened(e.Blue);
}

// The half-block encoder, the picture of a build without chafa.
TEST(TerminalEncodeTest, RedrawsLeaveTheTerminalShowingEveryFrameAndSendOnlyChanges) {
    // The encoding is shared state that other tests set too, so each encoder test sets its own
    // first.
    SetTerminalEncoding({TTerminalPicture::HalfBlocks, TTerminalColours::TrueColour, 0, 0});
    static uint8_t screen[kScreenBytes];
    TDacEntry dac[256];
    // All 256 entries differ and stay within 0 to 63, so a wrong index can't pass for the right
    // one.
    for (int i = 0; i < 256; ++i)
        dac[i] = {static_cast<uint8_t>(i / 4), static_cast<uint8_t>(i % 64),
                  static_cast<uint8_t>(63 - i / 4)};
    // A fixed seed gives the same frames on every run.
    std::mt19937 random(7);
    for (auto [columns, rows] : {std::pair{160, 60}, {80, 24}, {101, 37}}) {
        // The model starts blank, so frame 0 asks for a full redraw. Later frames build on what it
        // holds, and a changed cell that the encoder skips shows its old colour.
        TerminalModel terminal(columns, rows);
        const TCellRect r = TerminalPictureRect(columns, rows);
        std::fill(std::begin(screen), std::end(screen), 0);
        for (int frame = 0; frame < 12; ++frame) {
            // Blocks of colour, moved a little each frame; the palette too.
            for (int n = 0; n < 40; ++n) {
                // The limits keep a 20 pixel block inside the 320x200 screen: at most 299 + 19 =
                // 318 across and 179 + 19 = 198 down.
                const int x0 = random() % 300, y0 = random() % 180;
                const uint8_t c = static_cast<uint8_t>(random());
                for (int y = y0; y < y0 + 20; ++y)
                    for (int x = x0; x < x0 + 20; ++x) screen[y * 320 + x] = c;
            }
            // Index 0 fills whatever no block has covered. A new colour for it alters cells whose
            // screen bytes are unchanged, so comparing indices alone would leave them stale.
            if (frame == 6) dac[0] = {10, 20, 30};
            const std::string bytes = Encode(screen, dac, columns, rows, frame == 0);
            ASSERT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
            // The check before this one ensures at least 8 bytes, so the subtraction can't wrap.
            ASSERT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
            terminal.Feed(bytes);
            for (int cy = 0; cy < r.Rows; ++cy)
                for (int cx = 0; cx < r.Columns; ++cx) {
                    // Each half cell shows the pixel at its centre. At 160x60, cell (80, 30)
                    // samples x = 161 * 320 / 320 = 161, with y = 121 * 200 / 240 = 100 above and
                    // 123 * 200 / 240 = 102 below.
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
        // Not even the synchronised update marks are sent.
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
    // The pattern follows the rows the encoder samples: in cell row 30, y = 100 gives 60, even and
    // red, and y = 102 gives 61, odd and black.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (y * 60 / 100) % 2 ? 0 : 1;
    // 160x60: every cell red over black.
    const std::string full = Encode(screen, dac, 160, 60, true);
    EXPECT_EQ(Count(full, "\xE2\x96\x80"), 160u * 60);
    // Colours persist across cursor moves, so one setting of each serves all 9600 cells.
    EXPECT_EQ(Count(full, "38;2;"), 1u);
    EXPECT_EQ(Count(full, "48;2;"), 1u);
    // Three bytes for each glyph, up to 9 for a cursor move in each row, and 64 for the marks, the
    // clear and the colours.
    EXPECT_LT(full.size(), 160u * 60 * 3 + 60 * 9 + 64);

    screen[102 * 320 + 161] = 1;  // the lower half of cell (80, 30) turns red
    const std::string one = Encode(screen, dac, 160, 60, false);
    // A cell of one colour can be drawn with any of the three glyphs, so only their sum is fixed.
    EXPECT_EQ(Count(one, "\xE2\x96\x88") + Count(one, "\xE2\x96\x80") + Count(one, " "), 1u) << one;
    // The marks take 16 bytes, the move to row 31, column 81 takes 8 and a block 3, 27 in all.
    // Setting red again would add 15 and break the limit, so the foreground must carry over from
    // the frame before.
    EXPECT_LT(one.size(), 40u) << one;
}
TEST(TerminalColoursTest, ComeFromTheEnvironment) {
    struct Case {
        // Null stands for an unset variable. ColorTerm decides first when it names true colour;
        // when it is null or empty, Term decides.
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

}  // namespace
