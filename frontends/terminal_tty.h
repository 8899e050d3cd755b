// terminal_tty.h - the terminal itself for the terminal front end: its
// output, a descriptor that never blocks; raw input; the writer thread
// that encodes and sends the redraws; and the terminal given back, for
// good on the way out and for the while across a stop.
//
// Everything goes to the terminal through one descriptor that never
// blocks: a terminal that stops reading (its output stalled) holds up
// neither the writer, which gives up its redraw when the run ends or the
// process stops, nor the way out, which waits a bounded time and then
// drops what the terminal has not taken.
#pragma once

#include <cstddef>
#include <cstdint>

// --- The output.

// Opens the terminal for writing without blocking (once) and holds it: a
// description of its own, or else descriptor 1 itself, made non-blocking
// until the screen is left.
void OpenTerminalOut();
// Writes `count` bytes, waiting for the terminal at most until `deadline`
// (a MonotonicNs reading); false when some of them did not go.
// Async-signal-safe.
bool WriteTerminalUntil(const char* bytes, size_t count, int64_t deadline);
// The cell size in pixels as the system knows it; 0 when it does not or
// when it is beyond a real cell or window (IsRealCell, IsRealWindow).
void TerminalCellPixels(int& width, int& height);

// --- The input.

// The console set-up: raw input, every key an ordinary keystroke (no line
// editing, echo, signal or flow control keys).
void MakeInputRaw();
// True while input is raw.
bool InputIsRaw();

// --- The screen and the writer.

// The alternate screen without cursor, taken at the mode set of 13h.
void TakeTerminalScreen();
// The main screen and the cursor back, and descriptor 1's own blocking
// mode, at the mode set that leaves 13h.
void LeaveTerminalScreen();
// Starts the writer thread; its first redraw comes at once and whole.
void StartWriter();
// Stops the writer thread, if it runs.
void StopWriter();
// Hands a copy of screen memory to the writer when a redraw is due (at
// most about 60 a second) and the writer is free; never waits.
void OfferRedraw();

// --- The way out and the stop. Async-signal-safe.

// Marks the run ended: nothing more goes to the terminal. False when it
// already was (the way out is taken once).
bool EndTerminalRun();
// The main screen, the cursor and the modes the run found, for good;
// without flushing input, so that a waiting key stays for the next program.
void GiveBackTerminal();
// SIGTSTP: the terminal given back as GiveBackTerminal gives it, for the
// while.
void SuspendTerminal();
// SIGCONT: raw input, the alternate screen and a full redraw again; in the
// background the process stops again until it has the terminal.
void ResumeTerminal();
