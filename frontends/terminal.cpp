// terminal.cpp - the terminal front end: a sixel or kitty picture, chafa's
// symbol cells or half-block cells, in 24-bit, 256 or 16 colours, written
// by a thread of its own so that the frame loop never waits on the
// terminal; raw input polled without being consumed.
#include "frontends/terminal.h"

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
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/host.h"

#ifndef VEXA_HAVE_CHAFA
#define VEXA_HAVE_CHAFA 0
#endif
#if VEXA_HAVE_CHAFA
#include <chafa.h>
#endif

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

// --- The encoder: what the terminal shows now, and the bytes to change it.

// One cell as the terminal shows it: a character and its two colours, each
// 0xRRGGBB in 24-bit colour or a palette index. A space shows only its
// background and a full block only its foreground; the other colour is
// the same, so that equal-looking cells compare equal.
struct TCell {
    uint32_t Symbol = 0;
    int32_t Fg = -1, Bg = -1;
    bool operator==(const TCell&) const = default;
};

constexpr uint32_t kSpace = ' ';
constexpr uint32_t kUpperHalf = 0x2580;
constexpr uint32_t kFullBlock = 0x2588;

TTerminalEncoding Encoding = {
    VEXA_HAVE_CHAFA ? TTerminalPicture::Symbols : TTerminalPicture::HalfBlocks,
    TTerminalColours::TrueColour, 0, 0};

// True for the pictures sent whole in the terminal's pixels, sixel and kitty.
bool IsPixelPicture(TTerminalPicture picture) {
    return picture == TTerminalPicture::Sixel || picture == TTerminalPicture::Kitty;
}

TCell Drawn[kMaxRows][kMaxColumns];
TTerminalEncoding DrawnEncoding{};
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
    void Utf8(uint32_t c) {
        char b[4];
        if (c < 0x80) {
            b[0] = static_cast<char>(c);
            Put(b, 1);
        } else if (c < 0x800) {
            b[0] = static_cast<char>(0xC0 | c >> 6);
            b[1] = static_cast<char>(0x80 | (c & 63));
            Put(b, 2);
        } else if (c < 0x10000) {
            b[0] = static_cast<char>(0xE0 | c >> 12);
            b[1] = static_cast<char>(0x80 | (c >> 6 & 63));
            b[2] = static_cast<char>(0x80 | (c & 63));
            Put(b, 3);
        } else {
            b[0] = static_cast<char>(0xF0 | c >> 18);
            b[1] = static_cast<char>(0x80 | (c >> 12 & 63));
            b[2] = static_cast<char>(0x80 | (c >> 6 & 63));
            b[3] = static_cast<char>(0x80 | (c & 63));
            Put(b, 4);
        }
    }
    // The SGR parameters of a foreground or background colour in the
    // encoding's kind: 38;2;R;G;B, 38;5;N, or 30-37 and 90-97 (40-47 and
    // 100-107 for the background).
    void Colour(bool foreground, int32_t c) {
        switch (Encoding.Colours) {
            case TTerminalColours::TrueColour:
                Put(foreground ? "38;2;" : "48;2;");
                Number(static_cast<unsigned>(c) >> 16 & 255);
                Put(";");
                Number(static_cast<unsigned>(c) >> 8 & 255);
                Put(";");
                Number(static_cast<unsigned>(c) & 255);
                break;
            case TTerminalColours::Indexed256:
                Put(foreground ? "38;5;" : "48;5;");
                Number(static_cast<unsigned>(c));
                break;
            case TTerminalColours::Indexed16:
                Number(
                    static_cast<unsigned>((c < 8 ? 30 + c : 90 + c - 8) + (foreground ? 0 : 10)));
                break;
        }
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
        out.Colour(true, static_cast<int32_t>(fg));
        Foreground = fg;
    }
    if (setBg) {
        if (setFg) out.Put(";");
        out.Colour(false, static_cast<int32_t>(bg));
        Background = bg;
    }
    out.Put("m");
}

