// system.cpp - vexa as a process on a POSIX host: the runtime's set-up with
// its signal handlers (the break key and the processor faults as reports;
// every other signal that ends the process, and a stop, with the host put
// back first), the entry that starts the system on a front end, the break
// key, code addresses from the unwinder, and the exit. The files and
// standard output are in files.cpp, the clock in clock.cpp.
#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cfenv>
#include <initializer_list>

#include "core/machine/machine.h"
#include "core/report/runtime_error.h"
#include "hosts/host.h"

extern "C" char __executable_start;  // the program's load address (GNU ld)

namespace {

// Frames of the unwinder's list that lie at and below the start-up
// sequence's call of the main routine; everything above them is the main
// routine's chain.
int StartUpDepth = 0;

uint32_t CodeOffset(uintptr_t address) {
    return static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(&__executable_start));
}

// The interrupted or faulting instruction of a signal's context: the
// processor's program counter. On a processor not named here, the
// handler's return address (it is always inlined there), the best address
// there is without it.
[[gnu::always_inline]] inline uintptr_t InterruptedAddress(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__s390x__) || defined(__s390__)
    return static_cast<uintptr_t>(uc->uc_mcontext.psw.addr);
#elif defined(__arm__)
    return static_cast<uintptr_t>(uc->uc_mcontext.arm_pc);
#elif defined(__riscv)
    return static_cast<uintptr_t>(uc->uc_mcontext.__gregs[0]);  // REG_PC
#elif defined(__powerpc64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.regs->nip);
#else
    (void)uc;
    return reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
#endif
}

// The break key and processor faults: the report with the interrupted or
// faulting instruction as the code address.
void FaultHandler(int signal, siginfo_t*, void* context) {
    const uintptr_t pc = InterruptedAddress(context);
    uint32_t addresses[kMaxReportAddresses];
    addresses[0] = CodeOffset(pc);
    void* frames[kMaxReportAddresses + 64];
    const int n = backtrace(frames, static_cast<int>(sizeof frames / sizeof frames[0]));
    // Find the interrupted frame in the list; its callers follow it.
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (reinterpret_cast<uintptr_t>(frames[i]) == pc) {
            start = i + 1;
            break;
        }
    int count = 1;
    if (start > 0)
        for (int i = start; i <= n - StartUpDepth && count < kMaxReportAddresses; ++i)
            addresses[count++] = CodeOffset(reinterpret_cast<uintptr_t>(frames[i]));
    RunTimeErrorAt(signal == SIGINT ? kErrorBreak : kErrorInvalidOperation, addresses, count);
}

// The catchable signals whose default action ends the process, but for
// the break key (SIGINT) and the processor faults, which are reports; the
// real-time signals SIGRTMIN..SIGRTMAX besides. SIGPIPE is not among them:
// it is ignored, so that a report into a closed pipe ends with the
// report's status.
const int kEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGTRAP, SIGABRT,   SIGUSR1, SIGUSR2, SIGALRM,
    SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// An ending signal: put the host back, then end as the signal would (the
// signal is blocked here, so it ends the process on the handler's return).
void EndHandler(int signal) {
    RestoreFrontEnd();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// SIGTSTP: put the host back for the while, then stop. SIGCONT: take it
// again (whether or not the stop came through SIGTSTP).
void StopHandler(int) {
    SuspendFrontEnd();
    raise(SIGSTOP);
}

void ContinueHandler(int) { ResumeFrontEnd(); }

// True when `signal` has its default action: one ignored or handled by
// whoever started the process is left as it is.
bool HasDefaultAction(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

void InstallHandlers() {
    static uint8_t altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = FaultHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(s, &sa, nullptr);

    // The ending, stop and continue handlers each run with all of them
    // held off, so that none of them cuts into another's work on the host.
    sigset_t held;
    sigemptyset(&held);
    for (int s : kEndingSignals) sigaddset(&held, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&held, s);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);

    struct sigaction end {};
    end.sa_handler = EndHandler;
    end.sa_flags = SA_RESTART;  // the calls a stop and continue cut into go on
    end.sa_mask = held;
    for (int s : kEndingSignals)
        if (HasDefaultAction(s)) sigaction(s, &end, nullptr);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        if (HasDefaultAction(s)) sigaction(s, &end, nullptr);

    struct sigaction stop = end;
    stop.sa_handler = StopHandler;
    if (HasDefaultAction(SIGTSTP)) sigaction(SIGTSTP, &stop, nullptr);
    struct sigaction resume = end;
    resume.sa_handler = ContinueHandler;
    sigaction(SIGCONT, &resume, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

void RuntimeSetUp() {
    // Round to nearest with the hardware's floating-point exceptions masked
    // (the faults are checked where they can arise), the fault and
    // break-key handlers, and a first walk of the stack, which also loads
    // the unwinder. The walk's first frame is this function's own; the
    // rest are the start-up sequence's and its callers'.
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    void* frames[64];
    StartUpDepth = backtrace(frames, 64) - 1;
    InstallHandlers();
}

bool StdoutIsDevice() {
    struct stat st;
    return fstat(1, &st) == 0 && S_ISCHR(st.st_mode);
}

int CodeAddresses(uint32_t* out, int max) {
    // Frame 0 returns into this function, frame 1 into its caller; the list
    // starts with frame 2. The frame that returns into the start-up is
    // n - StartUpDepth: the start-up's own frames are not listed.
    void* frames[kMaxReportAddresses + 64];
    const int n = backtrace(frames, static_cast<int>(sizeof frames / sizeof frames[0]));
    int count = 0;
    for (int i = 2; i <= n - StartUpDepth && count < max; ++i)
        out[count++] = CodeOffset(reinterpret_cast<uintptr_t>(frames[i]));
    return count;
}

void ExitProcess(uint8_t status) {
    RestoreFrontEnd();
    _exit(status);
}
