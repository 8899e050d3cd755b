// gif_delay.cpp - frame delays of an animated GIF, in whole hundredths,
// that add up to the virtual clock's time.
#include "platform/gif_writer.h"

#include <cmath>

uint16_t GifFrameDelay(uint32_t index, uint32_t step, double fps) {
    const double begin = std::floor(index * 100.0 / fps);
    const double end = std::floor((static_cast<double>(index) + step) * 100.0 / fps);
    const double delay = end - begin;
    return delay > 65535 ? 65535 : static_cast<uint16_t>(delay);
}
