// virtual_clock.cpp - the recorders' virtual clock, in integers.
#include "pc/virtual_clock.h"

// The rate must not be zero. Multiplying before dividing loses nothing until the final truncation:
// 7 frames at 7000 give 70000 / 7000 = 10.
uint64_t VirtualHundredths(uint64_t frames, uint32_t fpsHundredths) {
    // frames / (fpsHundredths / 100) seconds, in hundredths.
    return frames * 10000 / fpsHundredths;
}

TClock VirtualClock(const TClock& start, uint32_t fpsHundredths, uint32_t framesShown) {
    constexpr uint64_t kDay = 24ULL * 60 * 60 * 100;
    const uint64_t begin =
        ((start.Hour * 60ULL + start.Minute) * 60 + start.Second) * 100 + start.Hundredths;
    // Counting from the start each time keeps truncation from accumulating; 23:59:59.99 plus 10
    // hundredths wraps to 00:00:00.09.
    const uint64_t t = (begin + VirtualHundredths(framesShown, fpsHundredths)) % kDay;
    TClock c;
    c.Hour = static_cast<uint16_t>(t / 360000);
    c.Minute = static_cast<uint16_t>(t / 6000 % 60);
    c.Second = static_cast<uint16_t>(t / 100 % 60);
    c.Hundredths = static_cast<uint16_t>(t % 100);
    return c;
}
