// handoff.cpp - the hand-off of screen memory from the frame loop to a
// front end's own thread, and the start of that thread without signals.
#include "frontends/handoff.h"

#include <signal.h>

#include <cstring>

#include "hosts/host.h"

bool THandOff::Due() {
    // The thread has not taken the last copy yet: no clock to read.
    if (Waiting()) return false;
    const int64_t now = MonotonicNs();
    if (now < NextNs) return false;
    NextNs += PeriodNs;
    if (NextNs <= now) NextNs = now + PeriodNs;
    return true;
}

void THandOff::Send() {
    std::memcpy(Screen, VgaScreen(), sizeof Screen);
    std::memcpy(Dac, VgaDac(), sizeof Dac);
    Full = WantFull.exchange(false);
    Pending.store(true, std::memory_order_release);
    Wake.release();
}

void THandOff::Clear() {
    Pending.store(false);
    WantFull.store(false);
}

bool StartThreadWithoutSignals(pthread_t& thread, void* (*main)(void*)) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const bool started = pthread_create(&thread, nullptr, main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}
