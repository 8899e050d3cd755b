// main_routine.h - the main routine: start-up, the frame loop, shut-down.
#pragma once

// Loads the model, sets up the display, runs the frame loop until a key
// waits, then returns the display to text mode and closes the model.
void VexaMain();

// Loads the 64-level grey ramp: entry i gets (i div 4) in all components.
void LoadGreyRamp();

// One frame: the ten steps of the frame loop; true when a key ends the loop.
bool RunFrame();
