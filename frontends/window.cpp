// window.cpp - the window front end: SDL2 on a presentation thread of its
// own, handed a copy of screen memory and the DAC by the frame loop when a
// refresh of the display is due, like a monitor scanning screen memory.
#include "frontends/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>

#include "frontends/handoff.h"
#include "frontends/window_keys.h"
#include "frontends/window_systems.h"
#include "hosts/host.h"
#include "pc/vga.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
// The picture at 4:3 and at 1x: 320 pixels across, 200 rows 1.2 high.
constexpr int kShownWidth = 320;
constexpr int kShownHeight = 240;

// --- The state shared by the frame loop and the presentation thread.
//
// Every SDL call is made on the presentation thread, from SDL_Init to
// SDL_Quit: the window, the renderer, the texture, the presents and the
// events. The frame loop only hands over a copy of screen memory and the
// DAC when a refresh is due and the thread has taken the copy before
// (Frame), reads what the thread saw of the keys, and asks for the window
// at the mode sets, waiting a bounded time for the answer.

enum TCommand : int { kNoCommand, kOpen, kClose };

pthread_t Thread;
THandOff Frame;                         // its Wake wakes the thread for a frame or a command
std::counting_semaphore<16> Answer{0};  // to the frame loop: the command is done
std::atomic<int> Command{kNoCommand};
std::atomic<bool> KeyIsWaiting{false};
std::atomic<bool> BreakPressed{false};  // Ctrl+Pause, for the frame loop to raise
// The start: the thread's answer, or the frame loop's giving up on it,
// whichever comes first.
enum TStart : int { kStarting, kStartAnswered, kStartGivenUp };
std::atomic<int> Start{kStarting};
// The answers, written by the thread before it releases Answer.
bool VideoUp = false;      // SDL_Init found a window system
bool WindowUp = false;     // the window, its renderer and its texture are made
const char* Failed = "";   // what could not be made
char FailedWhy[256] = "";  // and SDL's reason
// The window systems to try, in order, chosen by the frame loop's thread.
const char* Candidates[kMaxWindowSystems];
int CandidateCount = 0;

// How long the frame loop waits for an answer before it gives up on the
// window system: it may be a display that accepts and never answers.
constexpr auto kAnswerWait = std::chrono::seconds(30);
constexpr auto kCloseWait = std::chrono::seconds(5);

// --- The frame loop's own state.

bool ThreadRunning = false;
bool GivenUp = false;     // a thread that did not answer: the window system is not asked again
bool SystemOpen = false;  // the thread runs with SDL's video up
bool WindowOpen = false;

// --- The presentation thread's own state.

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
// Set when the window needs drawing even if screen memory is unchanged.
bool Dirty = true;
// The keys come from SDL's Windows driver (frontends/window_keys.h).
bool WindowsDriver = false;
// What the window shows now, to skip presents that would change nothing.
uint8_t ShownScreen[kScreenBytes];
TDacEntry ShownDac[256];

#ifdef SDL_VIDEO_DRIVER_X11
// Another X client may destroy the window (xdotool windowclose, a window
// manager's forced close): from then on every request on it fails, and
// Xlib's own answer to an error is to end the process with status 1. The
// window's destruction is a closing of the window, so the run ends as a
// closed window ends it. The handler takes the errors of the window, and
// once it is gone every error until it is closed, which can only come from
// working on it; the late errors of the X window the renderer replaced
// (SDL makes the window anew for OpenGL) mean nothing; any other error
// goes to the handler that was there. The renderer's GLX requests on the
// window fail with GLX's own BadDrawable, which can come before the
// DestroyNotify on a slow machine.
Display* XDisplay = nullptr;
XID XWindow = 0;   // the window's X window
XID XRetired = 0;  // the one it replaced
bool XWindowGone = false;
XErrorHandler OtherXErrors = nullptr;
int GlxBadDrawable = -1;  // GLX's BadDrawable (its first error + 2), or -1 without GLX

