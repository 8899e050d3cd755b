// frame_bench.cpp - timings of the frame loop on the shipped model: one
// whole frame, the steps of a frame inside the running loop (as counters in
// microseconds), and each step on its own next to its straightforward
// version from tests/support/reference_impl.h.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/bench_model.h"
#include "core/demo/captions.h"
#include "core/demo/depth_sort.h"
#include "core/demo/face_pass.h"
#include "core/demo/main_routine.h"
#include "core/demo/model.h"
#include "core/demo/smooth.h"
#include "core/gfx/draw.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex_rotation.h"
#include "tests/support/reference_impl.h"
#include "tests/support/reference_rotation.h"

namespace {

using Clock = std::chrono::steady_clock;

// The state of one frame of the running demo, taken after kSnapshotFrame
// frames: the vertices and faces as the face pass finds them, the faces as
// the sort finds them, and the picture as the smoothing filter finds it.
constexpr int kSnapshotFrame = 100;
TVertex SnapVertices[kVertexCount];
TFace SnapFaces[kFaceCount];
TFace SnapFacesBeforeSort[kFaceCount];
uint8_t SnapPicture[kBufferBytes];

void TakeSnapshot() {
    for (int i = 0; i < kSnapshotFrame; ++i) RunFrame();
    std::memcpy(SnapVertices, Vertices, sizeof Vertices);
    std::memcpy(SnapFaces, Faces, sizeof Faces);
    ClearBuffer();
    DrawModel();
    std::memcpy(SnapFacesBeforeSort, Faces, sizeof Faces);
    std::memcpy(SnapPicture, Buffer, sizeof SnapPicture);
    std::memcpy(Faces, SnapFaces, sizeof Faces);
    ClearBuffer();
}

void RestoreSnapshot() {
    std::memcpy(Vertices, SnapVertices, sizeof Vertices);
    std::memcpy(Faces, SnapFaces, sizeof Faces);
    ClearBuffer();
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

benchmark::Counter Micros(double seconds) {
    return benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
}

// One whole frame, the model turning on from frame to frame.
void BM_Frame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RunFrame());
}
BENCHMARK(BM_Frame);

// The ten steps of the frame, each timed inside the running loop.
void FrameSteps(benchmark::State& state) {
    double face = 0, sort = 0, turn = 0, smooth = 0, text = 0, show = 0, clear = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawModel();
        const auto t1 = Clock::now();
        SortFaces();
        const auto t2 = Clock::now();
        RotateVertices(Vertices, kVertexCount, 1, 1, 1);
        const auto t3 = Clock::now();
        Smooth();
        const auto t4 = Clock::now();
        UpdateCaption();
        UpdateFrameRate();
        const auto t5 = Clock::now();
        ShowBuffer();
        const auto t6 = Clock::now();
        ClearBuffer();
        const auto t7 = Clock::now();
        FrameCount = static_cast<int16_t>(FrameCount + 1);
        CaptionFrames = static_cast<uint16_t>(CaptionFrames + 1);
        benchmark::DoNotOptimize(KeyWaiting());
        face += Seconds(t0, t1);
        sort += Seconds(t1, t2);
        turn += Seconds(t2, t3);
        smooth += Seconds(t3, t4);
        text += Seconds(t4, t5);
        show += Seconds(t5, t6);
        clear += Seconds(t6, t7);
    }
    state.counters["face_us"] = Micros(face);
    state.counters["sort_us"] = Micros(sort);
    state.counters["rotate_us"] = Micros(turn);
    state.counters["smooth_us"] = Micros(smooth);
    state.counters["text_us"] = Micros(text);
    state.counters["show_us"] = Micros(show);
    state.counters["clear_us"] = Micros(clear);
}

void BM_FrameSteps(benchmark::State& state) { FrameSteps(state); }
BENCHMARK(BM_FrameSteps);

// Smooth's paths (core/demo/smooth.h), by number; a path this machine lacks is
// reported as skipped.
bool TakeSmoothPath(benchmark::State& state) {
    const TSmoothPath path = static_cast<TSmoothPath>(state.range(0));
    if (!SmoothPathAvailable(path)) {
        state.SkipWithError("this smoothing path is not available here");
        return false;
    }
    UseSmoothPath(path);
    return true;
}
void SmoothPathArguments(benchmark::internal::Benchmark* b) {
    b->ArgName("path");
    for (int path = kSmoothPixels; path < kSmoothPaths; ++path)
        if (SmoothPathAvailable(static_cast<TSmoothPath>(path))) b->Arg(path);
}

// The steps with the smoothing on each path (0 pixels, 1 SSE2, 2 AVX2).
void BM_FrameStepsOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    FrameSteps(state);
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_FrameStepsOn)->Apply(SmoothPathArguments);

void BM_FacePass(benchmark::State& state) {
    RestoreSnapshot();
    for (auto _ : state) DrawModel();
}
BENCHMARK(BM_FacePass);

