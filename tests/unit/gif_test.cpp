// The animated GIF writer: frame delays that follow the virtual clock, and
// synthetic frames (changed rectangles, transparency, a palette change)
// decoded back with giflib. The recorder's own GIF and PNG files are tested
// in tests/program/recorder_files_test.cpp.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga.h"
#include "record/gif_writer.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kPixels = 64000;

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

}  // namespace