int OnXError(Display* display, XErrorEvent* error) {
    if (display == XDisplay && XWindow != 0) {
        const bool aboutWindow = error->error_code == BadWindow ||
                                 error->error_code == BadDrawable ||
                                 error->error_code == GlxBadDrawable;
        if (aboutWindow && XRetired != 0 && error->resourceid == XRetired) return 0;
        if (XWindowGone || (aboutWindow && error->resourceid == XWindow)) {
            XWindowGone = true;
            return 0;
        }
    }
    return OtherXErrors ? OtherXErrors(display, error) : 0;
}

// Watches the X window of `window`: its errors, and its DestroyNotify;
// called again when the window may have been made anew.
void WatchXWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!XDisplay) {
        XDisplay = info.info.x11.display;
        XWindowGone = false;
        XRetired = 0;
        int opcode = 0, event = 0, firstError = 0;
        GlxBadDrawable =
            XQueryExtension(XDisplay, "GLX", &opcode, &event, &firstError) ? firstError + 2 : -1;
        OtherXErrors = XSetErrorHandler(OnXError);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    if (XWindow != 0 && XWindow != info.info.x11.window) XRetired = XWindow;
    XWindow = info.info.x11.window;
}

// After the window is destroyed: the errors of the destruction taken, then
// the handler that was there before.
void UnwatchXWindow() {
    if (!XDisplay) return;
    XSync(XDisplay, False);
    XSetErrorHandler(OtherXErrors);
    XDisplay = nullptr;
    XWindow = XRetired = 0;
}

void CheckXEvent(const SDL_SysWMmsg* msg) {
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify &&
        msg->msg.x11.event.xdestroywindow.window == XWindow)
        XWindowGone = true;
}

bool WindowGone() { return XWindowGone; }
#else
void WatchXWindow(SDL_Window*) {}
void UnwatchXWindow() {}
void CheckXEvent(const SDL_SysWMmsg*) {}
bool WindowGone() { return false; }
#endif

// Drivers that put a picture in front of a person; SDL falls back to
// offscreen or dummy ones silently when there is no display.
bool IsRealDriver(const char* name) {
    static const char* const kReal[] = {"x11",     "wayland", "kmsdrm",  "directfb", "rpi",
                                        "vivante", "cocoa",   "windows", "haiku"};
    if (!name) return false;
    for (const char* real : kReal)
        if (std::strcmp(name, real) == 0) return true;
    return false;
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            KeyIsWaiting.store(true);  // closing the window ends the run normally
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                KeyIsWaiting.store(true);
            else
                Dirty = true;  // exposed, resized, moved: draw again
            break;
        case SDL_KEYDOWN:
            switch (WindowKeyPress(e.key.keysym, WindowsDriver)) {
                case TWindowKeyPress::Break:
                    BreakPressed.store(true);  // the frame loop raises it: the report with error 0
                    break;
                case TWindowKeyPress::Keystroke: KeyIsWaiting.store(true); break;
                case TWindowKeyPress::Nothing: break;
            }
            break;
        case SDL_SYSWMEVENT: CheckXEvent(e.syswm.msg); break;
        default: break;
    }
}

// Takes the frame the loop handed over, if any, and draws the window when
// it changed or needs drawing again.
void Present() {
    if (Frame.Waiting()) {
        if (Frame.Full) Dirty = true;
        if (Dirty || std::memcmp(Frame.Screen, ShownScreen, sizeof ShownScreen) != 0 ||
            std::memcmp(Frame.Dac, ShownDac, sizeof ShownDac) != 0) {
            std::memcpy(ShownScreen, Frame.Screen, sizeof ShownScreen);
            std::memcpy(ShownDac, Frame.Dac, sizeof ShownDac);
            Dirty = true;
        }
        Frame.Taken();  // the loop may copy the next
    }
    if (!Dirty) return;
    Dirty = false;

    uint32_t colour[256];
    DacToRgbWords(ShownDac, colour);
    for (uint32_t& c : colour) c |= 0xFF000000u;  // opaque
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* from = ShownScreen + y * kWidth;
        for (int x = 0; x < kWidth; ++x) row[x] = colour[from[x]];
    }
    SDL_UnlockTexture(Texture);

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(Renderer, &w, &h);
    const TPictureRect r = WindowPictureRect(w, h);
    const SDL_Rect target = {r.X, r.Y, r.Width, r.Height};
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, Texture, nullptr, &target);
    SDL_RenderPresent(Renderer);
}

