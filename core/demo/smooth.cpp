// smooth.cpp - the in-place 4-neighbour smoothing filter over Buffer.
//
// The fast filter: every path of it matches ref::Smooth (every pixel of the
// chain one after the other) in tests/support/reference_impl.h bit for bit;
// proof: tests/unit/smooth_test.cpp, and in WebAssembly
// tests/web/smooth_check.cpp, both on the pictures of
// tests/support/smooth_pictures.h.
//
// The filter replaces pixel i (offsets 320..63,678, in increasing order) by
// (up + down + left + right) >> 2, where up and left already hold their new
// values. With a_i = up_new + down_old + right_old (at most 765), which is
// known for a whole row once the row above is done, the pass is one chain
// through the whole buffer (the left neighbour of column 0 is column 319 of
// the row above):
//
//     v_i = (a_i + v_(i-1)) >> 2.
//
// Since floor((a + floor(b / 4)) / 4) = floor((4a + b) / 16) for whole
// numbers, four steps of the chain fold into one,
//
//     v_i = (P_i + v_(i-4)) >> 8,   P_i = 64 a_i + 16 a_(i-1) + 4 a_(i-2) + a_(i-3),
//
// and two of those into v_i = (P_i + ((P_(i-4) + v_(i-8)) >> 8)) >> 8, where
// the inner value is itself a value of the chain (0..255) and every P at
// most 85 * 765 = 65,025, so that each sum stays below 65,536. So eight
// neighbouring pixels do not depend on each other: the chain runs eight
// pixels at a time in 16-bit lanes, with exactly the values of the
// pixel-by-pixel walk (core/demo/smooth_lanes.inc, over SSE2, over AVX2 and over
// WebAssembly's simd128).
//
// Per row only the columns where a may be non-zero are walked (from the
// extents of the rows above, at and below): left of them the carry from the
// row above dies out within three pixels (each step divides it by 4), right
// of them the last value does the same within four, and beyond that the
// pixels were 0 already (they are the right neighbours of columns with a of
// 0) and stay 0.
//
// Without vector instructions (DOS, the generic-simd build) the lanes would
// be taken apart into scalars; there the chain runs pixel by pixel, over the
// columns where a may be non-zero and the four after them. Every build has
// that walk; on x86-64 the first call of Smooth takes the AVX2 lanes when
// the processor has AVX2 and the system saves its registers (cpuid and
// xgetbv), else the SSE2 lanes; a WebAssembly module built with simd128
// takes those. SmoothPathAvailable and UseSmoothPath let the tests and the
// benchmarks run each path there is.
#include "core/demo/smooth.h"

#include <cstring>

#include "core/gfx/framebuffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#define VEXA_SMOOTH_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__SSE2__) || defined(__wasm_simd128__)
#define VEXA_SMOOTH_LANES 1  // a choice of paths, made at the first call
#endif

