// headless.h - the headless front end of the recorders and the tests, on a
// POSIX host, in WebAssembly and on DOS.
//
// Its clock is virtual and exact: the rate is a whole number of hundredths
// of a frame per second (7000 is 70 fps, 2997 is 29.97, 1 is 0.01), and the
// reading taken during frame k (k from 0; the reading before the first
// frame counts as frame 0) is the start time plus k/rate seconds, truncated
// to whole hundredths, wrapping at midnight. Its key check answers false
// until `Frames` frames have been shown.
#pragma once

#include <cstdint>

#include "platform/frontend.h"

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

// Most and fewest hundredths of a frame per second the clock takes.
constexpr uint32_t kMaxFpsHundredths = 100000000;  // 1,000,000 frames a second
constexpr uint32_t kMinFpsHundredths = 1;          // 0.01 frames a second

// The headless front end, configured (the configuration is copied).
const TFrontEnd* HeadlessFrontEnd(const THeadlessConfig& config);
// Frames shown so far.
uint32_t HeadlessFramesShown();
// Whole hundredths of a second that `frames` frames take at the rate:
// frames * 100 / rate, truncated.
uint64_t VirtualHundredths(uint64_t frames, uint32_t fpsHundredths);
// The virtual clock's reading after `framesShown` frames.
TClock VirtualClock(const TClock& start, uint32_t fpsHundredths, uint32_t framesShown);
