// window_systems.h - the window systems that are there to try, in order,
// by SDL's names: window_systems.cpp on a POSIX host (X, Wayland, the
// console's display), window_systems_windows.cpp on Windows.
#pragma once

// The most window systems WindowSystemsThere names.
constexpr int kMaxWindowSystems = 3;

// Fills `names` with the SDL video drivers to try; their number (0: none).
int WindowSystemsThere(const char* names[kMaxWindowSystems]);
