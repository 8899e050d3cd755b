// machine.h - the machine services the core asks for.
//
// On DOS they are the BIOS, DOS and the VGA card themselves; on a POSIX
// host and in WebAssembly the emulated PC of pc/ and the host's
// own calls: the start-up's runtime and console set-up, the video mode set,
// the VGA ports, screen memory, the first megabyte (where the ROM font
// lives), the DOS clock, the BIOS key check, DOS file and standard-output
// services, the process exit and the code addresses of the run-time error
// report. The core calls nothing else of the machine and never knows which
// front end (headless, window, terminal, page) serves it.
#pragma once

#include <cstdint>

// Screen memory of mode 13h: 320x200 palette indices, at linear 0xA0000.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = kScreenWidth * kScreenHeight;
// The ROM font's linear address (F000:FA6E) and size: 128 glyphs of 8 bytes.
constexpr uint32_t kRomFontAddress = 0xFFA6E;
constexpr uint32_t kRomFontBytes = 1024;
// VGA ports: DAC write index, DAC data, input status 1.
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint16_t kPortInputStatus = 0x3DA;

// A reading of the DOS clock (INT 21h AH=2Ch).
struct TClock {
    uint16_t Hour;        // 0..23
    uint16_t Minute;      // 0..59
    uint16_t Second;      // 0..59
    uint16_t Hundredths;  // 0..99
};

// A file opened for reading (a DOS handle).
using TFileHandle = int32_t;

// The runtime's own set-up, the first step of the start-up: the
// floating-point unit, the fault and break-key handlers, and the place
// where the report's chain of calls ends.
void RuntimeSetUp();
// The console set-up, after the trig tables: Ctrl-C becomes an ordinary
// keystroke (DOS break checking off; a terminal's raw mode).
void ConsoleSetUp();

// BIOS video mode set (INT 10h AH=00h): 0x13 graphics, 3 text.
void VideoModeSet(uint8_t mode);
// Writes a byte to an I/O port (the DAC index and data ports).
void PortOut(uint16_t port, uint8_t value);
// Reads a byte from an I/O port (the input status port; bit 3 is the retrace).
uint8_t PortIn(uint16_t port);
// The 64,000 bytes of screen memory at linear 0xA0000.
uint8_t* ScreenMemory();
// Reads one byte of the first megabyte at a linear address (the ROM font).
uint8_t ReadLowMemory(uint32_t linear);
// Reads the DOS clock.
void ReadClock(TClock& clock);
// True when a keystroke waits in the keyboard buffer; consumes nothing.
bool KeyWaiting();

// Opens an existing file for reading only; 0 or the DOS error number.
uint16_t FileOpenRead(const char* name, TFileHandle& handle);
// Reads up to `count` bytes; 0 or the DOS error number, `got` 0 at the end.
uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got);
// Closes a file; 0 or the DOS error number.
uint16_t FileClose(TFileHandle handle);

// Writes bytes to standard output (handle 1).
void WriteStdout(const char* bytes, uint32_t count);
// True when standard output is a character device (a terminal).
bool StdoutIsDevice();
// Fills `out` with the return addresses of the active calls, innermost
// first, starting with the return into the caller of the function that
// called this, ending with the main routine's return into the start-up.
int CodeAddresses(uint32_t* out, int max);
// Ends the process with an exit status.
[[noreturn]] void ExitProcess(uint8_t status);
