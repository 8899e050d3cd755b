// clock.cpp - the host's clocks on Windows: the local time as a DOS clock
// reading, and a monotonic clock for the front ends' refresh timing.
#include <windows.h>

#include "hosts/host.h"

void HostClock(TClock& clock) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    clock.Hour = local.wHour;
    clock.Minute = local.wMinute;
    clock.Second = local.wSecond > 59 ? 59 : local.wSecond;
    clock.Hundredths = static_cast<uint16_t>(local.wMilliseconds / 10);
}

int64_t MonotonicNs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}
