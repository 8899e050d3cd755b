// frontend.h - the one interface of a front end: what shows the picture,
// answers the key check and the clock, and sets up and restores the
// console, for good and across a stop of the process (headless, null,
// window, terminal and the page on a POSIX host or in WebAssembly; the
// machine's own BIOS and DOS services on DOS).
//
// The VGA state itself (screen memory, the DAC, the ports) is the shared
// emulation of pc/vga.h, or the real card on DOS; a front end only
// shows it. Every hook is called from inside the machine calls, on the one
// thread of the system. Any hook may be null (a table names only the hooks
// it fills), except KeyWaiting and ReadClock.
#pragma once

#include <cstdint>

#include "core/machine/machine.h"

struct TFrontEnd {
    // Called after the video mode set has been carried out.
    void (*ModeSet)(uint8_t mode) = nullptr;
    // Answers the key check; the place to pump events and refresh the view.
    bool (*KeyWaiting)() = nullptr;
    // Reads the clock.
    void (*ReadClock)(TClock& clock) = nullptr;
    // Called on any port access and clock read: a chance to refresh the view.
    void (*Poll)() = nullptr;
    // Puts the host back as it was (terminal modes); must be async-signal-safe.
    void (*Restore)() = nullptr;
    // The console set-up of the start-up: Ctrl-C becomes an ordinary key.
    void (*ConsoleSetUp)() = nullptr;
    // The process is about to stop (SIGTSTP): puts the host back as Restore
    // does, but only for the while. Async-signal-safe.
    void (*Suspend)() = nullptr;
    // The process goes on after a stop (SIGCONT): takes the host again as
    // the set-up and the mode set took it, and draws everything anew.
    // Async-signal-safe; does nothing once Restore has been called.
    void (*Resume)() = nullptr;
};

// Makes `frontEnd` the one that serves the machine calls.
void UseFrontEnd(const TFrontEnd* frontEnd);
// The front end in use.
const TFrontEnd* CurrentFrontEnd();
// Calls the front end's Restore hook, if any (async-signal-safe).
void RestoreFrontEnd();
// Call the front end's Suspend and Resume hooks, if any (async-signal-safe).
void SuspendFrontEnd();
void ResumeFrontEnd();
