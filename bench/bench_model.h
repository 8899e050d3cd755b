// bench_model.h - the state the benchmarks start from: the system set up
// as the main routine leaves it before its first frame, on the headless
// front end (whose key check never answers true here).
#pragma once

// Loads the shipped model (assets/vexa.dmo) or, while that file is empty,
// a stand-in sphere of 270 vertices and 528 faces; then the mode set, the
// grey ramp, the first transform and the caption and clock state.
void PrepareBenchSystem();
// True when the shipped model was loaded, false for the stand-in.
bool BenchUsesShippedModel();
