// What vexa-record shows, read from its raw frames (the program run as a
// subprocess): the caption and the frame-rate readout in the corners; and,
// in a build with the software extended type, exactly the frames of the
// native build's recorder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gfx/framebuffer.h"
#include "tests/support/test_support.h"

namespace {

// The text is drawn in this process with the machine's font, through the
// headless front end.
class CaptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessForTests();
        ClearBuffer();
    }
};

// The recorder's frames: both overlays, over the picture, with the readout
// following the virtual clock (70 frames per second).
TEST_F(CaptionTest, RecorderShowsCaptionAndAverageFrameRateInTheCorners) {
    const TTempDir temp;
    const std::string& dir = temp.Path();
    CopyShippedModel(dir);
    const auto r = RunProgram({RecordPath(), "--frames", "141", "--raw", dir + "/frames.raw"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    const std::string raw = ReadFile(dir + "/frames.raw");
    ASSERT_EQ(raw.size(), 141u * 64000);
    struct TCase {
        int Frame;
        const char* Caption;
        const char* Readout;
    } const cases[] = {
        {0, "v_", "0 fps"},        // the first clock second
        {70, "vexa_", "70 fps"},   // 70 frames completed in 1 s
        {140, "vexa_", "70 fps"},  // 140 in 2 s
    };
    uint8_t caption[kBufferBytes], readout[kBufferBytes];
    for (const auto& c : cases) {
        TextOnClearBuffer(1, 2, c.Caption, 90, caption);
        TextOnClearBuffer(255, 182, c.Readout, 100, readout);
        const uint8_t* screen = reinterpret_cast<const uint8_t*>(raw.data()) + c.Frame * 64000;
        // The corners hold nothing but the text: the model stays clear of them.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(screen[y * 320 + x], caption[y * 320 + x])
                    << c.Frame << ": " << x << "," << y;
        for (int y = 180; y < 191; ++y)
            for (int x = 200; x < 320; ++x)
                ASSERT_EQ(screen[y * 320 + x], readout[y * 320 + x])
                    << c.Frame << ": " << x << "," << y;
    }
}

#if defined(VEXA_SOFT_EXTENDED) && !defined(VEXA_NATIVE_RECORD_PATH)

TEST(SoftExtendedTest, RecorderShowsTheNativeRecordersFrames) {
    GTEST_SKIP() << "no recorder on the x87 to compare with (VEXA_NATIVE_RECORD, which a machine "
                    "without the x87 cannot build): the golden frames (FramesTest) hold this "
                    "build's frames instead";
}

#elif defined(VEXA_SOFT_EXTENDED)

TEST(SoftExtendedTest, RecorderShowsTheNativeRecordersFrames) {
    const std::string native = VEXA_NATIVE_RECORD_PATH;
    ASSERT_FALSE(ReadFile(native).empty()) << native << " is missing: build the dev preset first";
    const TTempDir temp;
    const std::string& dir = temp.Path();
    CopyShippedModel(dir);
    const char* frames = "1800";  // more than the 1,654 frames of one caption cycle
    const TRunResult soft =
        RunProgram({RecordPath(), "--frames", frames, "--raw", "soft.raw"}, dir, 120);
    const TRunResult hard =
        RunProgram({native, "--frames", frames, "--raw", "native.raw"}, dir, 120);
    EXPECT_EQ(soft.Status, 0);
    EXPECT_EQ(hard.Status, 0);
    EXPECT_EQ(soft.Stdout, hard.Stdout);
    const std::string a = ReadFile(dir + "/soft.raw"), b = ReadFile(dir + "/native.raw");
    std::remove((dir + "/soft.raw").c_str());
    std::remove((dir + "/native.raw").c_str());
    ASSERT_EQ(b.size(), 1800u * 64000u);
    ASSERT_EQ(a.size(), b.size());
    size_t at = 0;
    while (at < a.size() && a[at] == b[at]) ++at;
    EXPECT_EQ(at, a.size()) << "first difference in frame " << at / 64000 + 1 << " at pixel ("
                            << at % 64000 % 320 << ", " << at % 64000 / 320 << ")";
}

#endif

}  // namespace
