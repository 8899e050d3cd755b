// bench_model.cpp - the benchmarks' starting state: the shipped model,
// loaded by the demo's own loader, the frame loop's set-up, and one turn
// of the running loop recorded frame by frame.
#include "bench/bench_model.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/demo/face_pass.h"
#include "core/demo/main_routine.h"
#include "frontends/headless.h"

namespace {

// The recorded turn, about 31 MB.
std::unique_ptr<TFrameState[]> Turn;

}  // namespace

void PrepareBenchSystem() {
    static THeadlessConfig config;
    config.Frames = 0xFFFFFFFFu;
    UseFrontEnd(HeadlessFrontEnd(config));
    InitTrigTables();

    // The loader reads vexa.dmo in the current directory.
    const std::string assets = std::string(VEXA_SOURCE_DIR) + "/assets";
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(assets.c_str()) != 0) {
        std::perror(assets.c_str());
        std::exit(1);
    }
    LoadModel();
    if (chdir(here) != 0) std::perror(here);

    SetUpFrameLoop();
}

void RecordTurn() {
    if (Turn) return;
    Turn.reset(new TFrameState[kTurnFrames]);
    for (int f = 0; f < kTurnFrames; ++f) RunFrame();
    for (int f = 0; f < kTurnFrames; ++f) {
        TFrameState& s = Turn[f];
        std::memcpy(s.Vertices, Vertices, sizeof Vertices);
        std::memcpy(s.FacesToDraw, Faces, sizeof Faces);
        RunFrame();
        // The face pass once more on the frame's own state, for what it
        // leaves to the sort and the smoothing (the loop's buffer is clear
        // when a frame starts); then the loop goes on from the next frame.
        TVertex next[kVertexCount];
        TFace nextFaces[kFaceCount];
        std::memcpy(next, Vertices, sizeof Vertices);
        std::memcpy(nextFaces, Faces, sizeof Faces);
        StartTurnFrame(f);
        DrawModel();
        std::memcpy(s.FacesToSort, Faces, sizeof Faces);
        std::memcpy(s.Picture, Buffer, sizeof Buffer);
        std::memcpy(Vertices, next, sizeof Vertices);
        std::memcpy(Faces, nextFaces, sizeof Faces);
        ClearBuffer();
    }
}

const TFrameState& TurnFrame(int f) { return Turn[f]; }

void StartTurnFrame(int f) {
    std::memcpy(Vertices, Turn[f].Vertices, sizeof Vertices);
    std::memcpy(Faces, Turn[f].FacesToDraw, sizeof Faces);
    ClearBuffer();
}
