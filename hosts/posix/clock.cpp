// clock.cpp - the host's clocks: the local time as a DOS clock reading, and
// a monotonic clock for the front ends' refresh timing.
#include "hosts/host.h"

#include <sys/time.h>

#include <ctime>

void HostClock(TClock& clock) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    const time_t seconds = tv.tv_sec;
    tm local;
    localtime_r(&seconds, &local);
    clock.Hour = static_cast<uint16_t>(local.tm_hour);
    clock.Minute = static_cast<uint16_t>(local.tm_min);
    clock.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    clock.Hundredths = static_cast<uint16_t>(tv.tv_usec / 10000);
}

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
