// Recordings: the animated GIF (frames, delays, palette, changed rectangles,
// transparency) decoded with giflib, and the PNG frames' palette and aspect
// chunk read back with libpng.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "record/gif_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kPixels = 64000;

struct TDecodedGif {
    std::vector<std::string> Frames;                  // composited pictures, 3 bytes (RGB) a pixel
    std::vector<int> Delays;                          // hundredths
    std::vector<std::vector<GifColorType>> Palettes;  // the palette each frame is shown with
    int Aspect = 0;
    bool Loops = false;
    int TransparentFrames = 0;  // frames that use a transparent index
};

// Decodes a whole GIF and composites its frames as a viewer does (each one
// left in place, transparent pixels showing the one before).
TDecodedGif DecodeGif(const std::string& path) {
    TDecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return out;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    out.Aspect = gif->AspectByte;
    // The loop extension comes before the first image; giflib files it with
    // that image's extensions.
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = first.ExtensionBlocks[e];
            const ExtensionBlock& next = first.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                out.Loops = next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 &&
                            next.Bytes[2] == 0;
        }
    }
    std::string canvas(3 * kPixels, '\0');
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        const GifImageDesc& d = img.ImageDesc;
        EXPECT_FALSE(d.Interlace);
        EXPECT_LE(d.Left + d.Width, 320);
        EXPECT_LE(d.Top + d.Height, 200);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        EXPECT_TRUE(map && map->ColorCount == 256);
        if (!map || map->ColorCount != 256) break;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int c = img.RasterBits[y * d.Width + x];
                if (c == gcb.TransparentColor) continue;
                char* p = &canvas[3 * ((d.Top + y) * 320 + d.Left + x)];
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
        p.push_back({DacTo8(dac[i].Red), DacTo8(dac[i].Green), DacTo8(dac[i].Blue)});
    return p;
}

bool SamePalette(const std::vector<GifColorType>& a, const std::vector<GifColorType>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue)
            return false;
    return true;
}

// A picture of palette indices as the colours that the DAC shows.
std::string Rgb(const std::string& indices, const TDacEntry* dac) {
    std::string rgb;
    for (unsigned char c : indices) {
        rgb += static_cast<char>(DacTo8(dac[c].Red));
        rgb += static_cast<char>(DacTo8(dac[c].Green));
        rgb += static_cast<char>(DacTo8(dac[c].Blue));
    }
    return rgb;
}

std::vector<TDacEntry> GreyRamp() {
    std::vector<TDacEntry> dac(256);
    for (int i = 0; i < 256; ++i) dac[i] = {uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4)};
    return dac;
}

TEST(GifFrameDelay, WholeHundredthsWhoseSumFollowsTheClock) {
    // 50 fps is exactly 2/100 s a frame; other rates vary by a hundredth so
    // that the sum of the first n delays is the clock's n/fps, truncated.
    // The rate is in hundredths of a frame per second, as the clock takes it.
    struct {
        uint32_t FpsHundredths;
        uint32_t Step;
    } const cases[] = {{5000, 1},   {7000, 1}, {3000, 1}, {7000, 3}, {2400, 2},
                       {100000, 1}, {50, 1},   {2997, 1}, {1, 1}};
    for (const auto& c : cases) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < 700; i += c.Step) {
            const uint16_t d = GifFrameDelay(i, c.Step, c.FpsHundredths);
            // Exactly 100 * Step / fps hundredths, give or take one.
            const uint64_t low = uint64_t{10000} * c.Step / c.FpsHundredths;
            const uint64_t high =
                (uint64_t{10000} * c.Step + c.FpsHundredths - 1) / c.FpsHundredths;
            EXPECT_TRUE(d == std::min<uint64_t>(low, 65535) || d == std::min<uint64_t>(high, 65535))
                << c.FpsHundredths << " " << i;
            sum += d;
            EXPECT_EQ(sum, (uint64_t{i} + c.Step) * 10000 / c.FpsHundredths)
                << c.FpsHundredths << " " << i;
        }
    }
    EXPECT_EQ(GifFrameDelay(123, 1, 5000), 2);
    EXPECT_EQ(GifFrameDelay(0, 1, 1), 10000);  // 0.01 fps: 100 s a frame
}

// Synthetic frames through the writer: the first whole, then only what
// changed, a frame with nothing changed, one whose changed pixels use every
// index (no index free for transparency), and a palette change.
TEST(GifWriter, FramesCompositeBackToExactlyWhatWasAdded) {
    const TTempDir temp;
    const std::string& dir = temp.Path();
    const std::string path = dir + "/t.gif";
    // 256 different colours, so that no index is free unless the picture
    // leaves one unused.
    std::vector<TDacEntry> dac(256);
    for (int i = 0; i < 256; ++i) dac[i] = {uint8_t(i / 4), uint8_t(i % 4 * 20), 0};
    std::vector<std::string> frames;
    std::string f(kPixels, '\0');
    for (int i = 0; i < kPixels; ++i) f[i] = static_cast<char>((i * 7) % 251);
    frames.push_back(f);
    f[100 * 320 + 50] = 3;  // one pixel
    frames.push_back(f);
    frames.push_back(f);  // nothing changed
    for (int y = 10; y < 40; ++y)
        for (int x = 200; x < 300; ++x) f[y * 320 + x] = static_cast<char>((x + y) & 255);
    f[0] = 1;
    f[63999] = 2;  // the changed box spans the picture; most of it unchanged
    for (int i = 0; i < 256; ++i) f[150 * 320 + i] = 1;
    f[151 * 320] = 5;
    frames.push_back(f);
    // The changed pixels take all 256 indices: none is free for transparency.
    for (int i = 0; i < 256; ++i) f[150 * 320 + i] = static_cast<char>(i);
    f[151 * 320] = 1;
    frames.push_back(f);
    std::vector<std::vector<TDacEntry>> dacs(frames.size(), dac);
    dac[7] = {63, 0, 0};  // now the colour of index 252 too
    frames.push_back(f);  // same pixels, new palette
    dacs.push_back(dac);

    ASSERT_TRUE(GifBegin(path.c_str()));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(GifAddFrame(reinterpret_cast<const uint8_t*>(frames[i].data()), dacs[i].data(),
                                static_cast<uint16_t>(i + 1)));
    ASSERT_TRUE(GifEnd());

    const TDecodedGif g = DecodeGif(path);
    ASSERT_EQ(g.Frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(g.Frames[i] == Rgb(frames[i], dacs[i].data())) << "frame " << i;
        EXPECT_EQ(g.Delays[i], static_cast<int>(i + 1));
        EXPECT_TRUE(SamePalette(g.Palettes[i], Widened(dacs[i].data()))) << "frame " << i;
    }
    EXPECT_TRUE(g.Loops);
    EXPECT_GE(g.TransparentFrames, 1);  // the big box of few changes
    EXPECT_EQ(g.Aspect, 38);            // (38 + 15) / 64: pixels 5 wide, 6 tall

    // Only the changed rectangle is stored: the one-pixel change is tiny.
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Width * gif->SavedImages[1].ImageDesc.Height, 1);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Left, 50);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Top, 100);
    DGifCloseFile(gif, &error);
}

TEST(GifWriter, FileIsCompleteAfterEveryFrame) {
    // A run that ends through the error report never reaches GifEnd: what
    // was written so far must still decode.
    const TTempDir temp;
    const std::string& dir = temp.Path();
    const std::string path = dir + "/t.gif";
    const std::vector<TDacEntry> dac = GreyRamp();
    std::string f(kPixels, '\5');
    ASSERT_TRUE(GifBegin(path.c_str()));
    for (int i = 0; i < 3; ++i) {
        f[i * 1000] = 9;
        ASSERT_TRUE(GifAddFrame(reinterpret_cast<const uint8_t*>(f.data()), dac.data(), 2));
        const TDecodedGif g = DecodeGif(path);
        ASSERT_EQ(g.Frames.size(), static_cast<size_t>(i + 1));
        EXPECT_TRUE(g.Frames.back() == Rgb(f, dac.data()));
    }
    ASSERT_TRUE(GifEnd());
    EXPECT_EQ(DecodeGif(path).Frames.size(), 3u);
}

class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override { CopyShippedModel(Dir); }
    TRunResult Record(std::vector<std::string> args) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, 120);
    }
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};

