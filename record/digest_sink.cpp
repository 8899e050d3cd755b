// digest_sink.cpp - --digest: the frame digest (record/frame_digest.h) of
// every frame shown, one line on standard output when the run goes back to
// text mode, after everything else the run writes. A run cut short by the
// break key, a signal, a report or a failed output prints no line.
#include "record/frame_digest.h"
#include "record/output_file.h"
#include "record/sink.h"

namespace {

TFrameDigest Digest;
bool Started = false;
const char* Path = nullptr;  // what the messages call standard output

bool Begin(const TRecording& recording) {
    Path = recording.Path;
    FrameDigestStart(Digest);
    Started = true;
    return true;
}

bool Add(uint32_t, const uint8_t* screen, const TDacEntry*) {
    FrameDigestAdd(Digest, screen);
    return true;
}

bool End() {
    if (!Started) return true;
    Started = false;
    char line[kFrameDigestLineBytes + 2];
    const size_t length = FrameDigestLine(Digest, "\n", line);
    return WriteToDescriptor(1, line, length) || SinkFailed("cannot write", Path);
}

}  // namespace

const TSink kDigestSink = {.Begin = Begin, .Add = Add, .End = End};
