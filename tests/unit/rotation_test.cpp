// The rotation's turns and stores to single, as RotateVertices makes them
// (in double arithmetic first where doubles are evaluated as doubles),
// held bit for bit against the x87 (`long double` on x86; on other
// processors the software type stands in for it) and the software extended
// type: over every angle of the tables, on random singles
// of all magnitudes and signs, on signed zeros, subnormals, values near the
// largest single, exact and near cancellations and sums on or next to the
// half-way points between doubles, and on every turn of the shipped model.
// VEXA_LONG_PROOF=1 runs the random pairs of every angle 100 times over
// (about 144 million pairs).
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/demo/model.h"
#include "core/gfx/vertex.h"
#include "core/gfx/vertex_rotation.h"
#if defined(__SIZEOF_INT128__)
#include "core/types/soft_extended.h"
#endif
#include "tests/support/reference_rotation.h"
#include "tests/support/test_support.h"

namespace {

// Whether long double is the x87's 80-bit type here (x86). Elsewhere (ARM,
// s390x) the reference is the software type, itself held against the x87
// by the x86 builds of this test. Where the compiler has no 128-bit
// integers (i686) there is no software type, and the x87 stands in for it.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define VEXA_TEST_X87 1
#endif

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// One turn's two stores, from the x87 and from the software type.
struct TTurn {
    double First, Second;
};

#if defined(__SIZEOF_INT128__)
TTurn SoftTurn(double c, double s, float a, float b, bool& overflow) {
    const soft::Extended sc = c, ss = s, sa = a, sb = b;
    bool firstOverflow, secondOverflow;
    const double first = soft::ExtRoundToDouble(sc * sa - ss * sb, firstOverflow);
    const double second = soft::ExtRoundToDouble(ss * sa + sc * sb, secondOverflow);
    overflow = firstOverflow || secondOverflow;
    return {first, second};
}

// A double stored to single through the software type: infinity on
// overflow.
float SoftSingle(double v, bool& overflow) {
    return soft::ExtRoundToSingle(soft::Extended(v), overflow);
}
#endif

TTurn X87Turn(double c, double s, float a, float b) {
#if defined(VEXA_TEST_X87)
    const long double lc = c, ls = s, la = a, lb = b;
    return {static_cast<double>(lc * la - ls * lb), static_cast<double>(ls * la + lc * lb)};
#else
    bool overflow;
    return SoftTurn(c, s, a, b, overflow);
#endif
}

// A double stored to single through the x87: infinity on overflow.
float X87Single(double v) {
#if defined(VEXA_TEST_X87)
    return static_cast<float>(static_cast<long double>(v));
#else
    bool overflow;
    return SoftSingle(v, overflow);
#endif
}

#if !defined(__SIZEOF_INT128__)
TTurn SoftTurn(double c, double s, float a, float b, bool& overflow) {
    overflow = false;
    return X87Turn(c, s, a, b);
}

float SoftSingle(double v, bool& overflow) {
    const float f = X87Single(v);
    overflow = std::isinf(f) && !std::isinf(v);
    return f;
}
#endif

int Angle(int index) { return kTrigMin + index; }

// Counts of the halves of turns that the double arithmetic decided.
struct TTally {
    uint64_t Halves = 0, Decided = 0;
    double Fraction() const { return Halves ? static_cast<double>(Decided) / Halves : 0; }
};

// Checks one turn: TurnOf and every half that TurnOfInDoubles decides
// against the x87 and the software type, which agree with each other and
// never overflow. Returns false (after one failure message) on a mismatch.
bool CheckTurn(int angle, float a, float b, TTally& tally) {
    const double c = CosOf(angle), s = SinOf(angle);
    const int16_t degrees = static_cast<int16_t>(angle);
    const TTurn x87 = X87Turn(c, s, a, b);
    bool overflow;
    const TTurn sft = SoftTurn(c, s, a, b, overflow);
    TTurn got{}, fast{};
    TurnOf(degrees, a, b, got.First, got.Second);
    const int decided = TurnOfInDoubles(degrees, a, b, fast.First, fast.Second);
    tally.Halves += 2;
    tally.Decided += (decided & 1) + (decided >> 1);
    const bool ok = !overflow && Bits(sft.First) == Bits(x87.First) &&
                    Bits(sft.Second) == Bits(x87.Second) && Bits(got.First) == Bits(x87.First) &&
                    Bits(got.Second) == Bits(x87.Second) &&
                    (!(decided & 1) || Bits(fast.First) == Bits(x87.First)) &&
                    (!(decided & 2) || Bits(fast.Second) == Bits(x87.Second));
    if (!ok)
        ADD_FAILURE() << std::hexfloat << angle << " degrees: c " << c << " s " << s << " a " << a
                      << " b " << b << ": x87 " << x87.First << ", " << x87.Second << "; soft "
                      << sft.First << ", " << sft.Second << (overflow ? " (overflow)" : "")
                      << "; turn " << got.First << ", " << got.Second << "; in doubles (" << decided
                      << ") " << fast.First << ", " << fast.Second;
    return ok;
}

bool LongProof() {
    const char* v = std::getenv("VEXA_LONG_PROOF");
    return v && std::string(v) == "1";
}

bool DoublesDecide() { return FLT_EVAL_METHOD == 0; }

// Whether this build has the double lanes (SSE2 or SIMD128).
bool Lanes() {
    float a, b;
    return StoreSinglesInLanes(1.0, 2.0, a, b);
}

// A single of any finite value: random bits, all exponents and signs,
// subnormals included.
float AnySingle(std::mt19937_64& rng) {
    for (;;) {
        const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
        if (std::isfinite(f)) return f;
    }
}

// A single with the given binary exponent (2^e <= |f| < 2^(e+1)), random
// significand and sign.
float SingleNear(std::mt19937_64& rng, int e) {
    const uint64_t r = rng();
    const float m = 1.0f + static_cast<float>(r & 0x7FFFFF) * 0x1p-23f;
    const float f = std::ldexp(m, e);
    return (r >> 63) ? -f : f;
}

// The random pairs: a third of any values, a third of the model's range
// (-200..200), a third of a and b within a few binades of each other at any
// magnitude, where the two products are of one size and cancel in part.
void CheckRandomPairs(int pairsPerAngle, uint64_t seed, TTally& tally) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> model(-200.0f, 200.0f);
    std::uniform_int_distribution<int> exponent(-140, 120), near(-3, 3);
    int failures = 0;
    for (int i = 0; i < kTrigEntries; ++i) {
        for (int k = 0; k < pairsPerAngle; ++k) {
            float a, b;
            switch (k % 3) {
                case 0:
                    a = AnySingle(rng);
                    b = AnySingle(rng);
                    break;
                case 1:
                    a = model(rng);
                    b = model(rng);
                    break;
                default: {
                    const int e = exponent(rng);
                    a = SingleNear(rng, e);
                    b = SingleNear(rng, e + near(rng));
                }
            }
            if (!CheckTurn(Angle(i), a, b, tally) && ++failures >= 10) return;
        }
    }
}

