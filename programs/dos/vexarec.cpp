// vexarec.cpp - VEXAREC.EXE: the demo on the headless front end's virtual
// clock, writing what it shows.
//
//   VEXAREC N [FILE] [/D]
//
// Runs N frames (a key "waits" after the N-th has been shown), with the
// clock reading start + k/70 s, truncated to hundredths, during frame k
// (from 12:00:00.00), and appends the 64,000 bytes of screen memory at
// 0xA0000 to FILE after every shown frame. With /D it prints the frame
// digest's line (record/frame_digest.h), "frames N sha256 HEX", on
// standard output at the end of the run, as vexa-record --digest does. FILE
// or /D, or both, in either order. The 1,024 bytes of the ROM font at
// F000:FA6E go to FONT.BIN first. The model, the report and the exit
// status are those of VEXA.EXE.
#include "frontends/headless.h"
#include "hosts/dos/system.h"
#include "hosts/host.h"
#include "record/frame_digest.h"

namespace {

constexpr uint8_t kUsageStatus = 64;

uint32_t Frames = 0;
bool Raw = false;  // FILE given
uint16_t RawHandle = 0;
bool Digest = false;  // /D
TFrameDigest FrameDigest;

[[noreturn]] void Fail(const char* text, uint8_t status) {
    WriteStdout(text, static_cast<uint32_t>(__builtin_strlen(text)));
    ExitProcess(status);
}

// After every shown frame: its 64,000 bytes of screen memory to the file
// and the digest.
void FrameShown(uint32_t) {
    if (Raw && !DosWriteLow(RawHandle, 0xA000, 0, kScreenBytes))
        Fail("VEXAREC: cannot write the frames\r\n", 1);
    if (Digest) FrameDigestAdd(FrameDigest, Linear(0xA0000));
}

// At the switch back to text mode, the run's end: the digest's line.
void ModeSet(uint8_t mode) {
    if (mode != 3 || !Digest) return;
    char line[kFrameDigestLineBytes + 3];
    WriteStdout(line, static_cast<uint32_t>(FrameDigestLine(FrameDigest, "\r\n", line)));
}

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
    Frames = n;
    // Then FILE, /D, or both in either order.
    for (;;) {
        skipSpaces();
        if (i > length || tail[i] == '\r') break;
        const uint32_t start = i;
        while (i <= length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        if (i - start == 2 && tail[start] == '/' && (tail[start + 1] | 0x20) == 'd') {
            if (Digest) return false;
            Digest = true;
            continue;
        }
        const uint32_t size = i - start;
        if (Raw || size + 1 > fileSize) return false;
        for (uint32_t k = 0; k < size; ++k) file[k] = static_cast<char>(tail[start + k]);
        file[size] = 0;
        Raw = true;
    }
    return Raw || Digest;
}

}  // namespace

extern "C" void DosMain(const TStubServices* services) {
    Stub = services;
    static char file[128];
    if (!ParseArguments(file, sizeof file)) Fail("usage: VEXAREC N [FILE] [/D]\r\n", kUsageStatus);
    uint16_t font = 0;
    if (DosCreate("FONT.BIN", font) != 0 || !DosWriteLow(font, 0xF000, 0xFA6E, kRomFontBytes))
        Fail("VEXAREC: cannot write FONT.BIN\r\n", 1);
    FileClose(font);
    if (Raw && DosCreate(file, RawHandle) != 0)
        Fail("VEXAREC: cannot create the frame file\r\n", 1);
    FrameDigestStart(FrameDigest);
    THeadlessConfig config;
    config.Frames = Frames;
    config.FrameShown = FrameShown;
    config.ModeSet = ModeSet;
    config.ConsoleSetUp = DosConsoleSetUp;
    RunSystem(HeadlessFrontEnd(config));
}
