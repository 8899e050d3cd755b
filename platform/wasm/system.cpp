// system.cpp - vexa in WebAssembly (Node.js and the browser): the
// runtime's set-up, the entry that starts the system on a front end, the
// break key, code addresses read from the JavaScript engine's stack trace,
// and the exit. The files, standard output and the clock are the POSIX
// host's (platform/posix/files.cpp, clock.cpp), over emscripten's file
// system.
//
// There are no signals here: the core detects its floating-point faults
// itself, and a trap of the WebAssembly machine ends the program in the
// JavaScript host. Code addresses are byte offsets into the WebAssembly
// module, as the engine reports them for each active call.
#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>

#include "demo/main_routine.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "runtime/runtime_error.h"

namespace {

// WebAssembly calls on the stack at and below the start-up's call of the
// main routine; everything above them is the main routine's chain.
int StartUpDepth = 0;

}  // namespace

// Fills `out` with the code offsets of the WebAssembly calls on the stack,
// innermost first, and returns how many there are (at most `max`).
EM_JS(int, VexaWasmStack, (uint32_t * out, int max), {
    const limit = Error.stackTraceLimit;
    Error.stackTraceLimit = Infinity;
    const stack = new Error().stack || "";
    Error.stackTraceLimit = limit;
    let n = 0;
    for (const line of stack.split("\n")) {
        // "... wasm-function[12]:0x1a2b)": the offset of the call in the module.
        const at = line.lastIndexOf(":0x");
        if (line.indexOf("wasm-function[") < 0 || at < 0) continue;
        if (n < max) HEAPU32[(out >> 2) + n] = parseInt(line.slice(at + 3), 16);
        ++n;
    }
    return n < max ? n : max;
});

bool StdoutIsDevice() { return isatty(1) != 0; }

int CodeAddresses(uint32_t* out, int max) {
    // Call 0 is this function, call 1 its caller; the list starts with the
    // return into the caller's caller and ends with the main routine's
    // return into the start-up.
    uint32_t calls[kMaxReportAddresses + 64];
    const int n = VexaWasmStack(calls, static_cast<int>(sizeof calls / sizeof calls[0]));
    int count = 0;
    for (int i = 2; i <= n - StartUpDepth && count < max; ++i) out[count++] = calls[i];
    return count;
}

void ExitProcess(uint8_t status) {
    RestoreFrontEnd();
    std::exit(status);  // flushes emscripten's standard streams, then ends the run
}

void RuntimeSetUp() {
    // Nothing to do for the floating-point unit (the extended type is
    // software, rounding to nearest); the depth of the start-up's own calls
    // for the report's chain: the walk's first call is this function's own.
    uint32_t calls[64];
    StartUpDepth = VexaWasmStack(calls, 64) - 1;
}

void RunSystem(const TFrontEnd* frontEnd) {
    UseFrontEnd(frontEnd);
    VexaStart();
}

void HostBreak() {
    uint32_t addresses[kMaxReportAddresses];
    const int count = CodeAddresses(addresses, kMaxReportAddresses);
    RunTimeErrorAt(kErrorBreak, addresses, count);
}
