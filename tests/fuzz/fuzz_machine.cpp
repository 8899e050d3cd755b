// fuzz_machine.cpp - the machine services for the loader's fuzz target:
// files from memory, standard output discarded, and the process end turned
// into a jump back into the harness. The loader and the run-time error
// report are the real ones; nothing here is drawn or shown.
#include "tests/fuzz/fuzz_machine.h"

#include <cstdlib>
#include <cstring>

#include "core/machine/machine.h"

jmp_buf FuzzExitJump;

namespace {

const uint8_t* Data = nullptr;
size_t Size = 0;
size_t Offset = 0;
uint32_t Reads = 0;
bool Open = false;
TFuzzFault Fault;
int ExitStatus = -1;

constexpr TFileHandle kHandle = 7;

}  // namespace

void FuzzServe(const uint8_t* data, size_t size, const TFuzzFault& fault) {
    Data = data;
    Size = size;
    Offset = 0;
    Reads = 0;
    Open = false;
    Fault = fault;
    ExitStatus = -1;
}

bool FuzzFileOpen() { return Open; }
int FuzzExitStatus() { return ExitStatus; }

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    if (std::strcmp(name, "vexa.dmo") != 0) std::abort();
    if (Fault.OsError != 0 && Fault.AtOpen) return Fault.OsError;
    Open = true;
    handle = kHandle;
    return 0;
}

uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got) {
    if (!Open || handle != kHandle || count == 0) std::abort();
    const uint32_t index = Reads++;
    if (Fault.OsError != 0 && !Fault.AtOpen && index == Fault.ReadIndex) return Fault.OsError;
    // Short reads of 1 to 97 bytes, so that tokens cross every refill point.
    uint32_t n = 1 + (index * 37 + static_cast<uint32_t>(Size)) % 97;
    if (n > count) n = count;
    if (n > Size - Offset) n = static_cast<uint32_t>(Size - Offset);
    std::memcpy(buffer, Data + Offset, n);
    Offset += n;
    got = n;
    return 0;
}

uint16_t FileClose(TFileHandle handle) {
    if (!Open || handle != kHandle) std::abort();
    Open = false;
    return 0;
}

void WriteStdout(const char*, uint32_t) {}
bool StdoutIsDevice() { return false; }
int CodeAddresses(uint32_t*, int) { return 0; }

void ExitProcess(uint8_t status) {
    Open = false;  // the process end closes the file
    ExitStatus = status;
    longjmp(FuzzExitJump, 1);
}

// The display and keyboard services are not reached from the loader.
void VideoModeSet(uint8_t) { std::abort(); }
void PortOut(uint16_t, uint8_t) { std::abort(); }
uint8_t PortIn(uint16_t) { std::abort(); }
uint8_t* ScreenMemory() { std::abort(); }
uint8_t ReadLowMemory(uint32_t) { std::abort(); }
void ReadClock(TClock&) { std::abort(); }
bool KeyWaiting() { std::abort(); }
