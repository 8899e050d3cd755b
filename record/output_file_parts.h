// output_file_parts.h - what each system's side of the output files
// (output_file.cpp on a POSIX host and in WebAssembly,
// output_file_windows.cpp on Windows) gives the steps they share
// (recording_file.cpp). A descriptor is the system's own: a POSIX file
// descriptor, or a Win32 handle's value.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all `size` bytes to `fd` at `offset`, or at its position when
// `offset` is negative; false on failure, with errno set.
bool OutputWriteAt(int fd, const uint8_t* data, size_t size, int64_t offset);
// Cuts the file of `fd` at `end`; false on failure.
bool OutputCutAt(int fd, uint64_t end);
// Closes `fd` and removes the file `path`.
void OutputCloseAndRemove(int fd, const char* path);