TEST(RotationTest, TurnsMatchTheX87OnRandomSinglesAtEveryAngle) {
    InitTrigTables();
    TTally tally;
    const int pairs = LongProof() ? 200000 : 4500;
    CheckRandomPairs(pairs, 0x5eed, tally);
    std::printf("random pairs: %llu turns, %.4f of the halves decided in doubles\n",
                static_cast<unsigned long long>(tally.Halves / 2), tally.Fraction());
    if (DoublesDecide()) {
        EXPECT_GT(tally.Fraction(), 0.95);
    }
}

// Zeros of both signs, subnormals, the largest singles, infinities and
// NaNs (these go to the extended operations), with every angle.
TEST(RotationTest, TurnsMatchTheX87OnSignedZerosSubnormalsAndExtremes) {
    InitTrigTables();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0x1p-149f,
                            -0x1p-149f,
                            0x1.fffffcp-127f,
                            -0x1.000002p-126f,
                            0x1p-126f,
                            3.0e-39f,
                            FLT_MAX,
                            -FLT_MAX,
                            0x1.fffffcp127f,
                            -0x1p127f,
                            1e38f,
                            inf,
                            -inf,
                            nan,
                            -nan};
    TTally tally;
    int failures = 0;
    for (int i = 0; i < kTrigEntries && failures < 10; ++i)
        for (float a : values)
            for (float b : values)
                if (!CheckTurn(Angle(i), a, b, tally)) ++failures;
    // The turn by 0 degrees of zeros: a - (+0)*b and (+0)*a + b, with the
    // signs of zero sums and differences.
    struct Zeros {
        float a, b;
        double first, second;
    } zeros[] = {{0.0f, 0.0f, 0.0, 0.0},
                 {0.0f, -0.0f, 0.0, 0.0},
                 {-0.0f, 0.0f, -0.0, 0.0},
                 {-0.0f, -0.0f, 0.0, -0.0}};
    for (const Zeros& z : zeros) {
        double first, second;
        TurnOf(0, z.a, z.b, first, second);
        EXPECT_EQ(Bits(first), Bits(z.first)) << z.a << " " << z.b;
        EXPECT_EQ(Bits(second), Bits(z.second)) << z.a << " " << z.b;
    }
}

