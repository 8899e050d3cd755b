// raster_check.cpp - vexa-raster-check, built for WebAssembly and run under
// Node.js by scripts/test-web: the triangles of tests/support/raster_cases.h
// through every way in to the fast walk (spans blended with SIMD128 there),
// against the straightforward walk, bit for bit, as the unit tests hold them
// natively. Prints the count and exits with 1 at the first difference.
#include <cstdio>
#include <vector>

#include "tests/support/raster_cases.h"

int main() {
    using namespace raster_cases;
    static uint8_t expected[kBufferBytes];
    std::vector<TTriangle> all;
    ForEachTriangle([&all](const TTriangle& t) { all.push_back(t); });
    for (size_t i = 0; i < all.size(); ++i) {
        for (const TEntry entry : {kFlatTriangle, kFlatTriangleWithin16}) {
            if (!FillsLikeTheStraightforwardWalk(&all[i], 1, entry, expected)) {
                const TTriangle& t = all[i];
                std::printf("FAIL raster: case %zu (%d,%d %d,%d %d,%d) through entry %d differs\n",
                            i, t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, static_cast<int>(entry));
                return 1;
            }
        }
    }
    for (size_t i = 0; i + 5 <= all.size(); i += 5) {
        if (!FillsLikeTheStraightforwardWalk(&all[i], 5, kFlatTriangles16, expected)) {
            std::printf("FAIL raster: cases %zu to %zu in one FlatTriangles16 differ\n", i, i + 4);
            return 1;
        }
    }
    std::printf("ok: raster: %zu triangles fill as the straightforward walk fills them\n",
                all.size());
    return 0;
}
