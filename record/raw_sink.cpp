// raw_sink.cpp - --raw: the 64,000 bytes of screen memory of every frame
// shown, one after another in one file, a whole number of frames whatever
// ends the run.
#include "record/output_file.h"
#include "record/sink.h"

namespace {

TRecordingFile File;
const char* Path = nullptr;

bool Begin(const TRecording& recording) {
    Path = recording.Path;
    return File.Create(Path) || SinkFailed("cannot create", Path);
}

bool Add(uint32_t, const uint8_t* screen, const TDacEntry*) {
    return File.Append(screen, kScreenBytes) || SinkFailed("cannot write", Path);
}

bool End() { return !File.IsOpen() || File.Close() || SinkFailed("cannot write", Path); }

}  // namespace

const TSink kRawSink = {.Begin = Begin, .Add = Add, .End = End};
