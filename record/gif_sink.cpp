// gif_sink.cpp - --gif: the kept frames as one animated GIF, each frame
// lasting until the next in whole hundredths that follow the virtual clock
// (record/gif_writer.h).
#include "record/gif_writer.h"
#include "record/sink.h"

namespace {

TRecording Recording;

bool Begin(const TRecording& recording) {
    Recording = recording;
    return GifBegin(Recording.Path, SinkPicture(Recording)) ||
           SinkFailed("cannot create", Recording.Path);
}

bool Add(uint32_t index, const uint8_t* screen, const TDacEntry* dac) {
    if (!SinkKeeps(Recording, index)) return true;
    const uint16_t delay = GifFrameDelay(index, Recording.Every, Recording.FpsHundredths);
    return GifAddFrame(screen, dac, delay) || SinkFailed("cannot write", Recording.Path);
}

bool End() { return GifEnd() || SinkFailed("cannot write", Recording.Path); }

}  // namespace

const TSink kGifSink = {.Begin = Begin, .Add = Add, .End = End};
