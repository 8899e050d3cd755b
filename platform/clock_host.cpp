// clock_host.cpp - the host's local time as a DOS clock reading.
#include "platform/clock_host.h"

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
