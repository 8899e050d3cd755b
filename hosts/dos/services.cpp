// services.cpp - the machine services of core/machine/machine.h on DOS:
// BIOS video mode set, VGA ports, screen memory and the ROM font at their
// linear addresses, DOS files and standard output, and the exit through
// DOS. The clock and the key check go to the front end in use: the
// machine's own (the DOS clock, the BIOS key check), or the recorder's.
#include "core/machine/machine.h"

#include <cstring>

#include "core/report/runtime_error.h"
#include "hosts/dos/system.h"
#include "pc/frontend.h"

namespace {

// The error of a failed DOS call; a critical error that our INT 24h handler
// failed comes back as 83, and the extended error names the cause.
uint16_t DosError(const TRealRegs& r) {
    uint16_t code = static_cast<uint16_t>(r.EAX & 0xFFFF);
    if (code == 83) {
        TRealRegs e{};
        e.EAX = 0x5900;
        RealInt(0x21, e);
        code = static_cast<uint16_t>(e.EAX & 0xFFFF);
    }
    return code;
}

bool Failed(const TRealRegs& r) { return (r.Flags & kCarryFlag) != 0; }

// The machine's own clock: INT 21h AH=2Ch.
void DosReadClock(TClock& clock) {
    TRealRegs r{};
    r.EAX = 0x2C00;
    RealInt(0x21, r);
    clock.Hour = static_cast<uint16_t>((r.ECX >> 8) & 0xFF);
    clock.Minute = static_cast<uint16_t>(r.ECX & 0xFF);
    clock.Second = static_cast<uint16_t>((r.EDX >> 8) & 0xFF);
    clock.Hundredths = static_cast<uint16_t>(r.EDX & 0xFF);
}

// The machine's own key check: INT 16h AH=11h, which consumes nothing.
bool BiosKeyWaiting() {
    TRealRegs r{};
    r.EAX = 0x1100;
    RealInt(0x16, r);
    return (r.Flags & kZeroFlag) == 0;
}

const TFrontEnd kMachine = {
    .KeyWaiting = BiosKeyWaiting, .ReadClock = DosReadClock, .ConsoleSetUp = DosConsoleSetUp};

}  // namespace

const TFrontEnd* DosFrontEnd() { return &kMachine; }

void DosConsoleSetUp() {
    // Ctrl-C loses its meaning: DOS break checking off and INT 23h ignoring it.
    TRealRegs r{};
    r.EAX = 0x3301;
    r.EDX = 0;
    RealInt(0x21, r);
    r = TRealRegs{};
    r.EAX = 0x2523;
    r.DS = Stub->Int23Segment;
    r.EDX = Stub->Int23Offset;
    RealInt(0x21, r);
}

void VideoModeSet(uint8_t mode) {
    TRealRegs r{};
    r.EAX = mode;  // AH = 00h
    RealInt(0x10, r);
    const TFrontEnd* front = CurrentFrontEnd();
    if (front->ModeSet) front->ModeSet(mode);
}

void PortOut(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t PortIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint8_t* ScreenMemory() { return Linear(0xA0000); }

uint8_t ReadLowMemory(uint32_t linear) {
    return *reinterpret_cast<volatile const uint8_t*>(linear);
}

void ReadClock(TClock& clock) { CurrentFrontEnd()->ReadClock(clock); }

bool KeyWaiting() { return CurrentFrontEnd()->KeyWaiting(); }

// An INT 21h call on a path (DS:DX in the transfer buffer) that returns a
// handle in AX: 0 or the DOS error number.
static uint16_t PathCall(uint32_t function, const char* name, uint16_t& handle) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(name));
    if (n + 1 > Stub->XferBytes) return kErrorPathNotFound;  // no DOS path is that long
    std::memcpy(Linear(Stub->XferLinear), name, n + 1);
    TRealRegs r{};
    r.EAX = function;
    r.DS = Stub->XferSegment;
    RealInt(0x21, r);
    if (Failed(r)) return DosError(r);
    handle = static_cast<uint16_t>(r.EAX & 0xFFFF);
    return 0;
}

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    uint16_t h = 0;
    const uint16_t error = PathCall(0x3D00, name, h);  // open, read only
    if (error == 0) handle = static_cast<TFileHandle>(h);
    return error;
}

uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got) {
    if (count > Stub->XferBytes) count = Stub->XferBytes;
    TRealRegs r{};
    r.EAX = 0x3F00;
    r.EBX = static_cast<uint32_t>(handle);
    r.ECX = count;
    r.DS = Stub->XferSegment;
    RealInt(0x21, r);
    if (Failed(r)) return DosError(r);
    got = r.EAX & 0xFFFF;
    std::memcpy(buffer, Linear(Stub->XferLinear), got);
    return 0;
}

uint16_t FileClose(TFileHandle handle) {
    TRealRegs r{};
    r.EAX = 0x3E00;
    r.EBX = static_cast<uint32_t>(handle);
    RealInt(0x21, r);
    return Failed(r) ? DosError(r) : 0;
}

void WriteStdout(const char* bytes, uint32_t count) {
    DosWrite(1, reinterpret_cast<const uint8_t*>(bytes), count);
}

bool StdoutIsDevice() {
    TRealRegs r{};
    r.EAX = 0x4400;  // IOCTL: device information
    r.EBX = 1;
    RealInt(0x21, r);
    return !Failed(r) && (r.EDX & 0x80) != 0;
}

void ExitProcess(uint8_t status) { StubExit(status); }

bool DosWriteLow(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    TRealRegs r{};
    r.EAX = 0x4000;
    r.EBX = handle;
    r.ECX = count;
    r.EDX = offset;
    r.DS = segment;
    RealInt(0x21, r);
    return !Failed(r) && (r.EAX & 0xFFFF) == count;
}

bool DosWrite(uint16_t handle, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const uint32_t n = count < Stub->XferBytes ? count : Stub->XferBytes;
        std::memcpy(Linear(Stub->XferLinear), bytes, n);
        if (!DosWriteLow(handle, Stub->XferSegment, 0, static_cast<uint16_t>(n))) return false;
        bytes += n;
        count -= n;
    }
    return true;
}

uint16_t DosCreate(const char* name, uint16_t& handle) {
    return PathCall(0x3C00, name, handle);  // create, normal attributes
}
