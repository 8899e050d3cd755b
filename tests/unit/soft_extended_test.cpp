// The software extended type held against the x87: every operation on a
// large set of operands (random encodings of every class, exact ties, values
// around the overflow and underflow thresholds of extended, double and
// single, the loader's real tokens) must give the hardware's ten bytes.
// A few known answers also check the type where there is no x87 to ask.
// Whole frames of the two recorders are compared in
// tests/program/recorder_frames_test.cpp.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/types/extended.h"
#include "core/types/soft_extended.h"

namespace {

using Soft = soft::Extended;

// Sign and exponent come first, then the significand, so 1 prints as 3fff:8000000000000000 and two
// encodings of one value stay distinguishable in a failure.
std::string Hex(Soft v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", v.SignExp,
                  static_cast<unsigned long long>(v.Mant));
    return text;
}

// This compares encodings, not values: with == a NaN would differ from itself and -0 would equal
// +0, and the tests could not demand the same ten bytes.
bool Same(Soft a, Soft b) { return a.Mant == b.Mant && a.SignExp == b.SignExp; }

// Known answers, exact on any host.
TEST(SoftExtendedTest, KnownAnswers) {
    const Soft one = 1, three = 3;
    struct Case {
        const char* what;
        Soft got;
        uint16_t signExp;
        uint64_t mant;
    };
    const Soft maxExt = soft::ExtFromBits(0xFFFFFFFFFFFFFFFFull, 0x7FFE);
    const Soft minDenormal = soft::ExtFromBits(1, 0);
    // In the first row, 1/3 is 1.0101... * 2^-2, so the exponent field is 16383 - 2 = 0x3FFD. The
    // 64 kept bits end in ...1010 and the dropped ones begin 10 10, more than half a last place,
    // so the final A becomes B.
    const Case cases[] = {
        {"1/3 rounds up", one / three, 0x3FFD, 0xAAAAAAAAAAAAAAABull},
        {"2/3 rounds up", Soft(2) / three, 0x3FFE, 0xAAAAAAAAAAAAAAABull},
        {"2^64-1 + 0.5 ties to even (up)", Soft(0xFFFFFFFFFFFFFFFFull) + Soft(0.5), 0x403F,
         0x8000000000000000ull},
        {"2^64-2 + 0.5 ties to even (down)", Soft(0xFFFFFFFFFFFFFFFEull) + Soft(0.5), 0x403E,
         0xFFFFFFFFFFFFFFFEull},
        {"x - x is +0", three - three, 0x0000, 0},
        {"-0 + -0 is -0", -Soft(0) + -Soft(0), 0x8000, 0},
        {"max * 2 overflows", maxExt * Soft(2), 0x7FFF, 0x8000000000000000ull},
        {"smallest denormal / 2 ties to 0", minDenormal / Soft(2), 0x0000, 0},
        {"3 * smallest denormal / 2 ties to 2", minDenormal * three / Soft(2), 0x0000, 2},
        {"1 / -0 is -inf", one / -Soft(0), 0xFFFF, 0x8000000000000000ull},
        {"0 / 0 is the default NaN", Soft(0) / Soft(0), 0xFFFF, 0xC000000000000000ull},
        {"unnormal operand", soft::ExtFromBits(0x4000000000000000ull, 0x3FFF) + one, 0xFFFF,
         0xC000000000000000ull},
        {"double 0.1 widened", Soft(0.1), 0x3FFB, 0xCCCCCCCCCCCCD000ull},
        {"single denormal 2^-149", Soft(std::bit_cast<float>(1u)), 0x3F6A, 0x8000000000000000ull},
        {"INT32_MIN", soft::ExtFromInt(INT32_MIN), 0xC01E, 0x8000000000000000ull},
        {"pi", soft::ExtPi(), 0x4000, 0xC90FDAA22168C235ull},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(c.got, soft::ExtFromBits(c.mant, c.signExp)))
            << c.what << ": " << Hex(c.got);

    // The flag starts out true so that the exact conversion below has to clear it, not merely
    // leave it alone.
    bool overflow = true;
    EXPECT_EQ(std::bit_cast<uint64_t>(soft::ExtRoundToDouble(Soft(0.1f), overflow)),
              0x3FB99999A0000000ull);
    EXPECT_FALSE(overflow);
    // The largest double plus half its last place: the tie goes to the even
    // neighbour, 2^1024, beyond the range.
    soft::ExtRoundToDouble(soft::ExtFromBits(0xFFFFFFFFFFFFFC00ull, 0x43FE), overflow);
    // A double keeps 53 of the 64 bits and drops 11. Here the dropped bits are 0x400, exactly half
    // of 0x800, and the kept part is all ones and so odd, which sends the tie upwards.
    EXPECT_TRUE(overflow);
    bool invalid = true;
    EXPECT_EQ(soft::ExtRoundToInt32(Soft(2.5), invalid), 2);
    EXPECT_EQ(soft::ExtRoundToInt32(Soft(-3.5), invalid), -4);
    // The range is judged after rounding: -2147483648.5 ties to the even -2147483648 and fits,
    // while 2147483647.5 below ties to 2147483648 and does not. Truncation drops the fraction
    // first, so even -2147483648.9 is in range.
    EXPECT_EQ(soft::ExtRoundToInt32(Soft(-2147483648.5), invalid), INT32_MIN);
    EXPECT_FALSE(invalid);
    soft::ExtRoundToInt32(Soft(2147483647.5), invalid);
    EXPECT_TRUE(invalid);
    EXPECT_EQ(soft::ExtTruncToInt32(Soft(-2147483648.9), invalid), INT32_MIN);
    EXPECT_FALSE(invalid);
    EXPECT_EQ(soft::ExtTruncToInt32(Soft(-7.9), invalid), -7);
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))

