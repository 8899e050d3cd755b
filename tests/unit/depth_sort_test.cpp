// depth_sort_test.cpp - SortFaces: the stable ascending order and its pass
// count on keys whose counts are known, and against full passes of the
// bubble sort (tests/support/reference_impl.h): the records, their order
// and SortPasses, on keys made to break it (equal, descending, far
// travellers, the 16-bit extremes, spans either side of the counting's
// limit, few distinct values, descending runs) and on the keys of the
// shipped model's frames, as they come and moved to the edges of the
// 16-bit range.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/demo/depth_sort.h"
#include "core/demo/face_pass.h"
#include "core/demo/model.h"
#include "core/gfx/vertex.h"
#include "tests/support/reference_impl.h"
#include "tests/support/test_support.h"

namespace {

// Records that differ in every field, so that a record broken up or mixed
// with another one shows.
void SetKeys(const std::vector<int16_t>& keys) {
    for (int i = 0; i < kFaceCount; ++i)
        Faces[i] = {static_cast<int16_t>(i), static_cast<int16_t>(~i),
                    static_cast<int16_t>(i * 7919), keys[i]};
}

// Sorts the keys with SortFaces and with full bubble passes; fails on any
// difference in the records or the pass count.
void ExpectSortedAsByFullPasses(const std::vector<int16_t>& keys, const std::string& name) {
    static TFace expected[kFaceCount];
    SetKeys(keys);
    const uint16_t passes = ref::SortFaces();
    std::memcpy(expected, Faces, sizeof Faces);
    SetKeys(keys);
    SortPasses = 0;
    SortFaces();
    EXPECT_EQ(SortPasses, passes) << name;
    for (int i = 0; i < kFaceCount; ++i) {
        ASSERT_EQ(std::memcmp(&Faces[i], &expected[i], sizeof(TFace)), 0)
            << name << ": place " << i << " holds record " << Faces[i].A << ", not "
            << expected[i].A;
    }
}

TEST(DepthSort, IsTheStableAscendingOrderWithItsPassCount) {
    struct TCase {
        const char* Name;
        std::vector<int16_t> Keys;
        uint16_t Passes;
    };
    std::vector<int16_t> ascending(kFaceCount), descending(kFaceCount), equal(kFaceCount, 5),
        oneLate(kFaceCount);
    for (int i = 0; i < kFaceCount; ++i) {
        ascending[i] = static_cast<int16_t>(i - 300);
        descending[i] = static_cast<int16_t>(1000 - i);
        oneLate[i] = static_cast<int16_t>(i);
    }
    oneLate[400] = -1;  // must travel to the front: one pass per place
    const TCase cases[] = {
        {"ascending: one pass, no exchange", ascending, 1},
        {"descending: 527 passes with exchanges and one with bound -1", descending, 528},
        {"all equal", equal, 1},
        {"one record 400 places late", oneLate, 401}};
    for (const TCase& c : cases) {
        SetKeys(c.Keys);
        SortFaces();
        EXPECT_EQ(SortPasses, c.Passes) << c.Name;
        std::vector<int> order(kFaceCount);
        for (int i = 0; i < kFaceCount; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return c.Keys[a] < c.Keys[b]; });
        for (int i = 0; i < kFaceCount; ++i) {
            ASSERT_EQ(Faces[i].A, order[i]) << c.Name << " position " << i;
            ASSERT_EQ(Faces[i].Depth, c.Keys[order[i]]) << c.Name << " position " << i;
        }
    }
}

using TKeyRule = std::function<int(int i, std::mt19937& rng)>;

struct TKeyCase {
    const char* Name;
    TKeyRule Key;  // the key of record i, in the 16-bit range
};

std::vector<int16_t> Keys(const TKeyRule& rule, std::mt19937& rng) {
    std::vector<int16_t> keys(kFaceCount);
    for (int i = 0; i < kFaceCount; ++i) keys[i] = static_cast<int16_t>(rule(i, rng));
    return keys;
}

