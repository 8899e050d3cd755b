// Scan conversion: the triangle walk's examples and corner orders (corners
// beyond 16 bits among them), the additive twin, span saturation, the
// line's offset walk and start test, the disc counts; and the frame's fast
// fill against the straightforward walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/gfx/draw.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/raster.h"
#include "tests/support/raster_cases.h"
#include "tests/support/reference_impl.h"

namespace {

struct TPixel {
    int X, Y;
    bool operator==(const TPixel&) const = default;
};

// Every pixel of Buffer that differs from `background`, row by row.
std::vector<TPixel> Changed(uint8_t background = 0) {
    std::vector<TPixel> out;
    for (int y = 0; y < kBufferHeight; ++y)
        for (int x = 0; x < kBufferWidth; ++x)
            if (Buffer[y * kBufferWidth + x] != background) out.push_back({x, y});
    return out;
}

// Spans as (row, first column, last column), clipped to PutPixel's area.
struct TSpan {
    int Y, X1, X2;
};
std::vector<TPixel> SpanPixels(const std::vector<TSpan>& spans) {
    std::vector<TPixel> out;
    for (const TSpan& s : spans)
        for (int x = std::max(s.X1, 1); x <= std::min(s.X2, 318); ++x) out.push_back({x, s.Y});
    return out;
}

class RasterTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearBuffer(); }
};

struct TTriangleCase {
    const char* Name;
    int32_t X[3], Y[3];
    std::vector<TSpan> Spans;
};

TEST_F(RasterTest, FlatTriangleExamplesInEveryCornerOrder) {
    const TTriangleCase cases[] = {
        {"one row", {10, 50, 90}, {20, 20, 20}, {}},
        {"shared top row not drawn", {0, 20, 5}, {10, 10, 11}, {{11, 5, 5}}},
        {"flat bottom, column 0 dropped", {5, 0, 20}, {10, 11, 11}, {{11, 0, 20}}},
        {"one column short of the vertex",
         {0, 10, 0},
         {0, 3, 3},
         {{1, 0, 3}, {2, 0, 6}, {3, 0, 9}}},
        {"slope truncated, not floored",
         {20, 10, 20},
         {0, 3, 3},
         {{1, 16, 20}, {2, 13, 20}, {3, 10, 20}}},
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const TTriangleCase& c : cases) {
        for (const auto& o : orders) {
            ClearBuffer();
            FlatTriangle(c.X[o[0]], c.Y[o[0]], c.X[o[1]], c.Y[o[1]], c.X[o[2]], c.Y[o[2]], 0x1C7);
            EXPECT_EQ(Changed(), SpanPixels(c.Spans))
                << c.Name << " order " << o[0] << o[1] << o[2];
            for (const TPixel& p : Changed())
                ASSERT_EQ(Buffer[p.Y * kBufferWidth + p.X], 0xC7) << c.Name;
        }
    }
}

// Corners from a few ranges: small faces (short spans) in the middle and
// across each edge, on the screen, around it, and far beyond it (a face
// close to the eye, up to the ends of 16 bits), where the fast walk skips
// what PutPixel drops; FlatTriangleWithin16 as well.
TEST_F(RasterTest, FlatTriangleMatchesTheStraightforwardWalk) {
    static uint8_t expected[kBufferBytes];
    std::mt19937 rng(7);
    struct TRange {
        int32_t Lo, Hi;
        int Count;
    };
    for (const TRange r :
         {TRange{150, 170, 300}, TRange{-8, 12, 200}, TRange{305, 325, 200}, TRange{-5, 330, 400},
          TRange{-400, 700, 200}, TRange{-3000, 3300, 6}, TRange{-32768, 32767, 6}}) {
        std::uniform_int_distribution<int32_t> coord(r.Lo, r.Hi);
        for (int k = 0; k < r.Count; ++k) {
            int32_t v[6];
            for (int32_t& c : v) c = coord(rng);
            const uint16_t colour = static_cast<uint16_t>(rng());
            for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(i * 7);
            std::memcpy(expected, Buffer, kBufferBytes);
            FlatTriangle(v[0], v[1], v[2], v[3], v[4], v[5], colour);
            std::swap_ranges(Buffer, Buffer + kBufferBytes, expected);
            ref::FlatTriangle(v[0], v[1], v[2], v[3], v[4], v[5], colour);
            ASSERT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0)
                << v[0] << "," << v[1] << " " << v[2] << "," << v[3] << " " << v[4] << "," << v[5];
            // The face pass's entry, for corners within 16 bits as all these are.
            for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(i * 7);
            FlatTriangleWithin16(static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                                 static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3]),
                                 static_cast<int16_t>(v[4]), static_cast<int16_t>(v[5]),
                                 static_cast<uint8_t>(colour));
            ASSERT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0)
                << "within 16 bits: " << v[0] << "," << v[1] << " " << v[2] << "," << v[3] << " "
                << v[4] << "," << v[5];
        }
    }
}