// The bytes are copied in the x87's memory layout, eight of significand and then two of sign and
// exponent. A conversion by value could not carry unnormals, pseudo-NaNs or NaN payloads across
// unchanged.
long double ToNative(Soft v) {
    long double r = 0;
    std::memcpy(&r, &v.Mant, 8);
    std::memcpy(reinterpret_cast<char*>(&r) + 8, &v.SignExp, 2);
    return r;
}

// Reads back just the ten bytes that carry the value; the padding that fills up a long double is
// ignored.
Soft FromNative(long double v) {
    uint64_t mant;
    uint16_t signExp;
    std::memcpy(&mant, &v, 8);
    std::memcpy(&signExp, reinterpret_cast<const char*>(&v) + 8, 2);
    return soft::ExtFromBits(mant, signExp);
}

// A counter stepped by an odd constant, with its bits mixed by shifts and multiplications. The
// tests seed it with fixed numbers, so a run repeats the same operands and a reported mismatch can
// be reproduced.
struct Rng {
    uint64_t State;
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0. The slight unevenness of the remainder does not matter
    // for the small ranges used here.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// Encodings of every class and the thresholds that matter.
const Soft kSpecials[] = {
    soft::ExtFromBits(0, 0x0000),
    soft::ExtFromBits(0, 0x8000),  // zeros
    soft::ExtFromBits(1ull << 63, 0x3FFF),
    soft::ExtFromBits(1ull << 63, 0xBFFF),  // +-1
    soft::ExtFromBits(1ull << 63, 0x7FFF),
    soft::ExtFromBits(1ull << 63, 0xFFFF),  // infinities
    soft::ExtFromBits(0xC000000000000001ull, 0x7FFF),
    soft::ExtFromBits(0xC000000000000000ull, 0xFFFF),
    soft::ExtFromBits(0x8000000000000001ull, 0x7FFF),
    soft::ExtFromBits(0x8000000000000001ull, 0xFFFF),
    soft::ExtFromBits(0xFFFFFFFFFFFFFFFFull, 0x7FFF),  // NaNs
    soft::ExtFromBits(~0ull, 0x7FFE),
    soft::ExtFromBits(1ull << 63, 0x0001),  // max, min normal
    soft::ExtFromBits(~0ull >> 1, 0x0000),
    soft::ExtFromBits(1, 0x8000),                      // denormals
    soft::ExtFromBits(0x8000000000000001ull, 0x0000),  // pseudo-denormal
    soft::ExtFromBits(0x4000000000000000ull, 0x3FFF),
    soft::ExtFromBits(0, 0x3FFF),  // unnormal, pseudo-zero
    soft::ExtFromBits(0, 0x7FFF),
    soft::ExtFromBits(0x4000000000000001ull, 0x7FFF),  // pseudo-inf, pseudo-NaN
    soft::ExtFromBits(0xFFFFFFFFFFFFF800ull, 0x43FE),
    soft::ExtFromBits(0xFFFFFFFFFFFFFC00ull, 0x43FE),
    soft::ExtFromBits(0xFFFFFFFFFFFFFBFFull, 0x43FE),  // double max and ties
    soft::ExtFromBits(1ull << 63, 0x3C01),
    soft::ExtFromBits(1ull << 63, 0x3BCD),  // double min normal/denormal
    soft::ExtFromBits(1ull << 63, 0x3BCC),
    soft::ExtFromBits(0x8000000000000001ull, 0x3BCC),
    soft::ExtFromBits(0xFFFFFF0000000000ull, 0x407E),
    soft::ExtFromBits(0xFFFFFF8000000000ull, 0x407E),
    soft::ExtFromBits(1ull << 63, 0x3F6A),
    soft::ExtFromBits(1ull << 63, 0x3F69),  // single max, tie, min denormal
    soft::ExtFromBits(1ull << 63, 0x401E),
    soft::ExtFromBits(0xFFFFFFFF00000000ull, 0x401D),
    soft::ExtFromBits(0x8000000080000000ull, 0xC01E),
    soft::ExtFromBits(0xFFFFFFFE00000000ull, 0x401D),
    soft::ExtFromBits(1ull << 63, 0x3FFE),
    soft::ExtFromBits(0xC000000000000000ull, 0x3FFF),  // 0.5, 1.5
    soft::ExtFromBits(0xA000000000000000ull, 0x4000),
    soft::ExtFromBits(1ull << 63, 0xBFFE),  // 2.5, -0.5
};

// Exponents around the thresholds of the three formats and of int32.
const int kAnchors[] = {
    0,           1,           16383,  16383 - 1022, 16383 - 1074, 16383 + 1023, 16383 - 126,
    16383 - 149, 16383 + 127, 0x7FFE, 16383 + 31,   16383 - 1,    63,           16383 - 16382 + 63};

// A significand whose bits below a random cut are 0, a half, just below or
// above a half, or all ones: ties and near-ties at any rounding position.
uint64_t PatternedMant(Rng& rng) {
    uint64_t m = rng.Next();
    // The cut lies between 1 and 63, so the shifts below stay under the 64 bits at which they
    // would be undefined. A cut of 11 gives low = 0x7FF and half = 0x400, the tie pattern for
    // rounding to double.
    const uint32_t cut = 1 + rng.Below(63);
    const uint64_t low = (1ull << cut) - 1, half = 1ull << (cut - 1);
    switch (rng.Below(6)) {
        case 0: m &= ~low; break;
        case 1: m = (m & ~low) | half; break;
        case 2: m = (m & ~low) | (half - 1); break;
        case 3: m = (m & ~low) | (half + 1); break;
        case 4: m |= low; break;
        default: break;
    }
    // The top bit may be clear. Callers that want a normal number set it themselves; the denormal
    // case in Operand uses the value as it is.
    return m;
}

uint16_t Sign(Rng& rng) { return (rng.Next() & 1) ? 0x8000 : 0; }

int Exponent(Rng& rng) {
    // A quarter of the draws spread over the whole normal range, 1 to 0x7FFE. The rest land within
    // 80 of an anchor, a little more than the width of the significand, and are clamped so that
    // neither 0 nor 0x7FFF comes out.
    if (rng.Below(4) == 0) return 1 + static_cast<int>(rng.Below(0x7FFE));
    const int e = kAnchors[rng.Below(sizeof kAnchors / sizeof kAnchors[0])] +
                  static_cast<int>(rng.Below(161)) - 80;
    return e < 1 ? 1 : e > 0x7FFE ? 0x7FFE : e;
}

Soft Operand(Rng& rng) {
    // Out of 20 draws, two give arbitrary bytes, two a special, one each a denormal, an integer
    // and a threshold, and the remaining 13 a normal number with a patterned significand.
    switch (rng.Below(20)) {
        case 0:
        case 1:  // any ten bytes
            return soft::ExtFromBits(rng.Next(), static_cast<uint16_t>(rng.Next()));
        case 2:
        case 3: return kSpecials[rng.Below(sizeof kSpecials / sizeof kSpecials[0])];
        case 4:  // denormals and pseudo-denormals
            // Exponent field 0 makes these denormals. The shift of 0 to 63 spreads the leading bit
            // over all positions; where bit 63 stays set, the result is a pseudo-denormal.
            return soft::ExtFromBits(PatternedMant(rng) >> rng.Below(64), Sign(rng));
        case 5:  // integers
            // The cast keeps the low 32 bits. Shifts up to 32 leave full-width numbers of both
            // signs, and larger ones leave ever smaller non-negative numbers.
            return soft::ExtFromInt(static_cast<int32_t>(rng.Next() >> rng.Below(64)));
        case 6: {  // a threshold itself or its neighbours below: 1.000...0 or 1.111...1
            const int e = kAnchors[rng.Below(sizeof kAnchors / sizeof kAnchors[0])] +
                          static_cast<int>(rng.Below(3)) - 1;
            // The ones pattern loses 0 to 40 low bits: a shift of 11 leaves 53 ones, the
            // significand of the largest double, and one of 40 leaves 24, that of the largest
            // single.
            const uint64_t m = (rng.Next() & 1) ? 1ull << 63 : ~0ull << rng.Below(41);
            return soft::ExtFromBits(m, static_cast<uint16_t>(Sign(rng) | (e < 1        ? 1
                                                                           : e > 0x7FFE ? 0x7FFE
                                                                                        : e)));
        }
        default:
            return soft::ExtFromBits(PatternedMant(rng) | (1ull << 63),
                                     static_cast<uint16_t>(Sign(rng) | Exponent(rng)));
    }
}

// A second operand related to the first: close in exponent, nearly equal
// (cancellation), half a last place (ties of a sum), or unrelated.
Soft Partner(Rng& rng, Soft a) {
    const int ea = a.SignExp & 0x7FFF;
    // Unlike Exponent, this lets 0 and 0x7FFF through, so a partner of a very small or very large
    // operand may be a pseudo-denormal, an infinity or a NaN.
    auto clamp = [](int e) { return static_cast<uint16_t>(e < 0 ? 0 : e > 0x7FFF ? 0x7FFF : e); };
    switch (rng.Below(7)) {
        case 0:
            return soft::ExtFromBits(
                PatternedMant(rng) | (1ull << 63),
                static_cast<uint16_t>(Sign(rng) |
                                      clamp(ea + static_cast<int>(rng.Below(141)) - 70)));
        case 1:
            // The exponent stays and the significand differs in its low bits, from all 64 down to
            // just the last one as the shift grows. With equal or opposite signs, a difference or
            // a sum then cancels most leading bits.
            return soft::ExtFromBits(a.Mant ^ (rng.Next() >> rng.Below(64)),
                                     static_cast<uint16_t>(a.SignExp ^ Sign(rng)));
        case 2:
            // The last place of a normal `a` is worth 2^-63 of its leading bit, so exponent ea -
            // 64 is exactly half of it. The draw of -1, 0 or +1 also gives a quarter and a whole
            // last place.
            return soft::ExtFromBits(
                1ull << 63, static_cast<uint16_t>(
                                Sign(rng) | clamp(ea - 64 + static_cast<int>(rng.Below(3)) - 1)));
        case 3:  // just below or above one: a product or quotient that crosses a threshold
            // The extra shift by one keeps the top bit set in both forms. It is a separate step
            // because a single shift could reach 64, which is undefined. Long shifts leave values
            // very close to one.
            return (rng.Next() & 1)
                       ? soft::ExtFromBits(~(rng.Next() >> rng.Below(64) >> 1),
                                           static_cast<uint16_t>(Sign(rng) | 0x3FFE))
                       : soft::ExtFromBits((1ull << 63) | (rng.Next() >> rng.Below(64) >> 1),
                                           static_cast<uint16_t>(Sign(rng) | 0x3FFF));
        default: return Operand(rng);
    }
}

// Odd integers whose exact product has 65 or 66 bits: ties of a product.
void ProductTie(Rng& rng, Soft& a, Soft& b) {
    // x has 2 to 63 bits, and y has as many as bring the two to 65 or 66 together. Both are odd,
    // so the product is odd too: when it has 65 bits, the single bit to drop is 1, an exact tie.
    // An example is 3 * (2^63 - 1).
    const uint32_t bits = 2 + rng.Below(62);
    const uint64_t x = (rng.Next() >> (64 - bits)) | (1ull << (bits - 1)) | 1;
    const uint32_t other = 65 - bits + rng.Below(2);
    const uint64_t y = (rng.Next() >> (64 - other)) | (1ull << (other - 1)) | 1;
    a = soft::FromMagnitude(rng.Next() & 1, x);
    b = soft::FromMagnitude(false, y);
    // Move the pair about in exponent, into the underflow and overflow regions too.
    const int shift = static_cast<int>(rng.Below(2 * 16383)) - 16383;
    // Changing just the exponent of `a` leaves the significands, and so the tie, as they were. If
    // the moved exponent would leave the normal range 1 to 0x7FFE, `a` keeps its old one.
    const int e = (a.SignExp & 0x7FFF) + shift;
    if (e > 0 && e < 0x7FFF) a.SignExp = static_cast<uint16_t>((a.SignExp & 0x8000) | e);
}

constexpr int kPairs = 300000;

// Counts every mismatch but prints the first eight, so a broken operation does not flood the log
// with hundreds of thousands of lines. Tests check Count at the end.
struct Mismatches {
    int Count = 0;
    void Report(const std::string& what) {
        if (++Count <= 8) ADD_FAILURE() << what;
    }
};

TEST(SoftExtendedTest, ArithmeticMatchesTheX87BitForBit) {
    // Pairs a software function with the same operation on long double. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    struct Op {
        const char* name;
        Soft (*soft)(Soft, Soft);
        long double (*native)(long double, long double);
    };
    const Op ops[] = {
        {"+", soft::Add, [](long double a, long double b) { return a + b; }},
        {"-", soft::Subtract, [](long double a, long double b) { return a - b; }},
        {"*", soft::Multiply, [](long double a, long double b) { return a * b; }},
        {"/", soft::Divide, [](long double a, long double b) { return a / b; }},
    };
    for (const Op& op : ops) {
        // The operator's character is part of the seed, so each operation has its own repeatable
        // sequence, whatever order the table is in.
        Rng rng{0x5EED0000u + static_cast<uint64_t>(op.name[0])};
        Mismatches bad;
        for (int i = 0; i < kPairs; ++i) {
            Soft a = Operand(rng), b = Partner(rng, a);
            // Every eighth pair is replaced by a product tie, for all four operations. Swapping at
            // odd i puts the partner on the left as well, which matters for - and /; tie pairs
            // fall on even i and are not swapped.
            if (i % 8 == 0) ProductTie(rng, a, b);
            if (i % 2) std::swap(a, b);
            const Soft got = op.soft(a, b);
            const Soft want = FromNative(op.native(ToNative(a), ToNative(b)));
            if (!Same(got, want))
                bad.Report(Hex(a) + " " + op.name + " " + Hex(b) + ": " + Hex(got) + ", x87 " +
                           Hex(want));
        }
        EXPECT_EQ(bad.Count, 0) << "operation " << op.name;
    }
    // The operators are the functions.
    const Soft a = 7, b = 3;
    EXPECT_TRUE(Same(a / b, soft::Divide(a, b)));
    Soft c = a;
    // Traced: 7 - 3 = 4, times 3 is 12, plus 1 is 13, halved is 6.5. The plain integers also
    // exercise the implicit conversion.
    c -= b;
    c *= b;
    c += 1;
    c /= 2;
    EXPECT_TRUE(Same(c, Soft(6.5)));
}

