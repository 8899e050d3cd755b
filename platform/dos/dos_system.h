// dos_system.h - the DOS program's start-up in the image and the hooks by
// which the DOS recorder replaces the clock and the key check.
#pragma once

#include <cstdint>

#include "platform/dos/dos_stub.h"
#include "platform/platform.h"

// Replacements of services (null: the machine's own).
struct TDosHooks {
    void (*ReadClock)(TClock& clock);
    bool (*KeyWaiting)();
};

// The hooks in force (null: none).
extern const TDosHooks* DosHooks;

// Saves the services, installs `hooks` (may be null), runs InitTrigTables,
// the console set-up and the main routine, then exits with status 0.
[[noreturn]] void RunDos(const TStubServices* services, const TDosHooks* hooks);
// Writes bytes to a DOS handle through the transfer buffer; false on failure.
bool DosWrite(uint16_t handle, const uint8_t* bytes, uint32_t count);
// Writes bytes that lie in the first megabyte (segment:offset) straight to
// a DOS handle; false on failure or a short write.
bool DosWriteLow(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
// Creates (or truncates) a file for writing; 0 or the DOS error number.
uint16_t DosCreate(const char* name, uint16_t& handle);
// Closes a DOS handle.
void DosClose(uint16_t handle);

// The program's own DosMain, called by the image's entry.
extern "C" [[noreturn]] void DosMain(const TStubServices* services);
// Called by the start-up on a processor fault: the report with error 216.
extern "C" [[noreturn]] void DosFault(uint32_t eip, uint32_t ebp);
// Called by the start-up after Ctrl-Break: the report with error 0.
extern "C" [[noreturn]] void DosBreak(uint32_t eip, uint32_t ebp);
