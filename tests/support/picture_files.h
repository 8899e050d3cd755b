// picture_files.h - the recorder's pictures read back for the tests: an
// animated GIF composited as a viewer shows it, and screen memory in the
// colours of a DAC.
#pragma once

#include <gif_lib.h>

#include <string>
#include <vector>

#include "pc/vga.h"

struct TDecodedGif {
    std::vector<std::string> Frames;                  // composited pictures, 3 bytes (RGB) a pixel
    std::vector<int> Delays;                          // hundredths
    std::vector<std::vector<GifColorType>> Palettes;  // the palette each frame is shown with
    int Aspect = 0;
    bool Loops = false;
    int TransparentFrames = 0;  // frames that use a transparent index
};

// Decodes a whole GIF of `width` x `height` and composites its frames as a viewer does
// (each one left in place, transparent pixels showing the one before); what
// is not as the recorder writes it fails the test.
TDecodedGif DecodeGif(const std::string& path, int width = 320, int height = 200);
// The DAC's colours in 8-bit components (kDacLevels), as a GIF palette.
std::vector<GifColorType> Widened(const TDacEntry* dac);
bool SamePalette(const std::vector<GifColorType>& a, const std::vector<GifColorType>& b);
// A picture of palette indices as the colours that the DAC shows (kDacLevels).
std::string Rgb(const std::string& indices, const TDacEntry* dac);
// The grey ramp that the demo sets: index i is (i / 4, i / 4, i / 4).
std::vector<TDacEntry> GreyRamp();
