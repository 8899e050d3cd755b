// draw.cpp - the graphics library's drawing operations into Buffer beside
// the frame's fill: triangles of any corners, the additive triangle, spans,
// lines and discs.
//
// The library's API beside the frame's fast path: the frame fills its faces
// through core/gfx/raster.cpp and calls none of these. FlatTriangle hands
// corners within 16 bits to the frame's fill (FlatTriangleWithin16) and
// walks the others here; AddTriangle walks them all here. Each operation is
// held against literal pixels in tests/unit/raster_test.cpp, the walk for
// corners beyond 16 bits against ref::FlatTriangle of
// tests/support/reference_impl.h as well.
//
// The walk keeps its edge positions in signed 32-bit fixed point with 8
// fraction bits and wraps like 32-bit registers; the span ends and the row
// reach the span operations as the low 16 bits of their values. Rows and
// columns that PutPixel would drop are skipped instead of walked: the edge
// positions after n rows are exactly start + n * slope (modulo 2^32), so a
// triangle far larger than the screen costs only its visible part, and the
// pixels written are the same as those of a full walk.
#include "core/gfx/draw.h"

#include "core/gfx/framebuffer.h"
#include "core/gfx/raster.h"
#include "core/gfx/raster_parts.h"

namespace {

using namespace raster_parts;

// Slope of an edge in 1/256 pixel per row: (dx * 256) / dy truncated toward
// zero; 0 for an edge without height.
inline int32_t Slope(int32_t dx, int32_t dy) {
    if (dy == 0) return 0;
    const int32_t num = Mul32(dx, 256);
    if (dy == -1) return Sub32(0, num);  // the one quotient that would not fit
    return num / dy;
}

inline void Exchange(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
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

// The triangle walk of AddTriangle, and of FlatTriangle for corners beyond
// 16 bits: order the corners by y, then one span per row from y1 + 1 to y3.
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

// HLine: every pixel of the span would go through PutPixel, which stores
// only the writable part; that part is filled at once.
inline void FillSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    int32_t lo, hi;
    if (!ClipSpan(x1, x2, y, lo, hi)) return;
    FillSpanBytes(Buffer + y * kBufferWidth + lo, hi - lo + 1, colour);
}

// The same for a row already known to be writable, without branches but
// for a span that lies wholly beyond the left or right edge.
inline void FillRowSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    int32_t lo = x1 < x2 ? x1 : x2;
    int32_t hi = x1 < x2 ? x2 : x1;
    lo = lo < kFirstColumn ? kFirstColumn : lo;
    hi = hi > kLastColumn ? kLastColumn : hi;
    if (lo <= hi) [[likely]]
        FillSpanBytes(Buffer + y * kBufferWidth + lo, hi - lo + 1, colour);
}

inline bool Within16(int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

void FlatTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  uint16_t colour) {
    const uint8_t c = static_cast<uint8_t>(colour);
    if (Within16(x1) && Within16(y1) && Within16(x2) && Within16(y2) && Within16(x3) &&
        Within16(y3)) [[likely]] {
        FlatTriangleWithin16(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                             static_cast<int16_t>(x2), static_cast<int16_t>(y2),
                             static_cast<int16_t>(x3), static_cast<int16_t>(y3), c);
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
