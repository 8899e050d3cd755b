// The smoothing filter: the in-place chain's examples (a single pixel, the
// row end), the border it never writes, a flat picture, and the fast pass
// against the pixel-by-pixel one on random pictures, on pictures at the ends
// of the walked columns, on the hard pictures of smooth_pictures.h and on
// real pictures. Every test runs on each path of this build and machine
// (the pixel-by-pixel chain over the walked columns, as DOS runs it, the
// SSE2 lanes and the AVX2 lanes); the generic-simd build, without SSE2, has
// the pixel-by-pixel chain only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/demo/depth_sort.h"
#include "core/demo/face_pass.h"
#include "core/demo/model.h"
#include "core/demo/smooth.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex.h"
#include "tests/support/reference_impl.h"
#include "tests/support/smooth_pictures.h"
#include "tests/support/test_support.h"

// The path by its name, also as the listed tests' parameter: PrintTo is
// found by argument-dependent lookup in the enum's own (global) namespace.
static const char* PathName(TSmoothPath path) {
    switch (path) {
        case kSmoothPixels: return "Pixels";
        case kSmoothSse2: return "Sse2";
        case kSmoothAvx2: return "Avx2";
        case kSmoothSimd128: return "Simd128";
        default: return "None";
    }
}
static void PrintTo(TSmoothPath path, std::ostream* os) { *os << PathName(path); }

