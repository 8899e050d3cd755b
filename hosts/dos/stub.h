// stub.h - what the DOS start-up (start.asm) hands to the program image:
// real-mode interrupt calls, the exit, the transfer buffer in conventional
// memory for DOS calls, and the break flag.
#pragma once

#include <cstdint>

// A far pointer to a 32-bit routine of the start-up.
struct TFarPtr {
    uint32_t Offset;
    uint16_t Selector;
    uint16_t Pad;
};

// The start-up's services; the layout is the one of `services` in start.asm.
struct TStubServices {
    TFarPtr RealInt;       // RealInt(vector, regs), cdecl
    TFarPtr Exit;          // Exit(status), cdecl, does not return
    uint32_t XferLinear;   // transfer buffer: linear address
    uint16_t XferSegment;  // ... its real-mode segment (offset 0)
    uint16_t Pad0;
    uint32_t XferBytes;   // ... its size
    uint16_t PspSegment;  // the program segment prefix
    uint16_t Pad1;
    uint16_t Int23Offset;  // a real-mode INT 23h handler that ignores Ctrl-C
    uint16_t Int23Segment;
    uint32_t ImageBase;    // linear address of this image
    uint32_t StackTop;     // top of this image's stack
    uint32_t BreakFlag;    // linear address of the break flag byte
    uint32_t StackBottom;  // bottom of this image's stack
};

// Registers of a real-mode call, in and out.
struct TRealRegs {
    uint32_t EAX, EBX, ECX, EDX, ESI, EDI, EBP;
    uint32_t Flags;  // out: the flags after the call
    uint16_t DS, ES;
};

constexpr uint32_t kCarryFlag = 1u << 0;
constexpr uint32_t kZeroFlag = 1u << 6;

// The services, as the start-up passed them to DosMain.
extern const TStubServices* Stub;

// Calls real-mode interrupt `vector` with `regs`, which receive the result.
void RealInt(uint8_t vector, TRealRegs& regs);
// Ends the process through DOS with an exit status.
[[noreturn]] void StubExit(uint8_t status);
// A pointer to a linear address (the image's segments are flat).
inline uint8_t* Linear(uint32_t address) { return reinterpret_cast<uint8_t*>(address); }
