// raster_parts.h - what the frame's triangle fill (core/gfx/raster.cpp)
// and the library's drawing operations (core/gfx/draw.cpp) share: PutPixel's
// writable area, the walk's wrapping 32-bit arithmetic, the order of two
// corners, and the fill of a span's bytes.
#pragma once

#include <cstdint>

namespace raster_parts {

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

// Sets n >= 1 bytes from p, which lies in a writable row, as the frame's
// fill sets a span (core/gfx/raster.cpp).
void FillSpanBytes(uint8_t* p, int32_t n, uint8_t colour);

}  // namespace raster_parts
