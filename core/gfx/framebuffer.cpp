// framebuffer.cpp - the back buffer, the palette and the display.
//
// GetPixel and WaitRetrace are the library's API beside the frame's own
// calls (the frame reads no pixel back and never waits for the retrace);
// tests/unit/framebuffer_test.cpp and tests/unit/wait_retrace_test.cpp
// hold them against literal cases.
#include "core/gfx/framebuffer.h"

#include <cstring>

#include "core/machine/machine.h"

alignas(64) uint8_t Buffer[kBufferBytes];

// In WebAssembly the copy and the clear are one instruction each of the
// bulk-memory operations (memory.copy, memory.fill), which the engine runs
// as its own block copy and fill; without them memset is a loop in the
// module and a large memcpy a call out to JavaScript. The bytes are the
// same.
#if defined(__wasm__)
#define VEXA_BLOCK_MOVES __attribute__((target("bulk-memory")))
#else
#define VEXA_BLOCK_MOVES
#endif

void SetMode(uint8_t mode) { VideoModeSet(mode); }

void PutPixel(uint32_t x, uint32_t y, uint8_t colour) {
    if (x == 0 || x >= 319 || y == 0 || y >= 199) return;
    Buffer[(y << 8) + (y << 6) + x] = colour;
}

uint8_t GetPixel(uint32_t x, uint32_t y) {
    if (x == 0 || x >= 319 || y == 0 || y >= 199) return 0;
    return Buffer[(y << 8) + (y << 6) + x];
}

void WaitRetrace() {
    while (PortIn(kPortInputStatus) & 0x08) {}
    while (!(PortIn(kPortInputStatus) & 0x08)) {}
}

VEXA_BLOCK_MOVES void ShowBuffer() { std::memcpy(ScreenMemory(), Buffer, kShownBytes); }

VEXA_BLOCK_MOVES void ClearBuffer() { std::memset(Buffer, 0, kBufferBytes); }

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PortOut(kPortDacWriteIndex, index);
    PortOut(kPortDacData, red);
    PortOut(kPortDacData, green);
    PortOut(kPortDacData, blue);
}
