// bench_model.h - the state the benchmarks start from: the system set up
// as the main routine leaves it before its first frame, on the headless
// front end (whose key check never answers true here).
#pragma once

// Loads the shipped model (assets/vexa.dmo), then the mode set, the grey
// ramp, the first transform and the caption and clock state.
void PrepareBenchSystem();