// The events, then the picture.
void Refresh() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (WindowGone()) {
        KeyIsWaiting.store(true);  // destroyed by another client: closed
        Frame.Taken();
        return;
    }
    Present();
}

// Why the window cannot be shown, for the frame loop to tell.
bool Fail(const char* what) {
    Failed = what;
    std::snprintf(FailedWhy, sizeof FailedWhy, "%s", SDL_GetError());
    return false;
}

bool OpenWindow() {
    // The initial size: the largest whole multiple of 320x240 up to 3x that
    // fits the desktop.
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (scale > 1 && (kShownWidth * scale > usable.w || kShownHeight * scale > usable.h))
            --scale;
    }
    Window = SDL_CreateWindow("vexa", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kShownWidth * scale, kShownHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!Window) return Fail("window");
    WatchXWindow(Window);
    // No vsync: a present must never wait for the display.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    Renderer = SDL_CreateRenderer(Window, -1, 0);
    if (!Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) return Fail("renderer");
    WatchXWindow(Window);  // the renderer may have made the window anew
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
    if (!Texture) return Fail("texture");
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    SDL_StopTextInput();

    SDL_DisplayMode mode;
    int hz = 60;
    if (SDL_GetWindowDisplayMode(Window, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 240)
        hz = mode.refresh_rate;
    Frame.PeriodNs = 1000000000 / hz;
    // Keys typed before the window existed never reached it.
    KeyIsWaiting.store(false);
    BreakPressed.store(false);
    Dirty = true;
    Refresh();  // show the cleared screen at once
    return true;
}

void CloseWindow() {
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) SDL_DestroyWindow(Window);
    UnwatchXWindow();
    Texture = nullptr;
    Renderer = nullptr;
    Window = nullptr;
}

// SDL's video on the first of the candidates that is a real window system.
bool StartVideo() {
    // SIGINT is the break key, handled by the host; SDL must leave it be.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int i = 0; i < CandidateCount; ++i) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, Candidates[i]);
        if (SDL_Init(SDL_INIT_VIDEO) == 0 && IsRealDriver(SDL_GetCurrentVideoDriver())) {
            WindowsDriver = std::strcmp(SDL_GetCurrentVideoDriver(), "windows") == 0;
            return true;
        }
        Fail("no display");
        SDL_Quit();
    }
    return false;
}

// The presentation thread: SDL's video, then the window from the mode set
// of 13h to the mode set that closes it, refreshed whenever the loop hands
// over a frame and at least once a refresh period for the events.
void* PresentationMain(void*) {
    VideoUp = StartVideo();
    int starting = kStarting;
    if (!Start.compare_exchange_strong(starting, kStartAnswered)) {
        if (VideoUp) SDL_Quit();  // too late: the frame loop went on without it
        return nullptr;
    }
    Answer.release();
    if (!VideoUp) return nullptr;
    for (;;) {
        const int64_t waitNs = Window ? Frame.PeriodNs : 50000000;
        Frame.Wake.try_acquire_for(std::chrono::nanoseconds(waitNs));
        while (Frame.Wake.try_acquire()) {}
        switch (Command.exchange(kNoCommand)) {
            case kOpen:
                WindowUp = OpenWindow();
                if (!WindowUp) CloseWindow();
                Answer.release();
                break;
            case kClose:
                CloseWindow();
                SDL_Quit();
                Answer.release();
                return nullptr;
            default: break;
        }
        if (Window) Refresh();
    }
}

// --- The frame loop's side.

[[noreturn]] void CannotShow(const char* what, const char* why) {
    std::fprintf(stderr, "vexa: cannot open the window (%s): %s\n", what, why);
    std::fflush(stderr);
    _exit(1);
}

