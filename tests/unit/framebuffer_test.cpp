// Frame buffer, palette and display: the clip bounds of PutPixel and
// GetPixel, the rows ShowBuffer copies, ClearBuffer, the grey ramp, and the
// DAC's components widened to the 8-bit levels that pictures and displays
// take. WaitRetrace is tests/unit/wait_retrace_test.cpp's.
#include <gtest/gtest.h>

#include <cstring>

#include "core/demo/main_routine.h"
#include "core/gfx/framebuffer.h"
#include "pc/vga.h"
#include "tests/support/dac_levels.h"
#include "tests/support/test_support.h"

namespace {

class FrameBufferTest : public ::testing::Test {
  protected:
    // SetMode zeroes the screen memory and ClearBuffer the frame buffer, so a test starts with
    // both at 0 whatever the test before it left there.
    void SetUp() override {
        UseHeadlessForTests();
        SetMode(0x13);
        ClearBuffer();
    }
};

// The coordinates are unsigned, so a negative one arrives as a huge value: -1 is 0xFFFFFFFF and
// has to be refused by the upper bound.
struct TPixelCase {
    uint32_t X, Y;
    bool Stored;
};

TEST_F(FrameBufferTest, PutPixelStoresOnlyInsideColumns1To318AndRows1To198) {
    const TPixelCase cases[] = {
        {1, 1, true},
        {318, 198, true},
        {0, 100, false},
        {319, 100, false},
        {100, 0, false},
        {100, 199, false},
        {320, 100, false},
        {100, 200, false},
        {0xFFFFFFFFu, 100, false},
        {100, 0xFFFFFFFFu, false},
        {static_cast<uint32_t>(static_cast<int32_t>(-32768)), 5, false},
    };
    for (const auto& c : cases) {
        // The snapshot covers the whole buffer, so a store that lands in a wrong place shows up,
        // not just a missing one.
        uint8_t before[kBufferBytes];
        std::memcpy(before, Buffer, kBufferBytes);
        PutPixel(c.X, c.Y, 77);
        if (c.Stored) {
            EXPECT_EQ(Buffer[c.Y * 320 + c.X], 77) << c.X << "," << c.Y;
            EXPECT_EQ(GetPixel(c.X, c.Y), 77);
            // Putting the old byte back lets the one comparison below serve both kinds of case:
            // apart from the checked pixel, nothing may have changed.
            Buffer[c.Y * 320 + c.X] = before[c.Y * 320 + c.X];
        }
        EXPECT_EQ(std::memcmp(before, Buffer, kBufferBytes), 0) << c.X << "," << c.Y;
    }
}

// GetPixel answers the byte where PutPixel would store and 0 elsewhere,
// whatever the buffer holds there.
TEST_F(FrameBufferTest, GetPixelReadsOnlyWherePutPixelStores) {
    // With 99 everywhere, an answer of 0 can only come from the clip test and not from the
    // buffer's contents.
    std::memset(Buffer, 99, kBufferBytes);
    Buffer[1 * 320 + 1] = 11;
    Buffer[198 * 320 + 318] = 22;
    struct TCase {
        uint32_t X, Y;
        uint8_t Byte;
    };
    const TCase cases[] = {{1, 1, 11},    {318, 198, 22},        {160, 100, 99},
                           {0, 100, 0},   {319, 100, 0},         {100, 0, 0},
                           {100, 199, 0}, {320, 100, 0},         {100, 200, 0},
                           {0, 0, 0},     {0xFFFFFFFFu, 100, 0}, {100, 0xFFFFFFFFu, 0}};
    for (const TCase& c : cases) EXPECT_EQ(GetPixel(c.X, c.Y), c.Byte) << c.X << "," << c.Y;
}

TEST_F(FrameBufferTest, ShowBufferCopiesRows0To190Only) {
    uint8_t* screen = VgaScreen();
    std::memset(screen + kShownBytes, 0x5A, kBufferBytes - kShownBytes);
    // The factor 7 is odd, so the pattern runs through all 256 byte values before it repeats. One
    // row further on it differs by 320 * 7 mod 256 = 192, so a copy displaced by a row fails the
    // comparison.
    for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(i * 7 + 3);
    ShowBuffer();
    EXPECT_EQ(std::memcmp(screen, Buffer, kShownBytes), 0);
    for (uint32_t i = kShownBytes; i < kBufferBytes; ++i) ASSERT_EQ(screen[i], 0x5A) << i;
}

TEST_F(FrameBufferTest, ClearBufferZeroesEveryByteIncludingTheBorders) {
    std::memset(Buffer, 0xFF, kBufferBytes);
    ClearBuffer();
    for (uint32_t i = 0; i < kBufferBytes; ++i) ASSERT_EQ(Buffer[i], 0) << i;
}

TEST_F(FrameBufferTest, ModeSetClearsScreenMemory) {
    // The memory is made non-zero first; after SetUp it is 0 already, and the check would pass
    // without the second mode set doing anything.
    std::memset(VgaScreen(), 9, kBufferBytes);
    SetMode(0x13);
    for (uint32_t i = 0; i < kBufferBytes; ++i) ASSERT_EQ(VgaScreen()[i], 0) << i;
}

TEST_F(FrameBufferTest, GreyRampGivesFourEntriesPerLevel) {
    LoadGreyRamp();
    const TDacEntry* dac = VgaDac();
    // Entry 4 * k + j holds level k: entries 0 to 3 are black, and entry 255 = 4 * 63 + 3 has the
    // highest level, 63.
    for (int k = 0; k < 64; ++k)
        for (int j = 0; j < 4; ++j) {
            const TDacEntry& e = dac[4 * k + j];
            EXPECT_EQ(e.Red, k);
            EXPECT_EQ(e.Green, k);
            EXPECT_EQ(e.Blue, k);
        }
}

TEST_F(FrameBufferTest, SetColorWritesIndexThenThreeComponents) {
    // Three different components reveal a swapped order. Entry 200 is read back only after entry
    // 255 is set, so the second call must leave it alone.
    SetColor(200, 1, 2, 3);
    SetColor(255, 63, 0, 63);
    EXPECT_EQ(VgaDac()[200].Red, 1);
    EXPECT_EQ(VgaDac()[200].Green, 2);
    EXPECT_EQ(VgaDac()[200].Blue, 3);
    EXPECT_EQ(VgaDac()[255].Red, 63);
    EXPECT_EQ(VgaDac()[255].Blue, 63);
}

// Every component against the written-out levels: 0 -> 0, 1 -> 4, 15 -> 60,
// 16 -> 65, 31 -> 125, 32 -> 130, 48 -> 195, 62 -> 251, 63 -> 255.
TEST(DacWidening, ShowsEachComponentAtItsLevel) {
    for (int c = 0; c < 64; ++c) EXPECT_EQ(DacTo8(static_cast<uint8_t>(c)), kDacLevels[c]) << c;
}

TEST(DacWidening, WidensAllEntriesToColoursAndWords) {
    // The entries not assigned below stay black, which the case for index 0 relies on.
    TDacEntry dac[256] = {};
    dac[1] = {63, 32, 1};
    dac[128] = {16, 15, 48};
    dac[255] = {31, 62, 0};
    TRgb rgb[256];
    uint32_t words[256];
    DacToRgb(dac, rgb);
    DacToRgbWords(dac, words);
    // A word holds red in bits 16 to 23, green in bits 8 to 15 and blue in the lowest byte: levels
    // 65, 60, 195 are 0x41, 0x3C, 0xC3 and give 0x413CC3.
    const struct {
        int Index;
        TRgb Colour;
        uint32_t Word;
    } cases[] = {{0, {0, 0, 0}, 0x000000},
                 {1, {255, 130, 4}, 0xFF8204},
                 {128, {65, 60, 195}, 0x413CC3},
                 {255, {125, 251, 0}, 0x7DFB00}};
    for (const auto& c : cases) {
        EXPECT_EQ(rgb[c.Index].Red, c.Colour.Red) << c.Index;
        EXPECT_EQ(rgb[c.Index].Green, c.Colour.Green) << c.Index;
        EXPECT_EQ(rgb[c.Index].Blue, c.Colour.Blue) << c.Index;
        EXPECT_EQ(words[c.Index], c.Word) << c.Index;
    }
}

}  // namespace