// c*a = s*b exactly: at the angles whose sine and cosine are equal in
// size, with a = +-b; and near it: a the single nearest s*b/c and a few
// of its neighbours, where the difference keeps few of the products' bits.
TEST(RotationTest, TurnsMatchTheX87OnExactAndNearCancellation) {
    InitTrigTables();
    std::mt19937_64 rng(45);
    std::uniform_int_distribution<int> exponent(-140, 120);
    const float inf = std::numeric_limits<float>::infinity();
    TTally tally;
    int equalAngles = 0, failures = 0;
    for (int i = 0; i < kTrigEntries && failures < 10; ++i) {
        const double c = CosOf(Angle(i)), s = SinOf(Angle(i));
        const bool equal = std::fabs(c) == std::fabs(s);
        equalAngles += equal;
        for (int k = 0; k < 200; ++k) {
            const float b = SingleNear(rng, exponent(rng));
            if (equal) {
                for (float a : {b, -b})
                    if (!CheckTurn(Angle(i), a, b, tally)) ++failures;
            }
            if (c == 0) continue;
            // Near c*a - s*b = 0 and near s*a + c*b = 0.
            for (const double ratio : {s / c, -c / s}) {
                const float a0 = static_cast<float>(ratio * b);
                if (!std::isfinite(a0) || a0 == 0) continue;
                float a = a0;
                for (int step = 0; step < 3; ++step) a = std::nextafter(a, -inf);
                for (int step = 0; step < 7; ++step, a = std::nextafter(a, inf))
                    if (!CheckTurn(Angle(i), a, b, tally)) ++failures;
            }
        }
    }
    // 45 degrees and its multiples, each with equal sine and cosine or not,
    // depending on the tables' roundings; at least some of them are.
    EXPECT_GT(equalAngles, 0);
}

// The half-way points are built in 128-bit integers (not on i686).
#if defined(__SIZEOF_INT128__)
// A significand's odd part and the exponent of its lowest bit: v = odd * 2^low.
struct TOdd {
    uint64_t Odd;
    int Low;
};
TOdd OddPart(double v) {
    int e;
    const double m = std::frexp(std::fabs(v), &e);  // v = m 2^e, 0.5 <= m < 1
    uint64_t q = static_cast<uint64_t>(std::ldexp(m, 53));
    int low = e - 53;
    while (q && !(q & 1)) q >>= 1, ++low;
    return {q, low};
}
int BitLength(unsigned __int128 v) {
    int n = 0;
    while (v) v >>= 1, ++n;
    return n;
}

