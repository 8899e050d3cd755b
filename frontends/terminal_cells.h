// terminal_cells.h - the terminal's picture encoder: screen memory through
// the DAC, fitted at 4:3 and centred, as the bytes that change what the
// terminal shows: half-block cells (one cell, two pixels) or, with chafa,
// chafa's symbol cells, sixel or kitty pictures (frontends/terminal_chafa.h);
// in 24-bit, 256 or 16 colours. It only encodes: no terminal is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/vga.h"

// Where the picture goes in a terminal of `columns` x `rows` cells.
struct TCellRect {
    int Column, Row, Columns, Rows;
};
// The 4:3 picture (cells twice as tall as wide) fitted and centred; at
// most 320 columns.
TCellRect TerminalPictureRect(int columns, int rows);

// How the picture is encoded.
enum class TTerminalPicture : uint8_t {
    HalfBlocks,  // upper-half blocks, a pixel sampled for each half cell
    Symbols,     // chafa's choice of symbol and colours for each cell
    Sixel,       // chafa's sixel picture
    Kitty,       // chafa's picture in the kitty graphics protocol (24-bit)
};
enum class TTerminalColours : uint8_t {
    TrueColour,  // SGR 38;2;R;G;B and 48;2;R;G;B
    Indexed256,  // SGR 38;5;N and 48;5;N, N from 16 (the cube and the greys)
    Indexed16,   // SGR 30-37, 90-97 and 40-47, 100-107
};
struct TTerminalEncoding {
    TTerminalPicture Picture;
    TTerminalColours Colours;
    int CellWidth, CellHeight;  // a cell's pixels, for sixel and kitty
    bool operator==(const TTerminalEncoding&) const = default;
};
// True for the pictures sent whole in the terminal's pixels, sixel and kitty.
inline bool IsPixelPicture(TTerminalPicture picture) {
    return picture == TTerminalPicture::Sixel || picture == TTerminalPicture::Kitty;
}
// The bounds of what a real terminal has, beyond which a number the
// terminal (or the system on its behalf) gives is taken as no answer: a
// cell of 1..64 pixels across and 1..128 down (a large font zoomed on an
// 8K screen stays within them; a cell is about twice as tall as wide), a
// window of 1..1024 columns and 1..512 rows (an 8K screen in 8x16-pixel
// cells is 960x270), and a sixel or kitty picture fitted within at most
// 8192 pixels each way (an 8K screen is 7680 across).
constexpr int kMaxCellWidth = 64, kMaxCellHeight = 128;
constexpr int kMaxWindowColumns = 1024, kMaxWindowRows = 512;
constexpr int kMaxPicturePixels = 8192;
inline bool IsRealCell(int width, int height) {
    return width >= 1 && width <= kMaxCellWidth && height >= 1 && height <= kMaxCellHeight;
}
inline bool IsRealWindow(int columns, int rows) {
    return columns >= 1 && columns <= kMaxWindowColumns && rows >= 1 && rows <= kMaxWindowRows;
}

// Where a sixel or kitty picture goes: the 4:3 picture fitted to the
// terminal's pixels (the cell size of `encoding`) and rounded to whole
// cells, the last row left free (a picture that reached it would scroll
// the screen); within kMaxPicturePixels each way. Nothing ({0, 0, 0, 0})
// for a window or cell beyond IsRealWindow or IsRealCell.
TCellRect PixelPictureRect(int columns, int rows, const TTerminalEncoding& encoding);

// True when built with chafa; without it the picture is always half blocks.
bool TerminalHasChafa();
// The colours a terminal takes by its environment: 24-bit when COLORTERM
// is "truecolor" or "24bit", 256 when TERM has "-256color", else 16.
// Either may be null.
TTerminalColours TerminalColoursFor(const char* colorterm, const char* term);
// The colour that palette index `index` shows in xterm's default palette.
uint32_t TerminalPaletteColour(int index);
// The encoding of the next EncodeTerminalFrame calls; the front end sets
// it at the mode set. Without chafa the picture is half blocks; without a
// real cell size, sixel and kitty fall back to symbols; kitty is 24-bit.
void SetTerminalEncoding(const TTerminalEncoding& encoding);
TTerminalEncoding CurrentTerminalEncoding();

// Encodes one redraw of `screen` through `dac` for a terminal of `columns`
// x `rows` into `out` (at most `capacity` bytes) in the current encoding
// and returns its length; of symbol cells only those that differ from the
// previous call's are sent, a sixel or kitty picture whole when screen
// memory or the DAC changed; everything when `full` is set or the size or
// the encoding changed. 0 when nothing changed.
size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity);

// The half-block cells of the picture at `r` (at most 320 x 120 cells),
// row by row into `cells`, in the current encoding's colours: for a
// console that is given cells, not bytes.
struct TTerminalCell;
void TerminalHalfBlockCells(const uint8_t* screen, const TDacEntry* dac, const TCellRect& r,
                            TTerminalCell* cells);

// One cell as the terminal shows it: a character and its two colours, each
// 0xRRGGBB in 24-bit colour or a palette index. A space shows only its
// background and a full block only its foreground; the other colour is
// the same, so that equal-looking cells compare equal.
struct TTerminalCell {
    static constexpr uint32_t kSpace = ' ';
    static constexpr uint32_t kUpperHalf = 0x2580;
    static constexpr uint32_t kFullBlock = 0x2588;
    uint32_t Symbol = 0;
    int32_t Fg = -1, Bg = -1;
    bool operator==(const TTerminalCell&) const = default;
};