// The chosen and random triangles of tests/support/raster_cases.h (which
// vexa-raster-check runs in WebAssembly too) through every way in to the
// fast walk: FlatTriangle, FlatTriangleWithin16, and FlatTriangles16 on
// five at a time, drawn over one another in one call.
TEST_F(RasterTest, SharedCasesMatchTheStraightforwardWalkThroughEveryEntry) {
    using namespace raster_cases;
    static uint8_t expected[kBufferBytes];
    std::vector<TTriangle> all;
    ForEachTriangle([&all](const TTriangle& t) { all.push_back(t); });
    for (size_t i = 0; i < all.size(); ++i) {
        const TTriangle& t = all[i];
        for (const TEntry entry : {kFlatTriangle, kFlatTriangleWithin16})
            ASSERT_TRUE(FillsLikeTheStraightforwardWalk(&t, 1, entry, expected))
                << "case " << i << " (" << t.X1 << "," << t.Y1 << " " << t.X2 << "," << t.Y2 << " "
                << t.X3 << "," << t.Y3 << ") through entry " << entry;
    }
    for (size_t i = 0; i + 5 <= all.size(); i += 5)
        ASSERT_TRUE(FillsLikeTheStraightforwardWalk(&all[i], 5, kFlatTriangles16, expected))
            << "cases " << i << " to " << i + 4;
    // An empty list draws nothing.
    PaintPattern();
    std::memcpy(expected, Buffer, kBufferBytes);
    FlatTriangles16(nullptr, 0);
    EXPECT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0);
}

// Corners beyond 16 bits (outside what callers hand in): the row reaches
// the spans as its low 16 bits, so the writable rows recur every 65,536.
TEST_F(RasterTest, RowsBeyond16BitsWrapLikeTheStraightforwardWalk) {
    static uint8_t expected[kBufferBytes];
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> x(-20, 60), y(-140000, 140000);
    int drawn = 0;
    for (int k = 0; k < 12; ++k) {
        const int32_t v[6] = {x(rng), y(rng), x(rng), y(rng), x(rng), y(rng)};
        ClearBuffer();
        ref::FlatTriangle(v[0], v[1], v[2], v[3], v[4], v[5], 40);
        std::memcpy(expected, Buffer, kBufferBytes);
        ClearBuffer();
        FlatTriangle(v[0], v[1], v[2], v[3], v[4], v[5], 40);
        ASSERT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0) << k;
        drawn += !Changed().empty();
    }
    EXPECT_GE(drawn, 6);  // most of them reach the screen somewhere
}