// Sums on the half-way point between two doubles and just off it. Where
// t's odd part T times an odd m of at most 24 bits has exactly 54 bits,
// t*a with a = m 2^x is a half-way point (and exact in the extended
// type), and D = t*a + u*b with a tiny u*b lies within a few extended
// ulps of it on either side, so that the extended roundings can land on
// the half-way point itself or pass it. The same with the two products of
// one size: T + 2^j U for the odd parts of both, j = 1..3.
TEST(RotationTest, TurnsMatchTheX87OnAndNextToHalfWayPoints) {
    InitTrigTables();
    std::mt19937_64 rng(54);
    std::uniform_int_distribution<int> shift(-40, 40), tiny(40, 100);
    TTally tally;
    int halfWay = 0, failures = 0;
    for (int i = 0; i < kTrigEntries && failures < 10; ++i) {
        const double c = CosOf(Angle(i)), s = SinOf(Angle(i));
        if (c == 0 || s == 0) continue;
        for (int which = 0; which < 2; ++which) {
            // which 0: c*a in the first store; which 1: s*a in the second.
            const double t = which ? s : c, u = which ? c : s;
            const TOdd odd = OddPart(t);
            // The smallest odd m with T m >= 2^53.
            uint64_t m = ((uint64_t{1} << 53) + odd.Odd - 1) / odd.Odd;
            m |= 1;
            const bool single = m < (uint64_t{1} << 24) &&
                                BitLength(static_cast<unsigned __int128>(odd.Odd) * m) == 54;
            for (int k = 0; k < 40 && single; ++k) {
                const float a = std::ldexp(static_cast<float>((k & 1) ? -static_cast<int64_t>(m)
                                                                      : static_cast<int64_t>(m)),
                                           shift(rng));
                ++halfWay;
                for (float b : {0.0f, -0.0f})
                    if (!CheckTurn(Angle(i), a, b, tally)) ++failures;
                // |u*b| = 2^-j |t*a|, j = 40..100, either sign, a few ulps apart.
                const double target = std::ldexp(std::fabs(t * a / u), -tiny(rng));
                float b = static_cast<float>(target);
                if (b == 0 || !std::isfinite(b)) continue;
                for (int step = 0; step < 4;
                     ++step, b = std::nextafter(b, std::numeric_limits<float>::infinity()))
                    for (float sb : {b, -b})
                        if (!CheckTurn(Angle(i), a, sb, tally)) ++failures;
            }
            // Two products of one size: a = 2^x and b = +-2^y with the
            // lowest bit of u*b j places above that of t*a.
            const TOdd other = OddPart(u);
            for (int j = 1; j <= 3; ++j) {
                for (int k = 0; k < 8; ++k) {
                    const int x = shift(rng);
                    const int y = odd.Low + x + j - other.Low;
                    const float a = std::ldexp(1.0f, x), b = std::ldexp((k & 1) ? -1.0f : 1.0f, y);
                    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) continue;
                    const __int128 tp = static_cast<__int128>(odd.Odd) * (t < 0 ? -1 : 1);
                    const __int128 up = (static_cast<__int128>(other.Odd) << j) * (u < 0 ? -1 : 1) *
                                        ((k & 1) ? -1 : 1) * (which ? 1 : -1);
                    const __int128 sum = tp + up;
                    halfWay +=
                        BitLength(static_cast<unsigned __int128>(sum < 0 ? -sum : sum)) == 54;
                    if (!CheckTurn(Angle(i), a, b, tally)) ++failures;
                }
            }
        }
    }
    std::printf("%d half-way points built; %.4f of the halves decided in doubles\n", halfWay,
                tally.Fraction());
    EXPECT_GT(halfWay, 1000);
}
#endif  // __SIZEOF_INT128__

