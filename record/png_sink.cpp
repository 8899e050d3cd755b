// png_sink.cpp - --png: FOLDER/frame_NNNNNN.png of every kept frame, each
// written whole or not at all (record/png_writer.h); the folder and its
// missing parents are made at the first frame.
#include <climits>
#include <cstdio>
#include <cstring>

#include "record/output_file.h"
#include "record/png_writer.h"
#include "record/sink.h"

namespace {

TRecording Recording;
char Name[PATH_MAX];  // the frame's file, for the write and its message

bool Begin(const TRecording& recording) {
    Recording = recording;
    return MakeFolders(Recording.Path) || SinkFailed("cannot create", Recording.Path);
}

bool Add(uint32_t index, const uint8_t* screen, const TDacEntry* dac) {
    if (!SinkKeeps(Recording, index)) return true;
    std::snprintf(Name, sizeof Name, "%s/frame_%06u.png", Recording.Path, index);
    return WritePng(Name, screen, dac, SinkPicture(Recording)) || SinkFailed("cannot write", Name);
}

}  // namespace

const TSink kPngSink = {.Begin = Begin, .Add = Add};

bool IsPngFrameName(const char* name) {
    const size_t length = std::strlen(name), fixed = sizeof "frame_.png" - 1;
    if (length < fixed + 6 || std::strncmp(name, "frame_", 6) != 0 ||
        std::strcmp(name + length - 4, ".png") != 0)
        return false;
    return std::strspn(name + 6, "0123456789") == length - fixed;
}
