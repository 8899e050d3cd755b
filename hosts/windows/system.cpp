// system.cpp - vexa as a Windows process: the runtime's set-up (the x87's
// control word, the fault filter, the break key's console handler), code
// addresses from the unwinder as offsets into the image, and the exit.
// The files and standard output are in files.cpp, the clock in clock.cpp.
//
// A code address is the offset from the image's base: the link map
// (vexa-record.exe.map) gives each function at the image base plus its
// offset (0x140000000 + offset for a 64-bit image).
#include <windows.h>

#include "core/machine/machine.h"
#include "core/report/runtime_error.h"
#include "hosts/host.h"
#include "hosts/windows/endings.h"

namespace {

// The x87's control word of the start-up: every exception masked, 64-bit
// precision (the extended type's), round to nearest. The SSE unit's: every
// exception masked, round to nearest.
constexpr uint16_t kX87ControlWord = 0x037F;
constexpr uint32_t kMxcsr = 0x1F80;

uintptr_t ImageBase = 0;
// Frames of the unwinder's walk that lie at and below the start-up
// sequence's call of the main routine.
int StartUpDepth = 0;
// The thread of the start-up, which runs the frame loop: the break key's
// report is its chain, taken by the console handler's thread.
HANDLE SystemThread = nullptr;
DWORD SystemThreadId = 0;

// The endings' hold: one lock, taken by the first hold of a thread.
SRWLOCK EndingsLock = SRWLOCK_INIT;
thread_local int EndingsHolds = 0;

uint32_t CodeOffset(uintptr_t address) { return static_cast<uint32_t>(address - ImageBase); }

// Walks the stack from `context` (which it changes), filling `frames` with
// the instruction of the context and the return address of each active
// call, innermost first; the number of frames.
int Walk(CONTEXT& context, uintptr_t* frames, int max) {
    int n = 0;
    while (n < max && context.Rip != 0) {
        frames[n++] = context.Rip;
        DWORD64 base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (!function) {
            // A leaf function: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData,
                         &establisher, nullptr);
    }
    return n;
}

// The report's addresses of a walk: frames[0] the failure's site, then the
// callers up to the main routine's return into the start-up.
int ReportAddresses(const uintptr_t* frames, int n, int first, uint32_t* out, int max) {
    int count = 0;
    for (int i = first; i <= n - StartUpDepth && i < n && count < max; ++i)
        out[count++] = CodeOffset(frames[i]);
    return count;
}

// The processor faults: the report with the faulting instruction as the
// code address and its callers as the chain. Any other exception (a C++
// exception of the library, a debugger's) goes on to its handlers.
LONG CALLBACK FaultFilter(EXCEPTION_POINTERS* info) {
    switch (info->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW: break;
        default: return EXCEPTION_CONTINUE_SEARCH;
    }
    TEndingsHeldOff off;  // a write in progress on another thread completes first
    CONTEXT context = *info->ContextRecord;
    uintptr_t frames[kMaxReportAddresses + 64];
    const int n = Walk(context, frames, kMaxReportAddresses + 64);
    uint32_t addresses[kMaxReportAddresses];
    int count = ReportAddresses(frames, n, 0, addresses, kMaxReportAddresses);
    if (count == 0) addresses[count++] = CodeOffset(info->ContextRecord->Rip);
    RunTimeErrorAt(kErrorInvalidOperation, addresses, count);
}

// The break key (Ctrl-Break, Ctrl-C) on the console's own thread: the
// system thread is stopped where it is, and the report carries its
// instruction and its chain. Closing the console, logging off and shutting
// down end the process with the host put back.
BOOL WINAPI ConsoleHandler(DWORD event) {
    TEndingsHeldOff off;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        RestoreFrontEnd();
        TerminateProcess(GetCurrentProcess(), 128 + 1);  // as SIGHUP ends a POSIX process
    }
    uint32_t addresses[kMaxReportAddresses];
    int count = 0;
    if (SuspendThread(SystemThread) != static_cast<DWORD>(-1)) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        if (GetThreadContext(SystemThread, &context)) {
            uintptr_t frames[kMaxReportAddresses + 64];
            const int n = Walk(context, frames, kMaxReportAddresses + 64);
            count = ReportAddresses(frames, n, 0, addresses, kMaxReportAddresses);
        }
    }
    RunTimeErrorAt(kErrorBreak, addresses, count);
}

}  // namespace

void HostHoldEndings() {
    if (EndingsHolds++ == 0) AcquireSRWLockExclusive(&EndingsLock);
}

void HostReleaseEndings() {
    if (--EndingsHolds == 0) ReleaseSRWLockExclusive(&EndingsLock);
}

void RuntimeSetUp() {
    // The floating-point units as the arithmetic needs them, whatever the C
    // runtime's start-up left (CRT_fp8.o, say, leaves 53-bit precision).
    asm volatile("fninit\n\tfldcw %0" : : "m"(kX87ControlWord));
    asm volatile("ldmxcsr %0" : : "m"(kMxcsr));
    ImageBase = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    // The start-up's depth: the walk's first frame is this function's own,
    // the rest are the start-up sequence's and its callers'.
    CONTEXT context{};
    RtlCaptureContext(&context);
    uintptr_t frames[64];
    StartUpDepth = Walk(context, frames, 64) - 1;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &SystemThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SystemThreadId = GetCurrentThreadId();
    // Room on the stack for the report of a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, FaultFilter);
    SetConsoleCtrlHandler(ConsoleHandler, TRUE);
    // No message box for a failure that Windows itself would report.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

bool StdoutIsDevice() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out != INVALID_HANDLE_VALUE && out != nullptr && GetFileType(out) == FILE_TYPE_CHAR;
}

int CodeAddresses(uint32_t* out, int max) {
    // Frame 0 is this function, frame 1 its caller; the list starts with
    // frame 2, the return into the caller's caller.
    CONTEXT context{};
    RtlCaptureContext(&context);
    uintptr_t frames[kMaxReportAddresses + 64];
    const int n = Walk(context, frames, kMaxReportAddresses + 64);
    return ReportAddresses(frames, n, 2, out, max);
}

void ExitProcess(uint8_t status) {
    RestoreFrontEnd();
    // As _exit: no clean-up of the C runtime, which another thread (the
    // one the break key stopped) may hold.
    TerminateProcess(GetCurrentProcess(), status);
    for (;;) Sleep(INFINITE);
}
