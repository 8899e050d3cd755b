// window.cpp - the window front end: SDL2, one thread, refreshed
// by a time check from inside the platform calls, like a monitor scanning
// screen memory.
#include "platform/frontends/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host.h"
#include "platform/pc/vga.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
// The picture at 4:3 and at 1x: 320 pixels across, 200 rows 1.2 high.
constexpr int kShownWidth = 320;
constexpr int kShownHeight = 240;

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
bool SystemOpen = false;
bool KeyIsWaiting = false;
// Set when the window needs drawing even if screen memory is unchanged.
bool Dirty = true;
int64_t RefreshPeriodNs = 1000000000 / 60;
int64_t NextRefreshNs = 0;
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
// goes to the handler that was there.
Display* XDisplay = nullptr;
XID XWindow = 0;   // the window's X window
XID XRetired = 0;  // the one it replaced
bool XWindowGone = false;
XErrorHandler OtherXErrors = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
    if (display == XDisplay && XWindow != 0) {
        const bool aboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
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

// Keys that never put a keystroke into the keyboard buffer: the modifiers
// and locks on their own, Pause (without Ctrl) and Print Screen.
bool GivesKeystroke(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_PAUSE:
        case SDL_SCANCODE_PRINTSCREEN: return false;
        default: return true;
    }
}

bool IsBreakKey(const SDL_Keysym& key) {
    return (key.mod & KMOD_CTRL) && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE);
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            KeyIsWaiting = true;  // closing the window ends the run normally
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                KeyIsWaiting = true;
            else
                Dirty = true;  // exposed, resized, moved: draw again
            break;
        case SDL_KEYDOWN:
            if (IsBreakKey(e.key.keysym)) HostBreak();  // the report with error 0
            if (GivesKeystroke(e.key.keysym)) KeyIsWaiting = true;
            break;
        case SDL_SYSWMEVENT: CheckXEvent(e.syswm.msg); break;
        default: break;
    }
}

void Present() {
    const uint8_t* screen = VgaScreen();
    const TDacEntry* dac = VgaDac();
    if (!Dirty && std::memcmp(screen, ShownScreen, sizeof ShownScreen) == 0 &&
        std::memcmp(dac, ShownDac, sizeof ShownDac) == 0)
        return;
    std::memcpy(ShownScreen, screen, sizeof ShownScreen);
    std::memcpy(ShownDac, dac, sizeof ShownDac);
    Dirty = false;

    uint32_t colour[256];
    DacToRgbWords(dac, colour);
    for (uint32_t& c : colour) c |= 0xFF000000u;  // opaque
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* from = screen + y * kWidth;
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

// Pumps events and refreshes the window when a refresh of the display is
// due; otherwise returns at once.
void Poll() {
    if (!Window) return;
    const int64_t now = MonotonicNs();
    if (now < NextRefreshNs) return;
    NextRefreshNs += RefreshPeriodNs;
    if (NextRefreshNs <= now) NextRefreshNs = now + RefreshPeriodNs;  // no bursts after a stall
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (WindowGone()) {
        KeyIsWaiting = true;  // destroyed by another client: closed
        return;
    }
    Present();
}

[[noreturn]] void CannotShow(const char* what) {
    std::fprintf(stderr, "vexa: cannot open the window (%s): %s\n", what, SDL_GetError());
    std::fflush(stderr);
    _exit(1);
}

void OpenWindow() {
    if (!SystemOpen && !OpenWindowSystem()) CannotShow("no display");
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
    if (!Window) CannotShow("window");
    WatchXWindow(Window);
    // No vsync: a present must never wait for the display.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    Renderer = SDL_CreateRenderer(Window, -1, 0);
    if (!Renderer) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) CannotShow("renderer");
    WatchXWindow(Window);  // the renderer may have made the window anew
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
    if (!Texture) CannotShow("texture");
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    SDL_StopTextInput();

    SDL_DisplayMode mode;
    int hz = 60;
    if (SDL_GetWindowDisplayMode(Window, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 240)
        hz = mode.refresh_rate;
    RefreshPeriodNs = 1000000000 / hz;
    // Keys typed before the window existed never reached it.
    KeyIsWaiting = false;
    Dirty = true;
    NextRefreshNs = 0;
    Poll();  // show the cleared screen at once
}

void CloseWindow() {
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Window) SDL_DestroyWindow(Window);
    UnwatchXWindow();
    Texture = nullptr;
    Renderer = nullptr;
    Window = nullptr;
    if (SystemOpen) SDL_Quit();
    SystemOpen = false;
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13) {
        if (!Window) OpenWindow();
        Dirty = true;
    } else {
        CloseWindow();
    }
}

bool WindowKeyWaiting() {
    Poll();
    return KeyIsWaiting;
}

const TFrontEnd kWindow = {ModeSet, WindowKeyWaiting, HostClock, Poll,
                           nullptr, nullptr,          nullptr,   nullptr};

// True when WAYLAND_DISPLAY names a socket that is there, where the Wayland
// library looks for it: the name itself when absolute, else in
// XDG_RUNTIME_DIR. The library would say on standard error what it misses.
bool WaylandSocketThere() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    char path[sizeof(sockaddr_un::sun_path)];
    int n;
    if (name[0] == '/')
        n = std::snprintf(path, sizeof path, "%s", name);
    else if (folder && folder[0] == '/')
        n = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    else
        return false;
    struct stat st;
    return n > 0 && static_cast<size_t>(n) < sizeof path && stat(path, &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

}  // namespace

bool OpenWindowSystem() {
    if (SystemOpen) return true;
    // SIGINT is the break key, handled by the host; SDL must leave it be.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the window systems that are there are tried, so that an absent
    // one fails at once and quietly (SDL_VIDEODRIVER still chooses first).
    // The console's own display only from a virtual console: over a remote
    // shell the picture must not appear on the machine's monitor.
    const char* tty = ttyname(0);
    const bool onConsole =
        tty && std::strncmp(tty, "/dev/tty", 8) == 0 && tty[8] >= '0' && tty[8] <= '9';
    const char* candidates[3];
    int count = 0;
    if (std::getenv("DISPLAY")) candidates[count++] = "x11";
    if (WaylandSocketThere()) candidates[count++] = "wayland";
    if (onConsole) candidates[count++] = "kmsdrm";
    for (int i = 0; i < count; ++i) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[i]);
        // Threads SDL may start inherit a mask with every signal blocked,
        // so the break key and the faults reach the system's own thread.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (ok && IsRealDriver(SDL_GetCurrentVideoDriver())) {
            SystemOpen = true;
            return true;
        }
        SDL_Quit();
    }
    return false;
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
