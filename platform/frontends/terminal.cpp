// terminal.cpp - the terminal front end: half-block cells in
// 24-bit colour, written by a thread of its own so that the frame loop
// never waits on the terminal; raw input polled without being consumed.
#include "platform/frontends/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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
const char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";         // cursor back, main screen
const char kUpperHalf[] = "\xE2\x96\x80";                    // U+2580
const char kFullBlock[] = "\xE2\x96\x88";                    // U+2588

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

std::thread Writer;
std::counting_semaphore<4> Wake{0};      // a redraw, and perhaps the stop besides
std::atomic<bool> RedrawPending{false};  // a snapshot waits for the writer
std::atomic<bool> StopWriter{false};
std::atomic<bool> Writing{false};   // the writer is inside write()
std::atomic<bool> Restored{false};  // nothing more goes to the terminal
std::atomic<bool> InAlternateScreen{false};
uint8_t Snapshot[kScreenBytes];
TDacEntry SnapshotDac[256];
bool SnapshotFull = false;
char Output[4 << 20];

termios Saved;
std::atomic<bool> RawSet{false};
bool Active = false;
bool ForceFull = false;
bool KeyIsWaiting = false;
int64_t NextRedrawNs = 0;
int64_t NextKeyPollNs = 0;

void WriteAll(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(1, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p = {1, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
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
        // Restore (perhaps in a signal handler) waits while Writing is set
        // and sets Restored first: one of the two sees the other.
        Writing.store(true);
        if (n > 0 && !Restored.load()) WriteAll(Output, n);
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
    SnapshotFull = ForceFull;
    ForceFull = false;
    RedrawPending.store(true);
    Wake.release();
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (Active) return;
        Restored.store(false);
        WriteAll(kEnter, sizeof kEnter - 1);
        InAlternateScreen.store(true);
        Active = true;
        ForceFull = true;
        NextRedrawNs = 0;
        StartWriter();
    } else if (Active) {
        StopWriterThread();
        Active = false;
        WriteAll(kLeave, sizeof kLeave - 1);
        InAlternateScreen.store(false);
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

// Async-signal-safe and idempotent: atomics, write, nanosleep, tcsetattr.
void Restore() {
    if (Restored.exchange(true)) return;
    if (InAlternateScreen.exchange(false)) {
        // Let a redraw in progress finish, so no sequence is cut in half.
        for (int i = 0; i < 200 && Writing.load(); ++i) {
            timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
        const char* p = kLeave;
        size_t left = sizeof kLeave - 1;
        while (left > 0) {
            const ssize_t n = write(1, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // TCSANOW: the waiting keystroke must not be flushed.
    if (RawSet.exchange(false)) tcsetattr(0, TCSANOW, &Saved);
}

// The console set-up: raw input, every key an ordinary keystroke.
void TerminalConsoleSetUp() {
    if (tcgetattr(0, &Saved) != 0) return;
    termios raw = Saved;
    // No line editing, no echo, no signal keys (Ctrl-C, Ctrl-\, Ctrl-Z),
    // no flow control keys: every key is an ordinary keystroke.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0) RawSet.store(true);
}

const TFrontEnd kTerminal = {ModeSet, TerminalKeyWaiting,   HostClock, Poll,
                             Restore, TerminalConsoleSetUp, nullptr,   nullptr};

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
