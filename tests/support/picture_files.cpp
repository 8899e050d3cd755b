// picture_files.cpp - reading back the recorder's GIFs, and screen memory
// through a DAC.
#include "tests/support/picture_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/dac_levels.h"

// Turns a GIF file into the full pictures a viewer would show, and expands indexed pictures and
// DAC entries to 8-bit RGB, so that both sides compare byte for byte. DecodeGif draws each frame
// over one running canvas and keeps a copy of it. Widened and Rgb both go through kDacLevels, so
// palettes and pixels widen alike. The checks are EXPECTs, which record a failure and carry on, so
// the code tests again wherever it cannot continue.
TDecodedGif DecodeGif(const std::string& path, int width, int height) {
    TDecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return out;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    // The canvas and its offsets are built from width and height, so another size ends here with
    // no frames.
    if (gif->SWidth != width || gif->SHeight != height) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.Aspect = gif->AspectByte;
    // The loop extension comes before the first image; giflib files it with
    // that image's extensions.
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // giflib keeps the data after the application name as the next block, so blocks are looked
        // at in pairs. Bytes 1, 0, 0 are sub-block 1 with a loop count of 0, which means forever;
        // a finite count leaves Loops false.
        for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = first.ExtensionBlocks[e];
            const ExtensionBlock& next = first.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                out.Loops = next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 &&
                            next.Bytes[2] == 0;
        }
    }
    // Declared outside the loop so that pixels a frame skips or does not cover keep their earlier
    // colour.
    std::string canvas(3 * static_cast<size_t>(width) * height, '\0');
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        const GifImageDesc& d = img.ImageDesc;
        EXPECT_FALSE(d.Interlace);
        EXPECT_LE(d.Left + d.Width, width);
        EXPECT_LE(d.Top + d.Height, height);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        EXPECT_TRUE(map && map->ColorCount == 256);
        if (!map || map->ColorCount != 256) break;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int c = img.RasterBits[y * d.Width + x];
                // Without transparency TransparentColor is -1, which no index from 0 to 255
                // equals.
                if (c == gcb.TransparentColor) continue;
                // With width 320, Left 10, Top 2, x 5 and y 1 this is 3 * (3 * 320 + 15) = 2925.
                char* p = &canvas[3 * (static_cast<size_t>(d.Top + y) * width + d.Left + x)];
                p[0] = static_cast<char>(map->Colors[c].Red);
                p[1] = static_cast<char>(map->Colors[c].Green);
                p[2] = static_cast<char>(map->Colors[c].Blue);
            }
        out.Frames.push_back(canvas);
        out.Delays.push_back(gcb.DelayTime);
        if (gcb.TransparentColor != NO_TRANSPARENT_COLOR) ++out.TransparentFrames;
        out.Palettes.emplace_back(map->Colors, map->Colors + map->ColorCount);
    }
    DGifCloseFile(gif, &error);
    return out;
}

std::vector<GifColorType> Widened(const TDacEntry* dac) {
    std::vector<GifColorType> p;
    for (int i = 0; i < 256; ++i)
        p.push_back({kDacLevels[dac[i].Red], kDacLevels[dac[i].Green], kDacLevels[dac[i].Blue]});
    return p;
}

bool SamePalette(const std::vector<GifColorType>& a, const std::vector<GifColorType>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue)
            return false;
    return true;
}

std::string Rgb(const std::string& indices, const TDacEntry* dac) {
    std::string rgb;
    // Unsigned, so that index 200 does not turn negative as a subscript.
    for (unsigned char c : indices) {
        rgb += static_cast<char>(kDacLevels[dac[c].Red]);
        rgb += static_cast<char>(kDacLevels[dac[c].Green]);
        rgb += static_cast<char>(kDacLevels[dac[c].Blue]);
    }
    return rgb;
}

std::vector<TDacEntry> GreyRamp() {
    std::vector<TDacEntry> dac(256);
    // Components run from 0 to 63, four neighbouring indices to a grey: 252 to 255 all give 63.
    for (int i = 0; i < 256; ++i) dac[i] = {uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4)};
    return dac;
}
