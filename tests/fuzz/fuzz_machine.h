// fuzz_machine.h - the machine services for the loader's fuzz target.
//
// Every file opened reads the bytes given to FuzzServe, in short reads of
// varying size, and a failure of the open or of one read can be injected.
// ExitProcess, through which every run-time error ends, keeps the exit
// status and jumps back to FuzzExitJump instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

// Where a file operation fails, if anywhere.
struct TFuzzFault {
    uint16_t OsError = 0;    // 0: no failure
    bool AtOpen = false;     // the open fails; otherwise read number ReadIndex
    uint32_t ReadIndex = 0;  // counted from 0
};

// The jump buffer of ExitProcess; set by the harness before each run.
extern jmp_buf FuzzExitJump;

// The exit status of the last jump through FuzzExitJump.
int FuzzExitStatus();
// Serves `data` as the contents of the model file, with `fault` injected.
void FuzzServe(const uint8_t* data, size_t size, const TFuzzFault& fault);
// True when the model file is open (opened and not yet closed).
bool FuzzFileOpen();
