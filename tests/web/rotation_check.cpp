// rotation_check.cpp - vexa-rotation-check, built for WebAssembly and run
// under Node.js by scripts/test-web: the rotation's turns (both halves in
// the SIMD128 lanes, the extended operations where the lanes cannot decide)
// and its stores to single, one and two at a time, against the software
// extended type, bit for bit, at every angle: random singles of all
// magnitudes, the model's range, products of one size, signed zeros,
// subnormals, extremes, and sums on and next to the half-way points between
// doubles. Prints the counts and exits with 1 at the first difference.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "core/gfx/vertex.h"
#include "core/gfx/vertex_rotation.h"
#include "core/types/soft_extended.h"

namespace {

using Soft = soft::Extended;

uint64_t Bits(double d) { return __builtin_bit_cast(uint64_t, d); }
uint32_t Bits(float f) { return __builtin_bit_cast(uint32_t, f); }

uint64_t Turns = 0, Halves = 0, Decided = 0;

// TurnOf and each half that TurnOfInDoubles decides against the software type.
bool CheckTurn(int angle, float a, float b) {
    const double c = CosOf(angle), s = SinOf(angle);
    const Soft sc = c, ss = s, sa = a, sb = b;
    bool o1, o2;
    const double first = soft::ExtRoundToDouble(sc * sa - ss * sb, o1);
    const double second = soft::ExtRoundToDouble(ss * sa + sc * sb, o2);
    double got1, got2, fast1 = 0, fast2 = 0;
    const int16_t degrees = static_cast<int16_t>(angle);
    TurnOf(degrees, a, b, got1, got2);
    const int decided = TurnOfInDoubles(degrees, a, b, fast1, fast2);
    ++Turns, Halves += 2, Decided += (decided & 1) + (decided >> 1);
    const bool ok = !o1 && !o2 && Bits(got1) == Bits(first) && Bits(got2) == Bits(second) &&
                    (!(decided & 1) || Bits(fast1) == Bits(first)) &&
                    (!(decided & 2) || Bits(fast2) == Bits(second));
    if (!ok)
        std::printf(
            "FAIL rotation: %d degrees, a %a b %a: soft %a, %a; turn %a, %a; in lanes (%d) %a, "
            "%a\n",
            angle, a, b, first, second, got1, got2, decided, fast1, fast2);
    return ok;
}

// The store to single, alone and in pairs, against the software type.
bool CheckStores(double x, double y) {
    bool ox, oy;
    const float sx = soft::ExtRoundToSingle(Soft(x), ox), sy = soft::ExtRoundToSingle(Soft(y), oy);
    float gx = 0, gy = 0, lx = 0, ly = 0;
    const bool storedX = StoreSingleOf(x, gx), storedY = StoreSingleOf(y, gy);
    const bool pair = StoreSinglesInLanes(x, y, lx, ly);
    const bool ok = storedX == !ox && storedY == !oy && (!storedX || Bits(gx) == Bits(sx)) &&
                    (!storedY || Bits(gy) == Bits(sy)) &&
                    (!pair || (!ox && !oy && Bits(lx) == Bits(sx) && Bits(ly) == Bits(sy)));
    if (!ok)
        std::printf("FAIL rotation: stores of %a, %a: soft %a%s, %a%s; in lanes %s%a, %a\n", x, y,
                    sx, ox ? " overflow" : "", sy, oy ? " overflow" : "",
                    pair ? "" : "(not stored) ", lx, ly);
    return ok;
}

float AnySingle(std::mt19937_64& rng) {
    for (;;) {
        const float f = __builtin_bit_cast(float, static_cast<uint32_t>(rng()));
        if (std::isfinite(f)) return f;
    }
}

float SingleNear(std::mt19937_64& rng, int e) {
    const uint64_t r = rng();
    const float f = std::ldexp(1.0f + static_cast<float>(r & 0x7FFFFF) * 0x1p-23f, e);
    return (r >> 63) ? -f : f;
}

// The odd part of |v|'s significand.
uint64_t OddPart(double v) {
    int e;
    uint64_t q = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(v), &e), 53));
    while (q && !(q & 1)) q >>= 1;
    return q;
}

int BitLength(unsigned __int128 v) {
    int n = 0;
    while (v) v >>= 1, ++n;
    return n;
}

}  // namespace