TEST_F(RecordingTest, GifHoldsTheShownFramesWithTheirDelaysAndTheDac) {
    struct {
        int Frames;
        const char* Fps;
        int Every;
    } const cases[] = {{60, "50", 1}, {45, "70", 1}, {50, "30", 4}};
    for (const auto& c : cases) {
        const std::string gif = Dir + "/out.gif", raw = Dir + "/out.raw";
        const auto r = Record({"--frames", std::to_string(c.Frames), "--fps", c.Fps, "--every",
                               std::to_string(c.Every), "--gif", gif, "--raw", raw});
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr, "");
        const std::string shown = ReadFile(raw);
        ASSERT_EQ(shown.size(), 64000u * c.Frames);
        const TDecodedGif g = DecodeGif(gif);
        const size_t expected = (c.Frames + c.Every - 1) / c.Every;
        ASSERT_EQ(g.Frames.size(), expected) << c.Fps;
        const double fps = std::atof(c.Fps);
        int total = 0;
        for (size_t i = 0; i < expected; ++i) {
            EXPECT_TRUE(g.Frames[i] ==
                        Rgb(shown.substr(i * c.Every * 64000, 64000), GreyRamp().data()))
                << c.Fps << " frame " << i;
            total += g.Delays[i];
            EXPECT_EQ(total, static_cast<int>(std::floor((i + 1) * c.Every * 100 / fps)))
                << c.Fps << " " << i;
            EXPECT_TRUE(SamePalette(g.Palettes[i], Widened(GreyRamp().data())))
                << c.Fps << " frame " << i;
        }
        if (std::string(c.Fps) == "50") {
            for (int d : g.Delays) EXPECT_EQ(d, 2);
        }
    }
}

TEST_F(RecordingTest, AGifThatCannotBeWrittenEndsTheRunWithStatus1) {
    // A file that cannot be created fails before anything runs; a full
    // disk at the first frame.
    const struct {
        std::string Path;
        const char* Message;
    } cases[] = {{Dir + "/missing/dir/out.gif", "cannot create"}, {"/dev/full", "cannot write"}};
    for (const auto& c : cases) {
        const auto r = Record({"--gif", c.Path, "--frames", "2"});
        EXPECT_EQ(r.Status, 1) << c.Path;
        EXPECT_NE(r.Stderr.find(c.Message), std::string::npos) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
}

// Reads a PNG's header, palette, pHYs chunk and pixels with libpng.
struct TPng {
    uint32_t Width = 0, Height = 0;
    int ColorType = -1, BitDepth = 0;
    std::vector<png_color> Palette;
    bool HasPhys = false;
    png_uint_32 PhysX = 0, PhysY = 0;
    int PhysUnit = -1;
    std::string Pixels;
};

TPng ReadPng(const std::string& path) {
    TPng out;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed on " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return out;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.Width = png_get_image_width(png, info);
    out.Height = png_get_image_height(png, info);
    out.ColorType = png_get_color_type(png, info);
    out.BitDepth = png_get_bit_depth(png, info);
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n)) out.Palette.assign(pal, pal + n);
    out.HasPhys = png_get_pHYs(png, info, &out.PhysX, &out.PhysY, &out.PhysUnit) != 0;
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height);
    for (uint32_t y = 0; y < out.Height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&out.Pixels[y * out.Width]), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

TEST_F(RecordingTest, PngFramesArePalettedWithTheDacAndThe4To3AspectChunk) {
    for (int scale : {1, 3}) {
        const std::string dir = Dir + "/png" + std::to_string(scale);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const auto r = Record({"--frames", "3", "--png", dir, "--every", "2", "--scale",
                               std::to_string(scale), "--raw", Dir + "/out.raw"});
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        const std::string shown = ReadFile(Dir + "/out.raw");
        EXPECT_TRUE(ReadFile(dir + "/frame_000001.png").empty());  // --every 2
        for (int frame : {0, 2}) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
            const TPng p = ReadPng(dir + name);
            ASSERT_EQ(p.Width, 320u * scale);
            ASSERT_EQ(p.Height, 200u * scale);
            EXPECT_EQ(p.ColorType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(p.BitDepth, 8);
            ASSERT_EQ(p.Palette.size(), 256u);
            for (int i = 0; i < 256; ++i) {
                const uint8_t grey = DacTo8(static_cast<uint8_t>(i / 4));
                EXPECT_TRUE(p.Palette[i].red == grey && p.Palette[i].green == grey &&
                            p.Palette[i].blue == grey)
                    << i;
            }
            // Pixels 5 wide and 6 tall, no unit: 320x200 shows as 4:3.
            EXPECT_TRUE(p.HasPhys);
            EXPECT_EQ(p.PhysUnit, PNG_RESOLUTION_UNKNOWN);
            EXPECT_EQ(p.PhysX * 5, p.PhysY * 6);
            const std::string want = shown.substr(frame * 64000, 64000);
            bool same = true;
            for (uint32_t y = 0; y < p.Height && same; ++y)
                for (uint32_t x = 0; x < p.Width && same; ++x)
                    same = p.Pixels[y * p.Width + x] == want[(y / scale) * 320 + x / scale];
            EXPECT_TRUE(same) << "frame " << frame << " scale " << scale;
        }
    }
}

}  // namespace
