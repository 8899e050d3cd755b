// raster.cpp - scan conversion into Buffer: triangles, spans, lines, discs.
//
// The triangle walk keeps its edge positions in signed 32-bit fixed point
// with 8 fraction bits and wraps like 32-bit registers; the span ends and the
// row reach the span operations as the low 16 bits of their values. Rows and
// columns that PutPixel would drop are skipped instead of walked: the edge
// positions after n rows are exactly start + n * slope (modulo 2^32), so a
// triangle far larger than the screen costs only its visible part, and the
// pixels written are the same as those of a full walk.
#include "core/gfx/raster.h"

#include <cstring>

#include "core/gfx/framebuffer.h"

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

// PutPixel's writable area.
constexpr int32_t kFirstColumn = 1;
constexpr int32_t kLastColumn = 318;
constexpr int32_t kFirstRow = 1;
constexpr int32_t kLastRow = 198;

// Wrapping 32-bit arithmetic, as the walk's registers do it.
inline int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Slope of an edge in 1/256 pixel per row: (dx * 256) / dy truncated toward
// zero; 0 for an edge without height.
inline int32_t Slope(int32_t dx, int32_t dy) {
    if (dy == 0) return 0;
    const int32_t num = Mul32(dx, 256);
    if (dy == -1) return Sub32(0, num);  // the one quotient that would not fit
    return num / dy;
}

// Slope for an edge that runs downwards (dy >= 0) and whose dx * 256 fits in
// 32 bits, without a branch. The slope of an edge without height is never
// used (the part of the walk along it has no rows), so it is divided by 1.
inline int32_t SlopeDown(int32_t dx, int32_t dy) { return (dx * 256) / (dy + (dy == 0)); }

inline void Exchange(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
}

// Exchanges the points (xa, ya) and (xb, yb) when ya > yb, without a branch
// (which way it goes follows no pattern from face to face).
inline void OrderByY(int32_t& xa, int32_t& ya, int32_t& xb, int32_t& yb) {
    const bool swap = ya > yb;
    const int32_t x0 = xa, y0 = ya, x1 = xb, y1 = yb;
    xa = swap ? x1 : x0;
    ya = swap ? y1 : y0;
    xb = swap ? x0 : x1;
    yb = swap ? y0 : y1;
}

// Rows ya+1 .. yEnd of one part of the walk, where xa = sa + (y - ya) * da
// and xb = sb + (y - yb) * db. Only rows whose low 16 bits are a writable row
// are visited; every other row would have all its pixels dropped.
template <class TSpan>
void WalkPart(int32_t yStart, int32_t yEnd, int32_t sa, int32_t ya, int32_t da, int32_t sb,
              int32_t yb, int32_t db, TSpan span) {
    int64_t y = static_cast<int64_t>(yStart) + 1;
    const int64_t last = yEnd;
    while (y <= last) {
        const int32_t low = static_cast<int32_t>(static_cast<uint64_t>(y) & 0xFFFF);
        if (low < kFirstRow) {
            y += kFirstRow - low;
            continue;
        }
        if (low > kLastRow) {
            y += 0x10000 - low + kFirstRow;
            continue;
        }
        int64_t stop = y + (kLastRow - low);
        if (stop > last) stop = last;
        int32_t xa = Add32(sa, Mul32(static_cast<int32_t>(y - ya), da));
        int32_t xb = Add32(sb, Mul32(static_cast<int32_t>(y - yb), db));
        for (;;) {
            span(static_cast<int16_t>(xa / 256), static_cast<int16_t>(xb / 256),
                 static_cast<int16_t>(y));
            if (y == stop) break;
            ++y;
            xa = Add32(xa, da);
            xb = Add32(xb, db);
        }
        ++y;
    }
}