int main() {
    InitTrigTables();
    std::mt19937_64 rng(0x5eed);
    std::uniform_real_distribution<float> model(-200.0f, 200.0f);
    std::uniform_int_distribution<int> exponent(-140, 120), near(-3, 3), shift(-40, 40),
        tiny(40, 100);
    const float inf = std::numeric_limits<float>::infinity();
    const float extremes[] = {0.0f,      -0.0f,
                              1.0f,      -1.0f,
                              0x1p-149f, -0x1p-149f,
                              0x1p-126f, 3.0e-39f,
                              FLT_MAX,   -FLT_MAX,
                              1e38f,     inf,
                              -inf,      std::numeric_limits<float>::quiet_NaN()};
    int halfWay = 0;
    for (int angle = kTrigMin; angle <= kTrigMax; ++angle) {
        for (int k = 0; k < 1500; ++k) {
            float a, b;
            switch (k % 3) {
                case 0: a = AnySingle(rng), b = AnySingle(rng); break;
                case 1: a = model(rng), b = model(rng); break;
                default: {
                    const int e = exponent(rng);
                    a = SingleNear(rng, e), b = SingleNear(rng, e + near(rng));
                }
            }
            if (!CheckTurn(angle, a, b)) return 1;
        }
        for (float a : extremes)
            for (float b : extremes)
                if (!CheckTurn(angle, a, b)) return 1;
        // t*a on a half-way point between doubles (t's odd part times an odd
        // m of at most 24 bits has 54 bits), alone and with a tiny u*b on
        // either side of it.
        const double c = CosOf(angle), s = SinOf(angle);
        if (c == 0 || s == 0) continue;
        for (int which = 0; which < 2; ++which) {
            const double t = which ? s : c, u = which ? c : s;
            const uint64_t odd = OddPart(t);
            const uint64_t m = (((uint64_t{1} << 53) + odd - 1) / odd) | 1;
            if (m >= (uint64_t{1} << 24) ||
                BitLength(static_cast<unsigned __int128>(odd) * m) != 54)
                continue;
            for (int k = 0; k < 20; ++k) {
                const float a =
                    std::ldexp(static_cast<float>(m) * ((k & 1) ? -1.0f : 1.0f), shift(rng));
                ++halfWay;
                for (float b : {0.0f, -0.0f})
                    if (!CheckTurn(angle, a, b)) return 1;
                float b = static_cast<float>(std::ldexp(std::fabs(t * a / u), -tiny(rng)));
                if (b == 0 || !std::isfinite(b)) continue;
                for (int step = 0; step < 4; ++step, b = std::nextafter(b, inf))
                    for (float sb : {b, -b})
                        if (!CheckTurn(angle, a, sb)) return 1;
            }
        }
    }
    // The stores: the edges of the single range and random doubles around it,
    // alone and side by side.
    const double edges[] = {0.0,
                            -0.0,
                            FLT_MAX,
                            0x1.ffffffp127,
                            -0x1.ffffffp127,
                            0x1p128,
                            0x1p-149,
                            0x1p-150,
                            0x1.8p-150,
                            0x1.8p-149,
                            DBL_MIN,
                            0x1.fffffp-127,
                            DBL_MAX,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    int stores = 0;
    for (double x : edges)
        for (double y : edges) {
            for (double dx : {x, std::nextafter(x, 0.0), -std::nextafter(x, DBL_MAX)})
                if (!CheckStores(dx, y)) return 1;
            stores += 3;
        }
    for (int k = 0; k < 200000; ++k, ++stores) {
        int e;
        const double x = std::ldexp(std::frexp(__builtin_bit_cast(double, rng()), &e),
                                    static_cast<int>(rng() % 320) - 170);
        if (!CheckStores(x, __builtin_bit_cast(double, rng()))) return 1;
    }
    std::printf(
        "ok: rotation: %llu turns (%d on half-way points), %.4f of the halves decided in lanes, "
        "%d pairs of stores, as the software type gives them\n",
        static_cast<unsigned long long>(Turns), halfWay,
        static_cast<double>(Decided) / static_cast<double>(Halves), stores);
    return Decided * 2 > Halves ? 0 : 1;
}