// Corners beyond 16 bits, literally: the rows and the span ends reach the
// spans as their low 16 bits, so rows 65,537.. and -65,535.. fill rows 1..,
// and column 65,546 is column 10. Where the writable rows recur, FlatTriangle
// fills them again and AddTriangle adds again.
TEST_F(RasterTest, CornersBeyond16BitsFillTheirLow16Bits) {
    std::vector<TSpan> recurring;
    for (int y = 1; y <= 198; ++y) recurring.push_back({y, 0, y});
    for (int y = 1; y <= 4; ++y) recurring.push_back({y, 0, y});  // rows 65,537..65,540
    const TTriangleCase cases[] = {
        {"rows 65,537..65,540",
         {10, 10, 14},
         {65536, 65540, 65540},
         {{1, 10, 11}, {2, 10, 12}, {3, 10, 13}, {4, 10, 14}}},
        {"rows -65,535..-65,532",
         {10, 10, 14},
         {-65536, -65532, -65532},
         {{1, 10, 11}, {2, 10, 12}, {3, 10, 13}, {4, 10, 14}}},
        {"columns 65,546..65,550",
         {65546, 65546, 65550},
         {20, 24, 24},
         {{21, 10, 11}, {22, 10, 12}, {23, 10, 13}, {24, 10, 14}}},
        {"rows 1..4 twice", {0, 0, 65540}, {0, 65540, 65540}, recurring},
    };
    static uint8_t times[kBufferBytes];
    for (const TTriangleCase& c : cases) {
        std::memset(times, 0, sizeof times);
        for (const TPixel& p : SpanPixels(c.Spans)) ++times[p.Y * kBufferWidth + p.X];
        ClearBuffer();
        FlatTriangle(c.X[0], c.Y[0], c.X[1], c.Y[1], c.X[2], c.Y[2], 0x1C7);
        for (uint32_t i = 0; i < kBufferBytes; ++i)
            ASSERT_EQ(Buffer[i], times[i] ? 0xC7 : 0) << c.Name << ", offset " << i;
        std::memset(Buffer, 100, kBufferBytes);
        AddTriangle(c.X[0], c.Y[0], c.X[1], c.Y[1], c.X[2], c.Y[2], 7);
        for (uint32_t i = 0; i < kBufferBytes; ++i)
            ASSERT_EQ(Buffer[i], 100 + 7 * times[i]) << c.Name << ", offset " << i;
    }
}

TEST_F(RasterTest, FarBeyondTheScreenFillsTheVisibleRows) {
    // A triangle covering the whole screen from corners near the 16-bit limits.
    FlatTriangle(-32000, -32000, 32000, -31000, 0, 32000, 9);
    const std::vector<TPixel> all = Changed();
    EXPECT_EQ(all.size(), 318u * 198u);
    EXPECT_EQ(all.front(), (TPixel{1, 1}));
    EXPECT_EQ(all.back(), (TPixel{318, 198}));
}

TEST_F(RasterTest, AddTriangleTouchesExactlyTheFlatTrianglePixels) {
    static uint8_t mask[kBufferBytes];
    const int32_t cases[][6] = {{20, 0, 10, 3, 20, 3},
                                {5, 10, 0, 11, 20, 11},
                                {-50, 40, 200, -20, 330, 190},
                                {100, 100, 140, 180, 60, 150}};
    for (const auto& v : cases) {
        ClearBuffer();
        FlatTriangle(v[0], v[1], v[2], v[3], v[4], v[5], 1);
        std::memcpy(mask, Buffer, kBufferBytes);
        std::memset(Buffer, 100, kBufferBytes);
        AddTriangle(v[0], v[1], v[2], v[3], v[4], v[5], -30);
        for (uint32_t i = 0; i < kBufferBytes; ++i)
            ASSERT_EQ(Buffer[i], mask[i] ? 70 : 100) << "offset " << i;
    }
}

TEST_F(RasterTest, AddHLineSaturatesUpwardsAndWrapsDownwards) {
    struct TCase {
        uint8_t Before;
        int16_t Amount;
        uint8_t After;
    };
    for (const TCase c :
         {TCase{250, 20, 255}, TCase{10, 20, 30}, TCase{10, -20, 246}, TCase{20, -20, 0},
          TCase{200, 32767, 199} /* 16-bit sum wraps */, TCase{0, 0, 0}}) {
        std::memset(Buffer, c.Before, kBufferBytes);
        AddHLine(330, -10, 50, c.Amount);  // ends in either order, beyond both edges
        for (int x = 0; x < kBufferWidth; ++x) {
            const bool inside = x >= 1 && x <= 318;
            ASSERT_EQ(Buffer[50 * kBufferWidth + x], inside ? c.After : c.Before)
                << int(c.Before) << "+" << c.Amount << " x " << x;
        }
        EXPECT_EQ(Buffer[49 * kBufferWidth + 5], c.Before);
        EXPECT_EQ(Buffer[51 * kBufferWidth + 5], c.Before);
    }
}

