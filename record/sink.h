// sink.h - the one interface of a recording: where vexa-record writes the
// frames it shows (raw screen memory, PNG pictures, a GIF, a video), each
// format a sink of its own file that the recorder calls in turn.
//
// A sink is made at the first frame shown, so that a run that ends before
// it leaves files as they were; it takes every frame shown, and is
// completed when the run goes back to text mode. Every other ending of the
// process (the break key, a signal that ends it, the run-time error report,
// a fault, a failed write of any sink) calls its Finish hook, which
// finishes what can be finished; what is on disk is readable by then
// already, each write being done with the endings held (record/output_file.h).
//
// A hook that fails returns false after SinkFailed or SinkFailedWith, and
// SinkFailure gives the message; the recorder ends the run with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/vga.h"
#include "record/picture_size.h"

// What a sink is made with: its file and the options that shape a recording.
struct TRecording {
    const char* Path = nullptr;     // the file or folder its option names
    uint32_t FpsHundredths = 7000;  // the virtual clock's rate, in 1/100 frames a second
    uint32_t Every = 1;             // --every: the frames of the pictures and the video
    int Scale = 1;                  // --scale
    bool ScaleGiven = false;
    bool Aspect = false;  // --aspect
};

struct TSink {
    // At the first frame shown, before its Add: creates the file; false on
    // failure. May be null.
    bool (*Begin)(const TRecording& recording) = nullptr;
    // Every frame shown, `index` from 0: screen memory and the DAC; false on
    // failure.
    bool (*Add)(uint32_t index, const uint8_t* screen, const TDacEntry* dac) = nullptr;
    // At the mode set of text mode, the run's end: completes and closes the
    // file; false on failure. Called whether or not Begin was. May be null.
    bool (*End)() = nullptr;
    // On every other ending of the process, between the sink's calls or
    // inside one: finishes what it can. Async-signal-safe. May be null.
    void (*Finish)() = nullptr;
};

// A failure: the message "WHAT PATH: REASON", the reason that of errno now
// (`path` must outlive the message); false.
bool SinkFailed(const char* what, const char* path);
// A failure told by `message` whole (kept as given: it must outlive the
// message); false.
bool SinkFailedWith(const char* message);
// The message of the last failure.
std::string SinkFailure();

// True when frame `index` is one of the pictures and the video (--every).
inline bool SinkKeeps(const TRecording& recording, uint32_t index) {
    return index % recording.Every == 0;
}
// The picture of the PNG and GIF files: the 320x200 grid, or 4:3 with --aspect.
TPictureSize SinkPicture(const TRecording& recording);

// The sinks, each in its own file.
extern const TSink kRawSink;     // raw_sink.cpp: the 64,000 bytes of every frame, one file
extern const TSink kPngSink;     // png_sink.cpp: FOLDER/frame_NNNNNN.png of the kept frames
extern const TSink kGifSink;     // gif_sink.cpp: one animated GIF
extern const TSink kVideoSink;   // video_sink.cpp: a video at the virtual clock's rate
extern const TSink kDigestSink;  // digest_sink.cpp: the frame digest, a line on standard output

// The longest name the PNG sink adds to its folder, with the index's ten
// digits at most.
constexpr size_t kPngNameBytes = sizeof "/frame_4294967295.png" - 1;
// Whether `name` (no folder) is of the form the PNG sink gives its frames:
// frame_, six digits or more, .png.
bool IsPngFrameName(const char* name);