// The store to single: the plain conversion of a finite result against the
// x87's and the software type's roundings and overflow, on the edges of the
// single range (the largest single, the half-way point above it, the
// subnormals and the half-way points between them) and on random doubles.
TEST(RotationTest, StoresToSingleMatchTheX87) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  FLT_MAX,
                                  -static_cast<double>(FLT_MAX),
                                  0x1.ffffffp127,  // the half-way point above FLT_MAX
                                  -0x1.ffffffp127,
                                  0x1p128,
                                  1e39,
                                  DBL_MAX,
                                  0x1p-149,
                                  0x1p-150,  // half-way to the smallest subnormal
                                  0x1.8p-150,
                                  0x1p-151,
                                  0x1.8p-149,  // half-way between the first two subnormals
                                  0x1.fffffep-127,
                                  0x1.fffffp-127,
                                  DBL_MIN,
                                  0x1p-1074,
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
    // A few doubles on either side of each edge, of both signs.
    for (double edge :
         {static_cast<double>(FLT_MAX), 0x1.ffffffp127, 0x1p-149, 0x1p-150, 0x1.8p-149, 0x1p-126}) {
        double up = edge, down = edge;
        for (int k = 0; k < 3; ++k) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            for (double d : {up, down, -up, -down}) values.push_back(d);
        }
    }
    std::mt19937_64 rng(38);
    for (int k = 0; k < 200000; ++k) {
        const double d = std::bit_cast<double>(rng());
        // Most of them in and around the single range.
        int e;
        const double m = std::frexp(d, &e);
        values.push_back(k % 2 ? d : std::ldexp(m, static_cast<int>(rng() % 320) - 170));
    }
    int decided = 0, failures = 0;
    for (double v : values) {
        const float x87 = X87Single(v);
        const bool x87Overflow = std::isinf(x87) && !std::isinf(v);
        bool softOverflow;
        const float sft = SoftSingle(v, softOverflow);
        float got = 0, fast = 0;
        const bool stored = StoreSingleOf(v, got);
        const bool fastStored = StoreSingleInDoubles(v, fast);
        decided += fastStored;
        const bool ok = softOverflow == x87Overflow && Bits(sft) == Bits(x87) &&
                        stored == !x87Overflow && (!stored || Bits(got) == Bits(x87)) &&
                        (!fastStored || (!x87Overflow && Bits(fast) == Bits(x87)));
        if (!ok && ++failures <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": x87 " << x87
                          << (x87Overflow ? " overflow" : "") << ", soft " << sft
                          << (softOverflow ? " overflow" : "") << ", store " << got
                          << (stored ? "" : " overflow") << ", in doubles " << fast
                          << (fastStored ? "" : " undecided");
    }
    if (DoublesDecide()) {
        EXPECT_GT(decided, static_cast<int>(values.size() / 2));
    }
    // Two at a time in lanes: each value beside its neighbours, so that every
    // edge meets every other in either lane. A pair is stored exactly where
    // each value alone is, with the x87's bits.
    int pairs = 0;
    failures = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t k : {i, i + 1, i + 7, values.size() - 1 - i}) {
            if (k >= values.size()) continue;
            const double x = values[i], y = values[k];
            float a = 0, b = 0, fa = 0, fb = 0;
            const bool stored = StoreSinglesInLanes(x, y, a, b);
            const bool alone = StoreSingleInDoubles(x, fa) && StoreSingleInDoubles(y, fb);
            pairs += stored;
            const bool ok =
                (stored == alone || !Lanes()) &&
                (!stored || (Bits(a) == Bits(fa) && Bits(b) == Bits(fb) &&
                             Bits(a) == Bits(X87Single(x)) && Bits(b) == Bits(X87Single(y))));
            if (!ok && ++failures <= 10)
                ADD_FAILURE() << std::hexfloat << x << ", " << y << ": in lanes "
                              << (stored ? "" : "(not stored) ") << a << ", " << b << "; alone "
                              << (alone ? "" : "(not stored) ") << fa << ", " << fb;
        }
    }
    if (Lanes()) {
        EXPECT_GT(pairs, static_cast<int>(values.size()));
    }
}

// Every turn of the shipped model over 2,000 frames: RotateVertices against
// the straightforward rotation vertex by vertex, and each turn that the
// straightforward one makes against the x87 and the software type.
TEST(RotationTest, ModelTurnsMatchTheStraightforwardRotation) {
    UseHeadlessForTests();
    InitTrigTables();
    static TVertex expected[kVertexCount];
    LoadShippedModel();
    std::memcpy(expected, Vertices, sizeof Vertices);
    TTally tally;
    bool turnsMatch = true;
    auto check = [&](int16_t angle, float a, float b) {
        if (turnsMatch) turnsMatch = CheckTurn(angle, a, b, tally);
    };
    for (int frame = 0; frame < 2000; ++frame) {
        const int16_t step = frame == 0 ? 0 : 1;
        for (TVertex& v : expected) ref::Rotate(v, step, step, step, check);
        RotateVertices(Vertices, kVertexCount, step, step, step);
        ASSERT_EQ(std::memcmp(Vertices, expected, sizeof Vertices), 0) << "frame " << frame;
        ASSERT_TRUE(turnsMatch) << "frame " << frame;
    }
    std::printf("model: %llu turns, %.4f of the halves decided in doubles\n",
                static_cast<unsigned long long>(tally.Halves / 2), tally.Fraction());
    if (DoublesDecide()) {
        EXPECT_GT(tally.Fraction(), 0.9);
    }
}

}  // namespace
