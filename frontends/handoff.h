// handoff.h - the hand-off from the frame loop to a front end's own
// thread (the window's presentation thread, the terminal's writer): when a
// refresh is due by the clock and the thread has taken the copy before,
// the frame loop copies screen memory and the DAC, marks the copy pending
// and wakes the thread, never waiting on it; the thread takes the copy
// and clears the mark. Also the start of such a thread, with every signal
// blocked (they belong to the system's thread).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <semaphore>

#include "pc/vga.h"

struct THandOff {
    // The copy: written by the frame loop while Pending is clear, read by
    // the thread while it is set.
    uint8_t Screen[kScreenBytes];
    TDacEntry Dac[256];
    bool Full = false;  // to be drawn whole, changed or not
    std::atomic<bool> Pending{false};
    // Set by the frame loop: the next copy is to be drawn whole.
    std::atomic<bool> WantFull{false};
    // Wakes the thread: a copy, or anything else it is asked.
    std::counting_semaphore<16> Wake{0};
    // The refresh clock: a copy at most every PeriodNs, the next at NextNs
    // (a MonotonicNs reading).
    int64_t PeriodNs = 1000000000 / 60;
    int64_t NextNs = 0;

    // The frame loop's side. True when a copy is due now and the thread
    // took the one before; the clock then moves on a period (from now,
    // when it had fallen behind: no bursts after a stall).
    bool Due();
    // Copies screen memory and the DAC, marks the copy pending and wakes
    // the thread.
    void Send();
    // Nothing pending, nothing to be drawn whole.
    void Clear();

    // The thread's side: a copy waits; done with it.
    bool Waiting() const { return Pending.load(std::memory_order_acquire); }
    void Taken() { Pending.store(false, std::memory_order_release); }
};

// A front end's writer thread fed by a hand-off (the terminal's): started
// with its first copy to be drawn whole at once; stopped by its Stop flag
// and a wake, and joined.
struct TWriterThread {
    THandOff Redraw;
    std::atomic<bool> Stop{false};
    bool Running = false;
    pthread_t Thread;
    void Start(void* (*main)(void*));
    void Join();
};

// Starts `main` on a thread of its own that takes no signals, and neither
// do the threads it starts; false when it could not be started.
bool StartThreadWithoutSignals(pthread_t& thread, void* (*main)(void*));
