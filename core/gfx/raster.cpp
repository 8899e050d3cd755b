// raster.cpp - the frame's triangle fill into Buffer: the triangles of the
// face pass, whose corners lie within 16 bits.
//
// The fast fill: it matches ref::FlatTriangle (every row walked, every pixel
// through PutPixel) in tests/support/reference_impl.h bit for bit; proof:
// tests/unit/raster_test.cpp, and in WebAssembly tests/web/raster_check.cpp,
// both on the cases of tests/support/raster_cases.h. The walk keeps its edge
// positions in signed 32-bit fixed point with 8 fraction bits, visits only
// the writable rows (the edge positions after n rows are exactly start +
// n * slope, modulo 2^32) and fills each span's writable part at once. The
// library's other drawing operations, FlatTriangle for any corners among
// them, are core/gfx/draw.cpp's.
#include "core/gfx/raster.h"

#include <cstring>

#include "core/gfx/framebuffer.h"
#include "core/gfx/raster_parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// 16-byte loads and stores: SSE2 on x86-64, SIMD128 in WebAssembly.
#if defined(__SSE2__) || defined(__wasm_simd128__)
#define VEXA_RASTER_VECTORS 1
#endif

namespace {

using namespace raster_parts;

// Slope for an edge that runs downwards (dy >= 0) and whose dx * 256 fits in
// 32 bits, without a branch. The slope of an edge without height is never
// used (the part of the walk along it has no rows), so it is divided by 1.
inline int32_t SlopeDown(int32_t dx, int32_t dy) { return (dx * 256) / (dy + (dy == 0)); }

#if !defined(VEXA_RASTER_VECTORS)
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
#endif

// Sets n >= 1 bytes from p, which lies in a writable row: no call to memset.
// The spans of the face pass are mostly a few pixels long, of lengths that
// follow no pattern. With 16-byte vectors, a span of up to 16 pixels is one
// load, a blend of the colour into its first n bytes and one store, without
// a branch: the bytes after the span are written back as they were read
// (the 16 bytes from any writable pixel lie inside Buffer); longer ones are
// 16-byte stores, the last one overlapping. Otherwise up to three bytes are
// set one by one (the middle one twice when there are two), up to eight by
// two overlapping 32-bit stores, longer spans by 32-bit stores.
#if defined(VEXA_RASTER_VECTORS)
// From kSpanMask + 16 - n, n bytes of 0xFF and then zeros.
alignas(32) constexpr uint8_t kSpanMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#if defined(__SSE2__)
using TBytes16 = __m128i;
inline TBytes16 Splat16(uint8_t colour) { return _mm_set1_epi8(static_cast<char>(colour)); }
inline void Store16(uint8_t* p, TBytes16 c) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), c); }
// The 16 bytes from p with those where `inside` is 0xFF set to c.
inline void Blend16(uint8_t* p, const uint8_t* inside, TBytes16 c) {
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    Store16(p, _mm_xor_si128(old, _mm_and_si128(_mm_xor_si128(old, c), mask)));
}
#else
using TBytes16 = v128_t;
inline TBytes16 Splat16(uint8_t colour) { return wasm_i8x16_splat(static_cast<int8_t>(colour)); }
inline void Store16(uint8_t* p, TBytes16 c) { wasm_v128_store(p, c); }
inline void Blend16(uint8_t* p, const uint8_t* inside, TBytes16 c) {
    Store16(p, wasm_v128_bitselect(c, wasm_v128_load(p), wasm_v128_load(inside)));
}
#endif
#endif

inline void Fill(uint8_t* p, int32_t n, uint8_t colour) {
#if defined(VEXA_RASTER_VECTORS)
    const TBytes16 c = Splat16(colour);
    if (n <= 16) [[likely]] {
        Blend16(p, kSpanMask + 16 - n, c);
        return;
    }
    for (int32_t i = 0; i + 16 < n; i += 16) Store16(p + i, c);
    Store16(p + n - 16, c);
#else
    const uint32_t w = colour * 0x01010101u;
    if (n <= 3) {
        p[0] = colour;
        p[static_cast<uint32_t>(n) >> 1] = colour;
        p[n - 1] = colour;
    } else if (n <= 8) {
        Store32(p, w);
        Store32(p + n - 4, w);
    } else {
        for (int32_t i = 0; i + 4 < n; i += 4) Store32(p + i, w);
        Store32(p + n - 4, w);
    }
#endif
}

// One row of FlatTriangle16's walk: the span between the edge positions xa
// and xb (8 fraction bits) in `row`, clipped to the writable columns with
// kClip.
template <bool kClip>
inline void WalkSpan(int32_t xa, int32_t xb, uint8_t* row, uint8_t colour) {
    const int32_t a = xa >> 8, b = xb >> 8;
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    if (kClip) {
        lo = lo < kFirstColumn ? kFirstColumn : lo;
        hi = hi > kLastColumn ? kLastColumn : hi;
        if (lo <= hi) [[likely]]
            Fill(row + lo, hi - lo + 1, colour);
    } else {
        Fill(row + lo, hi - lo + 1, colour);
    }
}

