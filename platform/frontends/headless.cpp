// headless.cpp - the headless front end: a virtual clock in integers and a
// key that waits after a set number of frames.
#include "platform/frontends/headless.h"

namespace {

THeadlessConfig Config;
TFrontEnd Headless;
uint32_t Shown = 0;

bool HeadlessKeyWaiting() {
    // The key check follows the copy to the screen: a frame has been shown.
    if (Config.FrameShown) Config.FrameShown(Shown);
    ++Shown;
    return Shown >= Config.Frames;
}

void HeadlessReadClock(TClock& clock) {
    clock = VirtualClock(Config.Start, Config.FpsHundredths, Shown);
}

}  // namespace

uint64_t VirtualHundredths(uint64_t frames, uint32_t fpsHundredths) {
    // frames / (fpsHundredths / 100) seconds, in hundredths.
    return frames * 10000 / fpsHundredths;
}

TClock VirtualClock(const TClock& start, uint32_t fpsHundredths, uint32_t framesShown) {
    constexpr uint64_t kDay = 24ULL * 60 * 60 * 100;
    const uint64_t begin =
        ((start.Hour * 60ULL + start.Minute) * 60 + start.Second) * 100 + start.Hundredths;
    const uint64_t t = (begin + VirtualHundredths(framesShown, fpsHundredths)) % kDay;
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
    Headless = {Config.ModeSet, HeadlessKeyWaiting,  HeadlessReadClock, nullptr,
                Config.Restore, Config.ConsoleSetUp, nullptr,           nullptr};
    return &Headless;
}

uint32_t HeadlessFramesShown() { return Shown; }
