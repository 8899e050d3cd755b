// smooth_pictures.h - pictures for the smoothing filter's comparisons with
// the pixel-by-pixel walk: random ones of six kinds, and hard ones (lit
// pixels at every edge, corner and lane boundary, rows lit up to column
// 319, and the pictures that drive the lanes' sums to their largest). The
// unit tests and the WebAssembly check (tests/web/smooth_check.cpp) share
// them; header only, with nothing of GoogleTest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/gfx/framebuffer.h"

namespace smooth_pictures {

constexpr int kWidth = kBufferWidth;
constexpr int kHeight = kBufferBytes / kBufferWidth;

inline void Put(uint8_t* b, int x, int y, int v) { b[y * kWidth + x] = static_cast<uint8_t>(v); }
inline void Run(uint8_t* b, int x, int y, int length, int v) {
    for (int i = x; i < x + length && i < kWidth; ++i) Put(b, i, y, v);
}

constexpr int kRandomKinds = 6;

// Random picture number k (its kind is k % kRandomKinds) into b.
inline void RandomPicture(uint8_t* b, int k, std::mt19937& rng) {
    const int kind = k % kRandomKinds;
    std::memset(b, 0, kBufferBytes);
    if (kind == 0) {  // noise everywhere, borders included
        for (uint32_t i = 0; i < kBufferBytes; ++i) b[i] = static_cast<uint8_t>(rng());
    } else if (kind == 1) {  // sparse bright dots
        for (int n = 0; n < 40; ++n)
            b[rng() % kBufferBytes] = static_cast<uint8_t>(128 + rng() % 128);
    } else if (kind == 2) {  // flat rectangles, some touching the edges
        for (int n = 0; n < 4; ++n) {
            const int x0 = static_cast<int>(rng() % 320), y0 = static_cast<int>(rng() % 200);
            const int x1 = std::min(319, x0 + static_cast<int>(rng() % 120));
            const int y1 = std::min(199, y0 + static_cast<int>(rng() % 80));
            const uint8_t v = static_cast<uint8_t>(rng());
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) Put(b, x, y, v);
        }
    } else if (kind == 3) {  // bright columns at the row ends
        for (int y = 0; y < 200; ++y) {
            Put(b, 0, y, static_cast<uint8_t>(rng()));
            Put(b, 319, y, static_cast<uint8_t>(rng()));
            Put(b, 1 + static_cast<int>(rng() % 8), y, static_cast<uint8_t>(rng()));
        }
    } else if (kind == 4) {  // small values, whose carries die slowly
        for (uint32_t i = 0; i < kBufferBytes; ++i)
            b[i] = static_cast<uint8_t>(rng() % 5 == 0 ? rng() % 4 : 0);
    } else {  // one random row range of noise
        const int y0 = static_cast<int>(rng() % 200),
                  y1 = std::min(199, y0 + static_cast<int>(rng() % 10));
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 320; ++x) Put(b, x, y, static_cast<uint8_t>(rng()));
    }
}

// The columns and rows where the walk and the lanes change: the row ends,
// the boundaries of groups of 8 and 16, the carries' reach of three and
// four pixels; the border rows, the first and last filtered rows and the
// last shown rows (189, 190).
constexpr int kEdgeColumns[] = {0,   1,   2,   3,   4,   5,   7,   8,   9,   15,
                                16,  17,  31,  32,  159, 160, 296, 303, 304, 305,
                                311, 312, 313, 314, 315, 316, 317, 318, 319};
constexpr int kEdgeRows[] = {0, 1, 2, 3, 100, 189, 190, 196, 197, 198, 199};
constexpr int kEdgeColumnCount = sizeof kEdgeColumns / sizeof kEdgeColumns[0];
constexpr int kEdgeRowCount = sizeof kEdgeRows / sizeof kEdgeRows[0];

