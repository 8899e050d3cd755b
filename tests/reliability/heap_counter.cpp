// heap_counter.cpp - libvexa_heap_counter.so, loaded into a program with
// LD_PRELOAD: counts the program's heap calls (malloc, calloc, realloc,
// free, posix_memalign, aligned_alloc, memalign, operator new and delete)
// from before the constructors of its libraries to its end, and writes
// them as lines "NAME COUNT" to the file named by VEXA_HEAP_COUNTS when the
// process ends.
//
// vexa ends with _exit (ExitProcess), which runs no destructors, so the
// counts are written from _exit and _Exit as well as from a destructor
// (for exit and a return from main). The calls go on to glibc's own
// allocator through its __libc_ names; the other forms of operator new and
// delete in libstdc++ call the two replaced here, and its aligned new calls
// aligned_alloc.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

enum ECall {
    kMalloc,
    kCalloc,
    kRealloc,
    kFree,
    kPosixMemalign,
    kAlignedAlloc,
    kMemalign,
    kNew,
    kDelete,
    kCalls
};
const char* const kNames[kCalls] = {"malloc",   "calloc",         "realloc",
                                    "free",     "posix_memalign", "aligned_alloc",
                                    "memalign", "operator_new",   "operator_delete"};

std::atomic<unsigned long long> Counts[kCalls];
std::atomic<bool> Written;

void Count(ECall call) { Counts[call].fetch_add(1, std::memory_order_relaxed); }

// Writes the counts with plain system calls: nothing here touches the heap.
void WriteCounts() {
    if (Written.exchange(true)) return;
    const char* path = std::getenv("VEXA_HEAP_COUNTS");
    if (!path || !*path) return;
    char text[1024];
    int length = 0;
    for (int i = 0; i < kCalls; ++i)
        length += std::snprintf(text + length, sizeof text - length, "%s %llu\n", kNames[i],
                                Counts[i].load());
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (int done = 0; done < length;) {
        const ssize_t n = write(fd, text + done, length - done);
        if (n <= 0) break;
        done += static_cast<int>(n);
    }
    close(fd);
}

__attribute__((destructor)) void WriteCountsAtExit() { WriteCounts(); }

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    Count(kMalloc);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    Count(kCalloc);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept {
    Count(kRealloc);
    return __libc_realloc(p, size);
}

void free(void* p) noexcept {
    Count(kFree);
    __libc_free(p);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    Count(kPosixMemalign);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    Count(kAlignedAlloc);
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    Count(kMemalign);
    return __libc_memalign(alignment, size);
}

void _exit(int status) {
    WriteCounts();
    for (;;) syscall(SYS_exit_group, status);
}

void _Exit(int status) noexcept { _exit(status); }

}  // extern "C"

void* operator new(size_t size) {
    Count(kNew);
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    Count(kDelete);
    __libc_free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }
