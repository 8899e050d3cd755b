// smooth.h - the in-place 4-neighbour smoothing filter over Buffer.
#pragma once

// Replaces every pixel at offsets 320..63,678, in increasing order, by the
// average of its four neighbours (upper and left already smoothed).
void Smooth();

// The ways through the filter, all with the same result: the pixel-by-pixel
// walk (every build), the lanes of SSE2 and of AVX2 (x86-64; AVX2 where the
// processor and the system have it) and of WebAssembly's simd128 (a module
// built with it). The DOS image has the walk and none of the functions below.
enum TSmoothPath { kSmoothPixels, kSmoothSse2, kSmoothAvx2, kSmoothSimd128, kSmoothPaths };

// Whether this build, on this machine, has `path`.
bool SmoothPathAvailable(TSmoothPath path);
// The fastest path available.
TSmoothPath FastestSmoothPath();
// The path Smooth takes: FastestSmoothPath, chosen at the first call,
// unless UseSmoothPath chose another.
TSmoothPath SmoothPath();
// Makes Smooth take `path` from now on, when it is available (the tests and
// the benchmarks).
void UseSmoothPath(TSmoothPath path);
