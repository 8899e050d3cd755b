// terminal_cells.cpp - the terminal's picture encoder: the cells the
// terminal shows now, and the bytes that change them to the next picture
// (half blocks here, chafa's symbols and pixel pictures through
// frontends/terminal_chafa.h).
#include "frontends/terminal_cells.h"

#include <cstring>

#ifndef VEXA_HAVE_CHAFA
// The macro is also read as a value in ordinary expressions below, so it needs a number even where
// the build leaves it undefined.
#define VEXA_HAVE_CHAFA 0
#endif
#if VEXA_HAVE_CHAFA
#include "frontends/terminal_chafa.h"
#endif

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr int kMaxColumns = 320;
constexpr int kMaxRows = 120;  // 320 columns at 4:3

constexpr uint32_t kSpace = TTerminalCell::kSpace;
constexpr uint32_t kUpperHalf = TTerminalCell::kUpperHalf;
constexpr uint32_t kFullBlock = TTerminalCell::kFullBlock;

TTerminalEncoding Encoding = {
    VEXA_HAVE_CHAFA ? TTerminalPicture::Symbols : TTerminalPicture::HalfBlocks,
    TTerminalColours::TrueColour, 0, 0};

// What the terminal was last sent, indexed by the cell's place within the picture, not within the
// terminal. It is meaningful only while the picture's rectangle and encoding stay the same, which
// is why a change of either redraws everything.
TTerminalCell Drawn[kMaxRows][kMaxColumns];
TTerminalEncoding DrawnEncoding{};
// -1 matches no real size, so the first call draws everything.
int DrawnColumns = -1, DrawnRows = -1;
// The cursor and colour records outlive a call: each redraw continues from where the last one left
// the terminal. If anything else has written to the terminal, the next redraw must be a full one,
// which forgets them.
int CursorRow = -1, CursorColumn = -1;     // -1: not known
int64_t Foreground = -1, Background = -1;  // -1: not known

