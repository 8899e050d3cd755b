// video_writer_none.cpp - the video writer of a build without libavformat:
// every call says so.
#include "record/video_writer.h"

namespace {

const char kWithout[] = "vexa-record was built without video";

}  // namespace

bool VideoCanWrite(const char*, std::string& why) {
    why = kWithout;
    return false;
}

bool VideoBegin(const char*, const TPictureSize&, uint32_t, uint32_t) { return false; }

bool VideoAddFrame(const uint8_t*, const TDacEntry*) { return false; }

bool VideoEnd() { return true; }

void VideoFinishAtEnding() {}

const char* VideoError() { return kWithout; }
