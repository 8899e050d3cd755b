// window_systems_windows.cpp - the window system on Windows: Windows' own,
// there when the process can make a window. Wine with no X display to
// show on still starts SDL's video, and only the window fails: a hidden
// window of the system's own class, made and destroyed at once, tells.
#include <windows.h>

#include "frontends/window_systems.h"

int WindowSystemsThere(const char* names[kMaxWindowSystems]) {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (!probe) return 0;
    DestroyWindow(probe);
    names[0] = "windows";
    return 1;
}
