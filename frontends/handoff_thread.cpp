// handoff_thread.cpp - the start of a front end's own thread on a POSIX
// host: with every signal blocked, so that the break key and the faults
// stay with the system's thread.
#include <signal.h>

#include "frontends/handoff.h"

bool StartThreadWithoutSignals(pthread_t& thread, void* (*main)(void*)) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const bool started = pthread_create(&thread, nullptr, main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}
