// files.h - what the Windows host's file services share with the
// recorder's files (record/output_file_windows.cpp) and the tests: UTF-8
// names as Windows' own, and Win32 errors as DOS error numbers.
#pragma once

#include <cstdint>
#include <string>

// The UTF-16 name of a UTF-8 one; empty when `utf8` is not UTF-8.
std::wstring HostWideName(const char* utf8);
// The DOS error number of a failed file operation's Win32 error (most of
// Windows' first numbers are DOS's own: 2 file not found, 3 path not found,
// 5 access denied...). The model's name has no folder in it, so a missing
// file is always "file not found".
uint16_t DosErrorFromWin32(uint32_t error);
