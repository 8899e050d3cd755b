// web.cpp - the browser front end.
//
// The frame loop stays the core's own and unpaced: at the key check after
// each frame, once the time the page allows between refreshes has run out,
// the loop yields to the browser (through asyncify) until the next
// refresh has drawn screen memory onto the canvas, then goes on. A key
// pressed on the page stays waiting for the rest of the run, as a key
// stays in the keyboard buffer.
#include "platform/frontends/web.h"

#include <emscripten.h>

#include "platform/host.h"
#include "platform/pc/vga.h"

namespace {

// The page's half, in vexa-page.js (Module.vexaPage).
EM_JS(void, PageAttach, (const uint8_t* screen, const TDacEntry* dac),
      { Module.vexaPage.attach(screen, dac); });
EM_JS(void, PageModeSet, (int mode), { Module.vexaPage.modeSet(mode); });
EM_JS(int, PageKeyWaiting, (), { return Module.vexaPage.keyWaiting() ? 1 : 0; });
EM_JS(int, PageRefreshDue, (), { return Module.vexaPage.refreshDue() ? 1 : 0; });
EM_ASYNC_JS(void, PageRefresh, (), { await Module.vexaPage.refresh(); });

void ModeSet(uint8_t mode) {
    PageModeSet(mode);
    // Let the page show the new mode (the end screen) at once.
    PageRefresh();
}

bool WebKeyWaiting() {
    if (PageRefreshDue()) PageRefresh();
    return PageKeyWaiting() != 0;
}

const TFrontEnd kWeb = {ModeSet, WebKeyWaiting, HostClock, nullptr,
                        nullptr, nullptr,       nullptr,   nullptr};

}  // namespace

const TFrontEnd* WebFrontEnd() {
    PageAttach(VgaScreen(), VgaDac());
    return &kWeb;
}