// The hard pictures, numbered 0..kHardPictures-1:
//   a single pixel of 255 (or 3, whose carries die at once) at each edge
//     column of each edge row;
//   a row lit (255) from each edge column up to column 319, on each edge row;
//   a run of 255 of each length 1, 7, 8, 9, 15, 16, 17 from each column
//     0..32 of row 50;
//   pictures that drive the lanes' sums up: all 255 (every a is 765, every P
//     65,025, every sum 65,280), 255 but for one row or column of 0, stripes
//     and checkers of 255 and 0 of periods 2..17, random values 250..255,
//     random 0 and 255, and the bottom rows full of 255 up to column 318.
constexpr int kSinglePixels = 2 * kEdgeColumnCount * kEdgeRowCount;
constexpr int kFullRows = kEdgeColumnCount * kEdgeRowCount;
constexpr int kRunLengths[] = {1, 7, 8, 9, 15, 16, 17};
constexpr int kRunLengthCount = sizeof kRunLengths / sizeof kRunLengths[0];
constexpr int kLaneRuns = 33 * kRunLengthCount;
constexpr int kPeriods = 16;  // 2..17
constexpr int kLargeSums = 3 + 3 * kPeriods + 4;
constexpr int kHardPictures = kSinglePixels + kFullRows + kLaneRuns + kLargeSums;

// Hard picture k into b.
inline void HardPicture(uint8_t* b, int k) {
    std::memset(b, 0, kBufferBytes);
    if (k < kSinglePixels) {
        const int value = k % 2 ? 3 : 255;
        k /= 2;
        Put(b, kEdgeColumns[k % kEdgeColumnCount], kEdgeRows[k / kEdgeColumnCount], value);
        return;
    }
    k -= kSinglePixels;
    if (k < kFullRows) {
        const int x = kEdgeColumns[k % kEdgeColumnCount];
        Run(b, x, kEdgeRows[k / kEdgeColumnCount], kWidth - x, 255);
        return;
    }
    k -= kFullRows;
    if (k < kLaneRuns) {
        Run(b, k / kRunLengthCount, 50, kRunLengths[k % kRunLengthCount], 255);
        return;
    }
    k -= kLaneRuns;
    std::mt19937 rng(static_cast<uint32_t>(k));
    if (k == 0) {
        std::memset(b, 255, kBufferBytes);
    } else if (k == 1) {  // 255 but for row 100
        std::memset(b, 255, kBufferBytes);
        Run(b, 0, 100, kWidth, 0);
    } else if (k == 2) {  // 255 but for column 0
        std::memset(b, 255, kBufferBytes);
        for (int y = 0; y < kHeight; ++y) Put(b, 0, y, 0);
    } else if (k < 3 + 3 * kPeriods) {
        const int period = 2 + (k - 3) % kPeriods, form = (k - 3) / kPeriods;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int at = form == 0 ? x : form == 1 ? y : x + y;  // columns, rows, checkers
                Put(b, x, y, at % period == 0 ? 0 : 255);
            }
    } else if (k == 3 + 3 * kPeriods) {  // random 250..255
        for (uint32_t i = 0; i < kBufferBytes; ++i) b[i] = static_cast<uint8_t>(250 + rng() % 6);
    } else if (k == 4 + 3 * kPeriods) {  // random 0 and 255
        for (uint32_t i = 0; i < kBufferBytes; ++i) b[i] = rng() % 2 ? 255 : 0;
    } else if (k == 5 + 3 * kPeriods) {  // 0 and 255 in runs of random length
        int v = 0;
        for (uint32_t i = 0; i < kBufferBytes;) {
            const uint32_t n = 1 + rng() % 24;
            for (uint32_t j = 0; j < n && i < kBufferBytes; ++j) b[i++] = static_cast<uint8_t>(v);
            v ^= 255;
        }
    } else {  // rows 196..199 full of 255, the last filtered pixel's neighbours too
        for (int y = 196; y < kHeight; ++y) Run(b, 0, y, kWidth, 255);
    }
}

}  // namespace smooth_pictures