// Draws one cell at the cursor; a cell of one colour as the space or the
// full block that needs no colour change, where one does.
void DrawCell(TOut& out, const TCell& cell, int columns) {
    if (cell.Symbol == kSpace || cell.Symbol == kFullBlock) {
        const int32_t c = cell.Symbol == kSpace ? cell.Bg : cell.Fg;
        if (Background == c) {
            out.Put(" ");
        } else if (Foreground == c) {
            out.Utf8(kFullBlock);
        } else {
            SetColours(out, -1, c);
            out.Put(" ");
        }
    } else {
        SetColours(out, cell.Fg, cell.Bg);
        out.Utf8(cell.Symbol);
    }
    // After the last column the cursor waits to wrap: its place is unknown.
    if (++CursorColumn >= columns) CursorRow = CursorColumn = -1;
}

// The palette index nearest to `rgb` among xterm's 240 colours above 15
// (the 6x6x6 cube and the 24 greys) or its first 16.
int32_t NearestIndex(uint32_t rgb, TTerminalColours colours) {
    const int first = colours == TTerminalColours::Indexed16 ? 0 : 16;
    const int last = colours == TTerminalColours::Indexed16 ? 15 : 255;
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    int32_t best = first;
    int bestDistance = 1 << 30;
    for (int i = first; i <= last; ++i) {
        const uint32_t c = TerminalPaletteColour(i);
        const int dr = r - static_cast<int>(c >> 16 & 255), dg = g - static_cast<int>(c >> 8 & 255),
                  db = b - static_cast<int>(c & 255);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The half-block cells: each half cell samples the pixel at its centre.
void HalfBlockCells(const uint8_t* screen, const uint32_t* colour, const TCellRect& r,
                    TCell* cells) {
    int32_t shown[256];
    for (int i = 0; i < 256; ++i)
        shown[i] = Encoding.Colours == TTerminalColours::TrueColour
                       ? static_cast<int32_t>(colour[i])
                       : NearestIndex(colour[i], Encoding.Colours);
    const int halfRows = 2 * r.Rows;
    for (int cy = 0; cy < r.Rows; ++cy) {
        const int upperY = (4 * cy + 1) * kHeight / (2 * halfRows);
        const int lowerY = (4 * cy + 3) * kHeight / (2 * halfRows);
        for (int cx = 0; cx < r.Columns; ++cx) {
            const int x = (2 * cx + 1) * kWidth / (2 * r.Columns);
            const int32_t upper = shown[screen[upperY * kWidth + x]];
            const int32_t lower = shown[screen[lowerY * kWidth + x]];
            cells[cy * r.Columns + cx] =
                upper == lower ? TCell{kSpace, lower, lower} : TCell{kUpperHalf, upper, lower};
        }
    }
}

#if VEXA_HAVE_CHAFA
// --- chafa: symbols that follow the picture within each cell, sixel, kitty.
//
// The symbols: the half blocks both ways, the quadrants and braille (two
// columns of four dots): two picture columns a cell, so at 160 columns
// every column of the 320 shows. Sextants are left out: many terminal
// fonts lack them, and braille with the quadrants resolves more. The work
// factor keeps a 160x60 redraw at a few milliseconds.
constexpr float kWorkFactor = 0.3f;

// The previous redraw's screen and DAC, for the pictures that are sent
// whole: nothing is sent when neither changed.
uint8_t DrawnScreen[kScreenBytes];
TDacEntry DrawnDac[256];

struct TChafa {
    ChafaCanvas* Canvas = nullptr;
    ChafaTermInfo* Info = nullptr;
    TTerminalEncoding Encoding{};
    int Columns = 0, Rows = 0;
} Chafa;

std::vector<uint8_t> ChafaPixels;  // the picture for chafa, 3 bytes (RGB) a pixel

ChafaCanvasMode ChafaMode(TTerminalColours colours) {
    switch (colours) {
        case TTerminalColours::Indexed256: return CHAFA_CANVAS_MODE_INDEXED_240;
        case TTerminalColours::Indexed16: return CHAFA_CANVAS_MODE_INDEXED_16;
        default: return CHAFA_CANVAS_MODE_TRUECOLOR;
    }
}

// A canvas of `columns` x `rows` cells for the encoding in use, made anew
// when either changed.
ChafaCanvas* ChafaCanvasFor(int columns, int rows) {
    if (Chafa.Canvas && Chafa.Columns == columns && Chafa.Rows == rows &&
        Chafa.Encoding == Encoding)
        return Chafa.Canvas;
    if (Chafa.Canvas) chafa_canvas_unref(Chafa.Canvas);
    if (!Chafa.Info) Chafa.Info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    if (IsPixelPicture(Encoding.Picture)) {
        chafa_canvas_config_set_pixel_mode(config, Encoding.Picture == TTerminalPicture::Sixel
                                                       ? CHAFA_PIXEL_MODE_SIXELS
                                                       : CHAFA_PIXEL_MODE_KITTY);
        chafa_canvas_config_set_cell_geometry(config, Encoding.CellWidth, Encoding.CellHeight);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    } else {
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                  CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD |
                                                  CHAFA_SYMBOL_TAG_BRAILLE));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        chafa_canvas_config_set_canvas_mode(config, ChafaMode(Encoding.Colours));
        chafa_canvas_config_set_work_factor(config, kWorkFactor);
    }
    // The demo's own colours, undithered and unstretched.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    Chafa.Canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    Chafa.Encoding = Encoding;
    Chafa.Columns = columns;
    Chafa.Rows = rows;
    return Chafa.Canvas;
}

