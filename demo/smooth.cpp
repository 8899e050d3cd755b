// smooth.cpp - the in-place 4-neighbour smoothing filter over Buffer.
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
// and two of those into v_i = (P_i + ((P_(i-4) + v_(i-8)) >> 8)) >> 8, all
// below 65,536. So eight neighbouring pixels do not depend on each other:
// the chain runs eight pixels at a time in 16-bit lanes, with exactly the
// values of the pixel-by-pixel walk.
//
// Per row only the columns where a may be non-zero are walked (from the
// extents of the rows above, at and below): left of them the carry from the
// row above dies out within three pixels (each step divides it by 4), right
// of them the last value does the same within four, and beyond that the
// pixels were 0 already (they are the right neighbours of columns with a of
// 0) and stay 0.
//
// Without SSE2 (DOS, WebAssembly, the generic-simd build) the lanes would be
// taken apart into scalars; there the chain runs pixel by pixel, over the
// columns where a may be non-zero and the four after them.
#include "demo/smooth.h"

#include <cstring>

#include "gfx/framebuffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)

typedef uint16_t TLanes __attribute__((vector_size(16)));  // 8 x 16 bits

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
// The same for the first n (1..7) lanes only.
inline void StoreFirstBytes(uint8_t* p, TLanes v, int n) {
    uint8_t bytes[8];
    StoreBytes(bytes, v);
    for (int i = 0; i < n; ++i) p[i] = bytes[i];
}

// The eight lanes ending k lanes into `now`: lane j is element j - k of the
// sequence ... before[0..7], now[0..7] ...
template <int k>
inline TLanes Behind(TLanes before, TLanes now) {
    return reinterpret_cast<TLanes>(
        _mm_or_si128(_mm_srli_si128(reinterpret_cast<__m128i>(before), 16 - 2 * k),
                     _mm_slli_si128(reinterpret_cast<__m128i>(now), 2 * k)));
}

// The sums of eight columns from x, with the sums 4 a_i + a_(i-1) and
// P_i = 64 a_i + 16 a_(i-1) + 4 a_(i-2) + a_(i-3), each carried from group
// to group (in registers: no store is read back).
struct TGroup {
    TLanes A, A2, A4;
};

inline TGroup NextGroup(const TGroup& before, const uint8_t* row, int x) {
    TGroup g;
    g.A = LoadBytes(row - kWidth + x) + LoadBytes(row + kWidth + x) + LoadBytes(row + 1 + x);
    g.A2 = (g.A << 2) + Behind<1>(before.A, g.A);
    g.A4 = (g.A2 << 4) + Behind<2>(before.A2, g.A2);
    return g;
}

// The group of columns 312..319 of the previous row, which the chain and
// the sums run on from; zero when it was not walked (its a were all 0).
TGroup RowEndGroup;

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

// The non-zero extent of the 320 bytes at `row`, scanned 16 bytes at a time
// from each end.
TExtent ExtentOf(const uint8_t* row) {
    constexpr int kBlocks = kWidth / 16;
    // A bit for each non-zero byte of a block.
    auto nonZero = [row](int b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * b));
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) &
               0xFFFFu;
    };
    int b = 0;
    uint32_t bits = 0;
    for (; b < kBlocks; ++b)
        if ((bits = nonZero(b)) != 0) break;
    if (b == kBlocks) return kEmpty;
    TExtent e;
    e.Lo = 16 * b + __builtin_ctz(bits);
    for (b = kBlocks - 1; (bits = nonZero(b)) == 0; --b) {}
    e.Hi = 16 * b + 31 - __builtin_clz(bits);
    return e;
}

// One row. `up` is the extent of the row above (new values), `here` and
// `down` those of this row and the row below (old values); the result is an
// extent of this row's new values.
TExtent SmoothRow(uint8_t* row, int last, bool firstRow, TExtent up, TExtent here, TExtent down) {
    const uint32_t carry = row[-1];
    const TExtent walked = WalkedColumns(last, up, here, down);
    const int lo = walked.Lo, hi = walked.Hi;
    const TGroup rowEnd = RowEndGroup;
    RowEndGroup = TGroup{};

    if (lo > hi) {
        // a is 0 all along: the carry dies out, the rest was 0 and stays 0.
        row[0] = static_cast<uint8_t>(carry >> 2);
        row[1] = static_cast<uint8_t>(carry >> 4);
        row[2] = static_cast<uint8_t>(carry >> 6);
        return carry >= 4 ? TExtent{0, 2} : kEmpty;
    }

    // Whole groups of eight columns from lo8; the columns before them have
    // a of 0.
    const int lo8 = firstRow ? 0 : lo & ~7;
    TGroup group = lo8 == 0 ? rowEnd : TGroup{};
    if (lo8 >= 8) {
        // Left of the walked columns: the carry from the row above dying out.
        row[0] = static_cast<uint8_t>(carry >> 2);
        row[1] = static_cast<uint8_t>(carry >> 4);
        row[2] = static_cast<uint8_t>(carry >> 6);
    }

    int x = lo8;
    if (firstRow) {
        // Row 0 is not filtered, so the first eight pixels of row 1 have no
        // eight chain values before them: walk them one by one. (The lanes
        // of the sums that reach into row 0 are never used.)
        group = NextGroup(TGroup{}, row, 0);
        uint32_t v = carry;
        for (; x < 8; ++x) {
            v = (group.A[x] + v) >> 2;
            row[x] = static_cast<uint8_t>(v);
        }
    }
    const int end = Min(last, hi + 4);  // beyond it every new value is 0
    TLanes before = LoadBytes(row + x - 8);
    const int fullEnd = Min(end, last - 7);  // the groups that end by `last`
    for (; x <= fullEnd; x += 8) {
        const TGroup next = NextGroup(group, row, x);
        const TLanes v = (next.A4 + ((Behind<4>(group.A4, next.A4) + before) >> 8)) >> 8;
        StoreBytes(row + x, v);
        before = v;
        group = next;
    }
    if (x <= end) {  // the row's last group: nothing beyond `last`
        const TGroup next = NextGroup(group, row, x);
        const TLanes v = (next.A4 + ((Behind<4>(group.A4, next.A4) + before) >> 8)) >> 8;
        StoreFirstBytes(row + x, v, last - x + 1);
        group = next;
        x += 8;
    }
    if (x == kWidth) RowEndGroup = group;

    // The extent of the new values, as tight as they are (a loose bound
    // would widen the walk of every row below), from the words written.
    const bool carried = lo8 >= 8 && carry >= 4;  // columns 0..2 hold some of it
    int w = x - 8;                                // the last group written
    uint64_t bits = Load64(row + w);
    if (w + 7 > last) bits &= ~0ull >> (8 * (w + 7 - last));  // not the byte beyond `last`
    while (bits == 0 && (w -= 8) >= lo8) bits = Load64(row + w);
    if (w < lo8) return carried ? TExtent{0, 2} : kEmpty;
    const int newHi = w + LastByte(bits);
    for (w = lo8; (bits = Load64(row + w)) == 0; w += 8) {}
    return TExtent{carried ? 0 : w + FirstByte(bits), newHi};
}

#else  // no SSE2: pixel by pixel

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

#endif

}  // namespace

void Smooth() {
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
