// headless.h - the headless front end of the recorders and the tests, on a
// POSIX host, in WebAssembly and on DOS.
//
// Its clock is the virtual clock of pc/virtual_clock.h (the reading before
// the first frame counts as frame 0). Its key check answers false until
// `Frames` frames have been shown.
#pragma once

#include <cstdint>

#include "pc/frontend.h"
#include "pc/virtual_clock.h"

struct THeadlessConfig {
    uint32_t Frames = 1;            // frames shown before a key waits
    uint32_t FpsHundredths = 7000;  // the virtual clock's rate, in 1/100 frames a second
    TClock Start = {12, 0, 0, 0};   // the virtual clock's start time
    // Called at the key check after frame `index` (from 0) was shown.
    void (*FrameShown)(uint32_t index) = nullptr;
    // Called at every mode set.
    void (*ModeSet)(uint8_t mode) = nullptr;
    // The console set-up of the start-up, if any.
    void (*ConsoleSetUp)() = nullptr;
    // Called on every ending of the process, as the Restore hook
    // (async-signal-safe), if any.
    void (*Restore)() = nullptr;
};

// The headless front end, configured (the configuration is copied).
const TFrontEnd* HeadlessFrontEnd(const THeadlessConfig& config);
// Frames shown so far.
uint32_t HeadlessFramesShown();
