// frame_bench.cpp - timings of the frame loop on the shipped model, each
// over the 360 frames of a whole turn: the whole frame (RunFrame), its ten
// steps one by one inside the running loop, and each step on its own over
// the turn's recorded states, next to its straightforward version from
// tests/support/reference_impl.h (BM_Name beside BM_NameReference).
//
// One iteration is one turn: the time column is the time of a turn, the
// counter us_per_frame that of one frame, averaged over the turn. A step
// on its own finds each frame's state copied into place before its clock
// starts; only the step is timed (manual time), and each timed span holds
// one clock read (BM_ClockRead).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

benchmark::Counter MicrosPerFrame(double seconds) {
    return benchmark::Counter(seconds * 1e6 / kTurnFrames, benchmark::Counter::kAvgIterations);
}

// Every benchmark over a turn: the time it reports is its own, in µs.
void OverTurns(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// One turn an iteration: `turn` makes the kTurnFrames frames and returns
// the seconds it timed.
template <typename Turn>
void TimeTurns(benchmark::State& state, Turn&& turn) {
    double seconds = 0;
    for (auto _ : state) {
        const double s = turn();
        state.SetIterationTime(s);
        seconds += s;
    }
    state.counters["us_per_frame"] = MicrosPerFrame(seconds);
}

// frame(f) for every frame f of the turn in order, timed as a whole.
template <typename Frame>
void TimeEachFrame(benchmark::State& state, Frame&& frame) {
    TimeTurns(state, [&] {
        const auto start = Clock::now();
        for (int f = 0; f < kTurnFrames; ++f) frame(f);
        return Seconds(Clock::now() - start);
    });
}

// step() on every frame f of the turn in order, after lay(f) has put the
// frame's state in place; step() alone is timed.
template <typename Lay, typename Step>
void TimeStepOverTurn(benchmark::State& state, Lay&& lay, Step&& step) {
    TimeTurns(state, [&] {
        Clock::duration spent{};
        for (int f = 0; f < kTurnFrames; ++f) {
            lay(f);
            const auto start = Clock::now();
            step();
            spent += Clock::now() - start;
        }
        return Seconds(spent);
    });
}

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
    OverTurns(b);
    b->ArgName("path");
    for (int path = kSmoothPixels; path < kSmoothPaths; ++path)
        if (SmoothPathAvailable(static_cast<TSmoothPath>(path))) b->Arg(path);
}

// ---- The whole frame --------------------------------------------------

// RunFrame, the frame loop's own frame with all ten steps, frame after
// frame of the turn.
void BM_RunFrame(benchmark::State& state) {
    StartTurnFrame(0);
    TimeEachFrame(state, [](int) { benchmark::DoNotOptimize(RunFrame()); });
}
BENCHMARK(BM_RunFrame)->Apply(OverTurns);

// The ten steps of RunFrame, one after another as it makes them (the turn
// and the counters as its TurnModel and AdvanceCounters make them), each
// timed on its own: a counter of microseconds a frame for each, numbered
// as in RunFrame; us_per_frame is the whole frame with its clock reads.
constexpr int kSteps = 10;
const char* const kStepNames[kSteps] = {
    "01_DrawModel_us",       "02_SortFaces_us",       "03_TurnModel_us",  "04_Smooth_us",
    "05_UpdateCaption_us",   "06_UpdateFrameRate_us", "07_ShowBuffer_us", "08_ClearBuffer_us",
    "09_AdvanceCounters_us", "10_KeyWaiting_us"};

