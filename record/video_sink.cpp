// video_sink.cpp - --video: the kept frames as a video at the virtual
// clock's exact rate (record/video_writer.h), finished by every ending of
// the process that comes between frames.
#include "record/sink.h"
#include "record/video_writer.h"

namespace {

TRecording Recording;

// Always 4:3: 1600x1200, where each pixel of screen memory is exactly 5x6,
// unless --aspect or --scale asks for the monitor's 640x480 times the scale.
TPictureSize VideoSize() {
    if (Recording.Aspect || Recording.ScaleGiven) return MonitorPicture(Recording.Scale);
    return {1600, 1200};
}

bool Begin(const TRecording& recording) {
    Recording = recording;
    return VideoBegin(Recording.Path, VideoSize(), Recording.FpsHundredths, Recording.Every) ||
           SinkFailedWith(VideoError());
}

bool Add(uint32_t index, const uint8_t* screen, const TDacEntry* dac) {
    if (!SinkKeeps(Recording, index)) return true;
    return VideoAddFrame(screen, dac) || SinkFailedWith(VideoError());
}

bool End() { return VideoEnd() || SinkFailedWith(VideoError()); }

}  // namespace

const TSink kVideoSink = {.Begin = Begin, .Add = Add, .End = End, .Finish = VideoFinishAtEnding};
