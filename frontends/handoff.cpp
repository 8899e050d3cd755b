// handoff.cpp - the hand-off of screen memory from the frame loop to a
// front end's own thread (the thread's start: handoff_thread.cpp).
#include "frontends/handoff.h"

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

void TWriterThread::Start(void* (*main)(void*)) {
    Stop.store(false);
    Redraw.Clear();
    Redraw.WantFull.store(true);
    Redraw.NextNs = 0;
    Running = StartThreadWithoutSignals(Thread, main);
}

void TWriterThread::Join() {
    if (!Running) return;
    Stop.store(true);
    Redraw.Wake.release();
    pthread_join(Thread, nullptr);
    Running = false;
}
