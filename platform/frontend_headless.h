// frontend_headless.h - the headless front end of the recorder and tests.
//
// Its clock is virtual: the reading taken during frame k (k from 0; the
// reading before the first frame counts as frame 0) is the start time plus
// k/fps seconds, truncated to whole hundredths, wrapping at midnight. Its
// key check answers false until `Frames` frames have been shown.
#pragma once

#include <cstdint>

#include "platform/frontend.h"

struct THeadlessConfig {
    uint32_t Frames = 1;                 // frames shown before a key waits
    double Fps = 70.0;                   // the virtual clock's frame rate
    TClock Start = {12, 0, 0, 0};        // the virtual clock's start time
    // Called at the key check after frame `index` (from 0) was shown.
    void (*FrameShown)(uint32_t index) = nullptr;
    // Called at every mode set.
    void (*ModeSet)(uint8_t mode) = nullptr;
};

// The headless front end, configured (the configuration is copied).
const TFrontEnd* HeadlessFrontEnd(const THeadlessConfig& config);
// Frames shown so far.
uint32_t HeadlessFramesShown();
// The virtual clock's reading after `framesShown` frames.
TClock VirtualClock(const TClock& start, double fps, uint32_t framesShown);
