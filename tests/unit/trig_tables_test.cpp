// The trig tables of the software extended type: the 1,438 entries of
// SinTable and CosTable must be those of the x86-64 build, whose C library
// takes the sine and cosine of the extended argument i*pi/180.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/gfx/vertex.h"
#include "core/types/extended.h"
#include "core/types/soft_extended.h"
#include "tests/support/test_support.h"

namespace {

// FNV-1a over the bit patterns of both tables, sines first.
uint64_t TablesDigest(const double* sines, const double* cosines) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const double* table : {sines, cosines})
        for (int k = 0; k < kTrigEntries; ++k) {
            const uint64_t bits = std::bit_cast<uint64_t>(table[k]);
            for (int b = 0; b < 64; b += 8) h = (h ^ ((bits >> b) & 0xFF)) * 0x100000001B3ull;
        }
    return h;
}

// The digest of the x86-64 build's tables (glibc sinl/cosl), so that a build
// on a host without the x87 can tell that its tables are the same.
constexpr uint64_t kX86Digest = 0x24ED18813681B62Cull;

double SoftEntry(int degrees, bool cosine) {
    const soft::Extended x = soft::ExtFromInt(degrees) * soft::ExtPi() / soft::ExtFromInt(180);
    bool overflow;
    return soft::ExtRoundToDouble(cosine ? soft::ExtCos(x) : soft::ExtSin(x), overflow);
}

TEST(TrigTablesTest, TablesHaveTheX86Digest) {
    UseHeadlessForTests();
    InitTrigTables();
    EXPECT_EQ(TablesDigest(SinTable, CosTable), kX86Digest);
    double sines[kTrigEntries], cosines[kTrigEntries];
    for (int i = kTrigMin; i <= kTrigMax; ++i) {
        sines[i - kTrigMin] = SoftEntry(i, false);
        cosines[i - kTrigMin] = SoftEntry(i, true);
    }
    EXPECT_EQ(TablesDigest(sines, cosines), kX86Digest);
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))

long double ToNative(soft::Extended v) {
    long double r = 0;
    std::memcpy(&r, &v.Mant, 8);
    std::memcpy(reinterpret_cast<char*>(&r) + 8, &v.SignExp, 2);
    return r;
}

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(TrigTablesTest, EveryEntryIsTheNativeOne) {
    UseHeadlessForTests();
    InitTrigTables();
    long double pi;
    __asm__("fldpi" : "=t"(pi));
    EXPECT_TRUE(SameBits(pi, ToNative(soft::ExtPi())));
    int wrong = 0, farOff = 0;
    for (int i = kTrigMin; i <= kTrigMax; ++i) {
        const soft::Extended x = soft::ExtFromInt(i) * soft::ExtPi() / soft::ExtFromInt(180);
        const long double nx = static_cast<long double>(i) * pi / 180.0L;
        ASSERT_TRUE(SameBits(nx, ToNative(x))) << i;
        for (bool cosine : {false, true}) {
            const long double native = cosine ? cosl(nx) : sinl(nx);
            const long double mine = ToNative(cosine ? soft::ExtCos(x) : soft::ExtSin(x));
            // The C library is not always correctly rounded (this type is):
            // some extended results differ in the last place, never more,
            // and none of those differences survives the rounding to double.
            uint64_t a, b;
            std::memcpy(&a, &native, 8);
            std::memcpy(&b, &mine, 8);
            if (std::memcmp(reinterpret_cast<const char*>(&native) + 8,
                            reinterpret_cast<const char*>(&mine) + 8, 2) != 0 ||
                (a > b ? a - b : b - a) > 1)
                ++farOff;
            const double want = static_cast<double>(native);
            const double table = cosine ? CosOf(i) : SinOf(i);
            if (std::bit_cast<uint64_t>(SoftEntry(i, cosine)) != std::bit_cast<uint64_t>(want) ||
                std::bit_cast<uint64_t>(table) != std::bit_cast<uint64_t>(want)) {
                if (++wrong <= 8) ADD_FAILURE() << (cosine ? "cos " : "sin ") << i;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(farOff, 0)
        << "extended results more than one unit in the last place from the C library's";
}

// Sine and cosine away from the tables: arguments of every size up to 2^62
// and arguments next to multiples of pi/2 (where the reduction cancels most
// bits) stay within one unit in the last place of the C library's.
TEST(TrigTablesTest, SineAndCosineOfAnyArgumentAreWithinAUnitOfTheCLibrary) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C library's sinl and cosl are the x87's fsin and fcos, which "
                    "are no reference away from the tables";
#endif
    uint64_t state = 0x7216;
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    int far = 0;
    for (int i = 0; i < 20000; ++i) {
        long double x;
        if (i % 2) {
            const uint16_t exponent =
                static_cast<uint16_t>(16383 - 40 + next() % 103);  // 2^-40 .. 2^62
            x = ToNative(soft::ExtFromBits(next() | (1ull << 63),
                                           static_cast<uint16_t>(exponent | (next() & 0x8000))));
        } else {
            const long double halfPi = ToNative(soft::ExtPi()) / 2;
            x = static_cast<long double>(static_cast<int64_t>(next() >> (24 + next() % 40))) *
                halfPi;
        }
        soft::Extended v;
        std::memcpy(&v.Mant, &x, 8);
        std::memcpy(&v.SignExp, reinterpret_cast<const char*>(&x) + 8, 2);
        for (bool cosine : {false, true}) {
            const long double want = cosine ? cosl(x) : sinl(x);
            const long double got = ToNative(cosine ? soft::ExtCos(v) : soft::ExtSin(v));
            if (!SameBits(got, want) && !SameBits(got, nextafterl(want, 2.0L)) &&
                !SameBits(got, nextafterl(want, -2.0L)))
                if (++far <= 8)
                    ADD_FAILURE() << (cosine ? "cos " : "sin ") << static_cast<double>(x);
        }
    }
    EXPECT_EQ(far, 0);
    // Zeros keep their sign; infinities and NaNs give NaNs.
    EXPECT_TRUE(SameBits(ToNative(soft::ExtSin(-soft::Extended(0))), -0.0L));
    EXPECT_TRUE(SameBits(ToNative(soft::ExtCos(-soft::Extended(0))), 1.0L));
    const long double inf = ToNative(soft::ExtFromBits(1ull << 63, 0x7FFF));
    EXPECT_TRUE(SameBits(ToNative(soft::ExtSin(soft::ExtFromBits(1ull << 63, 0x7FFF))), sinl(inf)));
}

#endif

}  // namespace
