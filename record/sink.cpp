// sink.cpp - what the sinks share: the failure that ends the run, and the
// picture of the PNG and GIF files.
#include "record/sink.h"

#include <cerrno>
#include <cstring>

#include "record/output_file.h"

namespace {

// The last failure: a whole message, or what failed on which path and why.
const char* Message = nullptr;
const char* What = "";
const char* Path = "";
int Error = 0;

}  // namespace

bool SinkFailed(const char* what, const char* path) {
    Message = nullptr;
    What = what;
    Path = path;
    Error = errno;
    return false;
}

bool SinkFailedWith(const char* message) {
    Message = message;
    return false;
}

std::string SinkFailure() {
    if (Message) return Message;
    return std::string(What) + " " + Path + ": " + OutputErrorText(Error);
}

TPictureSize SinkPicture(const TRecording& recording) {
    return recording.Aspect ? MonitorPicture(recording.Scale) : GridPicture(recording.Scale);
}