// An append-only buffer over the caller's memory. A piece that does not fit is left out whole, and
// a shorter one after it may still go in, so once Full is set the bytes have gaps and must not be
// sent.
struct TOut {
    char* At;
    size_t Length, Capacity;
    bool Full = false;
    void Put(const char* bytes, size_t n) {
        if (Length + n > Capacity) {
            Full = true;
            return;
        }
        std::memcpy(At + Length, bytes, n);
        Length += n;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Number(unsigned v) {
        char digits[12];
        int n = 0;
        // The digits come out lowest first and are reversed below. The test at the end of the loop
        // makes 0 print as one digit; 12 places hold the 10 digits of the largest 32-bit value.
        do digits[n++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        char text[12];
        for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        Put(text, static_cast<size_t>(n));
    }
    // UTF-8 in one to four bytes by the size of the code point: the upper half block 0x2580 takes
    // the third branch and becomes E2 96 80.
    void Utf8(uint32_t c) {
        char b[4];
        if (c < 0x80) {
            b[0] = static_cast<char>(c);
            Put(b, 1);
        } else if (c < 0x800) {
            b[0] = static_cast<char>(0xC0 | c >> 6);
            b[1] = static_cast<char>(0x80 | (c & 63));
            Put(b, 2);
        } else if (c < 0x10000) {
            b[0] = static_cast<char>(0xE0 | c >> 12);
            b[1] = static_cast<char>(0x80 | (c >> 6 & 63));
            b[2] = static_cast<char>(0x80 | (c & 63));
            Put(b, 3);
        } else {
            b[0] = static_cast<char>(0xF0 | c >> 18);
            b[1] = static_cast<char>(0x80 | (c >> 12 & 63));
            b[2] = static_cast<char>(0x80 | (c >> 6 & 63));
            b[3] = static_cast<char>(0x80 | (c & 63));
            Put(b, 4);
        }
    }
    // The SGR parameters of a foreground or background colour in the
    // encoding's kind: 38;2;R;G;B, 38;5;N, or 30-37 and 90-97 (40-47 and
    // 100-107 for the background).
    void Colour(bool foreground, int32_t c) {
        switch (Encoding.Colours) {
            case TTerminalColours::TrueColour:
                Put(foreground ? "38;2;" : "48;2;");
                Number(static_cast<unsigned>(c) >> 16 & 255);
                Put(";");
                Number(static_cast<unsigned>(c) >> 8 & 255);
                Put(";");
                Number(static_cast<unsigned>(c) & 255);
                break;
            case TTerminalColours::Indexed256:
                Put(foreground ? "38;5;" : "48;5;");
                Number(static_cast<unsigned>(c));
                break;
            case TTerminalColours::Indexed16:
                // Index 1 gives 31, or 41 as a background; index 9 gives 90 + 9 - 8 = 91, or 101.
                Number(
                    static_cast<unsigned>((c < 8 ? 30 + c : 90 + c - 8) + (foreground ? 0 : 10)));
                break;
        }
    }
};

// Takes zero-based places and sends nothing when the cursor is already there, so a run of changed
// neighbours costs no moves. A move right within the row is relative, with the count left out for
// one step; any other is absolute and one-based. An unknown cursor (-1) matches no row and so gets
// the absolute form.
void MoveTo(TOut& out, int row, int column) {
    if (row == CursorRow && column == CursorColumn) return;
    if (row == CursorRow && column > CursorColumn) {
        out.Put("\x1b[");
        if (column - CursorColumn > 1) out.Number(static_cast<unsigned>(column - CursorColumn));
        out.Put("C");
    } else {
        out.Put("\x1b[");
        out.Number(static_cast<unsigned>(row + 1));
        out.Put(";");
        out.Number(static_cast<unsigned>(column + 1));
        out.Put("H");
    }
    CursorRow = row;
    CursorColumn = column;
}

// Sets the colours that are not set already, in one sequence.
void SetColours(TOut& out, int64_t fg, int64_t bg) {
    // A negative argument means that the cell does not show that colour, so whatever is set stays
    // set.
    const bool setFg = fg >= 0 && fg != Foreground, setBg = bg >= 0 && bg != Background;
    if (!setFg && !setBg) return;
    out.Put("\x1b[");
    if (setFg) {
        out.Colour(true, static_cast<int32_t>(fg));
        Foreground = fg;
    }
    if (setBg) {
        if (setFg) out.Put(";");
        out.Colour(false, static_cast<int32_t>(bg));
        Background = bg;
    }
    out.Put("m");
}

// Draws one cell at the cursor; a cell of one colour as the space or the
// full block that needs no colour change, where one does.
void DrawCell(TOut& out, const TTerminalCell& cell, int columns) {
    // Either symbol shows a single colour, so the cheapest form is chosen: a space if the
    // background already has it, a full block if the foreground has it, else a background change
    // and a space. What is sent may thus differ from cell.Symbol while looking the same.
    if (cell.Symbol == kSpace || cell.Symbol == kFullBlock) {
        const int32_t c = cell.Symbol == kSpace ? cell.Bg : cell.Fg;
        if (Background == c) {
            out.Put(" ");
        } else if (Foreground == c) {
            out.Utf8(kFullBlock);
        } else {
            SetColours(out, -1, c);
            out.Put(" ");
        }
    } else {
        SetColours(out, cell.Fg, cell.Bg);
        out.Utf8(cell.Symbol);
    }
    // After the last column the cursor waits to wrap: its place is unknown.
    if (++CursorColumn >= columns) CursorRow = CursorColumn = -1;
}

// The palette index nearest to `rgb` among xterm's 240 colours above 15
// (the 6x6x6 cube and the 24 greys) or its first 16.
int32_t NearestIndex(uint32_t rgb, TTerminalColours colours) {
    const int first = colours == TTerminalColours::Indexed16 ? 0 : 16;
    const int last = colours == TTerminalColours::Indexed16 ? 15 : 255;
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    int32_t best = first;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first candidate is
    // taken; on a tie the lower index stays.
    int bestDistance = 1 << 30;
    for (int i = first; i <= last; ++i) {
        const uint32_t c = TerminalPaletteColour(i);
        const int dr = r - static_cast<int>(c >> 16 & 255), dg = g - static_cast<int>(c >> 8 & 255),
                  db = b - static_cast<int>(c & 255);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The half-block cells: each half cell samples the pixel at its centre.
void HalfBlockCells(const uint8_t* screen, const uint32_t* colour, const TCellRect& r,
                    TTerminalCell* cells) {
    // The palette search runs once for each DAC entry here, not once for each cell.
    int32_t shown[256];
    for (int i = 0; i < 256; ++i)
        shown[i] = Encoding.Colours == TTerminalColours::TrueColour
                       ? static_cast<int32_t>(colour[i])
                       : NearestIndex(colour[i], Encoding.Colours);
    const int halfRows = 2 * r.Rows;
    for (int cy = 0; cy < r.Rows; ++cy) {
        // With 24 rows there are 48 half rows of about 4 pixels: for cy = 0 the upper samples row
        // 200 / 96 = 2 and the lower row 600 / 96 = 6.
        const int upperY = (4 * cy + 1) * kHeight / (2 * halfRows);
        const int lowerY = (4 * cy + 3) * kHeight / (2 * halfRows);
        for (int cx = 0; cx < r.Columns; ++cx) {
            const int x = (2 * cx + 1) * kWidth / (2 * r.Columns);
            const int32_t upper = shown[screen[upperY * kWidth + x]];
            const int32_t lower = shown[screen[lowerY * kWidth + x]];
            cells[cy * r.Columns + cx] = upper == lower ? TTerminalCell{kSpace, lower, lower}
                                                        : TTerminalCell{kUpperHalf, upper, lower};
        }
    }
}

#if VEXA_HAVE_CHAFA
// The previous redraw's screen and DAC, for the pictures that are sent
// whole: nothing is sent when neither changed.
uint8_t DrawnScreen[kScreenBytes];
// Kept beside the screen because a palette change alters the picture even when no byte of screen
// memory does.
TDacEntry DrawnDac[256];

// A sixel or kitty picture of the whole screen at the cells `r`.
void EncodePixels(TOut& o, const uint8_t* screen, const uint32_t* colour, const TCellRect& r) {
    // The view lasts only until the next picture is made, so its bytes are copied into the output
    // below.
    const std::string_view picture = ChafaPixelPicture(screen, colour, r, Encoding);
    // Kitty keeps every picture it is sent: the last one goes first.
    if (Encoding.Picture == TTerminalPicture::Kitty) o.Put("\x1b_Ga=d,d=a,q=2\x1b\\");
    MoveTo(o, r.Row, r.Column);
    o.Put(picture.data(), picture.size());
    CursorRow = CursorColumn = -1;  // wherever the picture left it
}
#endif

}  // namespace

// Cells are twice as tall as wide, so 4:3 is 8 columns to 3 rows. For 80x24 the width is cut to 24
// * 8 / 3 = 64, the height is (192 + 4) / 8 = 24, and the picture starts at column 8, row 0. A
// single column rounds to no rows and gives the empty rectangle.
TCellRect TerminalPictureRect(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return {0, 0, 0, 0};
    int w = columns < kMaxColumns ? columns : kMaxColumns;
    if (w > rows * 8 / 3) w = rows * 8 / 3;
    const int h = (w * 3 + 4) / 8;
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    return {(columns - w) / 2, (rows - h) / 2, w, h};
}

// Fits in pixels, then rounds the columns down and the rows to the nearest. For 80x24 with 8x16
// cells the room is 640x368; the height limits it, so w = 1472 / 3 = 490 and h = 367, which makes
// 61 columns and 23 rows at column 9, row 0.
TCellRect PixelPictureRect(int columns, int rows, const TTerminalEncoding& encoding) {
    const int cw = encoding.CellWidth, ch = encoding.CellHeight;
    if (!IsRealWindow(columns, rows) || rows <= 1 || !IsRealCell(cw, ch)) return {0, 0, 0, 0};
    int64_t w = static_cast<int64_t>(columns) * cw, h = static_cast<int64_t>(rows - 1) * ch;
    if (w > kMaxPicturePixels) w = kMaxPicturePixels;
    if (h > kMaxPicturePixels) h = kMaxPicturePixels;
    if (w * 3 > h * 4) w = h * 4 / 3;
    h = w * 3 / 4;
    const int c = static_cast<int>(w / cw), r = static_cast<int>((h + ch / 2) / ch);
    if (c <= 0 || r <= 0) return {0, 0, 0, 0};
    return {(columns - c) / 2, (rows - 1 - r) / 2, c, r < rows - 1 ? r : rows - 1};
}

bool TerminalHasChafa() { return VEXA_HAVE_CHAFA; }

TTerminalColours TerminalColoursFor(const char* colorterm, const char* term) {
    // COLORTERM is looked at first, so it wins over a TERM that names 256 colours.
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return TTerminalColours::TrueColour;
    if (term && std::strstr(term, "-256color")) return TTerminalColours::Indexed256;
    return TTerminalColours::Indexed16;
}

uint32_t TerminalPaletteColour(int index) {
    static const uint32_t kFirst16[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 0 || index > 255) return 0;
    if (index < 16) return kFirst16[index];
    // The greys run from 8 at index 232 to 238 at index 255, in steps of 10.
    if (index >= 232) {
        const uint32_t v = 8 + 10 * static_cast<uint32_t>(index - 232);
        return v << 16 | v << 8 | v;
    }
    static const uint32_t kLevel[6] = {0, 95, 135, 175, 215, 255};
    // The cube's index in base 6, red highest: 196 gives 180, digits 5, 0, 0, and so 0xFF0000.
    const int i = index - 16;
    return kLevel[i / 36] << 16 | kLevel[i / 6 % 6] << 8 | kLevel[i % 6];
}

// Sends nothing itself: the next EncodeTerminalFrame sees that the encoding differs and redraws
// everything. Encoding has no lock, so set it while no writer thread is encoding, as the Windows
// console does before it starts its writer.
void SetTerminalEncoding(const TTerminalEncoding& encoding) {
    Encoding = encoding;
    if (!VEXA_HAVE_CHAFA) Encoding.Picture = TTerminalPicture::HalfBlocks;
    const bool pixels = IsPixelPicture(Encoding.Picture);
    if (pixels && !IsRealCell(Encoding.CellWidth, Encoding.CellHeight))
        Encoding.Picture = TTerminalPicture::Symbols;
    // The picture is tested again because kitty without a real cell size has just become symbols,
    // which keep the colours asked for.
    if (pixels && Encoding.Picture == TTerminalPicture::Kitty)
        Encoding.Colours = TTerminalColours::TrueColour;
}

TTerminalEncoding CurrentTerminalEncoding() { return Encoding; }

// Leaves the record of drawn cells alone, so it does not disturb EncodeTerminalFrame. `cells` must
// have room for r.Columns * r.Rows entries.
void TerminalHalfBlockCells(const uint8_t* screen, const TDacEntry* dac, const TCellRect& r,
                            TTerminalCell* cells) {
    uint32_t colour[256];
    DacToRgbWords(dac, colour);
    HalfBlockCells(screen, colour, r, cells);
}

// Updates the records of cells, colours and cursor while it writes, on the understanding that the
// caller sends every byte returned. If a returned redraw is not delivered, the next call needs
// `full`. The static state allows one call at a time.
size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity) {
    TOut o{out, 0, capacity};
    const bool everything =
        full || columns != DrawnColumns || rows != DrawnRows || Encoding != DrawnEncoding;
    o.Put("\x1b[?2026h");
    // The length with only the opening bracket, compared at the end so that an unchanged picture
    // sends nothing, not an empty bracket.
    const size_t empty = o.Length;
    if (everything) {
        o.Put("\x1b[0m\x1b[2J");
        // The reset leaves the terminal's default colours, which match no known value, so the
        // first cell drawn must set its own.
        Foreground = Background = -1;
        CursorRow = CursorColumn = -1;
        DrawnColumns = columns;
        DrawnRows = rows;
        DrawnEncoding = Encoding;
    }
    uint32_t colour[256];
    DacToRgbWords(dac, colour);
#if VEXA_HAVE_CHAFA
    if (IsPixelPicture(Encoding.Picture)) {
        const TCellRect r = PixelPictureRect(columns, rows, Encoding);
        // The copies are renewed only when a picture is encoded, so they hold what was last drawn,
        // not what was last looked at.
        if ((everything || std::memcmp(screen, DrawnScreen, sizeof DrawnScreen) != 0 ||
             std::memcmp(dac, DrawnDac, sizeof DrawnDac) != 0) &&
            r.Columns > 0) {
            std::memcpy(DrawnScreen, screen, sizeof DrawnScreen);
            std::memcpy(DrawnDac, dac, sizeof DrawnDac);
            EncodePixels(o, screen, colour, r);
        }
    } else
#endif
    {
        const TCellRect r = TerminalPictureRect(columns, rows);
        static TTerminalCell cells[kMaxRows * kMaxColumns];
#if VEXA_HAVE_CHAFA
        if (Encoding.Picture == TTerminalPicture::Symbols)
            ChafaCells(screen, colour, r, Encoding, cells);
        else
#endif
            HalfBlockCells(screen, colour, r, cells);
        for (int cy = 0; cy < r.Rows; ++cy)
            for (int cx = 0; cx < r.Columns; ++cx) {
                const TTerminalCell& cell = cells[cy * r.Columns + cx];
                // After a clear the recorded cells no longer show, so equality counts only in a
                // partial redraw.
                if (!everything && Drawn[cy][cx] == cell) continue;
                Drawn[cy][cx] = cell;
                MoveTo(o, r.Row + cy, r.Column + cx);
                DrawCell(o, cell, columns);
            }
    }
    if (o.Length == empty) return 0;
    o.Put("\x1b[?2026l");
    // Tested after the closing bracket, so a redraw that lacks only that is dropped too. The
    // records already describe cells that will not be sent; the impossible width makes the next
    // call clear the screen and start afresh.
    if (o.Full) {
        DrawnColumns = -1;  // the terminal got part of it: redraw all next time
        return 0;
    }
    return o.Length;
}
