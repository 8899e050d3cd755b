// terminal.cpp - the terminal front end: half-block cells in
// 24-bit colour, written by a thread of its own so that the frame loop
// never waits on the terminal; raw input polled without being consumed.
#include "platform/frontends/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <semaphore>
#include <thread>

#include "platform/host.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr int kMaxColumns = 320;
constexpr int kMaxRows = 120;  // 320 columns at 4:3
constexpr int64_t kRedrawPeriodNs = 1000000000 / 60;
constexpr int64_t kKeyPollPeriodNs = 1000000;  // look at the input at most every 1 ms

const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";  // alternate screen, no cursor
// The end of a redraw's synchronized output, should it have been cut
// short, the cursor back, the main screen.
const char kLeave[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
const char kUpperHalf[] = "\xE2\x96\x80";  // U+2580
const char kFullBlock[] = "\xE2\x96\x88";  // U+2588

// --- The encoder: what the terminal shows now, and the bytes to change it.

uint32_t Drawn[kMaxRows][kMaxColumns][2];  // upper and lower colour of each cell
int DrawnColumns = -1, DrawnRows = -1;
int CursorRow = -1, CursorColumn = -1;     // -1: not known
int64_t Foreground = -1, Background = -1;  // -1: not known

struct TOut {
    char* At;
    size_t Length, Capacity;
    bool Full = false;
    void Put(const char* bytes, size_t n) {
        if (Length + n > Capacity) {
            Full = true;
            return;
        }
        std::memcpy(At + Length, bytes, n);
        Length += n;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Number(unsigned v) {
        char digits[12];
        int n = 0;
        do digits[n++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        char text[12];
        for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        Put(text, static_cast<size_t>(n));
    }
    void Colour(uint32_t rgb) {
        Number(rgb >> 16);
        Put(";");
        Number(rgb >> 8 & 255);
        Put(";");
        Number(rgb & 255);
    }
};

void MoveTo(TOut& out, int row, int column) {
    if (row == CursorRow && column == CursorColumn) return;
    if (row == CursorRow && column > CursorColumn) {
        out.Put("\x1b[");
        if (column - CursorColumn > 1) out.Number(static_cast<unsigned>(column - CursorColumn));
        out.Put("C");
    } else {
        out.Put("\x1b[");
        out.Number(static_cast<unsigned>(row + 1));
        out.Put(";");
        out.Number(static_cast<unsigned>(column + 1));
        out.Put("H");
    }
    CursorRow = row;
    CursorColumn = column;
}

// Sets the colours that are not set already, in one sequence.
void SetColours(TOut& out, int64_t fg, int64_t bg) {
    const bool setFg = fg >= 0 && fg != Foreground, setBg = bg >= 0 && bg != Background;
    if (!setFg && !setBg) return;
    out.Put("\x1b[");
    if (setFg) {
        out.Put("38;2;");
        out.Colour(static_cast<uint32_t>(fg));
        Foreground = fg;
    }
    if (setBg) {
        out.Put(setFg ? ";48;2;" : "48;2;");
        out.Colour(static_cast<uint32_t>(bg));
        Background = bg;
    }
    out.Put("m");
}

// Draws one cell at the cursor, choosing the character that needs the
// fewest colour changes.
void DrawCell(TOut& out, uint32_t upper, uint32_t lower, int columns) {
    if (upper == lower) {
        if (Background == upper) {
            out.Put(" ");
        } else if (Foreground == upper) {
            out.Put(kFullBlock);
        } else {
            SetColours(out, -1, upper);
            out.Put(" ");
        }
    } else {
        SetColours(out, upper, lower);
        out.Put(kUpperHalf);
    }
    // After the last column the cursor waits to wrap: its place is unknown.
    if (++CursorColumn >= columns) CursorRow = CursorColumn = -1;
}

// --- The writer thread and the state shared with it.
//
// Everything goes to the terminal through Out, a descriptor that never
// blocks: a terminal that stops reading (its output stalled) holds up
// neither the writer, which gives up its redraw when the run ends or the
// process stops, nor the way out, which waits a bounded time and then
// drops what the terminal has not taken.

std::thread Writer;
std::counting_semaphore<4> Wake{0};      // a redraw, and perhaps the stop besides
std::atomic<bool> RedrawPending{false};  // a snapshot waits for the writer
std::atomic<bool> StopWriter{false};
std::atomic<bool> Writing{false};    // the writer is sending a redraw
std::atomic<bool> Ended{false};      // Restore was called: nothing more goes to the terminal
std::atomic<bool> Suspended{false};  // stopped: nothing goes to the terminal until Resume
std::atomic<bool> Stalled{false};    // the terminal did not take a redraw's bytes at once
std::atomic<bool> ForceFull{false};  // the next redraw sends everything
// What the run asked of the terminal, and what the way out gives back.
std::atomic<bool> RawWanted{false};     // raw input (the console set-up)
std::atomic<bool> ScreenWanted{false};  // the alternate screen without cursor (mode 13h)
uint8_t Snapshot[kScreenBytes];
TDacEntry SnapshotDac[256];
bool SnapshotFull = false;
char Output[4 << 20];

termios Saved, Raw;
bool Active = false;
bool KeyIsWaiting = false;
int64_t NextRedrawNs = 0;
int64_t NextKeyPollNs = 0;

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

// Writes `count` bytes, waiting for the terminal at most until `deadline`
// (a MonotonicNs reading); false when some of them did not go.
// Async-signal-safe.
bool WriteUntil(const char* bytes, size_t count, int64_t deadline) {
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

// Sends a control sequence of the way in or out. Redraws the terminal has
// not taken are of no use then: after a stall, or when the sequence does
// not go within 20 ms, they are dropped (TCOFLUSH) and the sequence is sent
// in their place. Async-signal-safe.
void SendControl(const char* sequence, size_t length) {
    constexpr int64_t kWaitNs = 20000000;
    if (Stalled.exchange(false)) tcflush(Out, TCOFLUSH);
    if (WriteUntil(sequence, length, MonotonicNs() + kWaitNs)) return;
    tcflush(Out, TCOFLUSH);
    WriteUntil(sequence, length, MonotonicNs() + kWaitNs);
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
            if (StopWriter.load()) return;
            pollfd p = {Out, POLLOUT, 0};
            poll(&p, 1, 5);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
    if (count == 0) Stalled.store(false);
}

void WriterMain() {
    for (;;) {
        Wake.acquire();
        if (StopWriter.load()) return;
        winsize ws{};
        int columns = 80, rows = 24;
        if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            columns = ws.ws_col;
            rows = ws.ws_row;
        }
        const size_t n = EncodeTerminalFrame(Snapshot, SnapshotDac, columns, rows, SnapshotFull,
                                             Output, sizeof Output);
        // Restore and Suspend (in a signal handler) set their flag first and
        // then wait while Writing is set: one of the two sees the other.
        Writing.store(true);
        if (n > 0) WriteRedraw(Output, n);
        Writing.store(false);
        RedrawPending.store(false);
    }
}

void StartWriter() {
    StopWriter.store(false);
    RedrawPending.store(false);
    // The writer takes no signals: they belong to the system's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    Writer = std::thread(WriterMain);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void StopWriterThread() {
    if (!Writer.joinable()) return;
    StopWriter.store(true);
    Wake.release();
    Writer.join();
}

// Hands a copy of screen memory to the writer when a redraw is due and the
// writer is free; a redraw the terminal is not ready for is dropped.
void Poll() {
    if (!Active) return;
    const int64_t now = MonotonicNs();
    if (now < NextRedrawNs || RedrawPending.load()) return;
    NextRedrawNs = now + kRedrawPeriodNs;
    std::memcpy(Snapshot, VgaScreen(), sizeof Snapshot);
    std::memcpy(SnapshotDac, VgaDac(), sizeof SnapshotDac);
    SnapshotFull = ForceFull.exchange(false);
    RedrawPending.store(true);
    Wake.release();
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (Active) return;
        OpenOut();
        HoldSharedOut(true);
        // Wanted before it is sent: a way out from here on leaves it again
        // (the sequences can be sent twice, and after a part of either).
        ScreenWanted.store(true);
        SendControl(kEnter, sizeof kEnter - 1);
        Active = true;
        ForceFull.store(true);
        NextRedrawNs = 0;
        StartWriter();
    } else if (Active) {
        StopWriterThread();
        Active = false;
        if (ScreenWanted.load()) SendControl(kLeave, sizeof kLeave - 1);
        ScreenWanted.store(false);
        HoldSharedOut(false);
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

// Async-signal-safe and idempotent: atomics, write, poll, nanosleep,
// tcflush, tcsetattr, fcntl.
void Restore() {
    if (Ended.exchange(true)) return;
    GiveBack(ScreenWanted.exchange(false), RawWanted.exchange(false));
}

// SIGTSTP: the terminal given back as Restore gives it, for the while.
void Suspend() {
    if (Ended.load() || Suspended.exchange(true)) return;
    if (!InBackground()) GiveBack(ScreenWanted.load(), RawWanted.load());
}

// SIGCONT: raw input, the alternate screen and a full redraw again; in the
// background the process stops again until it has the terminal.
void Resume() {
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
        ForceFull.store(true);
    }
    Suspended.store(false);
}

// The console set-up: raw input, every key an ordinary keystroke.
void TerminalConsoleSetUp() {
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

const TFrontEnd kTerminal = {ModeSet, TerminalKeyWaiting,   HostClock, Poll,
                             Restore, TerminalConsoleSetUp, Suspend,   Resume};

}  // namespace

bool TerminalAvailable() { return isatty(0) && isatty(1); }

const TFrontEnd* TerminalFrontEnd() { return &kTerminal; }

TCellRect TerminalPictureRect(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return {0, 0, 0, 0};
    int w = columns < kMaxColumns ? columns : kMaxColumns;
    if (w > rows * 8 / 3) w = rows * 8 / 3;
    const int h = (w * 3 + 4) / 8;
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    return {(columns - w) / 2, (rows - h) / 2, w, h};
}

size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity) {
    TOut o{out, 0, capacity};
    const bool everything = full || columns != DrawnColumns || rows != DrawnRows;
    o.Put("\x1b[?2026h");
    const size_t empty = o.Length;
    if (everything) {
        o.Put("\x1b[0m\x1b[2J");
        Foreground = Background = -1;
        CursorRow = CursorColumn = -1;
        DrawnColumns = columns;
        DrawnRows = rows;
    }
    uint32_t colour[256];
    DacToRgbWords(dac, colour);
    const TCellRect r = TerminalPictureRect(columns, rows);
    const int halfRows = 2 * r.Rows;
    for (int cy = 0; cy < r.Rows; ++cy) {
        // Nearest neighbour: each half cell samples the pixel at its centre.
        const int upperY = (4 * cy + 1) * kHeight / (2 * halfRows);
        const int lowerY = (4 * cy + 3) * kHeight / (2 * halfRows);
        for (int cx = 0; cx < r.Columns; ++cx) {
            const int x = (2 * cx + 1) * kWidth / (2 * r.Columns);
            const uint32_t upper = colour[screen[upperY * kWidth + x]];
            const uint32_t lower = colour[screen[lowerY * kWidth + x]];
            uint32_t* cell = Drawn[cy][cx];
            if (!everything && cell[0] == upper && cell[1] == lower) continue;
            cell[0] = upper;
            cell[1] = lower;
            MoveTo(o, r.Row + cy, r.Column + cx);
            DrawCell(o, upper, lower, columns);
        }
    }
    if (o.Length == empty) return 0;
    o.Put("\x1b[?2026l");
    if (o.Full) {
        DrawnColumns = -1;  // the terminal got part of it: redraw all next time
        return 0;
    }
    return o.Length;
}
