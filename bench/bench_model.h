// bench_model.h - the state the benchmarks start from: the system set up
// as the main routine leaves it before its first frame, on the headless
// front end (whose key check never answers true here), and the states of
// every frame of one turn of the model, as each step of the frame finds
// them.
#pragma once

#include <cstdint>

#include "core/demo/model.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex.h"

// One turn of the model: the frame loop turns it by one degree about each
// axis a frame, and the angles wrap from 359 to 0.
constexpr int kTurnFrames = 360;

// What one frame of the running loop starts from and what its face pass
// leaves: the vertices (angles included) and the faces as the face pass
// finds them, the faces with their keys as the sort finds them, and the
// picture as the smoothing finds it.
struct TFrameState {
    TVertex Vertices[kVertexCount];
    TFace FacesToDraw[kFaceCount];
    TFace FacesToSort[kFaceCount];
    uint8_t Picture[kBufferBytes];
};

// Loads the shipped model (assets/vexa.dmo), then the mode set, the grey
// ramp, the first transform and the caption and clock state.
void PrepareBenchSystem();

// Runs the first turn of the frame loop, then records the kTurnFrames
// frames of the second (frame f at angle f), once; after it the loop
// stands at the start of the third turn.
void RecordTurn();
// Frame f (0..kTurnFrames - 1) of the recorded turn.
const TFrameState& TurnFrame(int f);
// Puts the frame loop at the start of frame f of the turn: its vertices and
// faces, and a clear buffer.
void StartTurnFrame(int f);
