// terminal_tty.cpp - the terminal itself: output that never blocks, raw
// input, the writer thread, and the terminal given back on the way out
// and across a stop.
#include "frontends/terminal_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "frontends/handoff.h"
#include "frontends/terminal_cells.h"
#include "hosts/host.h"

namespace {

const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";  // alternate screen, no cursor
// The end of a redraw's synchronized output, should it have been cut
// short, the cursor back, the main screen.
const char kLeave[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

// --- The writer thread and the state shared with it.

TWriterThread Writer;
THandOff& Redraw = Writer.Redraw;  // a snapshot for the writer
std::atomic<bool>& StopWriting = Writer.Stop;
std::atomic<bool> Writing{false};    // the writer is sending a redraw
std::atomic<bool> Ended{false};      // the run ended: nothing more goes to the terminal
std::atomic<bool> Suspended{false};  // stopped: nothing goes to the terminal until Resume
std::atomic<bool> Stalled{false};    // the terminal did not take a redraw's bytes at once
// What the run asked of the terminal, and what the way out gives back.
std::atomic<bool> RawWanted{false};     // raw input (the console set-up)
std::atomic<bool> ScreenWanted{false};  // the alternate screen without cursor (mode 13h)
char Output[4 << 20];

termios Saved, Raw;

// The terminal opened anew for writing without blocking, a description of
// its own; or, where it cannot be opened by name, descriptor 1 itself, made
// non-blocking while the run holds the terminal (that description is the
// shell's too, so the flag goes again on every way out).
int Out = -1;
bool SharedOut = false;
int SharedOutFlags = 0;

void OpenOut() {
    if (Out >= 0) return;
    char name[256];
    struct stat standard, opened;
    if (ttyname_r(1, name, sizeof name) == 0 && fstat(1, &standard) == 0) {
        const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_rdev == standard.st_rdev) {
            Out = fd;
            return;
        }
        if (fd >= 0) close(fd);
    }
    Out = 1;
    SharedOut = true;
    SharedOutFlags = fcntl(1, F_GETFL);
}

// Descriptor 1's own blocking mode while the run holds the terminal.
void HoldSharedOut(bool hold) {
    if (SharedOut && SharedOutFlags != -1)
        fcntl(1, F_SETFL, hold ? SharedOutFlags | O_NONBLOCK : SharedOutFlags);
}

// Sends a control sequence of the way in or out. Redraws the terminal has
// not taken are of no use then: after a stall, or when the sequence does
// not go within 20 ms, they are dropped (TCOFLUSH) and the sequence is sent
// in their place. Async-signal-safe.
void SendControl(const char* sequence, size_t length) {
    constexpr int64_t kWaitNs = 20000000;
    if (Stalled.exchange(false)) tcflush(Out, TCOFLUSH);
    if (WriteTerminalUntil(sequence, length, MonotonicNs() + kWaitNs)) return;
    tcflush(Out, TCOFLUSH);
    WriteTerminalUntil(sequence, length, MonotonicNs() + kWaitNs);
}

// The writer's redraw: given up, when the terminal cannot take it, as soon
// as the run ends, the process stops or the writer is told to stop.
void WriteRedraw(const char* bytes, size_t count) {
    while (count > 0 && !Ended.load() && !Suspended.load()) {
        const ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            Stalled.store(true);
            if (StopWriting.load()) return;
            pollfd p = {Out, POLLOUT, 0};
            poll(&p, 1, 5);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
    if (count == 0) Stalled.store(false);
}

void* WriterMain(void*) {
    for (;;) {
        Redraw.Wake.acquire();
        if (StopWriting.load()) return nullptr;
        winsize ws{};
        int columns = 80, rows = 24;
        if (ioctl(1, TIOCGWINSZ, &ws) == 0 && IsRealWindow(ws.ws_col, ws.ws_row)) {
            columns = ws.ws_col;
            rows = ws.ws_row;
        }
        TTerminalEncoding e = CurrentTerminalEncoding();
        if (IsPixelPicture(e.Picture)) {
            int width, height;  // the font may have changed with the size
            TerminalCellPixels(width, height);
            if (width > 0 && (width != e.CellWidth || height != e.CellHeight)) {
                e.CellWidth = width;
                e.CellHeight = height;
                SetTerminalEncoding(e);
            }
        }
        const size_t n = EncodeTerminalFrame(Redraw.Screen, Redraw.Dac, columns, rows, Redraw.Full,
                                             Output, sizeof Output);
        // The way out and the stop (in a signal handler) set their flag
        // first and then wait while Writing is set: one of the two sees the
        // other.
        Writing.store(true);
        if (n > 0) WriteRedraw(Output, n);
        Writing.store(false);
        Redraw.Taken();
    }
}

// Lets the writer's redraw go (it gives up at its next wait once Ended or
// Suspended is set); bounded, like everything on the way out.
void WaitForWriter() {
    for (int i = 0; i < 100 && Writing.load(); ++i) {
        timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

// The main screen, the cursor and the modes the run found. TCSANOW: the
// waiting keystroke must not be flushed. Async-signal-safe.
void GiveBack(bool screen, bool raw) {
    WaitForWriter();
    if (screen) SendControl(kLeave, sizeof kLeave - 1);
    HoldSharedOut(false);
    if (raw) tcsetattr(0, TCSANOW, &Saved);
}

// True when another process group has the terminal now (the process was
// continued in the background): its modes and screen are that group's.
bool InBackground() {
    const pid_t owner = tcgetpgrp(0);
    return owner > 0 && owner != getpgrp();
}

}  // namespace

void OpenTerminalOut() {
    OpenOut();
    HoldSharedOut(true);
}

bool WriteTerminalUntil(const char* bytes, size_t count, int64_t deadline) {
    while (count > 0) {
        const ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && MonotonicNs() < deadline) {
            pollfd p = {Out, POLLOUT, 0};
            poll(&p, 1, 1);
            continue;
        }
        return false;
    }
    return true;
}

void TerminalCellPixels(int& width, int& height) {
    winsize ws{};
    width = height = 0;
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && IsRealWindow(ws.ws_col, ws.ws_row) &&
        IsRealCell(ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row)) {
        width = ws.ws_xpixel / ws.ws_col;
        height = ws.ws_ypixel / ws.ws_row;
    }
}

void MakeInputRaw() {
    if (tcgetattr(0, &Saved) != 0) return;
    Raw = Saved;
    // No line editing, no echo, no signal keys (Ctrl-C, Ctrl-\, Ctrl-Z),
    // no flow control keys: every key is an ordinary keystroke.
    Raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    Raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    Raw.c_cc[VMIN] = 1;
    Raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &Raw) == 0) RawWanted.store(true);
}