TEST(SoftExtendedTest, ComparisonsMatchTheX87) {
    Rng rng{0xC0FFEE};
    Mismatches bad;
    for (int i = 0; i < kPairs; ++i) {
        const Soft a = Operand(rng);
        // Random operands would hardly ever be equal, so a quarter of the pairs repeat `a` and a
        // quarter negate it. That covers a NaN against itself and +0 against -0.
        const Soft b = (i % 4 == 0) ? a : (i % 4 == 1) ? -a : Partner(rng, a);
        const long double na = ToNative(a), nb = ToNative(b);
        const bool got[6] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
        const bool want[6] = {na == nb, na != nb, na<nb, na <= nb, na> nb, na >= nb};
        // The index in the report follows the arrays: 0 is ==, 1 !=, 2 <, 3 <=, 4 > and 5 >=.
        for (int k = 0; k < 6; ++k)
            if (got[k] != want[k])
                bad.Report(Hex(a) + " vs " + Hex(b) + ": comparison " + std::to_string(k));
    }
    EXPECT_EQ(bad.Count, 0);
}

TEST(SoftExtendedTest, NarrowingClassifyingAndNegatingMatchTheX87) {
    Rng rng{0xD0AB1E};
    Mismatches bad;
    for (int i = 0; i < 4 * kPairs; ++i) {
        const Soft v = Operand(rng);
        const long double n = ToNative(v);
        bool overflow;
        const double d = soft::ExtRoundToDouble(v, overflow);
        const double nd = static_cast<double>(n);
        // Comparing bits makes the sign of zero and the NaN payload count. Overflow is expected
        // just when a value that was not infinite becomes infinite; an infinity passed in must not
        // raise it.
        if (std::bit_cast<uint64_t>(d) != std::bit_cast<uint64_t>(nd) ||
            overflow != (std::isinf(nd) && !std::isinf(n)))
            bad.Report(Hex(v) + " to double");
        const float f = soft::ExtRoundToSingle(v, overflow);
        const float nf = static_cast<float>(n);
        if (std::bit_cast<uint32_t>(f) != std::bit_cast<uint32_t>(nf) ||
            overflow != (std::isinf(nf) && !std::isinf(n)))
            bad.Report(Hex(v) + " to single");
        if (soft::ExtIsInf(v) != (__builtin_isinf(n) != 0) || soft::ExtIsZero(v) != (n == 0.0L))
            bad.Report(Hex(v) + " classified");
        if (!Same(-v, FromNative(-n))) bad.Report(Hex(v) + " negated");
    }
    EXPECT_EQ(bad.Count, 0);
}

