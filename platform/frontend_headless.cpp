// frontend_headless.cpp - the headless front end: a virtual clock and a
// key that waits after a set number of frames.
#include "platform/frontend_headless.h"

#include <cmath>

namespace {

THeadlessConfig Config;
uint32_t Shown = 0;

void ModeSet(uint8_t mode) {
    if (Config.ModeSet) Config.ModeSet(mode);
}

bool KeyCheck() {
    // The key check follows the copy to the screen: a frame has been shown.
    if (Config.FrameShown) Config.FrameShown(Shown);
    ++Shown;
    return Shown >= Config.Frames;
}

void Clock(TClock& clock) { clock = VirtualClock(Config.Start, Config.Fps, Shown); }

const TFrontEnd kHeadless = {ModeSet, KeyCheck, Clock, nullptr, nullptr};

}  // namespace

TClock VirtualClock(const TClock& start, double fps, uint32_t framesShown) {
    constexpr int64_t kDay = 24LL * 60 * 60 * 100;
    const int64_t begin = ((start.Hour * 60LL + start.Minute) * 60 + start.Second) * 100 +
                          start.Hundredths;
    const int64_t passed = static_cast<int64_t>(std::floor(framesShown * 100.0 / fps));
    const int64_t t = (begin + passed) % kDay;
    TClock c;
    c.Hour = static_cast<uint16_t>(t / 360000);
    c.Minute = static_cast<uint16_t>(t / 6000 % 60);
    c.Second = static_cast<uint16_t>(t / 100 % 60);
    c.Hundredths = static_cast<uint16_t>(t % 100);
    return c;
}

const TFrontEnd* HeadlessFrontEnd(const THeadlessConfig& config) {
    Config = config;
    Shown = 0;
    return &kHeadless;
}

uint32_t HeadlessFramesShown() { return Shown; }
