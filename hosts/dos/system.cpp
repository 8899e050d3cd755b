// system.cpp - vexa on DOS, in protected mode: the calls into the
// start-up code of start.asm, the runtime's set-up, the entry that starts
// the system on a front end, the code addresses of the frame chain, and the
// processor-fault and break-key reports.
#include "hosts/dos/system.h"

#include "hosts/host.h"
#include "core/report/runtime_error.h"

const TStubServices* Stub = nullptr;

namespace {

// The frame of the start-up sequence: the main routine's frame links to it,
// so a walk of the chain ends with the main routine's return into the
// start-up.
uint32_t StartUpFrame = 0;
// Set once a fault or break report is under way: a second one ends at once.
bool Reporting = false;

// A frame within the image's stack (image.ld).
bool InStack(uint32_t frame) {
    return frame >= Stub->StackBottom && frame + 8 <= Stub->StackTop && (frame & 3) == 0;
}

// A code address as the report gives it: the offset from the image base,
// the same on every machine whatever memory the image was given, and the
// address in the image's map (linked at 0).
uint32_t ImageOffset(uint32_t eip) { return eip - Stub->ImageBase; }

// Return addresses of the frame chain from `frame` outward, up to and
// including the main routine's return into the start-up.
int WalkFrames(uint32_t frame, uint32_t* out, int max) {
    int n = 0;
    while (n < max && InStack(frame)) {
        const uint32_t* f = reinterpret_cast<const uint32_t*>(frame);
        out[n++] = ImageOffset(f[1]);
        const uint32_t next = f[0];
        if (next == StartUpFrame || next <= frame) break;
        frame = next;
    }
    return n;
}

[[noreturn]] void Report(uint16_t code, uint32_t eip, uint32_t ebp) {
    if (Reporting) StubExit(static_cast<uint8_t>(code));
    Reporting = true;
    static uint32_t addresses[kMaxReportAddresses];
    addresses[0] = ImageOffset(eip);
    const int n = 1 + WalkFrames(ebp, addresses + 1, kMaxReportAddresses - 1);
    RunTimeErrorAt(code, addresses, n);
}

}  // namespace

void RealInt(uint8_t vector, TRealRegs& regs) {
    const TFarPtr* target = &Stub->RealInt;
    asm volatile("pushl %0\n\tpushl %1\n\tlcall *(%2)\n\taddl $8, %%esp"
                 :
                 : "r"(&regs), "r"(static_cast<uint32_t>(vector)), "r"(target)
                 : "memory", "cc");
}

void StubExit(uint8_t status) {
    const TFarPtr* target = &Stub->Exit;
    asm volatile("pushl %0\n\tlcall *(%1)"
                 :
                 : "r"(static_cast<uint32_t>(status)), "r"(target)
                 : "memory");
    __builtin_unreachable();
}

int CodeAddresses(uint32_t* out, int max) {
    // Our own frame links to the caller's, whose return address is the
    // first one listed.
    const uint32_t own = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    return WalkFrames(*reinterpret_cast<const uint32_t*>(own), out, max);
}

void RuntimeSetUp() {
    *Linear(Stub->BreakFlag) = 0;  // from now on Ctrl-Break gives the report
    // The caller's frame: the start-up sequence's.
    StartUpFrame = *reinterpret_cast<const uint32_t*>(__builtin_frame_address(0));
}

extern "C" void DosFault(uint32_t eip, uint32_t ebp) { Report(kErrorInvalidOperation, eip, ebp); }

extern "C" void DosBreak(uint32_t eip, uint32_t ebp) { Report(kErrorBreak, eip, ebp); }
