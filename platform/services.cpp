// services.cpp - the machine services of platform.h that every host shares:
// the video mode set, the VGA ports, screen memory and the first megabyte
// go to the emulated VGA and the mapped ROM font; the clock and the key
// check go to the front end in use, which may refresh its view on any of
// these calls.
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/rom_font.h"
#include "platform/vga.h"

namespace {

const TFrontEnd* Front = nullptr;

}  // namespace

void UseFrontEnd(const TFrontEnd* frontEnd) { Front = frontEnd; }
const TFrontEnd* CurrentFrontEnd() { return Front; }

void VideoModeSet(uint8_t mode) {
    VgaSetMode(mode);
    if (Front->ModeSet) Front->ModeSet(mode);
}

void PortOut(uint16_t port, uint8_t value) {
    VgaPortOut(port, value);
    if (Front->Poll) Front->Poll();
}

uint8_t PortIn(uint16_t port) {
    if (Front->Poll) Front->Poll();
    return VgaPortIn(port);
}

uint8_t* ScreenMemory() { return VgaScreen(); }

uint8_t ReadLowMemory(uint32_t linear) {
    if (linear >= kRomFontAddress && linear < kRomFontAddress + kRomFontBytes)
        return RomFont()[linear - kRomFontAddress];
    return 0;
}

void ReadClock(TClock& clock) {
    Front->ReadClock(clock);
    if (Front->Poll) Front->Poll();
}

bool KeyWaiting() { return Front->KeyWaiting(); }

void RestoreFrontEnd() {
    if (Front && Front->Restore) Front->Restore();
}
