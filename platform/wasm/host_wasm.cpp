// host_wasm.cpp - the platform services in WebAssembly (Node.js and the
// browser): dispatch to the front end, the emulated VGA, DOS-style files and
// standard output through emscripten's file system, code addresses read from
// the JavaScript engine's stack trace, and the start-up.
//
// There are no signals here: the core detects its floating-point faults
// itself, and a trap of the WebAssembly machine ends the program in the
// JavaScript host. Code addresses are byte offsets into the WebAssembly
// module, as the engine reports them for each active call.
#include <emscripten.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "demo/main_routine.h"
#include "demo/runtime_error.h"
#include "gfx/vertex.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/rom_font.h"
#include "platform/vga.h"

namespace {

const TFrontEnd* Front = nullptr;
// WebAssembly calls on the stack at and below the start-up's call of the
// main routine; everything above them is the main routine's chain.
int StartUpDepth = 0;

void RestoreHost() {
    if (Front && Front->Restore) Front->Restore();
}

}  // namespace

// Fills `out` with the code offsets of the WebAssembly calls on the stack,
// innermost first, and returns how many there are (at most `max`).
EM_JS(int, VexaWasmStack, (uint32_t* out, int max), {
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

void UseFrontEnd(const TFrontEnd* frontEnd) { Front = frontEnd; }
const TFrontEnd* CurrentFrontEnd() { return Front; }

void VideoModeSet(uint8_t mode) {
    VgaSetMode(mode);
    if (Front->ModeSet) Front->ModeSet(mode);
}

void PortOut(uint16_t port, uint8_t value) {
    VgaPortOut(port, value);
    if (Front->Poll) Front->Poll();
}

uint8_t PortIn(uint16_t port) {
    if (Front->Poll) Front->Poll();
    return VgaPortIn(port);
}

uint8_t* ScreenMemory() { return VgaScreen(); }

uint8_t ReadLowMemory(uint32_t linear) {
    if (linear >= kRomFontAddress && linear < kRomFontAddress + kRomFontBytes)
        return RomFont()[linear - kRomFontAddress];
    return 0;
}

void ReadClock(TClock& clock) {
    Front->ReadClock(clock);
    if (Front->Poll) Front->Poll();
}

bool KeyWaiting() { return Front->KeyWaiting(); }

uint16_t DosErrorFromErrno(int error, const char* name) {
    switch (error) {
        case ENOENT: {
            // A missing directory on the way is "path not found".
            const char* slash = name ? std::strrchr(name, '/') : nullptr;
            if (slash && slash != name) {
                char dir[4096];
                size_t len = static_cast<size_t>(slash - name);
                if (len < sizeof dir) {
                    std::memcpy(dir, name, len);
                    dir[len] = 0;
                    struct stat st;
                    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
                }
            }
            return 2;
        }
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
        case EMFILE: case ENFILE: return 4;
        case EACCES: case EPERM: case EISDIR: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EROFS: return 19;
        case ENXIO: case ENODEV: return 21;
        case EIO: return 30;
        default: return 31;
    }
}

uint16_t FileOpenRead(const char* name, TFileHandle& handle) {
    const int fd = open(name, O_RDONLY);
    if (fd < 0) return DosErrorFromErrno(errno, name);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return 5;  // a directory in place of the file: access denied
    }
    handle = fd;
    return 0;
}

uint16_t FileRead(TFileHandle handle, uint8_t* buffer, uint32_t count, uint32_t& got) {
    for (;;) {
        const ssize_t n = read(handle, buffer, count);
        if (n >= 0) {
            got = static_cast<uint32_t>(n);
            return 0;
        }
        if (errno != EINTR) return DosErrorFromErrno(errno, nullptr);
    }
}

uint16_t FileClose(TFileHandle handle) {
    return close(handle) == 0 ? 0 : DosErrorFromErrno(errno, nullptr);
}

void WriteStdout(const char* bytes, uint32_t count) {
    RestoreHost();
    while (count > 0) {
        const ssize_t n = write(1, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
}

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
    RestoreHost();
    std::exit(status);  // flushes emscripten's standard streams, then ends the run
}

void RunSystem(const TFrontEnd* frontEnd, void (*consoleSetUp)()) {
    // 1. The runtime's own set-up: nothing to do for the floating-point
    //    unit (the extended type is software, rounding to nearest); the
    //    depth of the start-up's own calls for the report's chain.
    UseFrontEnd(frontEnd);
    uint32_t calls[64];
    StartUpDepth = VexaWasmStack(calls, 64);
    // 2. The graphics library's initialisation.
    InitTrigTables();
    // 3. The console set-up: Ctrl-C becomes an ordinary keystroke.
    if (consoleSetUp) consoleSetUp();
    VexaMain();
    ExitProcess(0);
}