// Asks the thread for `command`; false when it does not answer in time.
bool Ask(TCommand command, std::chrono::seconds wait) {
    Command.store(command);
    Frame.Wake.release();
    return Answer.try_acquire_for(wait);
}

// Ends the presentation thread: the window closed, SDL's video quit. A
// thread that does not answer in time is left to end with the process, and
// the window system is not asked again.
void StopThread() {
    if (!ThreadRunning) return;
    if (Ask(kClose, kCloseWait)) {
        pthread_join(Thread, nullptr);
    } else {
        pthread_detach(Thread);
        GivenUp = true;
    }
    ThreadRunning = false;
    SystemOpen = WindowOpen = false;
}

void OpenTheWindow() {
    if (!SystemOpen && !OpenWindowSystem())
        CannotShow("no display", GivenUp ? "the window system does not answer" : FailedWhy);
    // The cleared screen, to be shown at once.
    Frame.Send();
    if (!Ask(kOpen, kAnswerWait)) CannotShow("window", "the window system does not answer");
    if (!WindowUp) CannotShow(Failed, FailedWhy);
    WindowOpen = true;
    Frame.NextNs = MonotonicNs() + Frame.PeriodNs;
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (!WindowOpen)
            OpenTheWindow();
        else
            Frame.WantFull.store(true);
    } else {
        StopThread();
    }
}

// Hands a copy of screen memory and the DAC to the thread when a refresh
// is due and the thread has taken the one before; raises the break key the
// thread saw.
void Poll() {
    if (!WindowOpen) return;
    if (BreakPressed.load(std::memory_order_relaxed)) {
        BreakPressed.store(false);
        HostBreak();  // the report with error 0
    }
    if (Frame.Due()) Frame.Send();
}

bool WindowKeyWaiting() {
    Poll();
    return KeyIsWaiting.load(std::memory_order_relaxed);
}

const TFrontEnd kWindow = {
    .ModeSet = ModeSet, .KeyWaiting = WindowKeyWaiting, .ReadClock = HostClock, .Poll = Poll};

}  // namespace

bool OpenWindowSystem() {
    if (SystemOpen) return true;
    if (GivenUp) return false;
    // Only the window systems that are there are tried, so that an absent
    // one fails at once and quietly (SDL_VIDEODRIVER still chooses first).
    CandidateCount = WindowSystemsThere(Candidates);
    if (CandidateCount == 0) return false;
    while (Answer.try_acquire()) {}
    Command.store(kNoCommand);
    Start.store(kStarting);
    std::snprintf(FailedWhy, sizeof FailedWhy, "no window system found");
    Frame.Clear();
    // The thread, and the threads SDL and the drivers start from it, take
    // no signals: the break key and the faults belong to the system's thread.
    if (!StartThreadWithoutSignals(Thread, PresentationMain)) return false;
    ThreadRunning = true;
    if (!Answer.try_acquire_for(kAnswerWait)) {
        int starting = kStarting;
        if (Start.compare_exchange_strong(starting, kStartGivenUp)) {
            // A display that never answers: given up for the rest of the
            // run; the thread goes on waiting for it, and quits SDL if it
            // ever answers, or ends with the process.
            pthread_detach(Thread);
            ThreadRunning = false;
            GivenUp = true;
            return false;
        }
        Answer.acquire();  // the answer came at that moment: it is released now
    }
    if (!VideoUp) {
        pthread_join(Thread, nullptr);
        ThreadRunning = false;
        return false;
    }
    SystemOpen = true;
    return true;
}

const TFrontEnd* WindowFrontEnd() { return &kWindow; }

TPictureRect WindowPictureRect(int width, int height) {
    if (width <= 0 || height <= 0) return {0, 0, 0, 0};
    const int scale =
        width / kShownWidth < height / kShownHeight ? width / kShownWidth : height / kShownHeight;
    int w, h;
    if (scale >= 1) {
        w = kShownWidth * scale;
        h = kShownHeight * scale;
    } else if (width * 3 <= height * 4) {
        w = width;
        h = width * 3 / 4;
    } else {
        h = height;
        w = height * 4 / 3;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}
