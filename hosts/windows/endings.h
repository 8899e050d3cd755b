// endings.h - on Windows, the endings that come on another thread (the
// break key and the console's close, through the console handler; a fault
// of another thread) held off while the recorder writes a piece of a file:
// the recorder holds them (record/output_file_windows.cpp), and the
// handler waits until they are let through.
#pragma once

// Holds the endings off; a thread may hold them again while it holds them.
void HostHoldEndings();
// Lets them through again once every hold of this thread is released.
void HostReleaseEndings();

// The endings held off for its lifetime.
struct TEndingsHeldOff {
    TEndingsHeldOff() { HostHoldEndings(); }
    ~TEndingsHeldOff() { HostReleaseEndings(); }
    TEndingsHeldOff(const TEndingsHeldOff&) = delete;
    TEndingsHeldOff& operator=(const TEndingsHeldOff&) = delete;
};
