// terminal.h - the terminal front end: screen memory drawn through
// the DAC with 24-bit colour upper-half blocks (one cell, two pixels),
// scaled to fit the terminal at 4:3 and centred.
//
// The frame loop never waits on the terminal: at most about 60 times a
// second the platform calls hand a copy of screen memory to the front end's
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

#include "platform/frontend.h"
#include "platform/pc/vga.h"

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

// Encodes one redraw of `screen` through `dac` for a terminal of `columns`
// x `rows` into `out` (at most `capacity` bytes) and returns its length;
// only cells that differ from the previous call's are sent, everything
// when `full` is set or the size changed. 0 when nothing changed.
size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity);
