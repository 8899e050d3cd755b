// reference_impl.h - the straightforward twins of the fast paths, each of
// them named in the head of its fast file: the triangle walk (every row
// walked, every pixel through PutPixel) of core/gfx/raster.cpp, the face
// pass (both projections of every corner at every face) of
// core/demo/face_pass.cpp, the depth sort (every pair of every pass
// compared) of core/demo/depth_sort.cpp and the smoothing filter (every
// pixel of the chain one after the other) of core/demo/smooth.cpp. The
// rotation's twin is tests/support/reference_rotation.h. The tests compare
// the fast code with them bit for bit and the benchmarks time them as the
// baseline.
#pragma once

#include <cstdint>

#include "core/demo/model.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex.h"
#include "core/types/extended.h"

namespace ref {

// HLine, straightforwardly: every pixel through PutPixel, with a 32-bit loop counter.
inline void HLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    if (x2 < x1) {
        const int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    for (int32_t x = x1; x <= x2; ++x)
        PutPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(static_cast<int32_t>(y)), colour);
}

// The walk of FlatTriangle and of the frame's fill (FlatTriangleWithin16,
// FlatTriangles16), straightforwardly, in wrapping 32-bit registers.
inline void FlatTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                         uint16_t colour) {
    auto swap = [](int32_t& a, int32_t& b) {
        const int32_t t = a;
        a = b;
        b = t;
    };
    if (y1 > y2) swap(x1, x2), swap(y1, y2);
    if (y1 > y3) swap(x1, x3), swap(y1, y3);
    if (y2 > y3) swap(x2, x3), swap(y2, y3);
    auto slope = [](int32_t xa, int32_t ya, int32_t xb, int32_t yb) -> int32_t {
        if (ya == yb) return 0;
        const int64_t num = static_cast<int32_t>(static_cast<uint32_t>(xb - xa) * 256u);
        return static_cast<int32_t>(num / (static_cast<int64_t>(yb) - ya));
    };
    const uint32_t d12 = static_cast<uint32_t>(slope(x1, y1, x2, y2));
    const uint32_t d13 = static_cast<uint32_t>(slope(x1, y1, x3, y3));
    const uint32_t d23 = static_cast<uint32_t>(slope(x2, y2, x3, y3));
    uint32_t xa = static_cast<uint32_t>(x1) * 256u, xb = xa;
    int32_t y = y1;
    const uint8_t c = static_cast<uint8_t>(colour);
    while (y != y2) {
        ++y;
        xa += d12;
        xb += d13;
        HLine(static_cast<int16_t>(static_cast<int32_t>(xa) / 256),
              static_cast<int16_t>(static_cast<int32_t>(xb) / 256), static_cast<int16_t>(y), c);
    }
    xa = static_cast<uint32_t>(x2) * 256u;
    while (y != y3) {
        ++y;
        xa += d23;
        xb += d13;
        HLine(static_cast<int16_t>(static_cast<int32_t>(xa) / 256),
              static_cast<int16_t>(static_cast<int32_t>(xb) / 256), static_cast<int16_t>(y), c);
    }
}

// DrawFace, straightforwardly: both projections of every corner, then the test.
inline void DrawFace(TVertex first, TVertex second, TVertex third, uint8_t colour) {
    const int16_t x1 = first.ScreenX(), y1 = first.ScreenY();
    const int16_t x2 = second.ScreenX(), y2 = second.ScreenY();
    const int16_t x3 = third.ScreenX(), y3 = third.ScreenY();
    const uint32_t left = static_cast<uint32_t>(x1 - x2) * static_cast<uint32_t>(y3 - y2);
    const uint32_t right = static_cast<uint32_t>(x2 - x3) * static_cast<uint32_t>(y2 - y1);
    const int16_t cross = static_cast<int16_t>(left - right);
    if (cross > 5) FlatTriangle(x1, y1, x2, y2, x3, y3, colour);
}

// DrawModel, straightforwardly.
inline void DrawModel() {
    for (int i = 0; i < kFaceCount; ++i) {
        const TVertex& a = Vertices[Faces[i].A];
        const TVertex& b = Vertices[Faces[i].B];
        const TVertex& c = Vertices[Faces[i].C];
        const int32_t e = ExtTrunc(((ExtFromInt(690) - ExtFromDouble(a.RZ)) - ExtFromDouble(b.RZ)) -
                                   ExtFromDouble(c.RZ));
        int16_t shade = static_cast<int16_t>(static_cast<int16_t>(e / 2) - 255);
        if (shade < 0) shade = 0;
        if (shade > 250) shade = 250;
        Faces[i].Depth = static_cast<int16_t>(e);
        ref::DrawFace(a, b, c, static_cast<uint8_t>(shade));
    }
}

// SortFaces, straightforwardly: full passes of the bubble sort; returns the passes.
inline uint16_t SortFaces() {
    int16_t bound = kFaceCount - 1;
    bool swapped;
    uint16_t passes = 0;
    do {
        bound = static_cast<int16_t>(bound - 1);
        swapped = false;
        ++passes;
        for (int i = 0; i <= bound; ++i) {
            if (Faces[i + 1].Depth < Faces[i].Depth) {
                const TFace t = Faces[i];
                Faces[i] = Faces[i + 1];
                Faces[i + 1] = t;
                swapped = true;
            }
        }
    } while (swapped);
    return passes;
}

// Smooth, straightforwardly, on any 64,000-byte picture.
inline void Smooth(uint8_t* b) {
    for (int i = 320; i <= 63678; ++i)
        b[i] = static_cast<uint8_t>((b[i - 320] + b[i + 320] + b[i - 1] + b[i + 1]) >> 2);
}

}  // namespace ref