TEST_F(RasterTest, HLineEitherOrderAndClipped) {
    HLine(30, 10, 5, 7);
    const std::vector<TPixel> reversed = Changed();
    ClearBuffer();
    HLine(10, 30, 5, 7);
    EXPECT_EQ(Changed(), reversed);
    EXPECT_EQ(reversed, SpanPixels({{5, 10, 30}}));
    ClearBuffer();
    for (int16_t y : {-1, 0, 199, 200}) HLine(-5, 400, y, 7);
    EXPECT_TRUE(Changed().empty());
}

struct TLineCase {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    std::vector<TPixel> Pixels;  // in row order
};

TEST_F(RasterTest, LineOffsetWalkAndStartTest) {
    std::vector<TPixel> diagonal, up;
    for (int k = 0; k <= 9; ++k) diagonal.push_back({310 + k, 190 + k});
    for (int y = 0; y <= 5; ++y) up.push_back({10, y});
    const TLineCase cases[] = {
        {"shallow", 1, 1, 3, 2, {{1, 1}, {2, 2}, {3, 2}}},
        {"shallow, ties step at once",
         1,
         1,
         7,
         3,
         {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
        {"end points exchanged", 3, 2, 1, 1, {{1, 1}, {2, 2}, {3, 2}}},
        {"vertical from row 0: start fails", 10, 0, 10, 5, {}},
        {"vertical upwards to row 0", 10, 5, 10, 0, up},
        {"start becomes column 0", 5, 5, 0, 5, {}},
        {"reaches (319, 199)", 319, 199, 310, 190, diagonal},
        {"single point", 7, 9, 7, 9, {{7, 9}}},
        {"single point in column 0", 0, 9, 0, 9, {}},
        {"steep upwards", 2, 6, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {2, 5}, {2, 6}}},
    };
    for (const TLineCase& c : cases) {
        ClearBuffer();
        Line(c.X1, c.Y1, c.X2, c.Y2, 200);
        EXPECT_EQ(Changed(), c.Pixels) << c.Name;
    }
}

// The end point off the screen: the line is drawn up to its last pixel
// inside columns 0..319 and rows 0..199, and nothing wraps onto another row.
TEST_F(RasterTest, LineStopsWhereItLeavesTheScreen) {
    std::vector<TPixel> right, down, up;
    for (int x = 300; x <= 319; ++x) right.push_back({x, 100});
    for (int y = 190; y <= 199; ++y) down.push_back({5, y});
    for (int y = 0; y <= 3; ++y) up.push_back({5, y});
    const TLineCase cases[] = {
        {"past column 319", 300, 100, 400, 100, right},
        {"past row 199", 5, 190, 5, 30000, down},
        {"past row 0", 5, 3, 5, -30000, up},
        {"far corner", 318, 198, 32767, 32767, {{318, 198}, {319, 199}}},
    };
    for (const TLineCase& c : cases) {
        ClearBuffer();
        Line(c.X1, c.Y1, c.X2, c.Y2, 200);
        std::vector<TPixel> got = Changed();
        std::vector<TPixel> want = c.Pixels;
        std::sort(want.begin(), want.end(),
                  [](TPixel a, TPixel b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
        EXPECT_EQ(got, want) << c.Name;
    }
}

TEST_F(RasterTest, FilledCircleCountsAndClip) {
    struct TCase {
        int16_t R;
        size_t Count;
    };
    for (const TCase c : {TCase{-1, 0}, TCase{0, 1}, TCase{1, 9}, TCase{2, 25}, TCase{3, 45},
                          TCase{4, 77}, TCase{5, 109}}) {
        ClearBuffer();
        FilledCircle(100, 100, c.R, 3);
        EXPECT_EQ(Changed().size(), c.Count) << "r " << c.R;
    }
    // Near a corner only the pixels PutPixel keeps.
    ClearBuffer();
    FilledCircle(2, 197, 5, 3);
    std::vector<TPixel> want;
    for (int y = 0; y < kBufferHeight; ++y)
        for (int x = 0; x < kBufferWidth; ++x) {
            const int i = x - 2, j = y - 197;
            if (x >= 1 && x <= 318 && y >= 1 && y <= 198 && std::abs(i) <= 5 && std::abs(j) <= 5 &&
                i * i + j * j <= 36)
                want.push_back({x, y});
        }
    EXPECT_EQ(Changed(), want);
}

}  // namespace
