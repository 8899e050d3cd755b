// The headless front end's virtual clock: the reading during frame k is the
// start time plus k / rate seconds, truncated to whole hundredths and
// wrapping at midnight, exact in integers at every rate and frame count the
// recorder takes. The clock is read directly and through the front end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/frontend.h"
#include "frontends/headless.h"
#include "core/machine/machine.h"

namespace {

std::string Text(const TClock& c) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", c.Hour, c.Minute, c.Second,
                  c.Hundredths);
    return text;
}

TEST(VirtualClockTest, FrameKReadsTheStartPlusKOverTheRateTruncatedToHundredths) {
    constexpr TClock kNoon = {12, 0, 0, 0}, kLast = {23, 59, 59, 99};
    const struct {
        const char* Name;
        TClock Start;
        uint32_t FpsHundredths;
        uint32_t Frame;
        TClock Want;
    } cases[] = {
        {"70 fps, the reading before the first frame", kNoon, 7000, 0, {12, 0, 0, 0}},
        {"70 fps, 1/70 s", kNoon, 7000, 1, {12, 0, 0, 1}},
        {"70 fps, 69/70 s", kNoon, 7000, 69, {12, 0, 0, 98}},
        {"70 fps, 1 s", kNoon, 7000, 70, {12, 0, 1, 0}},
        {"70 fps, 1 h", kNoon, 7000, 252000, {13, 0, 0, 0}},
        {"29.97 fps, 99.966 s", kNoon, 2997, 2996, {12, 1, 39, 96}},
        {"29.97 fps, 100 s", kNoon, 2997, 2997, {12, 1, 40, 0}},
        // 2997 * 1431655 frames are exactly 143,165,500 s.
        {"29.97 fps, 143,165,499.96 s", kNoon, 2997, 4290670034, {12, 11, 39, 96}},
        {"29.97 fps, 143,165,500 s", kNoon, 2997, 4290670035, {12, 11, 40, 0}},
        {"29.97 fps, the last frame count", kNoon, 2997, 4294967295, {4, 1, 25, 38}},
        {"50 fps, 1/50 s", kNoon, 5000, 1, {12, 0, 0, 2}},
        {"50 fps, 1 min", kNoon, 5000, 3000, {12, 1, 0, 0}},
        {"0.01 fps, 100 s", kNoon, 1, 1, {12, 1, 40, 0}},
        {"0.01 fps, half a day", kNoon, 1, 432, {0, 0, 0, 0}},
        {"0.01 fps, a whole day", kNoon, 1, 864, {12, 0, 0, 0}},
        {"1,000,000 fps, 9,999 us", kNoon, kMaxFpsHundredths, 9999, {12, 0, 0, 0}},
        {"1,000,000 fps, 10,000 us", kNoon, kMaxFpsHundredths, 10000, {12, 0, 0, 1}},
        {"midnight, the reading before the first frame", kLast, 7000, 0, {23, 59, 59, 99}},
        {"midnight, 70 fps", kLast, 7000, 1, {0, 0, 0, 0}},
        {"midnight, 50 fps", kLast, 5000, 1, {0, 0, 0, 1}},
        {"midnight, 0.01 fps", kLast, 1, 1, {0, 1, 39, 99}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(VirtualClock(c.Start, c.FpsHundredths, c.Frame)), Text(c.Want)) << c.Name;
        if (c.Frame > 300000) continue;  // too many frames to show one by one
        THeadlessConfig config;
        config.Frames = UINT32_MAX;
        config.FpsHundredths = c.FpsHundredths;
        config.Start = c.Start;
        UseFrontEnd(HeadlessFrontEnd(config));
        for (uint32_t k = 0; k < c.Frame; ++k) KeyWaiting();
        TClock now;
        ReadClock(now);
        EXPECT_EQ(Text(now), Text(c.Want)) << c.Name << ", read through the front end";
    }
}

TEST(VirtualClockTest, HundredthsAreExactBeyondThirtyTwoBits) {
    const struct {
        uint64_t Frames;
        uint32_t FpsHundredths;
        uint64_t Want;
    } cases[] = {
        {4294967295, 2997, 14330888538},  // 143,308,885.3834... s
        {4290670035, 2997, 14316550000},  // exactly 143,165,500 s
        {4294967295, 1, 42949672950000},  // 100 s a frame
        {uint64_t{1} << 40, 7000, 1570730896822},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualHundredths(c.Frames, c.FpsHundredths), c.Want)
            << c.Frames << " frames at " << c.FpsHundredths;
}

}  // namespace
