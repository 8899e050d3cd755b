// virtual_clock.h - the virtual clock of the recorders: exact in integers,
// a whole number of hundredths of a frame per second (7000 is 70 fps, 2997
// is 29.97, 1 is 0.01). The reading taken during frame k (k from 0) is the
// start time plus k/rate seconds, truncated to whole hundredths, wrapping at
// midnight. The headless front end reads it; the GIF writer's delays add up
// to it.
#pragma once

#include <cstdint>

#include "core/machine/machine.h"

// Most and fewest hundredths of a frame per second the clock takes.
constexpr uint32_t kMaxFpsHundredths = 100000000;  // 1,000,000 frames a second
constexpr uint32_t kMinFpsHundredths = 1;          // 0.01 frames a second

// Whole hundredths of a second that `frames` frames take at the rate:
// frames * 100 / rate, truncated.
uint64_t VirtualHundredths(uint64_t frames, uint32_t fpsHundredths);
// The virtual clock's reading after `framesShown` frames.
TClock VirtualClock(const TClock& start, uint32_t fpsHundredths, uint32_t framesShown);
