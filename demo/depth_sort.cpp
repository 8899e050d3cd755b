// depth_sort.cpp - the bubble sort of Faces by ascending depth key.
//
// The sort as such: the bound starts at 527 and drops by one before every
// pass; pass after pass, each compares the neighbouring records from the
// front up to the bound and exchanges the two when the second one's Depth is
// strictly less, until a pass makes no exchange.
//
// Only the comparisons that exchange are made; every other comparison of a
// pass provably finds its pair in order. In a pass the record carried up is
// the largest so far (the last of the largest), so the pair at i, i + 1 is
// exchanged exactly when the record at i + 1 has a larger record before it.
// Such a record then moves one place to the front and has one larger record
// fewer before it, since only the carried record went past it; the records
// without a larger one before them are carried or stay, and still have none
// after the pass. So with L, the number of larger records before a record,
// counted once at the start, pass k exchanges at the place of each record
// with L >= k, front to back, and nothing else: the records, the exchanges
// and their order, and the number of passes (the largest L, plus the last
// pass without exchange) are those of the full passes. The largest L records
// are those at the end of the sorted order, so every exchange lies within
// its pass's bound.
//
// Counting L is an insertion of each key into the sorted keys before it,
// whose shifts are the larger keys: the work is the records plus the
// exchanges, where the full passes compare about 500 pairs each; from one
// frame to the next the order changes little but some records travel far.
//
// So the passes end with the records in the stable ascending order of their
// keys (a record goes past exactly the larger records before it), and their
// number is the largest L plus one (the last pass exchanges nothing). With
// SSE2 the passes' exchanges are made as counted; without it (DOS,
// WebAssembly, the generic-simd build) the insertion of the counting moves
// the records themselves, and the largest shift gives the passes: the same
// records in the same places and the same SortPasses, with the shifts made
// once instead of counted and then made pass by pass.
#include "demo/face_pass.h"

#include "demo/model.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint16_t SortPasses;

#if defined(__SSE2__)  // the passes' exchanges as counted

namespace {

// The keys of the records before the current one, ascending.
int16_t SortedKeys[kFaceCount];
// The records that still have a larger record before them: their places,
// front to back, and how many larger records they have before them.
int16_t MoverPlace[kFaceCount];
uint16_t MoverLarger[kFaceCount];

// Inserts key, the key of record i, into the sorted keys before it, one
// place at a time; returns the number of larger keys.
inline int InsertKey(int i, int16_t key) {
    int j = i;
    for (; j > 0 && SortedKeys[j - 1] > key; --j) SortedKeys[j] = SortedKeys[j - 1];
    SortedKeys[j] = key;
    return i - j;
}

// Counts L for every record into the movers' lists; returns their number.
// The last eight sorted keys stay in a register: the key is
// compared with all eight at once, which gives L unless all eight are
// larger (then the insertion goes on one place at a time), and is inserted
// by a blend; the key that leaves the register is stored. This spares the
// one-place steps, whose ends follow no pattern.
int CountLarger() {
    int movers = 0;
    int i = 0;
    auto record = [&movers](int place, int larger) {
        MoverPlace[movers] = static_cast<int16_t>(place);
        MoverLarger[movers] = static_cast<uint16_t>(larger);
        movers += larger != 0;
    };
    for (; i < 8; ++i) record(i, InsertKey(i, Faces[i].Depth));
    __m128i window =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(SortedKeys));  // places i - 8 .. i - 1
    const __m128i lastLane = _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1);
    for (; i < kFaceCount; ++i) {
        const int16_t key = Faces[i].Depth;
        const __m128i k = _mm_set1_epi16(key);
        const __m128i larger = _mm_cmpgt_epi16(window, k);  // a run of lanes at the top
        const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(larger));
        if (bits == 0xFFFF) [[unlikely]] {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(SortedKeys + i - 8), window);
            record(i, InsertKey(i, key));
            window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SortedKeys + i - 7));
            continue;
        }
        record(i, (16 - __builtin_ctz(bits | 0x10000u)) >> 1);
        // Places i - 7 .. i: lane j keeps its key when it is not larger,
        // takes the key when the lane above is larger (or it is the last),
        // and otherwise the key of the lane above.
        SortedKeys[i - 8] = static_cast<int16_t>(_mm_cvtsi128_si32(window));
        const __m128i above = _mm_srli_si128(window, 2);
        const __m128i aboveLarger = _mm_or_si128(_mm_srli_si128(larger, 2), lastLane);
        const __m128i moved =
            _mm_or_si128(_mm_and_si128(aboveLarger, k), _mm_andnot_si128(aboveLarger, above));
        window = _mm_or_si128(_mm_and_si128(larger, window), _mm_andnot_si128(larger, moved));
    }
    return movers;
}

}  // namespace

void SortFaces() {
    int movers = CountLarger();

    int16_t bound = kFaceCount - 1;
    bool swapped;
    uint16_t passes = 0;
    do {
        bound = static_cast<int16_t>(bound - 1);
        swapped = false;
        ++passes;
        int kept = 0;
        for (int m = 0; m < movers; ++m) {
            const int i = MoverPlace[m] - 1;  // the pair i, i + 1; i <= bound
            if (i <= bound && Faces[i + 1].Depth < Faces[i].Depth) {
                const TFace t = Faces[i];
                Faces[i] = Faces[i + 1];
                Faces[i + 1] = t;
                swapped = true;
            }
            const uint16_t larger = static_cast<uint16_t>(MoverLarger[m] - 1);
            MoverPlace[kept] = static_cast<int16_t>(i);
            MoverLarger[kept] = larger;
            kept += larger != 0;
        }
        movers = kept;
    } while (swapped);
    SortPasses = passes;
}

#else  // no SSE2: the insertion moves the records

void SortFaces() {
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

#endif