// The hardware's rounding to an integer (frndint, nearest even) and truncation,
// with the 32-bit range check; INT32_MIN when out of range.
int32_t NativeToInt32(long double v, bool round, bool& invalid) {
    const long double r = round ? rintl(v) : truncl(v);
    // The range test is written as a negation because both comparisons are false for a NaN, which
    // must count as invalid. It comes before the cast, which would be undefined for a value out of
    // range.
    invalid = !(r >= -2147483648.0L && r <= 2147483647.0L);
    return invalid ? INT32_MIN : static_cast<int32_t>(r);
}

TEST(SoftExtendedTest, IntegerRoundingAndTruncationMatchTheX87) {
    Rng rng{0x1A7E6E};
    Mismatches bad;
    for (int i = 0; i < 4 * kPairs; ++i) {
        Soft v = Operand(rng);
        if (i % 2) {  // the int32 range, with halves and their neighbours
            // The exponent runs from -2 to 33, so magnitudes reach from 0.25 to just under 2^34:
            // fractions that round to 0 or 1, the limits at 2^31, and values clearly beyond them.
            const int e = 16383 - 2 + static_cast<int>(rng.Below(36));
            v = soft::ExtFromBits(PatternedMant(rng) | (1ull << 63),
                                  static_cast<uint16_t>(Sign(rng) | e));
        }
        bool invalid, roundInvalid, truncInvalid;
        const int32_t nr = NativeToInt32(ToNative(v), true, roundInvalid);
        const int32_t nt = NativeToInt32(ToNative(v), false, truncInvalid);
        const int32_t r = soft::ExtRoundToInt32(v, invalid);
        if (r != nr || invalid != roundInvalid)
            bad.Report(Hex(v) + " rounded: " + std::to_string(r));
        const int32_t t = soft::ExtTruncToInt32(v, invalid);
        if (t != nt || invalid != truncInvalid)
            bad.Report(Hex(v) + " truncated: " + std::to_string(t));
#if !defined(VEXA_SOFT_EXTENDED)
        // And the core's native functions agree with that reference.
        if (::ExtRoundToInt32(ToNative(v), invalid) != nr || invalid != roundInvalid)
            bad.Report(Hex(v) + " native round");
        if (::ExtTruncToInt32(ToNative(v), invalid) != nt || invalid != truncInvalid)
            bad.Report(Hex(v) + " native trunc");
#endif
    }
    EXPECT_EQ(bad.Count, 0);
}

