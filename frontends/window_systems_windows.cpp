// window_systems_windows.cpp - the window system on Windows: Windows' own,
// always there.
#include "frontends/window_systems.h"

int WindowSystemsThere(const char* names[kMaxWindowSystems]) {
    names[0] = "windows";
    return 1;
}