#if defined(__SSE2__)
// Rows first..last of FlatTriangle16's walk, from `row`. Without kClip the
// corners, and with them every span (each edge position lies between its
// edge's end columns), lie within the writable columns.
template <bool kClip>
inline void WalkRows(int32_t first, int32_t last, int32_t y2, int32_t upper, int32_t lower,
                     int32_t xb, int32_t d12, int32_t d23, int32_t d13, uint8_t* row,
                     uint8_t colour) {
    for (int32_t y = first; y <= last; ++y) {
        // All ones down to row y2, then zeros: a select that keeps the two
        // parts one loop (one end to mispredict per triangle, not two).
        const int32_t inUpper = (y2 - y) >> 31 ^ -1;
        const int32_t xa = (upper & inUpper) | (lower & ~inUpper);
        WalkSpan<kClip>(xa, xb, row, colour);
        row += kBufferWidth;
        upper = Add32(upper, d12);
        lower = Add32(lower, d23);
        xb = Add32(xb, d13);
    }
}
#else
// Without SSE2 (where a mispredicted end costs less than the select and the
// registers it takes): rows of one part of FlatTriangle16's walk, `rows` of
// them from `row` on, the span ends at xa and xb stepping by da and db.
template <bool kClip>
inline void WalkPartRows(int32_t rows, int32_t xa, int32_t da, int32_t xb, int32_t db, uint8_t* row,
                         uint8_t colour) {
    for (; rows > 0; --rows) {
        WalkSpan<kClip>(xa, xb, row, colour);
        row += kBufferWidth;
        xa = Add32(xa, da);
        xb = Add32(xb, db);
    }
}

// The rows of both parts: the upper part to row y2, the lower one after it,
// each edge position started at its first row as the one loop has it there
// (start + n * slope, modulo 2^32).
template <bool kClip>
inline void WalkRows(int32_t first, int32_t last, int32_t y2, int32_t upper, int32_t lower,
                     int32_t xb, int32_t d12, int32_t d23, int32_t d13, uint8_t* row,
                     uint8_t colour) {
    const int32_t upperRows = (y2 < last ? y2 : last) - first + 1;
    if (upperRows > 0) {
        WalkPartRows<kClip>(upperRows, upper, d12, xb, d13, row, colour);
        row += upperRows * kBufferWidth;
        lower = Add32(lower, Mul32(upperRows, d23));
        xb = Add32(xb, Mul32(upperRows, d13));
    }
    const int32_t lowerRows = last - first + 1 - (upperRows > 0 ? upperRows : 0);
    WalkPartRows<kClip>(lowerRows, lower, d23, xb, d13, row, colour);
}
#endif

// The walk of a triangle whose corners all lie within 16 bits, as the face
// pass hands them on, in one loop over the writable rows of both parts.
// Every edge position then lies between its edge's end columns, so its
// column needs no 16-bit wrap, and an arithmetic shift may stand for the
// division by 256: the two differ only for a position left of column 0,
// where both give a column left of the first writable one (so the span
// starts there) or, for the span's right end, an empty span.
void FlatTriangle16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                    uint8_t colour) {
    OrderByY(x1, y1, x2, y2);
    OrderByY(x1, y1, x3, y3);
    OrderByY(x2, y2, x3, y3);
    const int32_t d12 = SlopeDown(x2 - x1, y2 - y1);
    const int32_t d13 = SlopeDown(x3 - x1, y3 - y1);
    const int32_t d23 = SlopeDown(x3 - x2, y3 - y2);
    const int32_t first = y1 + 1 > kFirstRow ? y1 + 1 : kFirstRow;
    const int32_t last = y3 < kLastRow ? y3 : kLastRow;
    // xa runs along edge 1-2 down to row y2 and restarts exactly at x2 for
    // edge 2-3; both walks are kept and the row picks one.
    int32_t upper = Add32(x1 * 256, Mul32(first - y1, d12));
    int32_t lower = Add32(x2 * 256, Mul32(first - y2, d23));
    int32_t xb = Add32(x1 * 256, Mul32(first - y1, d13));
    uint8_t* row = Buffer + first * kBufferWidth;
    const int32_t left = x1 < x2 ? (x1 < x3 ? x1 : x3) : (x2 < x3 ? x2 : x3);
    const int32_t right = x1 > x2 ? (x1 > x3 ? x1 : x3) : (x2 > x3 ? x2 : x3);
    if (left >= kFirstColumn && right <= kLastColumn)
        WalkRows<false>(first, last, y2, upper, lower, xb, d12, d23, d13, row, colour);
    else
        WalkRows<true>(first, last, y2, upper, lower, xb, d12, d23, d13, row, colour);
}

}  // namespace

void FlatTriangleWithin16(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          uint8_t colour) {
    FlatTriangle16(x1, y1, x2, y2, x3, y3, colour);
}

void FlatTriangles16(const TTriangle16* triangles, int count) {
    for (int i = 0; i < count; ++i) {
        const TTriangle16& t = triangles[i];
        FlatTriangle16(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, t.Colour);
    }
}

namespace raster_parts {

void FillSpanBytes(uint8_t* p, int32_t n, uint8_t colour) { Fill(p, n, colour); }

}  // namespace raster_parts
