// services.cpp - the machine services of machine.h on the emulated PC that
// every hosted build shares: the video mode set, the VGA ports, screen
// memory and the first megabyte go to the emulated VGA and the mapped ROM
// font; the clock and the key check go to the front end in use, which may
// refresh its view on any of these calls.
#include "pc/frontend.h"
#include "pc/rom_font.h"
#include "pc/vga.h"
#include "core/machine/machine.h"

void VideoModeSet(uint8_t mode) {
    VgaSetMode(mode);
    const TFrontEnd* front = CurrentFrontEnd();
    if (front->ModeSet) front->ModeSet(mode);
}

void PortOut(uint16_t port, uint8_t value) {
    VgaPortOut(port, value);
    const TFrontEnd* front = CurrentFrontEnd();
    if (front->Poll) front->Poll();
}

uint8_t PortIn(uint16_t port) {
    const TFrontEnd* front = CurrentFrontEnd();
    if (front->Poll) front->Poll();
    return VgaPortIn(port);
}

uint8_t* ScreenMemory() { return VgaScreen(); }

uint8_t ReadLowMemory(uint32_t linear) {
    if (linear >= kRomFontAddress && linear < kRomFontAddress + kRomFontBytes)
        return RomFont()[linear - kRomFontAddress];
    return 0;
}

void ReadClock(TClock& clock) {
    const TFrontEnd* front = CurrentFrontEnd();
    front->ReadClock(clock);
    if (front->Poll) front->Poll();
}

bool KeyWaiting() { return CurrentFrontEnd()->KeyWaiting(); }
