// video_writer.h - writes the shown frames as a video through libavformat
// and libavcodec: FILE.mp4 (H.264, yuv420p), FILE.mkv (FFV1, lossless RGB)
// or FILE.webm (VP9, yuv420p), the container chosen by the extension.
//
// The frame rate is the virtual clock's, exactly: the time base is
// 100 * every / fpsHundredths seconds and the n-th recorded frame's time
// stamp is n. The picture is screen memory enlarged to a 4:3 size
// (record/picture_size.h) through the DAC.
//
// The file is complete or absent: the video goes to a new file beside it
// (".tmp" and the process id), which the end of the recording finishes and
// renames into place; a path that names something other than a regular
// file (a device) is written in place. VideoFinishAtEnding, from the
// front end's Restore hook, finishes it on the endings of the process that
// come between frames (the break key, SIGTERM, SIGHUP, the run-time error
// report), so that those leave a shorter complete video; an ending inside
// the encoder's work (a fault) takes the new file away.
//
// The writer proper is a module of its own, vexa-record-video.so beside
// vexa-record, loaded at the first of these calls that needs it: the
// libraries under libavcodec do work of their own at load time (heap calls
// that vary from run to run), which a run without --video never loads.
// Without libavformat (the build's VEXA_VIDEO off, and WebAssembly), or
// without the module, every call fails with "vexa-record was built without
// video".
#pragma once

#include <cstdint>
#include <string>

#include "pc/vga.h"
#include "record/picture_size.h"

// Which of .mp4, .mkv and .webm (in any case) `path` ends in: 0, 1 or 2,
// and -1 for none (record/video_name.cpp).
int VideoExtensionOf(const char* path);
// True when `path` ends in .mp4, .mkv or .webm (in any case).
bool VideoNameKnown(const char* path);
// True when this build can write a video to `path` (a known extension,
// its encoder and container there); else false with the reason in `why`.
bool VideoCanWrite(const char* path, std::string& why);
// Starts the video; false on failure, with the reason in VideoError.
bool VideoBegin(const char* path, const TPictureSize& size, uint32_t fpsHundredths, uint32_t every);
// Adds a frame; false on failure, with the reason in VideoError (the new
// file is then taken away).
bool VideoAddFrame(const uint8_t* screen, const TDacEntry* dac);
// Finishes the file and puts it in place; false on failure (the new file
// taken away). Safe to call when not started.
bool VideoEnd();
// On an ending of the process: finishes the file as VideoEnd does when the
// ending came between frames, else takes the new file away.
void VideoFinishAtEnding();
// The reason of the last failure.
const char* VideoError();

// The module's calls, as VexaVideoApi (extern "C") gives them.
struct TVideoApi {
    bool (*CanWrite)(const char* path, std::string& why);
    bool (*Begin)(const char* path, const TPictureSize& size, uint32_t fpsHundredths,
                  uint32_t every);
    bool (*AddFrame)(const uint8_t* screen, const TDacEntry* dac);
    bool (*End)();
    void (*FinishAtEnding)();
    const char* (*Error)();
};
// The name of the module's one symbol.
constexpr const char kVideoApiSymbol[] = "VexaVideoApi";
