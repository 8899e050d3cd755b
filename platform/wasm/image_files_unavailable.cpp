// image_files_unavailable.cpp - PNG and GIF output in the WebAssembly build.
//
// The image libraries of the native build are not part of this build, so
// the recorder's --png and --gif fail here with "not supported"; --raw, the
// frames themselves, works as natively.
#include <errno.h>

#include "platform/gif_writer.h"
#include "platform/png_writer.h"

bool WritePng(const char*, const uint8_t*, const TDacEntry*, int) {
    errno = ENOTSUP;
    return false;
}

bool GifBegin(const char*) {
    errno = ENOTSUP;
    return false;
}

bool GifAddFrame(const uint8_t*, const TDacEntry*, uint16_t) { return false; }

bool GifEnd() { return true; }
