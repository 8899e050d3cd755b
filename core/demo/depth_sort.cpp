// depth_sort.cpp - the bubble sort of Faces by ascending depth key.
//
// The fast sort: it matches ref::SortFaces (full passes of the bubble sort,
// every pair of every pass compared) in tests/support/reference_impl.h bit
// for bit, in the records' order and in SortPasses; proof:
// tests/unit/depth_sort_test.cpp and the sort tests of
// tests/unit/face_pass_test.cpp.
//
// The sort as such: the bound starts at 527 and drops by one before every
// pass; pass after pass, each compares the neighbouring records from the
// front up to the bound and exchanges the two when the second one's Depth is
// strictly less, until a pass makes no exchange.
//
// What the passes leave. In a pass the record carried up is the largest so
// far (the last of the largest), so the pair at i, i + 1 is exchanged
// exactly when the record at i + 1 has a larger record before it. Such a
// record then moves one place to the front and has one larger record fewer
// before it, since only the carried record went past it; the records
// without a larger one before them are carried or stay, and still have none
// after the pass. So with L, the number of larger records before a record,
// pass k moves each record with L >= k one place to the front: a record goes
// past exactly the larger records before it, and the passes end with the
// records in the stable ascending order of their keys, after the largest L
// plus one passes (the last one exchanges nothing). After k passes the last
// k places hold the k largest records in their final order, so the bound,
// which leaves out one more place before each pass, leaves out no exchange.
//
// The largest L is the largest distance by which a record moves to the
// front. A record at place i ends at i - L + R, where R is the number of
// smaller records after it, so none moves further than its L; and a record
// with the largest L has R = 0, since a smaller record after it would have
// all of its larger records and itself before it, L + 1. So the sorted order
// and SortPasses come from any stable sort that knows where each record was.
//
// The counting sort (every build but i386): a record's place in the sorted
// order is the number of smaller keys plus the number of records with its
// key before it. One pass counts every key and notes the second number for
// each record, the sums of the counts below each key give the first (one
// counter per key value between the smallest key and the largest), and a
// second pass puts each record at its place from a copy and keeps the
// largest distance. There is no comparison whose outcome follows the keys,
// so no branch to mispredict, and no record is moved more than once. Keys
// that span more than kCounters values go to the insertion. With SSE2 or
// WebAssembly's SIMD the smallest and largest key and the sums of the
// counts are taken eight 16-bit lanes at a time, in the compilers' vector
// types: one source for both, which the native tests hold against the
// bubble sort; the generic-simd build tests the one-at-a-time twin.
//
// The insertion (i386: vexa on DOS keeps it): each record out of order is
// inserted into the sorted records before it, which shifts exactly its
// larger records, so the largest shift is the largest L.
#include "core/demo/depth_sort.h"

#include <cstring>

#include "core/demo/model.h"

uint16_t SortPasses;