int Uniform(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

TEST(DepthSort, MatchesFullBubblePassesOnAdversarialKeys) {
    constexpr int kLast = kFaceCount - 1;
    const TKeyCase cases[] = {
        {"all equal", [](int, std::mt19937&) { return 5; }},
        {"all -32768", [](int, std::mt19937&) { return -32768; }},
        {"all 32767", [](int, std::mt19937&) { return 32767; }},
        {"ascending", [](int i, std::mt19937&) { return i - 300; }},
        {"descending", [](int i, std::mt19937&) { return 1000 - i; }},
        {"descending over the whole range", [](int i, std::mt19937&) { return 32767 - i * 124; }},
        {"descending in pairs of equal keys", [](int i, std::mt19937&) { return 600 - i / 2; }},
        {"the last record smallest: it travels to the front",
         [](int i, std::mt19937&) { return i == kLast ? -1 : i; }},
        {"the first record largest: it travels to the back",
         [](int i, std::mt19937&) { return i == 0 ? 10000 : i; }},
        {"the last record -32768, the rest 32767",
         [](int i, std::mt19937&) { return i == kLast ? -32768 : 32767; }},
        {"the first record 32767, the rest -32768",
         [](int i, std::mt19937&) { return i == 0 ? 32767 : -32768; }},
        {"alternating -32768 and 32767",
         [](int i, std::mt19937&) { return i % 2 ? -32768 : 32767; }},
        {"-32768, 0 and 32767 in turn",
         [](int i, std::mt19937&) { return (i % 3 - 1) * 32767 - (i % 3 == 0); }},
        {"two values, random", [](int, std::mt19937& r) { return Uniform(r, 0, 1); }},
        {"three values, random", [](int, std::mt19937& r) { return Uniform(r, -1, 1); }},
        {"a span of 4096 values, the counting's largest",
         [](int i, std::mt19937& r) {
             return i == 7 ? 100 : i == 9 ? 4195 : Uniform(r, 100, 4195);
         }},
        {"a span of 4097 values, one beyond it",
         [](int i, std::mt19937& r) {
             return i == 7 ? 100 : i == 9 ? 4196 : Uniform(r, 100, 4196);
         }},
        {"a span of 4096 values ending at 32767",
         [](int i, std::mt19937& r) {
             return i == 0 ? 32767 - 4095 : i == kLast ? 32767 : Uniform(r, 32767 - 4095, 32767);
         }},
        {"a span of 4096 values from -32768",
         [](int i, std::mt19937& r) {
             return i == kLast ? -32768
                    : i == 0   ? -32768 + 4095
                               : Uniform(r, -32768, -32768 + 4095);
         }},
        {"the whole 16-bit range, random",
         [](int, std::mt19937& r) { return Uniform(r, -32768, 32767); }},
        {"sawtooth of 33", [](int i, std::mt19937&) { return 40 - i % 33; }},
        {"ascending with every 50th record at the front",
         [](int i, std::mt19937&) { return i % 50 == 49 ? -5 : i; }},
    };
    std::mt19937 rng(11);
    for (const TKeyCase& c : cases) {
        for (int round = 0; round < 3; ++round)
            ExpectSortedAsByFullPasses(Keys(c.Key, rng), c.Name);
    }
}

// Random keys of every span around the counting's limit: as they come,
// nearly sorted (as from one frame to the next) with far travellers, and
// in descending runs.
TEST(DepthSort, MatchesFullBubblePassesOnRandomKeys) {
    std::mt19937 rng(5);
    const int spans[] = {1, 2, 17, 600, 4095, 4096, 4097, 5000, 65536};
    for (int span : spans) {
        for (int round = 0; round < 21; ++round) {
            const int lo = Uniform(rng, -32768, 32768 - span);
            std::vector<int16_t> keys(kFaceCount);
            for (int16_t& k : keys) k = static_cast<int16_t>(Uniform(rng, lo, lo + span - 1));
            if (round % 3 == 1) {
                std::sort(keys.begin(), keys.end());
                for (int n = 0; n < 20; ++n)
                    std::swap(keys[rng() % kFaceCount], keys[rng() % kFaceCount]);
            } else if (round % 3 == 2) {  // runs of 1 to 60 keys, each falling by 3 in the span
                for (int start = 0; start < kFaceCount;) {
                    const int length = Uniform(rng, 1, 60);
                    const int top = Uniform(rng, lo, lo + span - 1);
                    for (int i = start; i < start + length && i < kFaceCount; ++i)
                        keys[i] = static_cast<int16_t>(std::max(lo, top - (i - start) * 3));
                    start += length;
                }
            }
            ExpectSortedAsByFullPasses(
                keys, "span " + std::to_string(span) + " round " + std::to_string(round));
        }
    }
}

// The keys of the shipped model over a turn, in the order each frame's face
// pass finds them: as they are, moved to either end of the 16-bit range,
// spread eightfold (beyond the counting's limit) and reversed.
TEST(DepthSort, MatchesFullBubblePassesOnTheShippedModelsFrames) {
    UseHeadlessForTests();
    InitTrigTables();
    LoadShippedModel();
    for (TVertex& v : Vertices) v.Rotate(0, 0, 0);
    // The order of each frame's records, carried from frame to frame.
    std::vector<TFace> order(Faces, Faces + kFaceCount);
    for (int frame = 0; frame < 400; ++frame) {
        std::memcpy(Faces, order.data(), sizeof Faces);
        DrawModel();
        const std::vector<TFace> drawn(Faces, Faces + kFaceCount);
        std::vector<int16_t> keys(kFaceCount);
        int lo = 32767, hi = -32768;
        for (int i = 0; i < kFaceCount; ++i) {
            keys[i] = Faces[i].Depth;
            lo = std::min<int>(lo, keys[i]);
            hi = std::max<int>(hi, keys[i]);
        }
        const std::string name = "frame " + std::to_string(frame);
        ExpectSortedAsByFullPasses(keys, name);
        std::vector<int16_t> low(keys), high(keys), spread(keys),
            reversed(keys.rbegin(), keys.rend());
        for (int i = 0; i < kFaceCount; ++i) {
            low[i] = static_cast<int16_t>(keys[i] - lo - 32768);
            high[i] = static_cast<int16_t>(keys[i] - hi + 32767);
            spread[i] = static_cast<int16_t>((keys[i] - lo) * 8 - 30000);
        }
        ExpectSortedAsByFullPasses(low, name + " at -32768");
        ExpectSortedAsByFullPasses(high, name + " at 32767");
        ExpectSortedAsByFullPasses(spread, name + " spread eightfold");
        if (frame % 50 == 0) ExpectSortedAsByFullPasses(reversed, name + " reversed");
        // The next frame is drawn in the order this sort leaves.
        std::memcpy(Faces, drawn.data(), sizeof Faces);
        SortFaces();
        order.assign(Faces, Faces + kFaceCount);
        for (TVertex& v : Vertices) v.Rotate(1, 1, 1);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