void BM_FacePassReference(benchmark::State& state) {
    RestoreSnapshot();
    for (auto _ : state) ref::DrawModel();
}
BENCHMARK(BM_FacePassReference);

// The sort of one frame (including a 4 KB copy of the unsorted faces).
void BM_Sort(benchmark::State& state) {
    RestoreSnapshot();
    for (auto _ : state) {
        std::memcpy(Faces, SnapFacesBeforeSort, sizeof Faces);
        SortFaces();
    }
    state.counters["passes"] = SortPasses;
}
BENCHMARK(BM_Sort);

void BM_SortReference(benchmark::State& state) {
    RestoreSnapshot();
    uint16_t passes = 0;
    for (auto _ : state) {
        std::memcpy(Faces, SnapFacesBeforeSort, sizeof Faces);
        passes = ref::SortFaces();
    }
    state.counters["passes"] = passes;
}
BENCHMARK(BM_SortReference);

void BM_Rotate(benchmark::State& state) {
    RestoreSnapshot();
    for (auto _ : state) RotateVertices(Vertices, kVertexCount, 1, 1, 1);
}
BENCHMARK(BM_Rotate);

void BM_RotateReference(benchmark::State& state) {
    RestoreSnapshot();
    for (auto _ : state)
        for (TVertex& v : Vertices) ref::Rotate(v, 1, 1, 1);
}
BENCHMARK(BM_RotateReference);

// The turns of one frame of the model (three a vertex), as RotateVertices
// makes them (TurnOf) and in double arithmetic alone (TurnOfInDoubles),
// which the builds with the software extended type take first.
struct TTurnOperands {
    int16_t Angle;
    float A, B;
};
TTurnOperands SnapTurns[3 * kVertexCount];

void TakeSnapTurns() {
    static bool taken = false;
    if (taken) return;
    taken = true;
    RestoreSnapshot();
    int n = 0;
    for (TVertex& v : Vertices)
        ref::Rotate(v, 1, 1, 1, [&](int16_t angle, float a, float b) {
            SnapTurns[n++] = {angle, a, b};
        });
    RestoreSnapshot();
}

void BM_Turn(benchmark::State& state) {
    TakeSnapTurns();
    double first, second;
    for (auto _ : state)
        for (const TTurnOperands& t : SnapTurns) {
            TurnOf(t.Angle, t.A, t.B, first, second);
            benchmark::DoNotOptimize(first);
            benchmark::DoNotOptimize(second);
        }
}
BENCHMARK(BM_Turn);

void BM_TurnInDoubles(benchmark::State& state) {
    TakeSnapTurns();
    double first, second;
    for (auto _ : state)
        for (const TTurnOperands& t : SnapTurns) {
            benchmark::DoNotOptimize(TurnOfInDoubles(t.Angle, t.A, t.B, first, second));
            benchmark::DoNotOptimize(first);
            benchmark::DoNotOptimize(second);
        }
}
BENCHMARK(BM_TurnInDoubles);

void BM_Smooth(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(Buffer, SnapPicture, sizeof SnapPicture);
        state.ResumeTiming();
        Smooth();
    }
}
BENCHMARK(BM_Smooth);

void BM_SmoothOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(Buffer, SnapPicture, sizeof SnapPicture);
        state.ResumeTiming();
        Smooth();
    }
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_SmoothOn)->Apply(SmoothPathArguments);

// A picture of noise on every pixel: every row walked from end to end.
void BM_SmoothNoiseOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    static uint8_t noise[kBufferBytes];
    uint32_t seed = 1;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(Buffer, noise, sizeof noise);
        state.ResumeTiming();
        Smooth();
    }
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_SmoothNoiseOn)->Apply(SmoothPathArguments);

void BM_SmoothReference(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(Buffer, SnapPicture, sizeof SnapPicture);
        state.ResumeTiming();
        ref::Smooth(Buffer);
    }
}
BENCHMARK(BM_SmoothReference);

// The pause and resume of the two smoothing benchmarks on their own.
void BM_PauseResume(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PauseResume);

void BM_ShowBuffer(benchmark::State& state) {
    for (auto _ : state) ShowBuffer();
}
BENCHMARK(BM_ShowBuffer);

void BM_ClearBuffer(benchmark::State& state) {
    for (auto _ : state) ClearBuffer();
}
BENCHMARK(BM_ClearBuffer);

// A face close to the eye: corners far beyond the screen on every side.
void BM_HugeTriangle(benchmark::State& state) {
    for (auto _ : state) FlatTriangle(-30000, -31000, 32000, -2000, -1000, 32000, 200);
}
BENCHMARK(BM_HugeTriangle);

void BM_HugeTriangleReference(benchmark::State& state) {
    for (auto _ : state) ref::FlatTriangle(-3000, -3100, 3200, -200, -100, 3200, 200);
}
BENCHMARK(BM_HugeTriangleReference);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PrepareBenchSystem();
    TakeSnapshot();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
