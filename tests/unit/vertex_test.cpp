// Vertex transform: the trig tables, the rotation's rounding and wrap, the
// projection's rounding and 16-bit result, and its faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/gfx/vertex.h"
#include "tests/support/test_support.h"

namespace {

// Checks the path of a vertex from model point to screen position, with exact comparisons wherever
// the result is fixed to the bit. Rotate adds its steps to the stored angles and turns X, Y, Z
// through the sine and cosine tables into RX, RY, RZ, which ScreenX and ScreenY then project. The
// tables are shared by the tests and must be filled before any rotation. Faults end the process
// with an exit code, so those cases run as death tests and leave the test process alive.
class VertexTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UseHeadlessForTests();
        InitTrigTables();
    }
    // Sets the rotated coordinates directly, so that projection is tested without Rotate and its
    // rounding.
    static TVertex At(double rx, double ry, double rz) {
        TVertex v{};
        v.RX = rx;
        v.RY = ry;
        v.RZ = rz;
        return v;
    }
};

TEST_F(VertexTest, TablesAreExactWhereTheyMustBeAndSymmetric) {
    EXPECT_EQ(SinOf(0), 0.0);
    EXPECT_EQ(CosOf(0), 1.0);
    EXPECT_EQ(SinOf(30), 0.5);
    EXPECT_EQ(CosOf(60), 0.5);
    // Not zero, because the argument comes from a rounded pi; the bound shows a pi finer than
    // double, whose error would leave about 6e-17 at 90 degrees.
    for (int a : {90, 270, -90, -270}) {
        EXPECT_NE(CosOf(a), 0.0) << a;
        EXPECT_LT(std::fabs(CosOf(a)), 1e-18) << a;
    }
    for (int a : {180, -180}) {
        EXPECT_NE(SinOf(a), 0.0);
        EXPECT_LT(std::fabs(SinOf(a)), 1e-18);
    }
    for (int i = 1; i <= 359; ++i) {
        EXPECT_EQ(SinOf(-i), -SinOf(i)) << i;
        EXPECT_EQ(CosOf(-i), CosOf(i)) << i;
    }
}

TEST_F(VertexTest, ZeroRotationGivesTheModelPointRoundedToSingle) {
    TVertex v{};
    v.X = 0.1;
    v.Y = -123.456789;
    v.Z = 1e-3;
    v.Rotate(0, 0, 0);
    EXPECT_EQ(v.RX, 0.100000001490116119384765625);
    EXPECT_EQ(v.RY, static_cast<double>(static_cast<float>(-123.456789)));
    EXPECT_EQ(v.RZ, static_cast<double>(static_cast<float>(1e-3)));
}

TEST_F(VertexTest, RotationChainsThroughSinglePrecisionWorkingCopies) {
    // One degree about each axis, computed here step by step.
    TVertex v{};
    v.X = 10.3;
    v.Y = -20.7;
    v.Z = 5.5;
    v.Rotate(1, 1, 1);
    // Held as long double so that products and sums are rounded at the casts to double, not
    // before; the comparisons below are exact.
    const long double c = CosOf(1), s = SinOf(1);
    float x = static_cast<float>(10.3), y = static_cast<float>(-20.7), z = static_cast<float>(5.5);
    // Both results use the old y and z, so the working copies may be replaced only afterwards.
    double ry = static_cast<double>(c * y - s * z), rz = static_cast<double>(s * y + c * z);
    y = static_cast<float>(ry);
    z = static_cast<float>(rz);
    double rx = static_cast<double>(c * x - s * z);
    rz = static_cast<double>(s * x + c * z);
    // Only x is refreshed: the last turn, about z, reads x and y, and rz is already final.
    x = static_cast<float>(rx);
    rx = static_cast<double>(c * x - s * y);
    ry = static_cast<double>(s * x + c * y);
    EXPECT_EQ(v.RX, rx);
    EXPECT_EQ(v.RY, ry);
    EXPECT_EQ(v.RZ, rz);
    EXPECT_EQ(v.AngleX, 1);
}

TEST_F(VertexTest, AnglesBeyond359StartAgainAtZero) {
    // Passing 359 either way gives 0, not the remainder: 350 + 20 = 370 becomes 0, not 10, while
    // -359 itself stays.
    struct Case {
        int16_t start, step, expected;
    } cases[] = {{359, 1, 0},   {350, 20, 0},  {-359, 0, -359},
                 {-359, -1, 0}, {358, 1, 359}, {32767, 1, 0}};
    for (const auto& c : cases) {
        TVertex v{};
        v.X = 1;
        v.AngleX = v.AngleY = v.AngleZ = c.start;
        v.Rotate(c.step, c.step, c.step);
        EXPECT_EQ(v.AngleX, c.expected) << c.start << "+" << c.step;
        EXPECT_EQ(v.AngleZ, c.expected);
    }
    // With the angle reset to 0 the x axis turns by 0 degrees.
    TVertex v{};
    v.Y = 7;
    v.AngleX = 359;
    v.Rotate(1, 0, 0);
    EXPECT_EQ(v.RY, 7.0);
}

