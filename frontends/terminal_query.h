// terminal_query.h - the terminal front end's start-up query: what the
// terminal shows, asked, never guessed. The kitty graphics query, the
// cell size in pixels (CSI 16 t) and Primary Device Attributes (ESC [ c),
// which every terminal answers, as the fence; the answers are read for at
// most 200 ms. Keys typed meanwhile are read with them: they count as
// waiting, and the way out gives them back to the terminal's input
// (TIOCSTI, where the system allows it).
#pragma once

#include <cstddef>

#include "frontends/terminal_cells.h"

// What a terminal answered to the start-up query.
struct TTerminalReplies {
    bool Answered;              // the DA1 answer came: nothing more to wait for
    bool Sixel;                 // DA1 lists 4
    bool Kitty;                 // the kitty graphics query was answered OK
    int CellWidth, CellHeight;  // from the answer to CSI 16 t; 0 when not known or not real
    size_t Keys;                // bytes copied to `keys`
};
// Sorts the bytes read from the terminal during the query into answers
// and keys: every byte that belongs to no answer is copied to `keys` (at
// most `capacity`), in order.
TTerminalReplies ReadTerminalReplies(const char* bytes, size_t count, char* keys, size_t capacity);

// The encoding for this terminal: the colours its environment names, and
// the picture it answers that it shows (asked only with chafa and raw
// input, the output open). `keysRead` is set when keys came with the
// answers.
TTerminalEncoding AskTerminal(bool& keysRead);
// The keys read with the answers back into the terminal's input, once,
// for the next program. Async-signal-safe.
void GiveBackQueryKeys();