TEST(SoftExtendedTest, WideningIsExactForEveryClass) {
    Rng rng{0x717E};
    Mismatches bad;
    const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 1 << 30, -(1 << 30) - 1};
    for (int32_t v : ints)
        if (!Same(soft::ExtFromInt(v), FromNative(static_cast<long double>(v))))
            bad.Report("int " + std::to_string(v));
    for (int i = 0; i < 4 * kPairs; ++i) {
        // A quarter of the draws are shifted right by 0 to 63 bits, which brings in small integers
        // and bit patterns with leading zeros.
        const uint64_t bits = rng.Next() >> (rng.Below(4) == 0 ? rng.Below(64) : 0);
        const int32_t v = static_cast<int32_t>(bits);
        if (!Same(soft::ExtFromInt(v), FromNative(static_cast<long double>(v))))
            bad.Report("int " + std::to_string(v));
        // Doubles and singles of every class: small and large exponent fields, NaNs, denormals.
        uint64_t db = bits;
        // Random exponent fields would seldom be all zeros or all ones. So for i % 8 == 5 the
        // field is cleared, giving a denormal or zero, and for i % 8 == 1 it is filled, giving an
        // infinity or NaN.
        if (i % 4 == 1)
            db = (db & 0x800FFFFFFFFFFFFFull) | (i % 8 == 1 ? 0x7FF0000000000000ull : 0);
        const double d = std::bit_cast<double>(db);
        if (!Same(soft::ExtFromDouble(d), FromNative(static_cast<long double>(d))))
            bad.Report("double " + std::to_string(db));
        uint32_t fb = static_cast<uint32_t>(bits >> 16);
        if (i % 4 == 1) fb = (fb & 0x807FFFFFu) | (i % 8 == 1 ? 0x7F800000u : 0);
        const float f = std::bit_cast<float>(fb);
        if (!Same(soft::ExtFromSingle(f), FromNative(static_cast<long double>(f))))
            bad.Report("single " + std::to_string(fb));
    }
    EXPECT_EQ(bad.Count, 0);
}

