// video_writer_none.cpp - the video writer of a build without libavformat:
// every call says so.
#include "record/video_writer.h"

#include <strings.h>

#include <cstring>

namespace {

const char kWithout[] = "vexa-record was built without video";

}  // namespace

bool VideoNameKnown(const char* path) {
    const size_t n = std::strlen(path);
    for (const char* e : {".mp4", ".mkv", ".webm"})
        if (n > std::strlen(e) && strcasecmp(path + n - std::strlen(e), e) == 0) return true;
    return false;
}

bool VideoCanWrite(const char*, std::string& why) {
    why = kWithout;
    return false;
}

bool VideoBegin(const char*, const TPictureSize&, uint32_t, uint32_t) { return false; }

bool VideoAddFrame(const uint8_t*, const TDacEntry*) { return false; }

bool VideoEnd() { return true; }

void VideoFinishAtEnding() {}

const char* VideoError() { return kWithout; }
