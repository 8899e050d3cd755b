// vga.cpp - the emulated VGA card.
#include "pc/vga.h"

#include <chrono>
#include <cstring>

#include "core/machine/machine.h"

namespace {

uint8_t Screen[kScreenBytes];
TDacEntry Dac[256];
uint8_t DacWriteIndex = 0;
uint8_t DacComponent = 0;

// The first 16 entries of the mode-13h start-up palette: the 16 text
// colours. The remaining entries start black.
constexpr TDacEntry kDefaultColours[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

}  // namespace

uint8_t* VgaScreen() { return Screen; }
const TDacEntry* VgaDac() { return Dac; }

void DacToRgb(const TDacEntry* dac, TRgb* rgb) {
    for (int i = 0; i < 256; ++i)
        rgb[i] = {DacTo8(dac[i].Red), DacTo8(dac[i].Green), DacTo8(dac[i].Blue)};
}

void DacToRgbWords(const TDacEntry* dac, uint32_t* rgb) {
    TRgb c[256];
    DacToRgb(dac, c);
    for (int i = 0; i < 256; ++i)
        rgb[i] = uint32_t{c[i].Red} << 16 | uint32_t{c[i].Green} << 8 | c[i].Blue;
}

void VgaSetMode(uint8_t mode) {
    DacWriteIndex = 0;
    DacComponent = 0;
    if (mode == 0x13) {
        std::memset(Screen, 0, sizeof Screen);
        std::memset(Dac, 0, sizeof Dac);
        std::memcpy(Dac, kDefaultColours, sizeof kDefaultColours);
    }
}

void VgaPortOut(uint16_t port, uint8_t value) {
    if (port == kPortDacWriteIndex) {
        DacWriteIndex = value;
        DacComponent = 0;
    } else if (port == kPortDacData) {
        uint8_t c = value & 63;
        TDacEntry& e = Dac[DacWriteIndex];
        if (DacComponent == 0)
            e.Red = c;
        else if (DacComponent == 1)
            e.Green = c;
        else
            e.Blue = c;
        if (++DacComponent == 3) {
            DacComponent = 0;
            ++DacWriteIndex;  // wraps from 255 to 0
        }
    }
}

uint8_t VgaPortIn(uint16_t port) {
    if (port != kPortInputStatus) return 0xFF;
    // Mode 13h scans at 70.086 Hz; the vertical retrace takes the last 2 of
    // every 449 lines (about 64 us of 14.27 ms).
    using namespace std::chrono;
    const int64_t ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    const int64_t period = 14268270;  // ns per frame
    const int64_t phase = ns % period;
    return phase >= period - period * 2 / 449 ? 0x08 : 0x00;
}
