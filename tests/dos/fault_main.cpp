// fault_main.cpp - FAULT.EXE, a test program of the DOS start-up: it raises
// a processor fault two calls deep, which must end in the run-time error
// report with error 216 and exit status 216.
//
//   FAULT U   an invalid opcode (a fault without an error code)
//   FAULT G   a general protection fault, loading a selector beyond the
//             descriptor table (a fault with an error code)
#include "hosts/dos/system.h"

namespace {

volatile uint8_t Sink;

__attribute__((noinline)) void Raise(bool protection) {
    // A call first: a function that calls others keeps its frame, so the
    // chain holds the return into Enclosing.
    Sink = ReadLowMemory(kRomFontAddress);
    if (protection)
        asm volatile("movw $0x1230, %%ax\n\tmovw %%ax, %%ds" : : : "eax", "memory");
    else
        asm volatile("ud2");
}

__attribute__((noinline)) void Enclosing(bool protection) {
    Raise(protection);
    asm volatile("");  // keeps the call from becoming a jump
}

}  // namespace

extern "C" void DosMain(const TStubServices* services) {
    Stub = services;
    const uint8_t* tail = Linear(static_cast<uint32_t>(Stub->PspSegment) * 16 + 0x80);
    const bool protection = tail[0] >= 2 && (tail[2] | 0x20) == 'g';
    Enclosing(protection);
    ExitProcess(0);
}
