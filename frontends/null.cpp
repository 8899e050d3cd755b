// null.cpp - a front end with nothing to show the picture on.
#include "frontends/null.h"

#include <unistd.h>

#include <cstdio>

#include "hosts/host.h"

namespace {

const char* Why = "";

void ModeSet(uint8_t mode) {
    if (mode != 0x13) return;
    std::fprintf(stderr, "vexa: %s\n", Why);
    std::fflush(stderr);
    _exit(1);
}

bool NoKey() { return false; }

const TFrontEnd kNull = {.ModeSet = ModeSet, .KeyWaiting = NoKey, .ReadClock = HostClock};

}  // namespace

const TFrontEnd* NullFrontEnd(const char* why) {
    Why = why;
    return &kNull;
}
