// host.h - the process start-up on a POSIX host.
//
// RunSystem carries out the start-up in its fixed order (the runtime's own
// set-up, the trig tables, the console set-up), runs the main routine with
// the given front end and ends the process with status 0. The break key
// (SIGINT), processor faults and SIGTERM/SIGHUP are caught here.
#pragma once

#include "platform/frontend.h"

// Runs the whole system on `frontEnd`; `consoleSetUp` may be null.
[[noreturn]] void RunSystem(const TFrontEnd* frontEnd, void (*consoleSetUp)());

// Maps the host's errno of a file operation to a DOS error number.
uint16_t DosErrorFromErrno(int error, const char* name);
