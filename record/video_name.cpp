// video_name.cpp - the names a video may have: the one list of its
// extensions, for the recorder's option check and for the writer.
#include <strings.h>

#include <cstring>

#include "record/video_writer.h"

int VideoExtensionOf(const char* path) {
    static const char* const kExtensions[] = {".mp4", ".mkv", ".webm"};
    const size_t n = std::strlen(path);
    for (int i = 0; i < 3; ++i) {
        const size_t e = std::strlen(kExtensions[i]);
        if (n > e && strcasecmp(path + n - e, kExtensions[i]) == 0) return i;
    }
    return -1;
}

bool VideoNameKnown(const char* path) { return VideoExtensionOf(path) >= 0; }
