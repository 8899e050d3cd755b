// vga.h - the emulated VGA card: screen memory, the 256-entry DAC and its
// port protocol, and the input status register.
//
// Front ends and recordings read VgaScreen() and VgaDac() when they show a
// picture; the screen's size is kScreenWidth x kScreenHeight of machine.h.
#pragma once

#include <cstdint>

#include "core/machine/machine.h"

// One DAC entry: three 6-bit components.
struct TDacEntry {
    uint8_t Red, Green, Blue;
};

// Screen memory (64,000 bytes).
uint8_t* VgaScreen();
// The 256 DAC entries.
const TDacEntry* VgaDac();
// Carries out a mode set: 0x13 clears screen memory and loads the default
// palette; any mode resets the DAC's port state.
void VgaSetMode(uint8_t mode);
// The DAC port protocol and the input status register.
void VgaPortOut(uint16_t port, uint8_t value);
uint8_t VgaPortIn(uint16_t port);
// Widens a 6-bit component to 8 bits (0 -> 0, 63 -> 255).
inline uint8_t DacTo8(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// One colour in 8-bit components, as picture files and displays take it.
struct TRgb {
    uint8_t Red, Green, Blue;
};
// The 256 DAC entries widened to 8-bit components.
void DacToRgb(const TDacEntry* dac, TRgb* rgb);
// The same as 0xRRGGBB words.
void DacToRgbWords(const TDacEntry* dac, uint32_t* rgb);
