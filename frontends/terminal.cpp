// terminal.cpp - the terminal front end: the mode sets, the key check and
// the refresh, over the terminal's query (frontends/terminal_query.h), its
// output, input and writer (frontends/terminal_tty.h) and the picture
// encoder (frontends/terminal_cells.h).
#include "frontends/terminal.h"

#include <poll.h>
#include <unistd.h>

#include "frontends/terminal_query.h"
#include "frontends/terminal_tty.h"
#include "hosts/host.h"

namespace {

constexpr int64_t kKeyPollPeriodNs = 1000000;  // look at the input at most every 1 ms

bool Active = false;
bool KeyIsWaiting = false;
int64_t NextKeyPollNs = 0;

// Hands a copy of screen memory to the writer when a redraw is due and the
// writer is free; a redraw the terminal is not ready for is dropped.
void Poll() {
    if (Active) OfferRedraw();
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (Active) return;
        OpenTerminalOut();
        bool keysRead = false;
        SetTerminalEncoding(AskTerminal(keysRead));
        if (keysRead) KeyIsWaiting = true;
        TakeTerminalScreen();
        Active = true;
        StartWriter();
    } else if (Active) {
        StopWriter();
        Active = false;
        LeaveTerminalScreen();
    }
}

bool TerminalKeyWaiting() {
    Poll();
    if (!KeyIsWaiting) {
        const int64_t now = MonotonicNs();
        if (now >= NextKeyPollNs) {
            NextKeyPollNs = now + kKeyPollPeriodNs;
            pollfd p = {0, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
                KeyIsWaiting = true;  // looked at, not read: it stays for the shell
        }
    }
    return KeyIsWaiting;
}

// Async-signal-safe and idempotent.
void Restore() {
    if (!EndTerminalRun()) return;
    GiveBackQueryKeys();
    GiveBackTerminal();
}

const TFrontEnd kTerminal = {.ModeSet = ModeSet,
                             .KeyWaiting = TerminalKeyWaiting,
                             .ReadClock = HostClock,
                             .Poll = Poll,
                             .Restore = Restore,
                             .ConsoleSetUp = MakeInputRaw,
                             .Suspend = SuspendTerminal,
                             .Resume = ResumeTerminal};

}  // namespace

bool TerminalAvailable() { return isatty(0) && isatty(1); }

const TFrontEnd* TerminalFrontEnd() { return &kTerminal; }
