// smooth_check.cpp - the WebAssembly build's smoothing paths against the
// pixel-by-pixel walk of tests/support/reference_impl.h, bit for bit, on the
// random and hard pictures of tests/support/smooth_pictures.h. Run under
// Node.js by scripts/test-web (node build-wasm/vexa-smooth-check.js); it
// prints a line per path and ends with status 1 at the first difference, 2
// when the module has no simd128 path.
#include <cstdio>
#include <cstring>
#include <random>

#include "core/demo/smooth.h"
#include "core/gfx/framebuffer.h"
#include "tests/support/reference_impl.h"
#include "tests/support/smooth_pictures.h"

namespace {

const char* const kNames[kSmoothPaths] = {"pixels", "sse2", "avx2", "simd128"};

uint8_t Picture[kBufferBytes];
uint8_t Expected[kBufferBytes];

// Buffer holds Picture smoothed by Smooth; true when it is Expected.
bool SameAsReference(const char* path, const char* what, int k) {
    std::memcpy(Buffer, Picture, kBufferBytes);
    Smooth();
    for (uint32_t i = 0; i < kBufferBytes; ++i)
        if (Buffer[i] != Expected[i]) {
            std::printf("FAIL %s: %s picture %d differs at (%u, %u): %u, the walk gives %u\n", path,
                        what, k, i % kBufferWidth, i / kBufferWidth, Buffer[i], Expected[i]);
            return false;
        }
    return true;
}

void MakeExpected() {
    std::memcpy(Expected, Picture, kBufferBytes);
    ref::Smooth(Expected);
}

}  // namespace

int main() {
    if (!SmoothPathAvailable(kSmoothSimd128) || FastestSmoothPath() != kSmoothSimd128) {
        std::printf("FAIL: the module takes the %s path, not simd128\n",
                    kNames[FastestSmoothPath()]);
        return 2;
    }
    constexpr int kRandom = 300;
    for (int p = 0; p < kSmoothPaths; ++p) {
        const TSmoothPath path = static_cast<TSmoothPath>(p);
        if (!SmoothPathAvailable(path)) continue;
        UseSmoothPath(path);
        std::mt19937 rng(5);
        for (int k = 0; k < kRandom; ++k) {
            smooth_pictures::RandomPicture(Picture, k, rng);
            MakeExpected();
            if (!SameAsReference(kNames[p], "random", k)) return 1;
        }
        for (int k = 0; k < smooth_pictures::kHardPictures; ++k) {
            smooth_pictures::HardPicture(Picture, k);
            MakeExpected();
            if (!SameAsReference(kNames[p], "hard", k)) return 1;
        }
        // Smooth twice in a row: what one pass leaves for the next.
        std::mt19937 again(9);
        smooth_pictures::RandomPicture(Picture, 0, again);
        MakeExpected();
        if (!SameAsReference(kNames[p], "random", 0)) return 1;
        std::printf("ok: smoothing on %s: %d random and %d hard pictures as the walk gives them\n",
                    kNames[p], kRandom, smooth_pictures::kHardPictures);
    }
    return 0;
}
