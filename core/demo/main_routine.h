// main_routine.h - the start-up sequence and the main routine: the frame
// loop between its set-up and its shut-down.
#pragma once

// The start-up sequence, the same on every host: the runtime's own set-up,
// the trig tables, the console set-up, the main routine, then exit status 0.
// Every host's entry calls it once, with its front end in use.
[[noreturn]] void VexaStart();

// Loads the model, sets up the display, runs the frame loop until a key
// waits, then returns the display to text mode and closes the model.
void VexaMain();

// Loads the 64-level grey ramp: entry i gets (i div 4) in all components.
void LoadGreyRamp();

// The set-up between loading and the first frame: the 320x200 mode, the
// grey ramp, every vertex's first transform, the caption and frame-rate
// state, and the start time.
void SetUpFrameLoop();

// One frame: the ten steps of the frame loop; true when a key ends the loop.
bool RunFrame();
