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
//
// In pieces: the picture encoder (terminal_cells.h, and terminal_chafa.h
// in a build with chafa), the start-up query (terminal_query.h), the
// terminal's output, input, writer thread and stop (terminal_tty.h), and
// here the front end over them.
#pragma once

#include "pc/frontend.h"

// True when standard input and standard output are both terminals.
bool TerminalAvailable();
// The terminal front end; its console set-up makes input raw (Ctrl-C an
// ordinary key).
const TFrontEnd* TerminalFrontEnd();
