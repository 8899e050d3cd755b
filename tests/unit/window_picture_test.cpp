// The window's picture fit: where the 4:3 picture goes inside the window.
#include <gtest/gtest.h>

#include "frontends/window.h"

namespace {

TEST(WindowPictureRectTest, LargestWholeMultipleOf320x240CentredElseFittedAt4By3) {
    struct Case {
        int W, H;
        TPictureRect Want;
    } cases[] = {
        {320, 240, {0, 0, 320, 240}},
        {960, 720, {0, 0, 960, 720}},
        {1000, 600, {180, 60, 640, 480}},    // height limits: 2x
        {1920, 1080, {320, 60, 1280, 960}},  // 4x, bars at the sides
        {1600, 1200, {0, 0, 1600, 1200}},    // 5x: 6 rows per pixel, exact
        {639, 2000, {159, 880, 320, 240}},   // width limits: 1x
        {300, 500, {0, 137, 300, 225}},      // below 1x: fitted by width
        {400, 150, {100, 0, 200, 150}},      // below 1x: fitted by height
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TPictureRect r = WindowPictureRect(c.W, c.H);
        EXPECT_EQ(r.X, c.Want.X) << c.W << "x" << c.H;
        EXPECT_EQ(r.Y, c.Want.Y) << c.W << "x" << c.H;
        EXPECT_EQ(r.Width, c.Want.Width) << c.W << "x" << c.H;
        EXPECT_EQ(r.Height, c.Want.Height) << c.W << "x" << c.H;
    }
}

}  // namespace
