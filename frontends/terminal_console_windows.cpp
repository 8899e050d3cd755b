// terminal_console_windows.cpp - the terminal front end on the Windows
// console. The run draws on a screen buffer of its own, made active at
// the mode set of 13h (the console's alternate screen) and given up at the
// mode set that leaves it or on the way out, so that the console's own
// buffer and its output mode are never touched. The picture is half
// blocks (no chafa on Windows), drawn by a writer thread of its own:
// where the console takes virtual-terminal sequences
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING), the cells that changed in 24-bit
// colour, written as UTF-16 through WriteConsoleW; where it takes their
// characters for text (an older console, or Wine's), the cells themselves
// in the console's 16 colours (WriteConsoleOutputW). The keys come from the
// console's input records, raw (no line input, echo or Ctrl-C processing:
// Ctrl-C is an ordinary key, Ctrl+Break still the break key through the
// host's console handler); the input mode the run found comes back on
// every ending: the key's, the break key's, Ctrl-C's and a fault's (Restore,
// called by the host's exit and by the report).
#include <windows.h>

#include <atomic>

#include "frontends/handoff.h"
#include "frontends/terminal.h"
#include "frontends/terminal_cells.h"
#include "hosts/host.h"

namespace {

constexpr int kMaxCells = 320 * 120;

HANDLE In = INVALID_HANDLE_VALUE;
HANDLE Out = INVALID_HANDLE_VALUE;  // the console's own screen buffer
HANDLE Screen = nullptr;            // the run's, while it is active
bool Sequences = false;             // the run's buffer takes virtual-terminal sequences
DWORD SavedIn = 0;
std::atomic<bool> RawWanted{false};  // the input mode changed (the console set-up)
std::atomic<bool> ScreenUp{false};   // the run's buffer is the active one
std::atomic<bool> Ended{false};      // the run ended: nothing more goes to the console
std::atomic<bool> Writing{false};    // the writer is drawing a redraw
bool Active = false;
bool KeyIsWaiting = false;

TWriterThread Writer;
THandOff& Redraw = Writer.Redraw;  // a snapshot for the writer
std::atomic<bool>& StopWriting = Writer.Stop;
char Output[4 << 20];
wchar_t Wide[4 << 20];
TTerminalCell Cells[kMaxCells];
CHAR_INFO Chars[kMaxCells];

// The size of the run's buffer's window in cells.
void WindowCells(int& columns, int& rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    columns = 80;
    rows = 24;
    if (GetConsoleScreenBufferInfo(Screen, &info)) {
        columns = info.srWindow.Right - info.srWindow.Left + 1;
        rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
}

// The redraw as virtual-terminal sequences, UTF-8 turned UTF-16 (the
// console's own code page then does not matter).
void WriteSequences(int columns, int rows) {
    const size_t count = EncodeTerminalFrame(Redraw.Screen, Redraw.Dac, columns, rows, Redraw.Full,
                                             Output, sizeof Output);
    if (count == 0) return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, Output, static_cast<int>(count), Wide,
                                      static_cast<int>(sizeof Wide / sizeof Wide[0]));
    const wchar_t* from = Wide;
    DWORD left = n > 0 ? static_cast<DWORD>(n) : 0;
    while (left > 0 && !Ended.load()) {
        DWORD written = 0;
        if (!WriteConsoleW(Screen, from, left, &written, nullptr) || written == 0) return;
        from += written;
        left -= written;
    }
}

// Palette index 0-15 (xterm's order: red 1, green 2, blue 4, bright 8) as
// a console colour (blue 1, green 2, red 4, intensity 8).
WORD ConsoleColour(int32_t index) {
    return static_cast<WORD>((index & 0xA) | (index & 1) << 2 | (index & 4) >> 2);
}

// The redraw as the console's own cells, the whole picture.
void WriteCells(int columns, int rows) {
    const TCellRect r = TerminalPictureRect(columns, rows);
    if (r.Columns <= 0 || r.Columns * r.Rows > kMaxCells) return;
    TerminalHalfBlockCells(Redraw.Screen, Redraw.Dac, r, Cells);
    for (int i = 0; i < r.Columns * r.Rows; ++i) {
        Chars[i].Char.UnicodeChar = static_cast<WCHAR>(Cells[i].Symbol);
        Chars[i].Attributes =
            static_cast<WORD>(ConsoleColour(Cells[i].Fg) | ConsoleColour(Cells[i].Bg) << 4);
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Screen, &info)) return;
    SMALL_RECT to = {static_cast<SHORT>(info.srWindow.Left + r.Column),
                     static_cast<SHORT>(info.srWindow.Top + r.Row),
                     static_cast<SHORT>(info.srWindow.Left + r.Column + r.Columns - 1),
                     static_cast<SHORT>(info.srWindow.Top + r.Row + r.Rows - 1)};
    if (!Ended.load())
        WriteConsoleOutputW(Screen, Chars,
                            {static_cast<SHORT>(r.Columns), static_cast<SHORT>(r.Rows)}, {0, 0},
                            &to);
}

void* WriterMain(void*) {
    for (;;) {
        Redraw.Wake.acquire();
        if (StopWriting.load()) return nullptr;
        int columns, rows;
        WindowCells(columns, rows);
        Writing.store(true);
        if (!Ended.load()) {
            if (Sequences)
                WriteSequences(columns, rows);
            else
                WriteCells(columns, rows);
        }
        Writing.store(false);
        Redraw.Taken();
    }
}