// The loader's conversion of a real token, every intermediate kept: the
// mantissa m := m*10 + d per digit, the divisor 10^fraction digits, the
// power of ten, the quotient or product, the sign, the double stored.
template <typename T>
std::vector<T> LoaderSteps(const std::string& token) {
    // The same code runs for both number types, so step k of one list matches step k of the other.
    // "-.25e+2" gives 2, 25, 100, 0.25, 10, 100, 25, -25.
    std::vector<T> steps;
    const T ten = 10;
    T m = 0;
    size_t i = 0;
    const bool negative = token[0] == '-';
    if (token[0] == '-' || token[0] == '+') ++i;
    // -1 means no point has been seen. A point sets 0 and later digits count up, so "5." ends at 0
    // and skips the division, as a token without a point does.
    int fraction = -1;
    for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
        if (token[i] == '.') {
            fraction = 0;
            continue;
        }
        m = m * ten + T(token[i] - '0');
        steps.push_back(m);
        if (fraction >= 0) ++fraction;
    }
    if (fraction > 0) {
        T q = 1;
        for (int d = 0; d < fraction; ++d) q = q * ten;
        steps.push_back(q);
        m = m / q;
        steps.push_back(m);
    }
    if (i < token.size()) {
        const bool down = token[i + 1] == '-';
        // The comparison adds one to skip a sign. At least one digit must follow, or std::stoi
        // throws.
        const int e = std::stoi(token.substr(i + 1 + (token[i + 1] == '-' || token[i + 1] == '+')));
        T p = 1;
        // The power is built by repeated multiplication, also for negative exponents, so for
        // "1e-5000" it overflows to infinity and the quotient is 0.
        for (int k = 0; k < e; ++k) {
            p = p * ten;
            steps.push_back(p);
        }
        m = down ? m / p : m * p;
        steps.push_back(m);
    }
    steps.push_back(negative ? -m : m);
    return steps;
}