void RunFrameEachStep(benchmark::State& state) {
    StartTurnFrame(0);
    Clock::duration spent[kSteps] = {};
    TimeTurns(state, [&] {
        const auto start = Clock::now();
        for (int f = 0; f < kTurnFrames; ++f) {
            Clock::time_point t[kSteps + 1];
            int n = 0;
            auto mark = [&] { t[n++] = Clock::now(); };
            mark();
            DrawModel();
            mark();
            SortFaces();
            mark();
            RotateVertices(Vertices, kVertexCount, 1, 1, 1);
            mark();
            Smooth();
            mark();
            UpdateCaption();
            mark();
            UpdateFrameRate();
            mark();
            ShowBuffer();
            mark();
            ClearBuffer();
            mark();
            FrameCount = static_cast<int16_t>(FrameCount + 1);
            CaptionFrames = static_cast<uint16_t>(CaptionFrames + 1);
            mark();
            benchmark::DoNotOptimize(KeyWaiting());
            mark();
            for (int i = 0; i < kSteps; ++i) spent[i] += t[i + 1] - t[i];
        }
        return Seconds(Clock::now() - start);
    });
    for (int i = 0; i < kSteps; ++i)
        state.counters[kStepNames[i]] = MicrosPerFrame(Seconds(spent[i]));
}

void BM_RunFrameEachStep(benchmark::State& state) { RunFrameEachStep(state); }
BENCHMARK(BM_RunFrameEachStep)->Apply(OverTurns);

// The same with the smoothing on each path (0 pixels, 1 SSE2, 2 AVX2).
void BM_RunFrameEachStepOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    RunFrameEachStep(state);
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_RunFrameEachStepOn)->Apply(SmoothPathArguments);

// What a timed span costs with nothing in it: the clock read that each
// span of the benchmarks below holds.
void BM_ClockRead(benchmark::State& state) {
    TimeStepOverTurn(
        state, [](int) {}, [] {});
}
BENCHMARK(BM_ClockRead)->Apply(OverTurns);

// ---- Each step on its own, over the recorded turn -----------------------

void BM_FacePass(benchmark::State& state) { TimeStepOverTurn(state, StartTurnFrame, DrawModel); }
BENCHMARK(BM_FacePass)->Apply(OverTurns);

void BM_FacePassReference(benchmark::State& state) {
    TimeStepOverTurn(state, StartTurnFrame, ref::DrawModel);
}
BENCHMARK(BM_FacePassReference)->Apply(OverTurns);

// The faces with the keys of frame f, as the sort finds them.
void LayFacesToSort(int f) { std::memcpy(Faces, TurnFrame(f).FacesToSort, sizeof Faces); }

