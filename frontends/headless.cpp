// headless.cpp - the headless front end: a virtual clock in integers and a
// key that waits after a set number of frames.
#include "frontends/headless.h"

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

const TFrontEnd* HeadlessFrontEnd(const THeadlessConfig& config) {
    Config = config;
    Shown = 0;
    Headless = {.ModeSet = Config.ModeSet,
                .KeyWaiting = HeadlessKeyWaiting,
                .ReadClock = HeadlessReadClock,
                .Restore = Config.Restore,
                .ConsoleSetUp = Config.ConsoleSetUp};
    return &Headless;
}

uint32_t HeadlessFramesShown() { return Shown; }
