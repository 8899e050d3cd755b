// main_routine.cpp - the spine of the system: the start-up sequence, the
// frame loop and the shut-down, in their fixed order.
#include "core/demo/main_routine.h"

#include "core/demo/captions.h"
#include "core/demo/depth_sort.h"
#include "core/demo/face_pass.h"
#include "core/demo/model.h"
#include "core/demo/smooth.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex.h"
#include "core/machine/machine.h"

namespace {

// Turns every vertex by one degree about each axis, as vertex after vertex
// in index order would.
void TurnModel() { RotateVertices(Vertices, kVertexCount, 1, 1, 1); }

// Advances the two per-frame counters, each in 16 bits.
void AdvanceCounters() {
    FrameCount = static_cast<int16_t>(FrameCount + 1);
    CaptionFrames = static_cast<uint16_t>(CaptionFrames + 1);
}

}  // namespace

bool RunFrame() {
    DrawModel();          // 1. shade, key, cull and fill every face
    SortFaces();          // 2. draw order for the next frame
    TurnModel();          // 3. one degree about each axis
    Smooth();             // 4. soften the picture
    UpdateCaption();      // 5. the caption, sharp over the picture
    UpdateFrameRate();    // 6. the frame-rate readout
    ShowBuffer();         // 7. rows 0..190 to the screen
    ClearBuffer();        // 8. a clear buffer for the next frame
    AdvanceCounters();    // 9. FrameCount and CaptionFrames
    return KeyWaiting();  // 10. a waiting key ends the loop
}

void LoadGreyRamp() {
    for (int i = 0; i < 256; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i / 4);
        SetColor(static_cast<uint8_t>(i), grey, grey, grey);
    }
}

void SetUpFrameLoop() {
    SetMode(0x13);
    LoadGreyRamp();
    for (TVertex& v : Vertices) v.Rotate(0, 0, 0);
    RevealCount = 2;
    CaptionFrames = 0;
    CaptionIndex = 0;
    FrameCount = 0;
    ReadClock(StartTime);  // loading and set-up do not count toward the rate
}

// A call of its own in every build, never merged into the start-up: the
// report's chain of calls ends with the start-up's call of it.
[[gnu::noinline]] void VexaMain() {
    LoadModel();
    SetUpFrameLoop();
    while (!RunFrame()) {}

    SetMode(3);
    CloseModel();
}

void VexaStart() {
    RuntimeSetUp();    // 1. the runtime's own set-up
    InitTrigTables();  // 2. the graphics library's initialisation
    ConsoleSetUp();    // 3. Ctrl-C becomes an ordinary keystroke
    VexaMain();        // 4. the main routine
    ExitProcess(0);    // 5. exit status 0
}
