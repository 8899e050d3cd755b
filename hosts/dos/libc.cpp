// libc.cpp - the few routines that the compiler expects from a C
// runtime, for the freestanding i386 image: memcpy, memmove, memset,
// strlen, and the 64-bit helpers of libgcc (which is not linked).
#include <cstddef>
#include <cstdint>

extern "C" {

// Copies and fills go by double words, then the last 0..3 bytes one by one:
// a quarter of the bus cycles, which matters most on the VGA's slow bus.
void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    size_t words = n / 4;
    size_t bytes = n % 4;
    asm volatile("rep movsl\n\tmovl %[bytes], %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : [bytes] "r"(bytes)
                 : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    if (dst <= src || static_cast<const uint8_t*>(src) + n <= static_cast<uint8_t*>(dst))
        return memcpy(dst, src, n);
    // Overlapping with the source below: copy backwards.
    uint8_t* d = static_cast<uint8_t*>(dst) + n - 1;
    const uint8_t* s = static_cast<const uint8_t*>(src) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    size_t words = n / 4;
    size_t bytes = n % 4;
    const uint32_t pattern = (value & 0xFFu) * 0x01010101u;
    asm volatile("rep stosl\n\tmovl %[bytes], %%ecx\n\trep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(pattern), [bytes] "r"(bytes)
                 : "memory");
    return dst;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // extern "C"

namespace {

// Unsigned 64-bit division by shift and subtract, in 32-bit operations.
uint64_t DivMod(uint64_t n, uint64_t d, uint64_t& rem) {
    if (d == 0) {
        asm volatile("int $0");  // as a hardware divide by zero would
        rem = 0;
        return 0;
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= uint64_t{1} << bit;
        }
    }
    rem = r;
    return q;
}

uint64_t Magnitude(int64_t v) {
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return DivMod(n, d, r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    DivMod(n, d, r);
    return r;
}

int __ctzdi2(uint64_t v) {
    const uint32_t low = static_cast<uint32_t>(v);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<uint32_t>(v >> 32));
}

int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t r;
    const uint64_t q = DivMod(Magnitude(n), Magnitude(d), r);
    return static_cast<int64_t>(((n < 0) != (d < 0)) ? uint64_t{0} - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    DivMod(Magnitude(n), Magnitude(d), r);
    return static_cast<int64_t>(n < 0 ? uint64_t{0} - r : r);
}

}  // extern "C"