TEST(SoftExtendedTest, LoaderConversionStepsMatchTheX87) {
    // Many tokens sit at a limit. 18446744073709551615 is 2^64 - 1 and just fits the significand;
    // the one ending in 617 is 2^64 + 1, where the last addition is a tie that goes to the even
    // 2^64.
    std::vector<std::string> tokens = {
        "0.1",
        "5.",
        ".5",
        "-.25e+2",
        "1E3",
        "1e400",
        "1e-5000",
        "1e4932",
        "1.18973149535723176502e4932",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "3.4028235e38",
        "3.40282357e38",
        "1.4e-45",
        "1e39",
        "1e-4951",
        "3.6451995318824746025e-4951",
        "123456789012345678901234567890.0987654321",
        "0.30000000000000000000001",
        "9999999999999999999",
        "18446744073709551615",
        "18446744073709551617",
        "-0",
        "0e999",
    };
    std::ifstream model(std::string(VEXA_SOURCE_DIR) + "/assets/vexa.dmo");
    std::string line;
    int vertices = 0;
    while (vertices < 270 && std::getline(model, line)) {
        std::istringstream fields(line);
        std::string index, x, y, z;
        // A line with fewer than four fields is passed over and not counted. The index is read
        // just to get past it.
        if (!(fields >> index >> x >> y >> z)) continue;
        tokens.insert(tokens.end(), {x, y, z});
        ++vertices;
    }
    // This check does not stop the test, so the fixed tokens above are still compared when the
    // model cannot be read.
    EXPECT_EQ(vertices, 270) << "the shipped model's vertex lines";

    Mismatches bad;
    for (const std::string& token : tokens) {
        const std::vector<Soft> got = LoaderSteps<Soft>(token);
        const std::vector<long double> want = LoaderSteps<long double>(token);
        // The loop below indexes both lists by the length of one, so a difference in length has to
        // end the test here.
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            if (!Same(got[k], FromNative(want[k])))
                bad.Report(token + " step " + std::to_string(k) + ": " + Hex(got[k]) + ", x87 " +
                           Hex(FromNative(want[k])));
        bool overflow;
        const double d = soft::ExtRoundToDouble(got.back(), overflow);
        if (std::bit_cast<uint64_t>(d) != std::bit_cast<uint64_t>(static_cast<double>(want.back())))
            bad.Report(token + " stored");
    }
    EXPECT_EQ(bad.Count, 0);
}

#endif

}  // namespace
