// web.cpp - the browser front end.
//
// Two speeds, chosen by the page when the run starts:
//
// - Unpaced (the default, the demo's own): the frame loop runs as fast as
//   it can on the host's clock; at the key check after each frame, once
//   the time the page allows between refreshes has run out, it yields to
//   the browser (through asyncify) until the next refresh has drawn screen
//   memory onto the canvas, then goes on.
// - Paced at F frames a second: the clock the demo reads is the recorders'
//   virtual clock (VirtualClock, from 12:00:00.00), and the key check after
//   frame k waits until the wall clock reaches the start plus (k + 1) / F,
//   so that frame k is drawn at the start plus k / F. The frames are those
//   of vexa-record --fps F.
//
// The page may also stop the run after N frames: the key check after frame
// N - 1 shows it and waits for a key or a tap. A key pressed on the page
// stays waiting for the rest of the run, as a key stays in the keyboard
// buffer.
#include "frontends/web.h"

#include <emscripten.h>

#include "frontends/headless.h"
#include "hosts/host.h"
#include "pc/vga.h"

namespace {

// The page's half, in vexa-page.js (Module.vexaPage).
EM_JS(void, PageAttach, (const uint8_t* screen, const TDacEntry* dac),
      { Module.vexaPage.attach(screen, dac); });
EM_JS(uint32_t, PageFpsHundredths, (), { return Module.vexaPage.fpsHundredths(); });
EM_JS(uint32_t, PageStopFrames, (), { return Module.vexaPage.stopFrames(); });
EM_ASYNC_JS(void, PageModeSet, (int mode), { await Module.vexaPage.modeSet(mode); });
EM_JS(int, PageKeyWaiting, (), { return Module.vexaPage.keyWaiting() ? 1 : 0; });
EM_JS(int, PageRefreshDue, (), { return Module.vexaPage.refreshDue() ? 1 : 0; });
EM_ASYNC_JS(void, PageRefresh, (), { await Module.vexaPage.refresh(); });
EM_ASYNC_JS(void, PagePace, (uint32_t shown), { await Module.vexaPage.pace(shown); });
EM_ASYNC_JS(void, PageStop, (uint32_t shown), { await Module.vexaPage.stop(shown); });

// The virtual clock's start, the recorders' default.
constexpr TClock kPacedStart = {12, 0, 0, 0};

uint32_t FpsHundredths = 0;  // the paced rate; 0 unpaced
uint32_t StopFrames = 0;     // frames before the run stops; 0 never
uint32_t Shown = 0;          // frames shown so far

void ModeSet(uint8_t mode) {
    // The page shows the new mode (the end screen) at once.
    PageModeSet(mode);
}

bool WebKeyWaiting() {
    // The key check follows the copy to the screen: a frame has been shown.
    ++Shown;
    if (Shown == StopFrames) {
        PageStop(Shown);
    } else if (FpsHundredths != 0) {
        PagePace(Shown);
    } else if (PageRefreshDue()) {
        PageRefresh();
    }
    return PageKeyWaiting() != 0;
}

void PacedClock(TClock& clock) { clock = VirtualClock(kPacedStart, FpsHundredths, Shown); }

TFrontEnd Web = {.ModeSet = ModeSet, .KeyWaiting = WebKeyWaiting, .ReadClock = HostClock};

}  // namespace

const TFrontEnd* WebFrontEnd() {
    PageAttach(VgaScreen(), VgaDac());
    FpsHundredths = PageFpsHundredths();
    if (FpsHundredths > kMaxFpsHundredths) FpsHundredths = kMaxFpsHundredths;
    StopFrames = PageStopFrames();
    Shown = 0;
    Web.ReadClock = FpsHundredths != 0 ? PacedClock : HostClock;
    return &Web;
}