// The triangle walk shared by FlatTriangle and AddTriangle: order the corners
// by y, then one span per row from y1 + 1 to y3.
template <class TSpan>
void WalkTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  TSpan span) {
    OrderByY(x1, y1, x2, y2);
    OrderByY(x1, y1, x3, y3);
    OrderByY(x2, y2, x3, y3);
    const int32_t d12 = Slope(Sub32(x2, x1), Sub32(y2, y1));
    const int32_t d13 = Slope(Sub32(x3, x1), Sub32(y3, y1));
    const int32_t d23 = Slope(Sub32(x3, x2), Sub32(y3, y2));
    const int32_t s1 = Mul32(x1, 256);
    const int32_t s2 = Mul32(x2, 256);
    if (y1 >= -32768 && y3 <= 32767) {
        // Every row is its own 16-bit value: the writable rows are one range.
        // Upper part: xa along edge 1-2, xb along the long edge 1-3.
        int32_t y = y1 + 1 > kFirstRow ? y1 + 1 : kFirstRow;
        int32_t stop = y2 < kLastRow ? y2 : kLastRow;
        int32_t xa = Add32(s1, Mul32(y - y1, d12));
        int32_t xb = Add32(s1, Mul32(y - y1, d13));
        for (; y <= stop; ++y) {
            span(static_cast<int16_t>(xa / 256), static_cast<int16_t>(xb / 256),
                 static_cast<int16_t>(y));
            xa = Add32(xa, d12);
            xb = Add32(xb, d13);
        }
        // Lower part: xa restarts exactly at x2 for edge 2-3.
        y = y2 + 1 > kFirstRow ? y2 + 1 : kFirstRow;
        stop = y3 < kLastRow ? y3 : kLastRow;
        xa = Add32(s2, Mul32(y - y2, d23));
        xb = Add32(s1, Mul32(y - y1, d13));
        for (; y <= stop; ++y) {
            span(static_cast<int16_t>(xa / 256), static_cast<int16_t>(xb / 256),
                 static_cast<int16_t>(y));
            xa = Add32(xa, d23);
            xb = Add32(xb, d13);
        }
        return;
    }
    // Rows beyond 16 bits: the writable rows recur every 65,536 rows.
    WalkPart(y1, y2, s1, y1, d12, s1, y1, d13, span);
    WalkPart(y2, y3, s2, y2, d23, s1, y1, d13, span);
}

// Orders the span ends and cuts them to the writable columns; false when
// nothing of the span is writable.
inline bool ClipSpan(int16_t x1, int16_t x2, int16_t y, int32_t& lo, int32_t& hi) {
    if (y < kFirstRow || y > kLastRow) return false;
    lo = x1;
    hi = x2;
    if (hi < lo) Exchange(lo, hi);
    if (lo < kFirstColumn) lo = kFirstColumn;
    if (hi > kLastColumn) hi = kLastColumn;
    return lo <= hi;
}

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

// HLine: every pixel of the span would go through PutPixel, which stores
// only the writable part; that part is filled at once.
inline void FillSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    int32_t lo, hi;
    if (!ClipSpan(x1, x2, y, lo, hi)) return;
    Fill(Buffer + y * kBufferWidth + lo, hi - lo + 1, colour);
}

// The same for a row already known to be writable, without branches but
// for a span that lies wholly beyond the left or right edge.
inline void FillRowSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    int32_t lo = x1 < x2 ? x1 : x2;
    int32_t hi = x1 < x2 ? x2 : x1;
    lo = lo < kFirstColumn ? kFirstColumn : lo;
    hi = hi > kLastColumn ? kLastColumn : hi;
    if (lo <= hi) [[likely]]
        Fill(Buffer + y * kBufferWidth + lo, hi - lo + 1, colour);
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

inline bool Within16(int32_t v) { return v >= -32768 && v <= 32767; }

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

void FlatTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  uint16_t colour) {
    const uint8_t c = static_cast<uint8_t>(colour);
    if (Within16(x1) && Within16(y1) && Within16(x2) && Within16(y2) && Within16(x3) &&
        Within16(y3)) [[likely]] {
        FlatTriangle16(x1, y1, x2, y2, x3, y3, c);
        return;
    }
    // The walk hands on writable rows only.
    WalkTriangle(x1, y1, x2, y2, x3, y3,
                 [c](int16_t a, int16_t b, int16_t y) { FillRowSpan(a, b, y, c); });
}

void AddTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                 int16_t amount) {
    WalkTriangle(x1, y1, x2, y2, x3, y3,
                 [amount](int16_t a, int16_t b, int16_t y) { AddHLine(a, b, y, amount); });
}

void HLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour) { FillSpan(x1, x2, y, colour); }

void AddHLine(int16_t x1, int16_t x2, int16_t y, int16_t amount) {
    int32_t lo, hi;
    if (!ClipSpan(x1, x2, y, lo, hi)) return;
    uint8_t* p = Buffer + y * kBufferWidth;
    for (int32_t x = lo; x <= hi; ++x) {
        int16_t sum = static_cast<int16_t>(p[x] + amount);
        if (sum > 255) sum = 255;
        p[x] = static_cast<uint8_t>(sum);
    }
}

// The offset walk of a line, with a 16-bit running offset and a 16-bit error
// term. The start point alone decides whether anything is drawn. A line whose
// end point lies off the screen is drawn up to its last pixel inside columns
// 0..319 and rows 0..199 and stops there: the offset would otherwise wrap
// onto a neighbouring row or leave Buffer. A line from inside to its end
// point on the screen never leaves it, so that stop changes none of its
// pixels.
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (x2 < x1) {
        const int16_t tx = x1, ty = y1;
        x1 = x2;
        y1 = y2;
        x2 = tx;
        y2 = ty;
    }
    const int16_t dx = static_cast<int16_t>(x2 - x1);
    const int16_t dy = static_cast<int16_t>(y2 - y1);
    const int32_t absDy = dy < 0 ? -static_cast<int32_t>(dy) : dy;
    int32_t steps, minor;    // M and m
    int32_t stepX, stepY;    // taken for every pixel
    int32_t extraX, extraY;  // taken when the error is >= 0
    if (absDy < dx) {
        steps = dx;
        minor = absDy;
        stepX = 1;
        stepY = 0;
        extraX = 0;
        extraY = dy < 0 ? -1 : 1;
    } else {
        steps = absDy;
        minor = dx;
        stepX = 0;
        stepY = dy < 0 ? -1 : 1;
        extraX = 1;
        extraY = 0;
    }
    if (!(0 < x1 && x1 < kBufferWidth && 0 < y1 && y1 < kBufferHeight)) return;

    const int32_t stepOffset = stepY * kBufferWidth + stepX;
    const int32_t extraOffset = extraY * kBufferWidth + extraX;
    const int32_t errorUp = 2 * (minor - steps);
    const int32_t errorDown = 2 * minor;
    int16_t error = static_cast<int16_t>(2 * minor - steps);
    uint16_t offset = static_cast<uint16_t>(y1 * kBufferWidth + x1);
    int32_t x = x1, y = y1;
    for (int32_t k = 0; k <= steps; ++k) {
        if (x < 0 || x >= kBufferWidth || y < 0 || y >= kBufferHeight) return;
        Buffer[offset] = colour;
        if (error >= 0) {
            error = static_cast<int16_t>(error + errorUp);
            offset = static_cast<uint16_t>(offset + extraOffset);
            x += extraX;
            y += extraY;
        } else {
            error = static_cast<int16_t>(error + errorDown);
        }
        offset = static_cast<uint16_t>(offset + stepOffset);
        x += stepX;
        y += stepY;
    }
}

// The square from -r to r less the corners beyond radius r + 1. Columns and
// rows that PutPixel would drop are not visited.
void FilledCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour) {
    if (r < 0) return;
    const int64_t limit = (static_cast<int64_t>(r) + 1) * (static_cast<int64_t>(r) + 1);
    int32_t iFrom = -r, iTo = r, jFrom = -r, jTo = r;
    if (iFrom < kFirstColumn - cx) iFrom = kFirstColumn - cx;
    if (iTo > kLastColumn - cx) iTo = kLastColumn - cx;
    if (jFrom < kFirstRow - cy) jFrom = kFirstRow - cy;
    if (jTo > kLastRow - cy) jTo = kLastRow - cy;
    for (int32_t i = iFrom; i <= iTo; ++i) {
        const int64_t ii = static_cast<int64_t>(i) * i;
        for (int32_t j = jFrom; j <= jTo; ++j) {
            if (ii + static_cast<int64_t>(j) * j <= limit)
                Buffer[(cy + j) * kBufferWidth + cx + i] = colour;
        }
    }
}