namespace {

// Inserts every record out of order into the sorted records before it.
void SortByInsertion() {
    int largest = 0;
    for (int i = 1; i < kFaceCount; ++i) {
        const int16_t key = Faces[i].Depth;
        if (Faces[i - 1].Depth <= key) continue;  // in place, as most records are
        const TFace record = Faces[i];
        int j = i;
        for (; j > 0 && Faces[j - 1].Depth > key; --j) Faces[j] = Faces[j - 1];
        Faces[j] = record;
        if (i - j > largest) largest = i - j;
    }
    SortPasses = static_cast<uint16_t>(largest + 1);
}

#if !defined(__i386__)

// Keys that span at most this many values are counted, one counter each.
constexpr int kCounters = 4096;

// Per key value from the smallest key: its count, then the number of
// smaller keys (the place of its first record).
uint16_t Counters[kCounters];
// Per record: the number of records with its key before it.
uint16_t Before[kFaceCount];
// The records in the order the sort finds them.
TFace Unsorted[kFaceCount];

// The smallest and the largest key.
#if defined(__SSE2__) || defined(__wasm_simd128__)
// Eight 16-bit lanes, as SSE2 and WebAssembly's SIMD hold them.
typedef int16_t TLanes __attribute__((vector_size(16)));

TLanes Load(const void* p) {
    TLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lane by lane over the records as they lie (two to a register): lanes 3
// and 7 hold the keys, the others are never looked at.
void KeySpan(int& lo, int& hi) {
    static_assert(sizeof(TFace) == 8 && kFaceCount % 4 == 0);
    TLanes min0 = Load(&Faces[0]), max0 = min0;
    TLanes min1 = Load(&Faces[2]), max1 = min1;
    for (int i = 4; i < kFaceCount; i += 4) {
        const TLanes a = Load(&Faces[i]);
        const TLanes b = Load(&Faces[i + 2]);
        min0 = a < min0 ? a : min0;
        max0 = a > max0 ? a : max0;
        min1 = b < min1 ? b : min1;
        max1 = b > max1 ? b : max1;
    }
    const TLanes mins = min1 < min0 ? min1 : min0;
    const TLanes maxs = max1 > max0 ? max1 : max0;
    lo = mins[3] < mins[7] ? mins[3] : mins[7];
    hi = maxs[3] > maxs[7] ? maxs[3] : maxs[7];
}

// Turns the first n counts into the number of smaller keys (sums modulo
// 2^16, exact: they never exceed kFaceCount). Eight counters a register: the
// sums within it in three shifted adds, plus the sum of all before it.
void CountsToPlaces(int n) {
    const TLanes zero = {};
    TLanes carry = zero;
    for (int b = 0; b < n; b += 8) {
        const TLanes x = Load(&Counters[b]);
        TLanes s = x + __builtin_shufflevector(zero, x, 0, 8, 9, 10, 11, 12, 13, 14);
        s += __builtin_shufflevector(zero, s, 0, 1, 8, 9, 10, 11, 12, 13);
        s += __builtin_shufflevector(zero, s, 0, 1, 2, 3, 8, 9, 10, 11);
        const TLanes places = s - x + carry;
        std::memcpy(&Counters[b], &places, sizeof places);
        carry += __builtin_shufflevector(s, s, 7, 7, 7, 7, 7, 7, 7, 7);
    }
}
#else  // the same, one key and one counter at a time
void KeySpan(int& lo, int& hi) {
    lo = hi = Faces[0].Depth;
    for (int i = 1; i < kFaceCount; ++i) {
        const int key = Faces[i].Depth;
        lo = key < lo ? key : lo;
        hi = key > hi ? key : hi;
    }
}

void CountsToPlaces(int n) {
    uint16_t sum = 0;
    for (int b = 0; b < n; ++b) {
        const uint16_t count = Counters[b];
        Counters[b] = sum;
        sum = static_cast<uint16_t>(sum + count);
    }
}
#endif

void SortByCounting(int lo, int span) {
    // Whole registers of counters: CountsToPlaces reads up to 7 beyond span.
    std::memset(Counters, 0, ((span + 7) & ~7) * sizeof Counters[0]);
#pragma GCC unroll 4
    for (int i = 0; i < kFaceCount; ++i) {
        const int slot = Faces[i].Depth - lo;
        const uint16_t before = Counters[slot];
        Before[i] = before;
        Counters[slot] = static_cast<uint16_t>(before + 1);
    }
    CountsToPlaces(span);
    std::memcpy(Unsorted, Faces, sizeof Faces);
    int largest = 0;
#pragma GCC unroll 4
    for (int i = 0; i < kFaceCount; ++i) {
        const int place = Counters[Unsorted[i].Depth - lo] + Before[i];
        Faces[place] = Unsorted[i];
        const int distance = i - place;
        largest = distance > largest ? distance : largest;
    }
    SortPasses = static_cast<uint16_t>(largest + 1);
}

#endif

}  // namespace

void SortFaces() {
#if defined(__i386__)
    SortByInsertion();
#else
    int lo, hi;
    KeySpan(lo, hi);
    if (hi - lo < kCounters)
        SortByCounting(lo, hi - lo + 1);
    else
        SortByInsertion();
#endif
}
