// recording_file.cpp - a recording's file, piece by piece, on every
// system: the steps over each system's writes (output_file_parts.h).
#include <cerrno>

#include "record/output_file.h"
#include "record/output_file_parts.h"

bool TRecordingFile::Append(const void* data, size_t size, bool overLast) {
    if (Fd < 0) {
        errno = EBADF;
        return false;
    }
    if (size == 0) return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    TEndingsHeld held;
    if (!IsRegular) return OutputWriteAt(Fd, bytes, size, -1);
    const bool replace = overLast && End > 0;
    const bool ok = replace ? OutputWriteAt(Fd, bytes + 1, size - 1, static_cast<int64_t>(End)) &&
                                  OutputWriteAt(Fd, bytes, 1, static_cast<int64_t>(End - 1))
                            : OutputWriteAt(Fd, bytes, size, static_cast<int64_t>(End));
    if (ok) {
        End += replace ? size - 1 : size;
        Last = bytes[size - 1];
        return true;
    }
    // Back to the pieces before: the old last byte in place (it was there
    // before: it goes back or stays), the end cut.
    const int error = errno;
    if (replace) OutputWriteAt(Fd, &Last, 1, static_cast<int64_t>(End - 1));
    if (OutputCutAt(Fd, End) && End == 0) {
        OutputCloseAndRemove(Fd, Path.c_str());
        Fd = -1;
    }
    errno = error;
    return false;
}