// Screen memory through the DAC, scaled nearest-neighbour to `width` x
// `height`, into ChafaPixels.
void ScalePicture(const uint8_t* screen, const uint32_t* colour, int width, int height) {
    ChafaPixels.resize(static_cast<size_t>(width) * height * 3);
    uint8_t* p = ChafaPixels.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = screen + (y * kHeight / height) * kWidth;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour[row[x * kWidth / width]];
            *p++ = static_cast<uint8_t>(c >> 16);
            *p++ = static_cast<uint8_t>(c >> 8);
            *p++ = static_cast<uint8_t>(c);
        }
    }
}

// The symbol cells of the picture: chafa takes the whole 320x200 picture
// and chooses each cell's character and colours.
void ChafaCells(const uint8_t* screen, const uint32_t* colour, const TCellRect& r, TCell* cells) {
    ChafaCanvas* canvas = ChafaCanvasFor(r.Columns, r.Rows);
    ScalePicture(screen, colour, kWidth, kHeight);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, ChafaPixels.data(), kWidth, kHeight,
                                 kWidth * 3);
    const bool trueColour = Encoding.Colours == TTerminalColours::TrueColour;
    for (int cy = 0; cy < r.Rows; ++cy)
        for (int cx = 0; cx < r.Columns; ++cx) {
            int fg = -1, bg = -1;
            chafa_canvas_get_raw_colors_at(canvas, cx, cy, &fg, &bg);
            if (trueColour) {
                fg = fg < 0 ? -1 : fg & 0xFFFFFF;
                bg = bg < 0 ? -1 : bg & 0xFFFFFF;
            }
            uint32_t symbol = chafa_canvas_get_char_at(canvas, cx, cy);
            if (bg < 0) bg = fg < 0 ? 0 : fg;
            if (fg < 0) fg = bg;
            if (symbol == kSpace || fg == bg) symbol = kSpace, fg = bg;
            if (symbol == kFullBlock) bg = fg;
            cells[cy * r.Columns + cx] = {symbol, fg, bg};
        }
}

