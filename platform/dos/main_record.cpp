// main_record.cpp - VEXAREC.EXE: the demo on a virtual clock, writing what
// it shows.
//
//   VEXAREC N FILE
//
// Runs N frames (a key "waits" after the N-th has been shown), with the
// clock reading start + k/70 s, truncated to hundredths, during frame k
// (from 12:00:00.00), and appends the 64,000 bytes of screen memory at
// 0xA0000 to FILE after every shown frame. The 1,024 bytes of the ROM font
// at F000:FA6E go to FONT.BIN first. The model, the report and the exit
// status are those of VEXA.EXE.
#include "platform/dos/dos_system.h"

namespace {

constexpr uint8_t kUsageStatus = 64;
constexpr uint32_t kStartHundredths = 12u * 60 * 60 * 100;
constexpr uint32_t kDayHundredths = 24u * 60 * 60 * 100;

uint32_t Frames = 0;
uint32_t Shown = 0;
uint16_t RawHandle = 0;

[[noreturn]] void Fail(const char* text, uint8_t status) {
    WriteStdout(text, static_cast<uint32_t>(__builtin_strlen(text)));
    ExitProcess(status);
}

void Clock(TClock& clock) {
    // k * 100 / 70 hundredths after the start; k < 2^32 / 10 in practice.
    const uint32_t t = (kStartHundredths + Shown * 10u / 7u) % kDayHundredths;
    clock.Hour = static_cast<uint16_t>(t / 360000);
    clock.Minute = static_cast<uint16_t>(t / 6000 % 60);
    clock.Second = static_cast<uint16_t>(t / 100 % 60);
    clock.Hundredths = static_cast<uint16_t>(t % 100);
}

bool KeyCheck() {
    // The key check follows the copy to the screen: a frame has been shown.
    if (!DosWriteLow(RawHandle, 0xA000, 0, 64000)) Fail("VEXAREC: cannot write the frames\r\n", 1);
    ++Shown;
    return Shown >= Frames;
}

const TDosHooks kHooks = {Clock, KeyCheck};

// The command tail in the PSP: a length byte at 80h, the text from 81h.
bool ParseArguments(char* file, uint32_t fileSize) {
    const uint8_t* tail = Linear(static_cast<uint32_t>(Stub->PspSegment) * 16 + 0x80);
    const uint32_t length = tail[0];
    uint32_t i = 1;
    auto skipSpaces = [&] {
        while (i <= length && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    };
    skipSpaces();
    uint32_t n = 0;
    bool digits = false;
    while (i <= length && tail[i] >= '0' && tail[i] <= '9') {
        if (n > 100000000u) return false;
        n = n * 10 + (tail[i++] - '0');
        digits = true;
    }
    if (!digits || n == 0 || (i <= length && tail[i] != ' ' && tail[i] != '\t')) return false;
    skipSpaces();
    uint32_t k = 0;
    while (i <= length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') {
        if (k + 1 >= fileSize) return false;
        file[k++] = static_cast<char>(tail[i++]);
    }
    file[k] = 0;
    skipSpaces();
    Frames = n;
    return k > 0 && (i > length || tail[i] == '\r');
}

}  // namespace

extern "C" void DosMain(const TStubServices* services) {
    Stub = services;
    static char file[128];
    if (!ParseArguments(file, sizeof file)) Fail("usage: VEXAREC N FILE\r\n", kUsageStatus);
    uint16_t font = 0;
    if (DosCreate("FONT.BIN", font) != 0 || !DosWriteLow(font, 0xF000, 0xFA6E, 1024))
        Fail("VEXAREC: cannot write FONT.BIN\r\n", 1);
    DosClose(font);
    if (DosCreate(file, RawHandle) != 0) Fail("VEXAREC: cannot create the frame file\r\n", 1);
    RunDos(services, &kHooks);
}