namespace {

uint8_t& At(int x, int y) { return Buffer[y * kBufferWidth + x]; }

struct TValue {
    int X, Y, V;
};

// Buffer holds `values` and 0 everywhere else.
void ExpectOnly(const std::vector<TValue>& values) {
    static uint8_t want[kBufferBytes];
    std::memset(want, 0, sizeof want);
    for (const TValue& v : values) want[v.Y * kBufferWidth + v.X] = static_cast<uint8_t>(v.V);
    for (uint32_t i = 0; i < kBufferBytes; ++i)
        ASSERT_EQ(Buffer[i], want[i]) << "(" << i % kBufferWidth << ", " << i / kBufferWidth << ")";
}

// Each test on one path; a path this build or machine lacks is skipped.
class SmoothTest : public ::testing::TestWithParam<TSmoothPath> {
  protected:
    void SetUp() override {
        if (!SmoothPathAvailable(GetParam()))
            GTEST_SKIP() << PathName(GetParam()) << " is not available here";
        UseSmoothPath(GetParam());
        ASSERT_EQ(SmoothPath(), GetParam());
        ClearBuffer();
    }
    void TearDown() override { UseSmoothPath(FastestSmoothPath()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, SmoothTest,
                         ::testing::Values(kSmoothPixels, kSmoothSse2, kSmoothAvx2),
                         [](const auto& info) { return std::string(PathName(info.param)); });

// The choice at start-up: the pixel-by-pixel walk is always there; where
// the core has SSE2 lanes (x86-64), the AVX2 lanes are there exactly when
// the processor has AVX2 (as the compiler's run-time library reads it),
// and the fastest path is taken.
TEST(SmoothPaths, TheFastestAvailablePathIsChosen) {
    EXPECT_TRUE(SmoothPathAvailable(kSmoothPixels));
    EXPECT_FALSE(SmoothPathAvailable(kSmoothPaths));
    EXPECT_FALSE(SmoothPathAvailable(kSmoothSimd128));  // WebAssembly's only
#if defined(__x86_64__)
    if (SmoothPathAvailable(kSmoothSse2)) {
        __builtin_cpu_init();
        EXPECT_EQ(SmoothPathAvailable(kSmoothAvx2), __builtin_cpu_supports("avx2") != 0);
    } else {
        EXPECT_FALSE(SmoothPathAvailable(kSmoothAvx2));
    }
#endif
    const TSmoothPath fastest = SmoothPathAvailable(kSmoothAvx2)   ? kSmoothAvx2
                                : SmoothPathAvailable(kSmoothSse2) ? kSmoothSse2
                                                                   : kSmoothPixels;
    EXPECT_EQ(FastestSmoothPath(), fastest);
    EXPECT_EQ(SmoothPath(), fastest);
    UseSmoothPath(kSmoothPaths);  // not a path: no change
    EXPECT_EQ(SmoothPath(), fastest);
}

TEST_P(SmoothTest, AFlatPictureStaysFlat) {
    for (int v : {0, 1, 3, 4, 77, 254, 255}) {
        std::memset(Buffer, v, kBufferBytes);
        Smooth();
        for (uint32_t i = 0; i < kBufferBytes; ++i)
            ASSERT_EQ(Buffer[i], v) << "value " << v << " offset " << i;
    }
}

// The upper and left neighbours already hold their new values, so the
// pixel's brightness runs on downwards and to the right.
TEST_P(SmoothTest, SinglePixelSpreadsDownAndRight) {
    At(100, 100) = 255;
    Smooth();
    ExpectOnly({{100, 99, 63},
                {101, 99, 15},
                {102, 99, 3},
                {99, 100, 63},
                {100, 100, 31},
                {101, 100, 11},
                {102, 100, 3},
                {99, 101, 15},
                {100, 101, 11},
                {101, 101, 5},
                {102, 101, 2},
                {99, 102, 3},
                {100, 102, 3},
                {101, 102, 2},
                {102, 102, 1}});
}

// Column 0's left neighbour is column 319 of the row above, already new.
TEST_P(SmoothTest, RowEndsWrapThroughMemory) {
    At(319, 50) = 255;
    Smooth();
    EXPECT_EQ(At(319, 49), 63);
    EXPECT_EQ(At(0, 50), 15);
    EXPECT_EQ(At(0, 51), 11);
    EXPECT_EQ(At(318, 50), 63);
    EXPECT_EQ(At(319, 50), 31);  // (63 + 63) / 4: its own value takes no part
    // Carried into columns 0 and 1 of rows 50 to 53, and no further right.
    for (int y = 50; y <= 53; ++y) {
        EXPECT_NE(At(0, y), 0) << y;
        EXPECT_NE(At(1, y), 0) << y;
    }
    for (int y = 1; y <= 198; ++y)
        for (int x = 8; x <= 300; ++x) ASSERT_EQ(At(x, y), 0) << x << ", " << y;
}

TEST_P(SmoothTest, BorderRowsAndLastPixelKeepTheirValues) {
    std::mt19937 rng(11);
    for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(rng());
    uint8_t top[kBufferWidth], bottom[kBufferWidth];
    std::memcpy(top, Buffer, sizeof top);
    std::memcpy(bottom, Buffer + 199 * kBufferWidth, sizeof bottom);
    const uint8_t last = At(319, 198);
    Smooth();
    EXPECT_EQ(std::memcmp(top, Buffer, sizeof top), 0);
    EXPECT_EQ(std::memcmp(bottom, Buffer + 199 * kBufferWidth, sizeof bottom), 0);
    EXPECT_EQ(At(319, 198), last);
}

// One picture, smoothed by Smooth and by the pixel-by-pixel walk.
void ExpectSameAsReference(const char* what, int index) {
    static uint8_t expected[kBufferBytes];
    std::memcpy(expected, Buffer, kBufferBytes);
    ref::Smooth(expected);
    Smooth();
    for (uint32_t i = 0; i < kBufferBytes; ++i)
        ASSERT_EQ(Buffer[i], expected[i]) << what << " " << index << " at (" << i % kBufferWidth
                                          << ", " << i / kBufferWidth << ")";
}

TEST_P(SmoothTest, MatchesThePixelByPixelWalkOnRandomPictures) {
    std::mt19937 rng(5);
    for (int k = 0; k < 300; ++k) {
        smooth_pictures::RandomPicture(Buffer, k, rng);
        ExpectSameAsReference("random picture", k);
        if (HasFatalFailure()) return;
    }
}

// Pictures that sit on the ends of the walked columns: lit pixels and runs
// at the first and last columns, next to the borders and the shown rows'
// end (189, 190), wrapping from one row into the next, and the carries that
// die out left and right of them.
TEST_P(SmoothTest, MatchesThePixelByPixelWalkAtTheEndsOfTheWalkedColumns) {
    struct TRun {
        int X, Y, Length, V;
    };
    const std::vector<std::vector<TRun>> cases = {
        {{0, 100, 1, 255}},
        {{319, 100, 1, 255}},
        {{1, 100, 1, 255}},
        {{318, 100, 1, 255}},
        {{0, 0, 1, 255}},
        {{319, 0, 1, 255}},
        {{0, 1, 1, 255}},
        {{319, 1, 1, 255}},
        {{160, 1, 1, 255}},
        {{0, 189, 1, 255}},
        {{319, 189, 1, 255}},
        {{160, 190, 1, 255}},
        {{0, 190, 1, 255}},
        {{319, 190, 1, 255}},
        {{0, 198, 1, 255}},
        {{318, 198, 1, 255}},
        {{319, 198, 1, 255}},
        {{0, 199, 1, 255}},
        {{319, 199, 1, 255}},
        {{0, 199, 320, 255}},
        {{0, 0, 320, 255}},
        {{0, 50, 320, 255}},
        {{0, 50, 4, 255}},
        {{316, 50, 4, 255}},
        {{0, 50, 4, 3}},
        {{316, 50, 4, 3}},
        {{3, 50, 1, 255}},
        {{4, 50, 1, 255}},
        {{315, 50, 1, 255}},
        {{312, 50, 8, 200}, {0, 51, 8, 200}},
        {{319, 50, 1, 255}, {0, 52, 1, 255}},
        {{319, 50, 1, 3}},
        {{319, 50, 1, 4}},
        {{319, 50, 1, 63}},
        {{319, 50, 1, 64}},
        {{100, 50, 1, 255}, {100, 51, 1, 255}},
        {{100, 50, 1, 255}, {104, 52, 1, 255}, {96, 54, 1, 255}},
        {{200, 60, 20, 255}, {10, 61, 5, 255}},
        {{10, 60, 5, 255}, {200, 61, 20, 255}},
        {{0, 120, 1, 1}, {319, 120, 1, 1}},
        {{0, 120, 1, 255}, {319, 120, 1, 255}},
        {{160, 189, 40, 255}, {140, 190, 80, 128}},
        {{0, 189, 320, 100}, {0, 190, 320, 200}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        std::memset(Buffer, 0, kBufferBytes);
        for (const TRun& r : cases[k])
            for (int x = r.X; x < r.X + r.Length; ++x) At(x, r.Y) = static_cast<uint8_t>(r.V);
        ExpectSameAsReference("case", static_cast<int>(k));
        if (HasFatalFailure()) return;
    }
}

// Lit pixels at every edge, corner and lane boundary, rows lit up to column
// 319, runs across the lane boundaries, and the pictures with the largest
// sums in the lanes.
TEST_P(SmoothTest, MatchesThePixelByPixelWalkOnHardPictures) {
    for (int k = 0; k < smooth_pictures::kHardPictures; ++k) {
        smooth_pictures::HardPicture(Buffer, k);
        ExpectSameAsReference("hard picture", k);
        if (HasFatalFailure()) return;
    }
}

// The pictures the face pass draws of the shipped model over a full turn.
TEST_P(SmoothTest, MatchesThePixelByPixelWalkOnModelFrames) {
    UseHeadlessForTests();
    InitTrigTables();
    LoadShippedModel();
    for (TVertex& v : Vertices) v.Rotate(0, 0, 0);
    for (int frame = 0; frame < 360; ++frame) {
        ClearBuffer();
        DrawModel();
        SortFaces();
        if (frame % 3 == 0) {
            ExpectSameAsReference("model frame", frame);
            if (HasFatalFailure()) return;
        }
        for (TVertex& v : Vertices) v.Rotate(1, 1, 1);
    }
}

}  // namespace