namespace {

constexpr int kWidth = kBufferWidth;
constexpr int kFirstRow = 1;
constexpr int kLastRow = kBufferHeight - 2;

// Columns lo..hi bound the non-zero bytes of a row; lo > hi when it is all 0.
struct TExtent {
    int Lo, Hi;
};
constexpr TExtent kEmpty = {kWidth, -1};

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// The columns of a row where a may be non-zero, from the extents of the row
// above (`up`, new values), of the row itself and of the row below (`here`,
// `down`, old values): below the row above and the row below, left of this
// row's own pixels, and column 319 when the row below starts with one;
// within 0..last. Lo > Hi when a is 0 all along.
inline TExtent WalkedColumns(int last, TExtent up, TExtent here, TExtent down) {
    TExtent w = {Min(Min(up.Lo, down.Lo), here.Lo - 1), Max(Max(up.Hi, down.Hi), here.Hi - 1)};
    if (down.Lo == 0) w.Hi = kWidth - 1;
    if (w.Lo < 0) w.Lo = 0;
    if (w.Hi > last) w.Hi = last;
    return w;
}

// The pixel-by-pixel walk.
namespace pixels {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The non-zero extent of the 320 bytes at `row`, scanned 16 bytes at a time
// from each end, then byte by byte within the block found.
TExtent ExtentOf(const uint8_t* row) {
    auto nonZero = [row](int x) {
        return (Load32(row + x) | Load32(row + x + 4) | Load32(row + x + 8) |
                Load32(row + x + 12)) != 0;
    };
    int lo = 0;
    while (lo < kWidth && !nonZero(lo)) lo += 16;
    if (lo == kWidth) return kEmpty;
    while (row[lo] == 0) ++lo;
    int hi = kWidth - 16;
    while (!nonZero(hi)) hi -= 16;
    hi += 15;
    while (row[hi] == 0) --hi;
    return TExtent{lo, hi};
}

// Keeps the compiler from regrouping the additions into v: each neighbour
// is then added into v as it is loaded, where a sum of the three would
// take a register more and a move into v, an instruction a pixel on i386.
inline void KeepInRegister(uint32_t& v) {
#if defined(__i386__)
    asm("" : "+r"(v));
#else
    (void)v;
#endif
}

// One row. `up` is the extent of the row above (new values), `here` and
// `down` those of this row and the row below (old values); the result is the
// extent of this row's new values. Row 1 needs nothing of its own here: the
// chain starts from column 319 of row 0 as from any other row's.
TExtent SmoothRow(uint8_t* row, int last, bool, TExtent up, TExtent here, TExtent down) {
    const TExtent walked = WalkedColumns(last, up, here, down);
    const int lo = walked.Lo, hi = walked.Hi;
    // Left of the walked columns a is 0: the value carried from the row
    // above dies out within three pixels (and the pixels there were 0 from
    // column 3 on).
    uint32_t v = row[-1];
    const int carried = lo <= hi ? Min(lo, 3) : 3;
    for (int x = 0; x < carried; ++x) {
        v >>= 2;
        row[x] = static_cast<uint8_t>(v);
    }
    if (lo > hi)  // the carry only, falling from column 0 on
        return row[0] == 0 ? kEmpty : TExtent{0, row[1] == 0 ? 0 : row[2] == 0 ? 1 : 2};
    if (lo > 3) v = 0;
    uint8_t* p = row + lo;
#pragma GCC unroll 4
    for (uint8_t* const stop = row + hi + 1; p != stop; ++p) {
        v += p[-kWidth];
        KeepInRegister(v);
        v += p[kWidth];
        KeepInRegister(v);
        v += p[1];
        v >>= 2;
        *p = static_cast<uint8_t>(v);
    }
    int x = hi + 1;
    // Right of hi, a is 0 again: the last value dies out within four pixels,
    // and the pixels beyond were 0 already.
    const int end = Min(last, hi + 4);
    for (; x <= end; ++x) {
        v >>= 2;
        row[x] = static_cast<uint8_t>(v);
    }

    // The extent of the new values, as tight as they are (a loose bound
    // would widen the walk of every row below): the columns written are
    // 0..carried-1 and lo..end, every other one is 0.
    int newHi = end;
    while (newHi >= lo && row[newHi] == 0) --newHi;
    if (newHi < lo) {
        newHi = carried - 1;
        while (newHi >= 0 && row[newHi] == 0) --newHi;
        if (newHi < 0) return kEmpty;
    }
    int newLo = 0;
    while (newLo < carried && row[newLo] == 0) ++newLo;
    if (newLo == carried)
        for (newLo = lo; row[newLo] == 0; ++newLo) {}
    return TExtent{newLo, newHi};
}

// The whole pass, row by row (in a build without lanes, Smooth itself).
[[gnu::always_inline]] inline void SmoothRows() {
    TExtent up = ExtentOf(Buffer);
    TExtent here = ExtentOf(Buffer + kWidth);
    for (int y = kFirstRow; y <= kLastRow; ++y) {
        uint8_t* row = Buffer + y * kWidth;
        const TExtent down = ExtentOf(row + kWidth);
        up =
            SmoothRow(row, y == kLastRow ? kWidth - 2 : kWidth - 1, y == kFirstRow, up, here, down);
        here = down;
    }
}

#if defined(VEXA_SMOOTH_LANES)
void SmoothPixels() { SmoothRows(); }
#endif

}  // namespace pixels

#if defined(VEXA_SMOOTH_LANES)

// What every lane layer takes the same, whatever its vector instructions.

// Eight 16-bit lanes, a vector of the compiler's.
constexpr int kLanes = 8;
typedef uint16_t TLanes __attribute__((vector_size(16)));

// Columns 0..2 of a row whose a is 0 there: the value carried from the row
// above (`carry`, column 319 of it) dying out.
inline void CarryDyingOut(uint8_t* row, uint32_t carry) {
    row[0] = static_cast<uint8_t>(carry >> 2);
    row[1] = static_cast<uint8_t>(carry >> 4);
    row[2] = static_cast<uint8_t>(carry >> 6);
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first and the last non-zero byte of a non-zero little-endian word,
// through the 32-bit bit scans (which every target has as an instruction).
inline int FirstByte(uint64_t bits) {
    const uint32_t low = static_cast<uint32_t>(bits);
    return low ? __builtin_ctz(low) / 8 : 4 + __builtin_ctz(static_cast<uint32_t>(bits >> 32)) / 8;
}
inline int LastByte(uint64_t bits) {
    const uint32_t high = static_cast<uint32_t>(bits >> 32);
    return high ? 7 - __builtin_clz(high) / 8 : 3 - __builtin_clz(static_cast<uint32_t>(bits)) / 8;
}

#endif

#if defined(__SSE2__)

// Eight lanes of SSE2.
namespace sse2 {

// Eight bytes from p, widened to the lanes.
inline TLanes LoadBytes(const uint8_t* p) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return reinterpret_cast<TLanes>(_mm_unpacklo_epi8(b, _mm_setzero_si128()));
}
// Stores the eight lanes at p as bytes; they hold 0..255 here, so
// narrowing keeps every value.
inline void StoreBytes(uint8_t* p, TLanes v) {
    const __m128i w = reinterpret_cast<__m128i>(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
}

template <int k>
inline TLanes Behind(TLanes before, TLanes now) {
    return reinterpret_cast<TLanes>(
        _mm_or_si128(_mm_srli_si128(reinterpret_cast<__m128i>(before), 16 - 2 * k),
                     _mm_slli_si128(reinterpret_cast<__m128i>(now), 2 * k)));
}

// The extents are scanned 16 bytes at a time: a bit for each non-zero one.
constexpr int kScanBytes = 16;
inline uint32_t NonZeroBits(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) &
           0xFFFFu;
}

#include "core/demo/smooth_lanes.inc"

}  // namespace sse2

#endif

#if defined(VEXA_SMOOTH_AVX2)

// Eight lanes again, compiled for AVX2 whatever the build's own instruction
// set and taken only where the processor has it: the three-operand (VEX)
// forms, widening loads (vpmovzxbw), one vpalignr for each shift between
// groups, and the extents scanned 32 bytes at a time. (Sixteen lanes, with
// the fold of sixteen steps, were slower: AVX2 shifts bytes only within
// each 128-bit half, so every shift between groups takes a vperm2i128 and
// a vpalignr, and the shuffles bound the loop.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

inline TLanes LoadBytes(const uint8_t* p) {
    return reinterpret_cast<TLanes>(
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline void StoreBytes(uint8_t* p, TLanes v) {
    const __m128i w = reinterpret_cast<__m128i>(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
}

template <int k>
inline TLanes Behind(TLanes before, TLanes now) {
    return reinterpret_cast<TLanes>(_mm_alignr_epi8(reinterpret_cast<__m128i>(now),
                                                    reinterpret_cast<__m128i>(before), 16 - 2 * k));
}

// The extents are scanned 32 bytes at a time: a bit for each non-zero one.
constexpr int kScanBytes = 32;
inline uint32_t NonZeroBits(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

#include "core/demo/smooth_lanes.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Whether the processor has AVX2 and the system saves the YMM registers
// (the OSXSAVE bit, then XCR0's SSE and AVX state bits).
bool ProcessorHasAvx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    uint32_t xcr0, xcr0High;
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & bit_AVX2) != 0;
}

#endif

#if defined(__wasm_simd128__)

// Eight lanes of WebAssembly's simd128.
namespace simd128 {

inline TLanes LoadBytes(const uint8_t* p) {
    return reinterpret_cast<TLanes>(wasm_u16x8_load8x8(p));
}
inline void StoreBytes(uint8_t* p, TLanes v) {
    const v128_t w = reinterpret_cast<v128_t>(v);
    wasm_v128_store64_lane(p, wasm_u8x16_narrow_i16x8(w, w), 0);
}

// One shuffle of the two.
template <int k>
inline TLanes Behind(TLanes before, TLanes now) {
    return __builtin_shufflevector(before, now, 8 - k, 9 - k, 10 - k, 11 - k, 12 - k, 13 - k,
                                   14 - k, 15 - k);
}

// The extents are scanned 16 bytes at a time: a bit for each non-zero one.
constexpr int kScanBytes = 16;
inline uint32_t NonZeroBits(const uint8_t* p) {
    return wasm_i8x16_bitmask(wasm_i8x16_ne(wasm_v128_load(p), wasm_i8x16_splat(0)));
}

#include "core/demo/smooth_lanes.inc"

}  // namespace simd128

#endif

#if defined(VEXA_SMOOTH_LANES)

using TPass = void (*)();

// The passes of this build by path, null where a path is not built.
constexpr TPass kPasses[kSmoothPaths] = {
    pixels::SmoothPixels,
#if defined(__SSE2__)
    sse2::SmoothLanes,
#else
    nullptr,
#endif
#if defined(VEXA_SMOOTH_AVX2)
    avx2::SmoothLanes,
#else
    nullptr,
#endif
#if defined(__wasm_simd128__)
    simd128::SmoothLanes,
#else
    nullptr,
#endif
};

// The path Smooth takes; kSmoothPaths until the first call chooses.
TSmoothPath Chosen = kSmoothPaths;

#endif

}  // namespace

void Smooth() {
#if defined(VEXA_SMOOTH_LANES)
    kPasses[SmoothPath()]();
#else
    pixels::SmoothRows();
#endif
}

// The choice of paths. The DOS image (i386 without SSE2) has one path and
// never asks, so it has none of these (which would also change the code of
// Smooth there); i686 Linux with SSE2 has the lanes and chooses.
#if !defined(__i386__) || defined(VEXA_SMOOTH_LANES)

bool SmoothPathAvailable(TSmoothPath path) {
#if defined(VEXA_SMOOTH_AVX2)
    if (path == kSmoothAvx2) return ProcessorHasAvx2();
#endif
#if defined(VEXA_SMOOTH_LANES)
    return path >= 0 && path < kSmoothPaths && kPasses[path] != nullptr;
#else
    return path == kSmoothPixels;
#endif
}

TSmoothPath FastestSmoothPath() {
    const TSmoothPath fastestFirst[] = {kSmoothAvx2, kSmoothSimd128, kSmoothSse2};
    for (TSmoothPath path : fastestFirst)
        if (SmoothPathAvailable(path)) return path;
    return kSmoothPixels;
}

TSmoothPath SmoothPath() {
#if defined(VEXA_SMOOTH_LANES)
    if (Chosen == kSmoothPaths) Chosen = FastestSmoothPath();
    return Chosen;
#else
    return kSmoothPixels;
#endif
}

void UseSmoothPath(TSmoothPath path) {
#if defined(VEXA_SMOOTH_LANES)
    if (SmoothPathAvailable(path)) Chosen = path;
#else
    (void)path;
#endif
}

#endif