void StartWriter() { Writer.Start(WriterMain); }

void StopWriter() { Writer.Join(); }

// True when the run's buffer takes virtual-terminal sequences: it accepts
// the mode, and a colour sequence written to it leaves its cursor where it
// was (a console that takes the sequence's characters for text moves it).
bool TakesSequences() {
    DWORD mode = 0;
    if (!GetConsoleMode(Screen, &mode) ||
        !SetConsoleMode(Screen,
                        mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    DWORD written = 0;
    if (!GetConsoleScreenBufferInfo(Screen, &before) ||
        !WriteConsoleW(Screen, L"\x1b[0m", 4, &written, nullptr) ||
        !GetConsoleScreenBufferInfo(Screen, &after))
        return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y)
        return true;
    SetConsoleMode(Screen, mode);
    return false;
}

// The run's buffer, empty and without cursor, made the active one.
void TakeScreen() {
    Screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (Screen == INVALID_HANDLE_VALUE) {
        Screen = nullptr;
        return;
    }
    if (!SetConsoleActiveScreenBuffer(Screen)) {
        CloseHandle(Screen);
        Screen = nullptr;
        return;
    }
    ScreenUp.store(true);
    CONSOLE_CURSOR_INFO cursor = {1, FALSE};
    SetConsoleCursorInfo(Screen, &cursor);
    Sequences = TakesSequences();
    SetConsoleCursorPosition(Screen, {0, 0});
}

// The console's own buffer active again, the run's emptied first (a
// console that redraws only the cells that differ from what it showed,
// as Wine's does on a terminal, then leaves no picture behind). Idempotent.
void LeaveScreen() {
    if (!ScreenUp.exchange(false)) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(Screen, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        DWORD done = 0;
        if (Sequences) WriteConsoleW(Screen, L"\x1b[0m", 4, &done, nullptr);
        FillConsoleOutputAttribute(Screen, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
                                   cells, {0, 0}, &done);
        FillConsoleOutputCharacterW(Screen, L' ', cells, {0, 0}, &done);
    }
    SetConsoleActiveScreenBuffer(Out);
}

void Poll() {
    if (Active && Screen && Redraw.Due()) Redraw.Send();
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (Active) return;
        SetTerminalEncoding({TTerminalPicture::HalfBlocks, TTerminalColours::TrueColour, 0, 0});
        TakeScreen();
        if (!Sequences)
            SetTerminalEncoding({TTerminalPicture::HalfBlocks, TTerminalColours::Indexed16, 0, 0});
        Active = true;
        StartWriter();
    } else if (Active) {
        StopWriter();
        Active = false;
        LeaveScreen();
        if (Screen) CloseHandle(Screen);
        Screen = nullptr;
    }
}

// Keys that give no keystroke on their own: the modifiers and locks.
bool IsLoneModifier(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL: return true;
        default: return false;
    }
}

bool IsKeystroke(const INPUT_RECORD& r) {
    return r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown &&
           !IsLoneModifier(r.Event.KeyEvent.wVirtualKeyCode);
}

// True when a keystroke waits in the console's input: the records before
// it that are none (a key's release, a lone modifier, focus, mouse and
// size events) are read away; the keystroke itself stays for the next
// program, as a key on a POSIX terminal does.
bool ConsoleKeyWaiting() {
    INPUT_RECORD records[64];
    for (;;) {
        DWORD n = 0;
        if (!PeekConsoleInputW(In, records, 64, &n) || n == 0) return false;
        DWORD skip = 0;
        while (skip < n && !IsKeystroke(records[skip])) ++skip;
        if (skip < n) return true;
        DWORD read = 0;
        if (!ReadConsoleInputW(In, records, skip, &read) || read == 0) return false;
    }
}

bool TerminalKeyWaiting() {
    Poll();
    if (!KeyIsWaiting && ConsoleKeyWaiting()) KeyIsWaiting = true;
    return KeyIsWaiting;
}

// Raw input: no line input, echo or Ctrl-C processing, no mouse or window
// events; quick-edit off, so that a click does not hold up the output.
void MakeInputRaw() {
    if (!GetConsoleMode(In, &SavedIn)) return;
    if (SetConsoleMode(In, ENABLE_EXTENDED_FLAGS)) RawWanted.store(true);
}

// Idempotent; on any thread (the host's console handler and fault filter).
void Restore() {
    if (Ended.exchange(true)) return;
    for (int i = 0; i < 100 && Writing.load(); ++i) Sleep(1);
    LeaveScreen();
    if (RawWanted.exchange(false)) SetConsoleMode(In, SavedIn);
}

const TFrontEnd kConsole = {.ModeSet = ModeSet,
                            .KeyWaiting = TerminalKeyWaiting,
                            .ReadClock = HostClock,
                            .Poll = Poll,
                            .Restore = Restore,
                            .ConsoleSetUp = MakeInputRaw};

}  // namespace

bool TerminalAvailable() {
    In = GetStdHandle(STD_INPUT_HANDLE);
    Out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return GetConsoleMode(In, &mode) && GetConsoleMode(Out, &mode);
}

const TFrontEnd* TerminalFrontEnd() { return &kConsole; }