bool InputIsRaw() { return RawWanted.load(); }

void TakeTerminalScreen() {
    // Wanted before it is sent: a way out from here on leaves it again
    // (the sequences can be sent twice, and after a part of either).
    ScreenWanted.store(true);
    SendControl(kEnter, sizeof kEnter - 1);
}

void LeaveTerminalScreen() {
    if (ScreenWanted.load()) SendControl(kLeave, sizeof kLeave - 1);
    ScreenWanted.store(false);
    HoldSharedOut(false);
}

void StartWriter() { Writer.Start(WriterMain); }

void StopWriter() { Writer.Join(); }

void OfferRedraw() {
    if (Redraw.Due()) Redraw.Send();
}

// Async-signal-safe and idempotent: atomics, write, poll, nanosleep,
// tcflush, tcsetattr, fcntl.
bool EndTerminalRun() { return !Ended.exchange(true); }

void GiveBackTerminal() { GiveBack(ScreenWanted.exchange(false), RawWanted.exchange(false)); }

void SuspendTerminal() {
    if (Ended.load() || Suspended.exchange(true)) return;
    if (!InBackground()) GiveBack(ScreenWanted.load(), RawWanted.load());
}

void ResumeTerminal() {
    if (Ended.load()) return;
    if (InBackground()) {
        Suspended.store(true);
        raise(SIGSTOP);
        return;  // the SIGCONT that brings it back comes here again
    }
    Suspended.store(true);  // keeps the writer out while the screen is set up
    WaitForWriter();
    if (RawWanted.load()) tcsetattr(0, TCSANOW, &Raw);
    if (ScreenWanted.load()) {
        HoldSharedOut(true);
        SendControl(kEnter, sizeof kEnter - 1);
        Redraw.WantFull.store(true);
    }
    Suspended.store(false);
}
