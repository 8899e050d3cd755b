// soak_test.cpp - vexa-record for 201,000 frames: the resident set stays
// flat, and the frame loop makes no heap calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEXA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_TEST_ASAN 1
#endif
#endif

namespace {

// About 5 s in the dev build (26 us a frame), 12 s with the software
// extended type, 16 s under the sanitizers.
constexpr int kSoakFrames = 201000;
constexpr double kRunTimeout = 100;

// The resident set may grow by a few pages that the run touches first
// after its first tenth (a deeper stack, a code or data page of a path
// taken late), never by more: 16 pages. A leak of one byte a frame
// between the early and the late samples (160,000 frames) is 156 KB;
// one heap block a frame is megabytes.
constexpr long kSlackKb = 64;

// VmRSS in KB of `pid` while it is vexa-record and a child of this
// process; -1 before the exec, after the exit (a zombie has no VmRSS) and
// when the pid has gone to another process.
long ResidentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool named = false, ours = false;
    long kb = -1;
    for (std::string line; std::getline(status, line);) {
        char name[32];
        int parent = 0;
        if (std::sscanf(line.c_str(), "Name: %31s", name) == 1)
            named = std::string(name) == "vexa-record";
        else if (std::sscanf(line.c_str(), "PPid: %d", &parent) == 1)
            ours = parent == getpid();
        else
            std::sscanf(line.c_str(), "VmRSS: %ld kB", &kb);
    }
    return named && ours ? kb : -1;
}

// The resident set of the child RunProgram starts, every 10 ms until
// stopped.
std::thread Sampler;
std::atomic<bool> StopSampling;
std::vector<long> Samples;

void StartSampling(int pid) {
    StopSampling = false;
    Samples.clear();
    Sampler = std::thread([pid] {
        while (!StopSampling) {
            const long kb = ResidentKb(pid);
            if (kb >= 0) Samples.push_back(kb);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

// Runs vexa-record for `frames` frames in `dir` with `options`, its heap
// calls counted by libvexa_heap_counter.so ("NAME COUNT" lines, into
// `heapCalls`) except under AddressSanitizer, whose allocator must come
// first; `onStarted` as for RunProgram.
TRunResult Record(const TTempDir& dir, int frames, const std::vector<std::string>& options,
                  std::string* heapCalls, void (*onStarted)(int pid) = nullptr) {
    const std::string file = dir.Path() + "/heap-calls-" + std::to_string(frames);
    std::vector<std::string> argv;
#ifndef VEXA_TEST_ASAN
    argv = {"/usr/bin/env", "LD_PRELOAD=" VEXA_HEAP_COUNTER_PATH, "VEXA_HEAP_COUNTS=" + file};
#endif
    argv.insert(argv.end(), {RecordPath(), "--frames", std::to_string(frames)});
    argv.insert(argv.end(), options.begin(), options.end());
    const TRunResult r = RunProgram(argv, dir.Path(), kRunTimeout, onStarted);
    EXPECT_EQ(r.Status, 0) << frames << " frames: " << r.Stderr;
    *heapCalls = ReadFile(file);
    return r;
}

// One run of 201,000 frames, in which FrameCount passes its 16-bit wrap
// three times, sampled for its resident set and counted for its heap calls.
// Every heap call is counted, from the start-up to the exit: the same
// counts as a run of 1,000 frames leave none to the frames.
TEST(SoakTest, ResidentSetStaysFlatAndFramesMakeNoHeapCallsOver201000Frames) {
    if (kUnderEmulator)
        GTEST_SKIP() << "under an emulator 201,000 frames outlast the run's timeout";
    TTempDir dir;
    CopyShippedModel(dir.Path());
    std::string longRun, shortRun;
    const TRunResult r = Record(dir, kSoakFrames, {"--bench"}, &longRun, StartSampling);
    StopSampling = true;
    if (Sampler.joinable()) Sampler.join();
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    ASSERT_EQ(r.Stderr.rfind("frames " + std::to_string(kSoakFrames) + " ", 0), 0u) << r.Stderr;

    const size_t n = Samples.size();
    ASSERT_GE(n, 20u) << "too few samples to tell the start of the run from its end";
    const long early = Samples[n / 10], late = Samples[n * 9 / 10];
    const long peak = *std::max_element(Samples.begin() + n / 10, Samples.begin() + n * 9 / 10 + 1);
    RecordProperty("VmRssEarlyKb", std::to_string(early));
    RecordProperty("VmRssLateKb", std::to_string(late));
    RecordProperty("VmRssPeakKb", std::to_string(peak));
    RecordProperty("Samples", std::to_string(n));
    EXPECT_LE(peak, early + kSlackKb) << "VmRSS " << early << " KB at a tenth of the run, " << late
                                      << " KB at nine tenths, " << peak << " KB at most between";

#ifdef VEXA_TEST_ASAN
    // AddressSanitizer's allocator must come first: no LD_PRELOAD counter.
    RecordProperty("HeapCalls", "not counted under AddressSanitizer");
    return;
#endif
    Record(dir, 1000, {"--bench"}, &shortRun);
    ASSERT_EQ(shortRun.rfind("malloc ", 0), 0u) << "no counts from the counter: " << shortRun;
    RecordProperty("HeapCalls1000", shortRun);
    RecordProperty("HeapCalls201000", longRun);
    EXPECT_EQ(longRun, shortRun);

    // The counter sees frames that do make heap calls: libpng's, for --png.
    std::string threePngs, onePng;
    Record(dir, 3, {"--png", dir.Path()}, &threePngs);
    Record(dir, 1, {"--png", dir.Path()}, &onePng);
    EXPECT_NE(threePngs, onePng);
}

}  // namespace
