// The extended type's conversions to 32-bit integers, which round in
// extended precision instead of switching the x87 control word, against the
// hardware's own rounding and truncation: at the ties, next to whole
// numbers, at the ends of the 32-bit range and just beyond them, and the
// fault of the run-time error report beyond them; and the truncated
// differences of the depth value and the rounded quotient of the
// projection, which take a shortcut through double.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/types/extended.h"

namespace {

// In a death test's child: the report goes to /dev/null, not the test log.
void QuietStdout() {
    const int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    close(fd);
}

#if !defined(VEXA_SOFT_EXTENDED)  // the software type's own are tested against the x87 elsewhere
// The hardware's conversion: rintl rounds in the current mode (nearest,
// ties to even), truncl toward zero; out of range when the whole number is.
int32_t HardwareToInt32(long double v, bool round, bool& invalid) {
    const long double r = round ? rintl(v) : truncl(v);
    invalid = !(r >= -2147483648.0L && r <= 2147483647.0L);
    return invalid ? INT32_MIN : static_cast<int32_t>(r);
}

TEST(ExtendedTest, IntegerConversionsMatchTheHardware) {
    const long double values[] = {0.0L,
                                  -0.0L,
                                  0.5L,
                                  1.5L,
                                  2.5L,
                                  -0.5L,
                                  -1.5L,
                                  -2.5L,
                                  1e-30L,
                                  -1e-30L,
                                  5.99999999999999999989L,
                                  -5.99999999999999999989L,
                                  6.00000000000000000022L,
                                  123456.75L,
                                  -123456.25L,
                                  2147483647.4L,
                                  2147483646.5L,
                                  2147483647.5L,
                                  2147483647.99L,
                                  2147483648.0L,
                                  -2147483648.5L,
                                  -2147483648.4L,
                                  -2147483647.5L,
                                  -2147483648.6L,
                                  -2147483648.99L,
                                  -2147483649.0L,
                                  1009.0L,
                                  511.9L,
                                  1e12L,
                                  -1e12L,
                                  4611686018427387904.0L,
                                  1e300L,
                                  INFINITY,
                                  -INFINITY,
                                  NAN};
    for (long double v : values) {
        for (bool round : {true, false}) {
            bool expectInvalid, invalid;
            const int32_t expected = HardwareToInt32(v, round, expectInvalid);
            const int32_t got = round ? ExtRoundToInt32(v, invalid) : ExtTruncToInt32(v, invalid);
            EXPECT_EQ(got, expected) << (round ? "round " : "trunc ") << static_cast<double>(v);
            EXPECT_EQ(invalid, expectInvalid)
                << (round ? "round " : "trunc ") << static_cast<double>(v);
            if (!expectInvalid) {
                EXPECT_EQ(round ? ExtRound(v) : ExtTrunc(v), expected) << static_cast<double>(v);
            }
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The two roundings to a whole number: FRNDINT (the i386 build's) and the
// sum with 2^63 taken away again (this machine's), on both sides of ties
// (k + 1/2 and its neighbours) for k from 0 up to and beyond 2^64, at
// whole numbers, for zeros, tiny and huge values, infinities and NaNs. The
// whole numbers agree with rintl within +-2^62, the range the sum covers
// (a zero may differ in sign), and the 32-bit conversions built on them
// agree everywhere, invalid or not.
TEST(ExtendedTest, FrndintRoundingMatchesTheShiftedSum) {
    using ext_detail::NearestWholeByFrndint;
    using ext_detail::NearestWholeByShift;
    const long double two62 = 4611686018427387904.0L, two63 = 2 * two62, two64 = 2 * two63;
    std::vector<long double> wholes = {0,     1,    2,     3,     4,     5,     1022,
                                       1023,  1024, 1025,  2047,  2048,  2049,  65535,
                                       65536, 1e9L, 1e18L, 1e19L, two62, two63, two64};
    for (long double power = 1; power <= two64 * 4; power *= 2)
        for (long double d = -2; d <= 2; ++d) wholes.push_back(power + d);
    for (long double k = -3; k <= 3; ++k) {
        wholes.push_back(2147483648.0L + k);
        wholes.push_back(-2147483648.0L + k);
    }
    std::vector<long double> values;
    for (long double k : wholes) {
        const long double tie = k + 0.5L;  // k + 1/2 itself up to 2^63
        for (long double v : {k, std::nextafterl(k, -INFINITY), std::nextafterl(k, INFINITY), tie,
                              std::nextafterl(tie, -INFINITY), std::nextafterl(tie, INFINITY)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (long double v : {LDBL_TRUE_MIN, LDBL_MIN, 1e-30L, 1e-4000L, 0.25L, 0.4999999999L, LDBL_MAX,
                          1e300L, 1e4000L, static_cast<long double>(INFINITY)}) {
        values.push_back(v);
        values.push_back(-v);
    }
    values.push_back(NAN);
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> wide(-3e9, 3e9), near(-2000, 2000);
    for (int k = 0; k < 20000; ++k) values.push_back(k % 2 ? wide(rng) : near(rng) / 8);

    int mismatches = 0;
    for (long double v : values) {
        const long double byFrndint = NearestWholeByFrndint(v);
        const long double byShift = NearestWholeByShift(v);
        if (std::fabs(v) <= two62 && (byFrndint != byShift || byFrndint != rintl(v))) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "whole number of " << v << ": FRNDINT " << byFrndint
                              << ", shifted sum " << byShift << ", rintl " << rintl(v);
        }
        if (!std::isnan(v) && byFrndint != rintl(v)) {
            if (++mismatches <= 10) ADD_FAILURE() << "FRNDINT of " << v << ": " << byFrndint;
        }
        for (bool round : {true, false}) {
            bool frndintInvalid, shiftInvalid;
            const int32_t a =
                round ? ext_detail::RoundToInt32With<NearestWholeByFrndint>(v, frndintInvalid)
                      : ext_detail::TruncToInt32With<NearestWholeByFrndint>(v, frndintInvalid);
            const int32_t b =
                round ? ext_detail::RoundToInt32With<NearestWholeByShift>(v, shiftInvalid)
                      : ext_detail::TruncToInt32With<NearestWholeByShift>(v, shiftInvalid);
            bool hardwareInvalid;
            const int32_t h = HardwareToInt32(v, round, hardwareInvalid);
            if (a != b || frndintInvalid != shiftInvalid || a != h ||
                frndintInvalid != hardwareInvalid) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << (round ? "round " : "trunc ") << v << ": FRNDINT " << a
                                  << (frndintInvalid ? " (invalid)" : "") << ", shifted sum " << b
                                  << (shiftInvalid ? " (invalid)" : "") << ", hardware " << h;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

// FISTP (the i386 build's store of a whole number) and the conversion
// through double (this machine's) on every kind of whole number of the
// 32-bit range: zeros of both signs, the ends of the range, the powers of
// two and their neighbours, and random ones.
TEST(ExtendedTest, FistpStoresWholeNumbersAsTheConversionThroughDouble) {
    std::vector<long double> wholes = {0.0L,           -0.0L,         2147483647.0L,
                                       -2147483648.0L, 2147483646.0L, -2147483647.0L};
    for (long double power = 1; power <= 1073741824.0L; power *= 2)
        for (long double d = -1; d <= 1; ++d) {
            wholes.push_back(power + d);
            wholes.push_back(-(power + d));
        }
    std::mt19937 rng(29);
    for (int k = 0; k < 20000; ++k)
        wholes.push_back(static_cast<long double>(static_cast<int32_t>(rng())));
    for (long double w : wholes) {
        ASSERT_EQ(ext_detail::WholeToInt32ByFistp(w), ext_detail::WholeToInt32ByDouble(w))
            << static_cast<double>(w);
    }
}
#endif
#endif

#if !defined(VEXA_SOFT_EXTENDED)
template <class T, class TBits>
T FromBits(TBits bits) {
    T v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The infinity tests on the stored bits (the i386 build's) against the
// classification of the value, for zeros, subnormals, the largest finite
// values, both infinities, NaNs whose payload lies only in the low word
// (the high word is that of an infinity) or only in the high one, and
// random bit patterns.
TEST(ExtendedTest, InfinityTestsOnTheBitsMatchTheClassification) {
    std::vector<uint64_t> doubles = {0,
                                     0x8000000000000000ull,
                                     1,
                                     0x000FFFFFFFFFFFFFull,
                                     0x0010000000000000ull,
                                     0x7FEFFFFFFFFFFFFFull,
                                     0xFFEFFFFFFFFFFFFFull,
                                     0x7FF0000000000000ull,
                                     0xFFF0000000000000ull,
                                     0x7FF0000000000001ull,
                                     0xFFF0000000000001ull,
                                     0x7FF0000080000000ull,
                                     0x7FF0000100000000ull,
                                     0x7FF8000000000000ull,
                                     0xFFF8000000000000ull,
                                     0x7FFFFFFFFFFFFFFFull,
                                     0x3FF0000000000000ull};
    std::vector<uint32_t> singles = {
        0,           0x80000000u, 1,           0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
        0x7F800000u, 0xFF800000u, 0x7F800001u, 0xFF800001u, 0x7FC00000u, 0x7FFFFFFFu, 0x3F800000u};
    std::mt19937_64 rng(31);
    for (int k = 0; k < 20000; ++k) {
        uint64_t bits = rng();
        if (k % 2) bits |= 0x7FF0000000000000ull;  // infinities and NaNs among them
        doubles.push_back(bits);
        singles.push_back(static_cast<uint32_t>(k % 2 ? bits >> 32 : bits));
    }
    for (uint64_t bits : doubles) {
        const double d = FromBits<double>(bits);
        ASSERT_EQ(ext_detail::IsInfinityBits(d), std::isinf(d) != 0) << std::hex << bits;
    }
    for (uint32_t bits : singles) {
        const float f = FromBits<float>(bits);
        ASSERT_EQ(ext_detail::IsInfinityBits(f), std::isinf(f) != 0) << std::hex << bits;
    }
}
#endif

TEST(ExtendedTest, OutOfRangeConversionsRaiseInvalidOperation) {
    EXPECT_EXIT((QuietStdout(), ExtRound(ExtFromDouble(2147483647.5))),
                ::testing::ExitedWithCode(216), "");
    EXPECT_EXIT((QuietStdout(), ExtRound(ExtFromDouble(-2147483648.75))),
                ::testing::ExitedWithCode(216), "");
    EXPECT_EXIT((QuietStdout(), ExtTrunc(ExtFromDouble(2147483648.0))),
                ::testing::ExitedWithCode(216), "");
    EXPECT_EXIT((QuietStdout(), ExtTrunc(ExtFromDouble(1e12))), ::testing::ExitedWithCode(216), "");
    EXPECT_EQ(ExtTrunc(ExtFromDouble(-2147483648.9)), INT32_MIN);
    EXPECT_EQ(ExtRound(ExtFromDouble(-2147483648.5)), INT32_MIN);
}

// The depth value's differences against the same differences formed in
// extended precision: results that are whole numbers, or a unit in the last
// place of a double away from one (where the double differences alone would
// truncate wrongly), sums that cancel, tiny and huge operands, the ends of
// the 32-bit range, and random operands.
TEST(ExtendedTest, TruncatedDifferencesMatchTheExtendedOnes) {
    struct TCase {
        double A, B, C, D;
    };
    std::vector<TCase> cases = {{690, 100, 50, 28},
                                {690, 100.5, 50.25, 27.25},
                                {690, 0.1, 0.2, 177.7},
                                {690, 178.1, 0.1, 0.0},
                                {690, -0.1, -0.2, -0.3},
                                {0, 0, 0, 0},
                                {690, 690, 0, 0},
                                {690, 690.0000000000001, 0, 0},
                                {690, 1e-300, 0, 0},
                                {-690, 1e-300, 0, 0},
                                {690, 1e20, -1e20, 0},
                                {690, 1e300, 1e300, 0},
                                {2147483647.5, 0, 0, 0},
                                {-2147483648.5, 0, 0, 0},
                                {690, -2147483000.0, 0, 0},
                                {690, 1e-320, -1e-320, 1e-310},
                                {1, 0.9999999999999999, 0, 0},
                                {690, 178.30000000000001, 0, 0.7}};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> rz(-200.0, 200.0);
    for (int k = 0; k < 20000; ++k) {
        const double b = rz(rng), c = rz(rng);
        // d chosen so that the double differences come out at a whole
        // number, then moved by a few units in the last place.
        double d = std::floor(((690.0 - b) - c));
        d = ((690.0 - b) - c) - d;
        for (int steps = static_cast<int>(rng() % 7) - 3; steps > 0; --steps)
            d = std::nextafter(d, 1e9);
        for (int steps = static_cast<int>(rng() % 7) - 3; steps > 0; --steps)
            d = std::nextafter(d, -1e9);
        cases.push_back({690.0, b, c, k % 2 ? d : rz(rng)});
    }
    int mismatches = 0;
    for (const TCase& c : cases) {
        bool expectInvalid, invalid;
        const int32_t expected = ExtTruncToInt32(
            ((ExtFromDouble(c.A) - ExtFromDouble(c.B)) - ExtFromDouble(c.C)) - ExtFromDouble(c.D),
            expectInvalid);
        const int32_t got = ExtTruncOfDifferences(c.A, c.B, c.C, c.D, invalid);
        if (got != expected || invalid != expectInvalid) {
            if (++mismatches <= 10)
                ADD_FAILURE() << c.A << " - " << c.B << " - " << c.C << " - " << c.D << ": " << got
                              << " for " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The projection's rounded quotient against the same operations in
// extended precision: ties (which round to even), results a few units in
// the last place of a double from a tie, a zero divisor, results beyond 32
// bits, tiny and huge operands, and random points in front of the eye.
TEST(ExtendedTest, RoundedScaledQuotientsMatchTheExtendedOnes) {
    struct TCase {
        double A, B;
        int32_t Offset;
    };
    std::vector<TCase> cases = {{0.5, 0, 160},
                                {1.5, 0, 160},
                                {-0.5, 0, 100},
                                {-1.5, 0, 100},
                                {0, 0, 160},
                                {1e-300, 5, 160},
                                {-1e-310, 5, 100},
                                {1, -230, 160},
                                {0, -230, 100},
                                {1e10, 0, 160},
                                {-1e10, 0, 100},
                                {1e300, 1e-300, 160},
                                {5, -229.9999999999, 160},
                                {2147483487.5, 0, 160},
                                {-2147483748.5, 0, 100},
                                {1e308, -1e308, 160},
                                {INFINITY, 0, 160},
                                {NAN, 0, 160}};
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> coordinate(-300.0, 300.0), depth(-200.0, 400.0);
    for (int k = 0; k < 20000; ++k) {
        const double b = depth(rng);
        double a = coordinate(rng);
        if (k % 2) {
            // A coordinate whose double quotient plus the offset is a tie,
            // give or take a few units in the last place.
            const double tie = std::floor(a * 230 / (b + 230)) + 0.5;
            a = tie * (b + 230) / 230;
            for (int steps = static_cast<int>(rng() % 9) - 4; steps != 0;
                 steps += steps > 0 ? -1 : 1)
                a = std::nextafter(a, steps > 0 ? 1e9 : -1e9);
        }
        cases.push_back({a, b, k % 3 ? 160 : 100});
    }
    int mismatches = 0;
    for (const TCase& c : cases) {
        const Extended scale = ExtFromInt(230);
        const Extended divisor = ExtFromDouble(c.B) + scale;
        uint16_t expectFault = 0;
        int32_t expected = 0;
        if (ExtIsZero(divisor)) {
            expectFault = 200;
        } else {
            bool invalid;
            expected = ExtRoundToInt32(
                (ExtFromDouble(c.A) * scale) / divisor + ExtFromInt(c.Offset), invalid);
            if (invalid) expectFault = 216;
        }
        int32_t got = 0;
        const uint16_t fault = ExtRoundScaledQuotient(c.A, c.B, 230, c.Offset, got);
        if (fault != expectFault || (fault == 0 && got != expected)) {
            if (++mismatches <= 10)
                ADD_FAILURE() << c.A << " * 230 / (" << c.B << " + 230) + " << c.Offset << ": "
                              << got << " (fault " << fault << ") for " << expected << " (fault "
                              << expectFault << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
