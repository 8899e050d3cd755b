// frontend.h - what a front end (headless, window, terminal) provides to
// the platform services of platform.h.
//
// The VGA state itself (screen memory, the DAC, the ports) is the shared
// emulation of vga.h; a front end only shows it, answers the key check and
// the clock, and restores the host on the way out. Every hook is called
// from inside the platform calls, on the one thread of the system.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct TFrontEnd {
    // Called after the VGA emulation has carried out a mode set.
    void (*ModeSet)(uint8_t mode);
    // Answers the key check; the place to pump events and refresh the view.
    bool (*KeyWaiting)();
    // Reads the clock.
    void (*ReadClock)(TClock& clock);
    // Called on any port access and clock read: a chance to refresh the view.
    void (*Poll)();
    // Puts the host back as it was (terminal modes); must be async-signal-safe.
    void (*Restore)();
};

// Makes `frontEnd` the one that serves the platform calls.
void UseFrontEnd(const TFrontEnd* frontEnd);
// The front end in use.
const TFrontEnd* CurrentFrontEnd();
// Calls the front end's Restore hook, if any (async-signal-safe).
void RestoreFrontEnd();