TEST_F(VertexTest, ProjectionRoundsHalfToEvenAndKeepsTheLow16Bits) {
    // The columns fit 160 + rx * 230 / (rz + 230): for 100 and 230 that is 160 + 50 = 210. 65376 +
    // 160 = 65536 has low 16 bits of 0.
    struct Case {
        double rx, rz;
        int16_t column;
    } cases[] = {{0, 0, 160},     {0, 1e6, 160},  {0.5, 0, 160},  {1.5, 0, 162},
                 {100, 230, 210}, {-0.5, 0, 160}, {-1.5, 0, 158}, {32607, 0, -32769 + 65536},
                 {65376, 0, 0},   {-160, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(At(c.rx, 0, c.rz).ScreenX(), c.column) << c.rx << " " << c.rz;
    EXPECT_EQ(At(0, 0, 5).ScreenY(), 100);
    EXPECT_EQ(At(0, -0.5, 0).ScreenY(), 100);
    EXPECT_EQ(At(0, 0.5 + 1, 0).ScreenY(), 102);
}

TEST_F(VertexTest, ProjectionFaults) {
    // A depth of -230 makes the divisor zero, exit code 200; the 1e10 cases exceed even 32 bits
    // and give 216.
    EXPECT_EXIT(At(1, 0, -230).ScreenX(), ::testing::ExitedWithCode(200), "");
    EXPECT_EXIT(At(0, 1, -230).ScreenY(), ::testing::ExitedWithCode(200), "");
    EXPECT_EXIT(At(1e10, 0, 0).ScreenX(), ::testing::ExitedWithCode(216), "");
    EXPECT_EXIT(At(0, -1e10, 0).ScreenY(), ::testing::ExitedWithCode(216), "");
}

TEST_F(VertexTest, CoordinatesBeyondSingleRangeOverflow) {
    TVertex v{};
    v.X = 1e39;
    EXPECT_EXIT(v.Rotate(0, 0, 0), ::testing::ExitedWithCode(205), "");
    // A working copy refreshed from a rotated value beyond single range.
    TVertex w{};
    // At 45 degrees rz is about 3.0e38 * 1.414 = 4.2e38, above the single limit of about 3.4e38,
    // though both inputs fit.
    w.Y = 3.0e38;
    w.Z = 3.0e38;
    EXPECT_EXIT(w.Rotate(45, 0, 0), ::testing::ExitedWithCode(205), "");
    // Just inside: the largest single value itself is fine.
    TVertex u{};
    u.X = 3.4028234663852886e38;
    u.Rotate(0, 0, 0);
    EXPECT_EQ(u.RX, 3.4028234663852886e38);
}

// Rotating all vertices at once leaves every field as rotating them one
// after the other does: over many steps of the demo's turn and of larger
// increments that cross the wrap at 359 degrees either way.
TEST_F(VertexTest, RotatingAllVerticesMatchesRotatingEachInTurn) {
    constexpr int kCount = 300;
    static TVertex each[kCount], all[kCount];
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> coordinate(-150.0, 150.0);
    std::uniform_int_distribution<int> angle(-359, 359);
    for (int i = 0; i < kCount; ++i) {
        each[i] = TVertex{};
        each[i].X = coordinate(rng);
        each[i].Y = coordinate(rng);
        each[i].Z = coordinate(rng);
        each[i].AngleX = static_cast<int16_t>(angle(rng));
        each[i].AngleY = static_cast<int16_t>(angle(rng));
        each[i].AngleZ = static_cast<int16_t>(angle(rng));
        all[i] = each[i];
    }
    // The angles carry over from round to round, so the larger steps meet the wrap from many
    // starting angles.
    const int16_t steps[][3] = {{0, 0, 0}, {1, 1, 1}, {-7, 13, 250}, {359, -359, 1}, {1, 1, 1}};
    for (int round = 0; round < 200; ++round) {
        const int16_t* step = steps[round % 5];
        for (TVertex& v : each) v.Rotate(step[0], step[1], step[2]);
        RotateVertices(all, kCount, step[0], step[1], step[2]);
        // Comparing bytes also tells 0.0 from -0.0, which == would not.
        ASSERT_EQ(std::memcmp(each, all, sizeof each), 0) << "round " << round;
    }
}

}  // namespace
