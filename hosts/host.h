// host.h - what every host (a POSIX process, WebAssembly, DOS) offers the
// front ends and the programs, beside the services of machine.h.
//
// HostOpenStandardFiles is the first thing a program on a POSIX host
// does; RunSystem hands the process to the one start-up sequence
// (VexaStart in core/demo/main_routine.h) on the given front end; HostBreak is
// the one way a front end raises the break key; HostClock is the local
// time of day.
#pragma once

#include "pc/frontend.h"

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of standard input,
// output or error (the report would go into a recording).
void HostOpenStandardFiles();
// The demo's model where the current directory has none: on Windows the
// current directory becomes the program's own folder when vexa.dmo is
// there (a program started from Explorer, or from any folder, finds the
// model shipped beside it); on a POSIX host nothing (the installed
// launcher runs the demo in the model's folder).
void HostFindModel();

// Runs the whole system on `frontEnd` and ends the process; never returns.
[[noreturn]] void RunSystem(const TFrontEnd* frontEnd);
// The break key, seen by a front end: the report with error 0, its chain
// starting at the caller.
[[noreturn]] void HostBreak();
// The local time of day, to the hundredth of a second.
void HostClock(TClock& clock);
// A monotonic clock in nanoseconds, for a front end's refresh timing.
int64_t MonotonicNs();
