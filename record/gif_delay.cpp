// gif_delay.cpp - frame delays of an animated GIF, in whole hundredths,
// that add up to the virtual clock's time.
#include "pc/virtual_clock.h"
#include "record/gif_writer.h"

uint16_t GifFrameDelay(uint32_t index, uint32_t step, uint32_t fpsHundredths) {
    const uint64_t begin = VirtualHundredths(index, fpsHundredths);
    const uint64_t end = VirtualHundredths(uint64_t{index} + step, fpsHundredths);
    const uint64_t delay = end - begin;
    return delay > 65535 ? 65535 : static_cast<uint16_t>(delay);
}
