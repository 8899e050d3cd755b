// system.cpp - vexa in WebAssembly (Node.js and the browser): the
// runtime's set-up, the entry that starts the system on a front end, the
// break key, code addresses read from the JavaScript engine's stack trace,
// and the exit. The files, standard output and the clock are the POSIX
// host's (hosts/posix/files.cpp, clock.cpp), over emscripten's file
// system.
//
// There are no signals here: the core detects its floating-point faults
// itself, and a trap of the WebAssembly machine ends the program in the
// JavaScript host. Code addresses are byte offsets into the WebAssembly
// module: for each active call, the offset of its call instruction, as the
// engine reports it (V8 and SpiderMonkey: "wasm-function[N]:0xOFFSET").
// An engine that names a frame's function only ("wasm-function[N]", as
// JavaScriptCore does) gives the offset of that function's body in the
// module instead, read from the module's code section (scripts/wasm-address
// names both). The link's optimizer merges many functions into their
// callers, so the frames of the walk are told apart by the index of their
// function in the module, never by their count: the report's own
// functions, and the main routine, which the start-up calls.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/demo/main_routine.h"
#include "core/machine/machine.h"
#include "core/report/runtime_error.h"
#include "hosts/host.h"

namespace {

// An active WebAssembly call: the index of the function making it and the
// offset of its call instruction in the module.
struct TWasmCall {
    uint32_t Function;
    uint32_t Offset;
};

// Calls kept from one walk of the stack: the longest chain of the report,
// with room for the report's own calls and the start-up's.
constexpr int kMaxWasmCalls = kMaxReportAddresses + 64;

// The functions that call CodeAddresses, and CodeAddresses itself: the
// walk starts in them, and the report lists none of their calls.
uint32_t ReportFunctions[3] = {~0u, ~0u, ~0u};
// The main routine: the call just outside its frame is the start-up's call
// of it, where the report's chain ends.
uint32_t MainRoutineFunction = ~0u;

}  // namespace

// Fills `out` with the active WebAssembly calls, innermost first (at most
// `max`), and returns how many there are in all. A frame without the offset
// of its call gets its function body's offset; the bodies' offsets come from
// the module's bytes (the runtime's copy, its file, or the page's own
// address of it), read once, on the first such frame.
// clang-format off
EM_JS(int, VexaWasmStack, (TWasmCall * out, int max), {
    const limit = Error.stackTraceLimit;
    Error.stackTraceLimit = Infinity;
    const stack = new Error().stack || "";
    Error.stackTraceLimit = limit;
    const bodies = () => {
        if (Module.vexaBodies) return Module.vexaBodies;
        let bytes = null;
        if (wasmBinary)
            bytes = new Uint8Array(wasmBinary);
        else if (typeof tryParseAsDataURI == "function" && tryParseAsDataURI(wasmBinaryFile))
            bytes = tryParseAsDataURI(wasmBinaryFile);
        else if (typeof readBinary == "function")
            bytes = readBinary(wasmBinaryFile);
        else {
            const request = new XMLHttpRequest();
            request.open("GET", wasmBinaryFile, false);
            request.overrideMimeType("text/plain; charset=x-user-defined");
            request.send();
            bytes = Uint8Array.from(request.responseText, (c) => c.charCodeAt(0) & 0xff);
        }
        // The sections: the imported functions come first in the index
        // space, then one body of the code section for each function.
        const at = {pos : 8};
        const leb = () => {
            let value = 0, shift = 0, b;
            do {
                b = bytes[at.pos++];
                value += (b & 0x7f) * 2 ** shift;
                shift += 7;
            } while (b & 0x80);
            return value;
        };
        const limits = () => {
            if (leb() & 1) leb();
            leb();
        };
        const found = [];
        while (at.pos < bytes.length) {
            const id = bytes[at.pos++];
            const size = leb();
            const end = at.pos + size;
            if (id == 2) {
                for (let n = leb(); n > 0; --n) {
                    for (let name = 0; name < 2; ++name) {
                        const length = leb();
                        at.pos += length;
                    }
                    const kind = bytes[at.pos++];
                    if (kind == 0)
                        found.push(0), leb();
                    else if (kind == 1)
                        ++at.pos, limits();
                    else if (kind == 2)
                        limits();
                    else if (kind == 3)
                        at.pos += 2;
                    else if (kind == 4)
                        ++at.pos, leb();
                }
            } else if (id == 10) {
                for (let n = leb(); n > 0; --n) {
                    const length = leb();
                    found.push(at.pos);
                    at.pos += length;
                }
            }
            at.pos = end;
        }
        return Module.vexaBodies = found;
    };
    let n = 0;
    for (const line of stack.split("\n")) {
        // SpiderMonkey goes on with the stack that an awaited call left
        // ("setTimeout handler*...", "async*..."): those calls are over.
        const name = line.indexOf("@");
        if (name > 0 && line.lastIndexOf("*", name) >= 0) break;
        // "wasm-function[12]:0x1a2b": the function and the offset of its
        // call; "wasm-function[12]" alone: the function only.
        const at = line.indexOf("wasm-function[");
        if (at < 0) continue;
        const close = line.indexOf("]", at);
        const index = parseInt(line.slice(at + 14, close), 10);
        let offset = 0;
        if (line.startsWith(":0x", close + 1))
            offset = parseInt(line.slice(close + 4), 16);
        else {
            try {
                offset = bodies()[index] || 0;
            } catch (e) {
                offset = 0;
            }
        }
        if (n < max) {
            HEAPU32[(out >> 2) + 2 * n] = index;
            HEAPU32[(out >> 2) + 2 * n + 1] = offset;
        }
        ++n;
    }
    return n;
});
// clang-format on