// Where a sixel or kitty picture goes: the 4:3 picture fitted to the
// terminal's pixels and rounded to whole cells, the last row left free
// (a picture that reached it would scroll the screen).
TCellRect PixelPictureRect(int columns, int rows) {
    const int cw = Encoding.CellWidth, ch = Encoding.CellHeight;
    if (columns <= 0 || rows <= 1 || cw <= 0 || ch <= 0) return {0, 0, 0, 0};
    int64_t w = static_cast<int64_t>(columns) * cw, h = static_cast<int64_t>(rows - 1) * ch;
    if (w * 3 > h * 4) w = h * 4 / 3;
    h = w * 3 / 4;
    const int c = static_cast<int>(w / cw), r = static_cast<int>((h + ch / 2) / ch);
    if (c <= 0 || r <= 0) return {0, 0, 0, 0};
    return {(columns - c) / 2, (rows - 1 - r) / 2, c, r < rows - 1 ? r : rows - 1};
}

// A sixel or kitty picture of the whole screen: pixel for pixel what screen
// memory shows through the DAC, scaled nearest-neighbour to the cells'
// pixels. A sixel picture is whole bands of 6 rows: chafa cuts the cells'
// height down to that, and would resample a taller picture, blending rows.
void EncodePixels(TOut& o, const uint8_t* screen, const uint32_t* colour, const TCellRect& r) {
    ChafaCanvas* canvas = ChafaCanvasFor(r.Columns, r.Rows);
    const int width = r.Columns * Encoding.CellWidth;
    int height = r.Rows * Encoding.CellHeight;
    if (Encoding.Picture == TTerminalPicture::Sixel && height >= 6) height -= height % 6;
    ScalePicture(screen, colour, width, height);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, ChafaPixels.data(), width, height,
                                 width * 3);
    GString* picture = chafa_canvas_print(canvas, Chafa.Info);
    // Kitty keeps every picture it is sent: the last one goes first.
    if (Encoding.Picture == TTerminalPicture::Kitty) o.Put("\x1b_Ga=d,d=a,q=2\x1b\\");
    MoveTo(o, r.Row, r.Column);
    o.Put(picture->str, picture->len);
    g_string_free(picture, TRUE);
    CursorRow = CursorColumn = -1;  // wherever the picture left it
}
#endif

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

