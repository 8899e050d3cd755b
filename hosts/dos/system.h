// system.h - what the DOS programs have beside hosts/host.h: the
// machine's own front end, the DOS console set-up, and DOS writes.
//
// A program's DosMain saves the start-up's services in `Stub`, then hands
// over with RunSystem (hosts/host.h) on a front end.
#pragma once

#include <cstdint>

#include "hosts/dos/stub.h"
#include "pc/frontend.h"
#include "core/machine/machine.h"

// The machine's own front end: the DOS clock, the BIOS key check and the
// DOS console set-up.
const TFrontEnd* DosFrontEnd();
// The DOS console set-up: break checking off, Ctrl-C ignored by INT 23h.
void DosConsoleSetUp();
// Writes bytes to a DOS handle through the transfer buffer; false on failure.
bool DosWrite(uint16_t handle, const uint8_t* bytes, uint32_t count);
// Writes bytes that lie in the first megabyte (segment:offset) straight to
// a DOS handle; false on failure or a short write.
bool DosWriteLow(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
// Creates (or truncates) a file for writing; 0 or the DOS error number.
uint16_t DosCreate(const char* name, uint16_t& handle);

// The program's own DosMain, called by the image's entry.
extern "C" [[noreturn]] void DosMain(const TStubServices* services);
// Called by the start-up on a processor fault: the report with error 216.
extern "C" [[noreturn]] void DosFault(uint32_t eip, uint32_t ebp);
// Called by the start-up after Ctrl-Break: the report with error 0.
extern "C" [[noreturn]] void DosBreak(uint32_t eip, uint32_t ebp);
