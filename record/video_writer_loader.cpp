// video_writer_loader.cpp - the video writer of vexa-record: the calls of
// the module vexa-record-video.so beside the program (a build) or in
// ../libexec/vexa from it (an installed tree), loaded at the first call that
// needs it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "record/video_writer.h"

namespace {

const char kWithout[] = "vexa-record was built without video";
const TVideoApi* Api = nullptr;
bool Tried = false;
std::string Why = kWithout;

// The module beside the program's own file, else where an installed tree
// keeps it.
bool Load() {
    if (Tried) return Api != nullptr;
    Tried = true;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    std::string dir(self);
    dir.resize(dir.rfind('/') + 1);
    std::string path = dir + "vexa-record-video.so";
    if (access(path.c_str(), F_OK) != 0) path = dir + "../libexec/vexa/vexa-record-video.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (access(path.c_str(), F_OK) == 0) Why = std::string(kWithout) + ": " + dlerror();
        return false;
    }
    auto get = reinterpret_cast<const TVideoApi* (*)()>(dlsym(module, kVideoApiSymbol));
    Api = get ? get() : nullptr;
    return Api != nullptr;
}

}  // namespace

bool VideoCanWrite(const char* path, std::string& why) {
    if (!Load()) {
        why = Why;
        return false;
    }
    return Api->CanWrite(path, why);
}

bool VideoBegin(const char* path, const TPictureSize& size, uint32_t fpsHundredths,
                uint32_t every) {
    return Load() && Api->Begin(path, size, fpsHundredths, every);
}

bool VideoAddFrame(const uint8_t* screen, const TDacEntry* dac) {
    return Api && Api->AddFrame(screen, dac);
}

bool VideoEnd() { return !Api || Api->End(); }

void VideoFinishAtEnding() {
    if (Api) Api->FinishAtEnding();
}

const char* VideoError() { return Api ? Api->Error() : Why.c_str(); }