// The index in the module of the function in slot `slot` of the function
// table (a function pointer's value); the engine names a function by it.
EM_JS(uint32_t, VexaWasmFunction, (uintptr_t slot), { return Number(wasmTable.get(slot).name); });

namespace {

// The index of a function in the module. Its address puts the function in
// the table, and the link's optimizer merges a function of the table into
// its callers only when it is tiny and calls nothing, which none of these
// is: each stays a function of its own, with a frame of its own.
template <typename F>
uint32_t FunctionIndex(F* f) {
    return VexaWasmFunction(reinterpret_cast<uintptr_t>(f));
}

bool IsReportFunction(uint32_t function) {
    for (uint32_t f : ReportFunctions)
        if (f == function) return true;
    return false;
}

}  // namespace

bool StdoutIsDevice() { return isatty(1) != 0; }

int CodeAddresses(uint32_t* out, int max) {
    // The walk starts in the report's functions (this one, unless the link
    // has merged it into its caller, then RunTimeError or HostBreak); the
    // first call outside them is the failure's site. The list ends with the
    // call of the frame just outside the main routine's outermost frame, the
    // start-up's call of it, or, before the main routine runs, with the
    // outermost WebAssembly call.
    TWasmCall calls[kMaxWasmCalls];
    const int n = VexaWasmStack(calls, kMaxWasmCalls);
    const int kept = n < kMaxWasmCalls ? n : kMaxWasmCalls;
    int first = 0;
    while (first < kept && IsReportFunction(calls[first].Function)) ++first;
    int last = kept - 1;
    for (int i = kept - 1; i > first; --i)
        if (calls[i - 1].Function == MainRoutineFunction) {
            last = i;
            break;
        }
    int count = 0;
    for (int i = first; i <= last && count < max; ++i) out[count++] = calls[i].Offset;
    return count;
}

void ExitProcess(uint8_t status) {
    RestoreFrontEnd();
    std::exit(status);  // flushes emscripten's standard streams, then ends the run
}

void RuntimeSetUp() {
    // Nothing to do for the floating-point unit (the extended type is
    // software, rounding to nearest); the functions the report's chain
    // starts after and ends at.
    ReportFunctions[0] = FunctionIndex(&CodeAddresses);
    ReportFunctions[1] = FunctionIndex(&RunTimeError);
    ReportFunctions[2] = FunctionIndex(&HostBreak);
    MainRoutineFunction = FunctionIndex(&VexaMain);
}