// The cell size in pixels as the system knows it; 0 when it does not.
void CellPixels(int& width, int& height) {
    winsize ws{};
    width = height = 0;
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
        ws.ws_ypixel > 0) {
        width = ws.ws_xpixel / ws.ws_col;
        height = ws.ws_ypixel / ws.ws_row;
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
        TTerminalEncoding e = CurrentTerminalEncoding();
        if (IsPixelPicture(e.Picture)) {
            int width, height;  // the font may have changed with the size
            CellPixels(width, height);
            if (width > 0 && (width != e.CellWidth || height != e.CellHeight)) {
                e.CellWidth = width;
                e.CellHeight = height;
                SetTerminalEncoding(e);
            }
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
    // The writer still busy with the last copy: no clock to read.
    if (!Active || RedrawPending.load()) return;
    const int64_t now = MonotonicNs();
    if (now < NextRedrawNs) return;
    NextRedrawNs = now + kRedrawPeriodNs;
    std::memcpy(Snapshot, VgaScreen(), sizeof Snapshot);
    std::memcpy(SnapshotDac, VgaDac(), sizeof SnapshotDac);
    SnapshotFull = ForceFull.exchange(false);
    RedrawPending.store(true);
    Wake.release();
}

// --- The start-up query: what the terminal shows, asked, never guessed.
//
// The kitty graphics query, the cell size in pixels (CSI 16 t) and Primary
// Device Attributes (ESC [ c), which every terminal answers, as the fence;
// the answers are read for at most 200 ms. Keys typed meanwhile are read
// with them: they count as waiting, and the way out gives them back to the
// terminal's input.

const char kQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
constexpr int64_t kQueryWaitNs = 200000000;
char QueryKeys[64];
size_t QueryKeyCount = 0;
std::atomic<bool> KeysGivenBack{false};

TTerminalEncoding AskTerminal() {
    TTerminalEncoding e = {
        TerminalHasChafa() ? TTerminalPicture::Symbols : TTerminalPicture::HalfBlocks,
        TerminalColoursFor(getenv("COLORTERM"), getenv("TERM")), 0, 0};
    // Without raw input the answers would be echoed and wait for Enter.
    if (!TerminalHasChafa() || !RawWanted.load()) return e;
    const int64_t deadline = MonotonicNs() + kQueryWaitNs;
    if (!WriteUntil(kQuery, sizeof kQuery - 1, deadline)) return e;
    char got[512];
    size_t n = 0;
    while (n < sizeof got) {
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) break;
        pollfd p = {0, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left / 1000000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t count = read(0, got + n, sizeof got - n);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        n += static_cast<size_t>(count);
        if (ReadTerminalReplies(got, n, QueryKeys, 0).Answered) break;
    }
    const TTerminalReplies replies = ReadTerminalReplies(got, n, QueryKeys, sizeof QueryKeys);
    QueryKeyCount = replies.Keys;
    if (QueryKeyCount > 0) KeyIsWaiting = true;
    CellPixels(e.CellWidth, e.CellHeight);
    if (e.CellWidth == 0) {
        e.CellWidth = replies.CellWidth;
        e.CellHeight = replies.CellHeight;
    }
    if (replies.Kitty)
        e.Picture = TTerminalPicture::Kitty;
    else if (replies.Sixel)
        e.Picture = TTerminalPicture::Sixel;
    return e;
}

// The keys read with the answers back into the terminal's input, once, for
// the next program. Async-signal-safe.
void GiveBackKeys() {
    if (KeysGivenBack.exchange(true)) return;
    for (size_t i = 0; i < QueryKeyCount; ++i) ioctl(0, TIOCSTI, &QueryKeys[i]);
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (Active) return;
        OpenOut();
        HoldSharedOut(true);
        SetTerminalEncoding(AskTerminal());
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
    GiveBackKeys();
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

bool TerminalHasChafa() { return VEXA_HAVE_CHAFA; }

TTerminalColours TerminalColoursFor(const char* colorterm, const char* term) {
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return TTerminalColours::TrueColour;
    if (term && std::strstr(term, "-256color")) return TTerminalColours::Indexed256;
    return TTerminalColours::Indexed16;
}

uint32_t TerminalPaletteColour(int index) {
    static const uint32_t kFirst16[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 0 || index > 255) return 0;
    if (index < 16) return kFirst16[index];
    if (index >= 232) {
        const uint32_t v = 8 + 10 * static_cast<uint32_t>(index - 232);
        return v << 16 | v << 8 | v;
    }
    static const uint32_t kLevel[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return kLevel[i / 36] << 16 | kLevel[i / 6 % 6] << 8 | kLevel[i % 6];
}

void SetTerminalEncoding(const TTerminalEncoding& encoding) {
    Encoding = encoding;
    if (!VEXA_HAVE_CHAFA) Encoding.Picture = TTerminalPicture::HalfBlocks;
    const bool pixels = IsPixelPicture(Encoding.Picture);
    if (pixels && (Encoding.CellWidth <= 0 || Encoding.CellHeight <= 0))
        Encoding.Picture = TTerminalPicture::Symbols;
    if (pixels && Encoding.Picture == TTerminalPicture::Kitty)
        Encoding.Colours = TTerminalColours::TrueColour;
}

TTerminalEncoding CurrentTerminalEncoding() { return Encoding; }

TTerminalReplies ReadTerminalReplies(const char* bytes, size_t count, char* keys, size_t capacity) {
    TTerminalReplies replies{};
    auto key = [&](char c) {
        if (replies.Keys < capacity) keys[replies.Keys++] = c;
    };
    size_t i = 0;
    while (i < count) {
        if (bytes[i] != '\x1b' || i + 1 >= count) {
            key(bytes[i++]);
            continue;
        }
        if (bytes[i + 1] == '[') {
            // A CSI sequence: parameters, then a final byte.
            size_t j = i + 2;
            while (j < count && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
            if (j >= count) {
                key(bytes[i++]);  // cut short: not a reply
                continue;
            }
            int params[16] = {}, n = 0;
            bool number = false;
            for (size_t k = i + 2; k < j; ++k) {
                if (bytes[k] >= '0' && bytes[k] <= '9') {
                    if (n < 16) params[n] = params[n] * 10 + (bytes[k] - '0');
                    number = true;
                } else if (bytes[k] == ';') {
                    if (n < 16) ++n;
                }
            }
            if (number || n > 0) ++n;
            const bool question = j > i + 2 && bytes[i + 2] == '?';
            if (question && bytes[j] == 'c') {  // DA1: the terminal's attributes
                replies.Answered = true;
                for (int k = 1; k < n && k < 16; ++k) replies.Sixel |= params[k] == 4;
            } else if (!question && bytes[j] == 't' && n == 3 && params[0] == 6) {
                replies.CellHeight = params[1];  // CSI 6 ; height ; width t
                replies.CellWidth = params[2];
            } else {
                for (size_t k = i; k <= j; ++k) key(bytes[k]);  // a key's sequence
            }
            i = j + 1;
        } else if (bytes[i + 1] == '_') {
            // An APC string to ST: kitty's answer to the graphics query.
            size_t j = i + 2;
            while (j + 1 < count && !(bytes[j] == '\x1b' && bytes[j + 1] == '\\')) ++j;
            if (j + 1 >= count) {
                key(bytes[i++]);
                continue;
            }
            const std::string_view text(bytes + i + 2, j - i - 2);
            if (text.starts_with("Gi=31;OK") ||
                (text.starts_with("G") && text.find("i=31") != std::string_view::npos &&
                 text.find(";OK") != std::string_view::npos))
                replies.Kitty = true;
            i = j + 2;
        } else {
            key(bytes[i++]);
        }
    }
    return replies;
}

size_t EncodeTerminalFrame(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                           bool full, char* out, size_t capacity) {
    TOut o{out, 0, capacity};
    const bool everything = full || columns != DrawnColumns || rows != DrawnRows ||
                            Encoding != DrawnEncoding;
    o.Put("\x1b[?2026h");
    const size_t empty = o.Length;
    if (everything) {
        o.Put("\x1b[0m\x1b[2J");
        Foreground = Background = -1;
        CursorRow = CursorColumn = -1;
        DrawnColumns = columns;
        DrawnRows = rows;
        DrawnEncoding = Encoding;
    }
    uint32_t colour[256];
    DacToRgbWords(dac, colour);
#if VEXA_HAVE_CHAFA
    if (IsPixelPicture(Encoding.Picture)) {
        const TCellRect r = PixelPictureRect(columns, rows);
        if ((everything || std::memcmp(screen, DrawnScreen, sizeof DrawnScreen) != 0 ||
             std::memcmp(dac, DrawnDac, sizeof DrawnDac) != 0) &&
            r.Columns > 0) {
            std::memcpy(DrawnScreen, screen, sizeof DrawnScreen);
            std::memcpy(DrawnDac, dac, sizeof DrawnDac);
            EncodePixels(o, screen, colour, r);
        }
    } else
#endif
    {
        const TCellRect r = TerminalPictureRect(columns, rows);
        static TCell cells[kMaxRows * kMaxColumns];
#if VEXA_HAVE_CHAFA
        if (Encoding.Picture == TTerminalPicture::Symbols)
            ChafaCells(screen, colour, r, cells);
        else
#endif
            HalfBlockCells(screen, colour, r, cells);
        for (int cy = 0; cy < r.Rows; ++cy)
            for (int cx = 0; cx < r.Columns; ++cx) {
                const TCell& cell = cells[cy * r.Columns + cx];
                if (!everything && Drawn[cy][cx] == cell) continue;
                Drawn[cy][cx] = cell;
                MoveTo(o, r.Row + cy, r.Column + cx);
                DrawCell(o, cell, columns);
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
