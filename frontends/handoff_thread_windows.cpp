// handoff_thread_windows.cpp - the start of a front end's own thread on
// Windows, which has no signals: the break key comes on the console's
// thread and reports the system's thread (hosts/windows/system.cpp).
#include "frontends/handoff.h"

bool StartThreadWithoutSignals(pthread_t& thread, void* (*main)(void*)) {
    return pthread_create(&thread, nullptr, main, nullptr) == 0;
}