// `passes`: the sort's passes a frame, on average over the turn.
void BM_Sort(benchmark::State& state) {
    double passes = 0;
    TimeStepOverTurn(state, LayFacesToSort, [&] {
        SortFaces();
        passes += SortPasses;
    });
    state.counters["passes"] =
        benchmark::Counter(passes / kTurnFrames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Sort)->Apply(OverTurns);

void BM_SortReference(benchmark::State& state) {
    double passes = 0;
    TimeStepOverTurn(state, LayFacesToSort, [&] { passes += ref::SortFaces(); });
    state.counters["passes"] =
        benchmark::Counter(passes / kTurnFrames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SortReference)->Apply(OverTurns);

void LayVertices(int f) { std::memcpy(Vertices, TurnFrame(f).Vertices, sizeof Vertices); }

void BM_Rotate(benchmark::State& state) {
    TimeStepOverTurn(state, LayVertices, [] { RotateVertices(Vertices, kVertexCount, 1, 1, 1); });
}
BENCHMARK(BM_Rotate)->Apply(OverTurns);

void BM_RotateReference(benchmark::State& state) {
    TimeStepOverTurn(state, LayVertices, [] {
        for (TVertex& v : Vertices) ref::Rotate(v, 1, 1, 1);
    });
}
BENCHMARK(BM_RotateReference)->Apply(OverTurns);

// The turns of every frame of the turn (three a vertex), as RotateVertices
// makes them (TurnOf) and in double arithmetic alone (TurnOfInDoubles),
// which the builds with the software extended type take first.
struct TTurnOperands {
    int16_t Angle;
    float A, B;
};
using TFrameTurns = TTurnOperands[3 * kVertexCount];

const TFrameTurns* TurnOperands() {
    static std::unique_ptr<TFrameTurns[]> turns;
    if (!turns) {
        turns.reset(new TFrameTurns[kTurnFrames]);
        for (int f = 0; f < kTurnFrames; ++f) {
            int n = 0;
            for (TVertex v : TurnFrame(f).Vertices)
                ref::Rotate(v, 1, 1, 1, [&](int16_t angle, float a, float b) {
                    turns[f][n++] = {angle, a, b};
                });
        }
    }
    return turns.get();
}

void BM_Turn(benchmark::State& state) {
    const TFrameTurns* turns = TurnOperands();
    double first, second;
    TimeEachFrame(state, [&](int f) {
        for (const TTurnOperands& t : turns[f]) {
            TurnOf(t.Angle, t.A, t.B, first, second);
            benchmark::DoNotOptimize(first);
            benchmark::DoNotOptimize(second);
        }
    });
}
BENCHMARK(BM_Turn)->Apply(OverTurns);

void BM_TurnInDoubles(benchmark::State& state) {
    const TFrameTurns* turns = TurnOperands();
    double first, second;
    TimeEachFrame(state, [&](int f) {
        for (const TTurnOperands& t : turns[f]) {
            benchmark::DoNotOptimize(TurnOfInDoubles(t.Angle, t.A, t.B, first, second));
            benchmark::DoNotOptimize(first);
            benchmark::DoNotOptimize(second);
        }
    });
}
BENCHMARK(BM_TurnInDoubles)->Apply(OverTurns);

// The picture of frame f as the smoothing finds it.
void LayPicture(int f) { std::memcpy(Buffer, TurnFrame(f).Picture, sizeof Buffer); }

void BM_Smooth(benchmark::State& state) { TimeStepOverTurn(state, LayPicture, Smooth); }
BENCHMARK(BM_Smooth)->Apply(OverTurns);

void BM_SmoothReference(benchmark::State& state) {
    TimeStepOverTurn(state, LayPicture, [] { ref::Smooth(Buffer); });
}
BENCHMARK(BM_SmoothReference)->Apply(OverTurns);

void BM_SmoothOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    TimeStepOverTurn(state, LayPicture, Smooth);
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_SmoothOn)->Apply(SmoothPathArguments);

// A picture of noise on every pixel in place of each frame's (a new one
// each frame): every row walked from end to end.
void BM_SmoothNoiseOn(benchmark::State& state) {
    if (!TakeSmoothPath(state)) return;
    static std::unique_ptr<uint8_t[]> noise;
    if (!noise) {
        noise.reset(new uint8_t[kTurnFrames * kBufferBytes]);
        uint32_t seed = 1;
        for (uint32_t i = 0; i < kTurnFrames * kBufferBytes; ++i)
            noise[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    }
    TimeStepOverTurn(
        state, [](int f) { std::memcpy(Buffer, &noise[f * kBufferBytes], kBufferBytes); }, Smooth);
    UseSmoothPath(FastestSmoothPath());
}
BENCHMARK(BM_SmoothNoiseOn)->Apply(SmoothPathArguments);

// The copy to the screen and the clear do not look at the picture: a turn
// of them on whatever the buffer holds.
void BM_ShowBuffer(benchmark::State& state) {
    TimeEachFrame(state, [](int) { ShowBuffer(); });
}
BENCHMARK(BM_ShowBuffer)->Apply(OverTurns);

void BM_ClearBuffer(benchmark::State& state) {
    TimeEachFrame(state, [](int) { ClearBuffer(); });
}
BENCHMARK(BM_ClearBuffer)->Apply(OverTurns);

// ---- One triangle -------------------------------------------------------

// A face close to the eye: corners far beyond the screen on every side. The
// straightforward walk visits every row, so its triangle is a tenth as
// large.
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
    RecordTurn();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
