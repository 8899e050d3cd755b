// terminal.h - the terminal front end: screen memory drawn through
// the DAC, scaled to fit the terminal at 4:3 and centred: as a sixel or
// kitty picture where the terminal answers that it shows them, else in
// symbols that follow the picture within each cell (chafa: half blocks,
// quadrants, braille), or, built without chafa, upper-half blocks (one
// cell, two pixels); in 24-bit, 256 or 16 colours, as the terminal's
// environment says.
//
// At the mode set the front end asks the terminal what it shows (the
// kitty graphics query, the cell size, then Primary Device Attributes as
// the fence) and waits at most 200 ms for the answers; a key typed
// meanwhile still counts and is given back to the terminal's input at the
// end (TIOCSTI, where the system allows it).
//
// The frame loop never waits on the terminal: at most about 60 times a
// second the machine calls hand a copy of screen memory to the front end's
// own writer thread, which sends only the cells that changed, inside a
// synchronized-output bracket; a redraw the terminal cannot take yet is
// dropped. Input is raw (no canonical mode, echo or signal keys, so Ctrl-C
// is an ordinary keystroke); the key check polls standard input without
// consuming it, and the terminal is restored without flushing input, so
// the key that ends the run is left for the next program.
//
// A terminal that stops reading holds up neither the loop nor the way out:
// the writes never block, and on the way out what the terminal has not
// taken is dropped after a bounded wait. A stop (SIGTSTP) gives the
// terminal back for the while; on SIGCONT the front end takes it again and
// redraws everything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/frontend.h"
#include "pc/vga.h"

// True when standard input and standard output are both terminals.
bool TerminalAvailable();
// The terminal front end; its console set-up makes input raw (Ctrl-C an
// ordinary key).
const TFrontEnd* TerminalFrontEnd();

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
// cell size, sixel and kitty fall back to symbols; kitty is 24-bit.
void SetTerminalEncoding(const TTerminalEncoding& encoding);
TTerminalEncoding CurrentTerminalEncoding();

// What a terminal answered to the start-up query.
struct TTerminalReplies {
    bool Answered;              // the DA1 answer came: nothing more to wait for
    bool Sixel;                 // DA1 lists 4
    bool Kitty;                 // the kitty graphics query was answered OK
    int CellWidth, CellHeight;  // from the answer to CSI 16 t; 0 when not known
    size_t Keys;                // bytes copied to `keys`
};
// Sorts the bytes read from the terminal during the query into answers
// and keys: every byte that belongs to no answer is copied to `keys` (at
// most `capacity`), in order.
TTerminalReplies ReadTerminalReplies(const char* bytes, size_t count, char* keys, size_t capacity);

// Encodes one redraw of `screen` through `dac` for a terminal of `columns`
// x `rows` into `out` (at most `capacity` bytes) in the current encoding
// and returns its length; of symbol cells only those that differ from the
// previous call's are sent, a sixel or kitty picture whole when screen
// memory or the DAC changed; everything when `full` is set or the size or
// the encoding changed. 0 when nothing changed.
size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity);
