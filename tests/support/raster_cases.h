// raster_cases.h - triangles that hold the fast scan conversion against the
// straightforward walk of tests/support/reference_impl.h, bit for bit: the
// unit tests run them natively (tests/unit/raster_test.cpp), and
// vexa-raster-check runs the same ones in WebAssembly (scripts/test-web),
// where the spans are blended with SIMD128.
//
// The cases: random corners from ranges on, around and beyond the screen,
// and chosen ones: edges without height
// (flat tops and bottoms, a triangle on one row), single pixels and
// degenerate triangles, spans of 1 to 40 pixels against both writable
// edges (columns 1 and 318) and beyond them, the first and last writable
// rows, corners at the 16-bit limits and slopes whose dx * 256 is largest.
// The straightforward walk takes time in proportion to the area, so the
// random corners over all of 16 bits stay in the unit tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/gfx/draw.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/raster.h"
#include "tests/support/reference_impl.h"

namespace raster_cases {

struct TTriangle {
    int32_t X1, Y1, X2, Y2, X3, Y3;
    uint16_t Colour;
};

// A small generator of its own (xorshift64*), the same in every build.
class TRandom {
  public:
    explicit TRandom(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        return static_cast<uint32_t>((State * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // A whole number in lo..hi.
    int32_t In(int32_t lo, int32_t hi) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
    }

  private:
    uint64_t State;
};

// Calls visit(triangle) for every case, the chosen ones first.
template <class TVisit>
void ForEachTriangle(TVisit visit) {
    TRandom random(11);
    auto colour = [&random] { return static_cast<uint16_t>(random.Next()); };
    // Edges without height: flat tops and bottoms, one row, one column.
    for (const int32_t y : {0, 1, 2, 100, 197, 198, 199}) {
        visit({10, y, 40, y, 25, y + 9, colour()});
        visit({10, y, 40, y, 25, y - 9, colour()});
        visit({10, y, 40, y, 25, y, colour()});
        visit({30, y, 30, y + 5, 30, y - 5, colour()});
    }
    // Single pixels and degenerate triangles.
    for (const int32_t x : {0, 1, 2, 160, 317, 318, 319}) {
        visit({x, 50, x, 50, x, 50, colour()});
        visit({x, 50, x, 51, x, 51, colour()});
        visit({x, 50, x + 1, 51, x, 51, colour()});
        visit({x, 40, x + 3, 46, x + 6, 52, colour()});  // collinear
    }
    // Spans of every length up to 40 at both writable edges and beyond them,
    // on the first and last writable rows and around them.
    for (int32_t n = 1; n <= 40; ++n) {
        for (const int32_t x : {-20, -1, 0, 1, 2, 150, 318 - n, 319 - n, 320 - n, 330 - n}) {
            visit({x, 0, x + n - 1, 2, x, 2, colour()});
            visit({x, 196, x + n - 1, 199, x + n - 1, 196, colour()});
            visit({x + n - 1, 99, x, 100, x + n - 1, 103, colour()});
        }
    }
    // Corners at the 16-bit limits: triangles thin across all of 16 bits
    // (the largest dx * 256 over one row), small ones far off in a corner,
    // and ones from there onto the screen (the straightforward walk's cost
    // is the area, so none covers much of the 16-bit plane).
    for (const int32_t a : {-32768, -32767, 32766, 32767}) {
        const int32_t s = a < 0 ? 1 : -1;  // towards the screen
        visit({a, 100, -a - 1, 101, 160, 105, colour()});
        visit({a, 198, -a - 1, 197, a, 199, colour()});
        visit({100, a, 104, -a - 1, 102, 100, colour()});
        visit({a, a, a + 5 * s, a + 3 * s, a + 2 * s, a + 9 * s, colour()});
        visit({a, 0, a + 7 * s, 199, 160, 100, colour()});
        visit({0, a, 319, a + 3 * s, 160, 100, colour()});
    }
    // Random corners from ranges on, around and far beyond the screen.
    struct TRange {
        int32_t Lo, Hi;
        int Count;
    };
    for (const TRange r : {TRange{150, 170, 400}, TRange{-8, 12, 300}, TRange{305, 325, 300},
                           TRange{-5, 330, 600}, TRange{-400, 700, 300}, TRange{-3000, 3300, 6}}) {
        for (int k = 0; k < r.Count; ++k) {
            TTriangle t;
            t.X1 = random.In(r.Lo, r.Hi);
            t.Y1 = random.In(r.Lo, r.Hi);
            t.X2 = random.In(r.Lo, r.Hi);
            t.Y2 = random.In(r.Lo, r.Hi);
            t.X3 = random.In(r.Lo, r.Hi);
            t.Y3 = random.In(r.Lo, r.Hi);
            t.Colour = colour();
            visit(t);
        }
    }
}

// Buffer in a pattern that no fill leaves as it was.
inline void PaintPattern() {
    for (uint32_t i = 0; i < kBufferBytes; ++i) Buffer[i] = static_cast<uint8_t>(i * 7 + i / 320);
}

inline TTriangle16 Within16(const TTriangle& t) {
    return {static_cast<int16_t>(t.X1),    static_cast<int16_t>(t.Y1), static_cast<int16_t>(t.X2),
            static_cast<int16_t>(t.Y2),    static_cast<int16_t>(t.X3), static_cast<int16_t>(t.Y3),
            static_cast<uint8_t>(t.Colour)};
}

// The ways in to the fast walk that a case is filled through.
enum TEntry { kFlatTriangle, kFlatTriangleWithin16, kFlatTriangles16 };

// The triangles, filled one after the other over the pattern, leave Buffer
// as the straightforward walk leaves it (for kFlatTriangles16 in one call);
// `expected` is scratch of kBufferBytes.
inline bool FillsLikeTheStraightforwardWalk(const TTriangle* triangles, int count, TEntry entry,
                                            uint8_t* expected) {
    PaintPattern();
    for (int i = 0; i < count; ++i) {
        const TTriangle& t = triangles[i];
        ref::FlatTriangle(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, t.Colour);
    }
    std::memcpy(expected, Buffer, kBufferBytes);
    PaintPattern();
    TTriangle16 list[16];
    for (int i = 0; i < count; ++i) {
        const TTriangle& t = triangles[i];
        if (entry == kFlatTriangle) FlatTriangle(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, t.Colour);
        const TTriangle16 s = Within16(t);
        if (entry == kFlatTriangleWithin16)
            FlatTriangleWithin16(s.X1, s.Y1, s.X2, s.Y2, s.X3, s.Y3, s.Colour);
        if (i < 16) list[i] = s;
    }
    if (entry == kFlatTriangles16) FlatTriangles16(list, count < 16 ? count : 16);
    return std::memcmp(Buffer, expected, kBufferBytes) == 0;
}

}  // namespace raster_cases
