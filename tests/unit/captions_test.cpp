// The caption ticker and the frame-rate readout: caption timing over whole
// cycles driven frame by frame, the frame-rate rounding, midnight and
// counter wrap. What the recorder shows in the two corners is tested in
// tests/program/recorder_frames_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/demo/captions.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/text.h"
#include "pc/frontend.h"
#include "frontends/headless.h"
#include "tests/support/test_support.h"

namespace {

std::string Text(const TShortString& s) { return std::string(s.Chars, s.Length); }

// The caption and clock state as the frame loop sets it before the first frame.
class CaptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessForTests();
        RevealCount = 2;
        CaptionFrames = 0;
        CaptionIndex = 0;
        FrameCount = 0;
        Caption = TShortString();
        CaptionShown = TShortString();
        FpsText = TShortString();
        Fps = 0;
        ClearBuffer();
    }
    uint8_t Expected[kBufferBytes];
};

TEST_F(CaptionTest, FourCaptionsAreTypedOutInCyclesOf1654Frames) {
    struct TCaption {
        const char* Text;
        int Frames;
    } const cycle[] = {{"vexa", 151},
                       {"Flat shading", 391},
                       {"Visit: vexa.example.org", 721},
                       {"Author: vexa", 391}};
    int frame = 0;
    for (int round = 0; round < 2; ++round)
        for (uint16_t state = 0; state < 4; ++state) {
            const std::string full = cycle[state].Text;
            const int length = static_cast<int>(full.size());
            for (int j = 0; j < cycle[state].Frames; ++j, ++frame) {
                // Caption frame j: the first character from frame 0, the k-th
                // from frame 15k + 1, the cursor always after them.
                const int reveal = j <= 30 ? 2 : (j - 1) / 15 + 1;
                const std::string shown = full.substr(0, std::min(reveal - 1, length)) + "_";
                TextOnClearBuffer(1, 2, shown, 90, Expected);
                UpdateCaption();
                ASSERT_EQ(Text(CaptionShown), shown)
                    << "frame " << frame << ", caption frame " << j;
                ASSERT_EQ(CaptionIndex, state) << "frame " << frame;
                ASSERT_EQ(RevealCount, reveal) << "frame " << frame;
                ASSERT_EQ(std::memcmp(Buffer, Expected, kBufferBytes), 0) << "frame " << frame;
                ClearBuffer();
                CaptionFrames = static_cast<uint16_t>(CaptionFrames + 1);
            }
        }
    EXPECT_EQ(frame, 2 * 1654);
    // After the last frame of "Author: vexa" state 0 starts again with "v_".
    UpdateCaption();
    EXPECT_EQ(Text(CaptionShown), "v_");
    EXPECT_EQ(Text(Caption), "vexa");
    EXPECT_EQ(CaptionIndex, 0);
}

TEST_F(CaptionTest, FrameRateIsFramesOverWholeSecondsRoundedHalfToEven) {
    struct TCase {
        const char* Name;
        TClock Start, Now;
        int16_t Frames;
        int32_t Elapsed;
        double Fps;
        const char* Shown;
    } const cases[] = {
        {"5 / 2", {12, 0, 0, 0}, {12, 0, 2, 50}, 5, 2, 2, "2"},
        {"7 / 2", {12, 0, 0, 0}, {12, 0, 2, 0}, 7, 2, 4, "4"},
        {"-5 / 2", {12, 0, 2, 0}, {12, 0, 0, 0}, 5, -2, -2, "-2"},
        {"-7 / 2", {12, 0, 0, 0}, {12, 0, 2, 0}, -7, 2, -4, "-4"},
        {"first clock second", {12, 0, 0, 0}, {12, 0, 0, 99}, 100, 0, 0, "0"},
        {"hundredths unused", {12, 0, 0, 99}, {12, 0, 1, 0}, 3, 1, 3, "3"},
        {"minute and hour carry", {12, 59, 59, 0}, {13, 0, 0, 0}, 10, 1, 10, "10"},
        {"midnight", {23, 59, 59, 0}, {0, 0, 1, 0}, 32767, -86398, 0, "0"},
        {"midnight after the wrap", {23, 59, 59, 0}, {0, 0, 1, 0}, -32768, -86398, 0, "0"},
        {"after the wrap", {12, 0, 0, 0}, {12, 7, 48, 0}, -32768, 468, -70, "-70"},
        {"five digits", {12, 0, 0, 0}, {12, 0, 3, 0}, 32767, 3, 10922, "10922"},
    };
    for (const auto& c : cases) {
        THeadlessConfig config;
        config.Start = c.Now;  // the reading before any frame is shown
        UseFrontEnd(HeadlessFrontEnd(config));
        StartTime = c.Start;
        FrameCount = c.Frames;
        TextOnClearBuffer(255, 182, std::string(c.Shown) + " fps", 100, Expected);
        UpdateFrameRate();
        EXPECT_EQ(Elapsed, c.Elapsed) << c.Name;
        EXPECT_EQ(Fps, c.Fps) << c.Name;
        EXPECT_EQ(Text(FpsText), c.Shown) << c.Name;
        EXPECT_EQ(std::memcmp(Buffer, Expected, kBufferBytes), 0) << c.Name;
        ClearBuffer();
    }
}

}  // namespace
