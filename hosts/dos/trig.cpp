// trig.cpp - sinl and cosl for the freestanding i386 image.
//
// The trig tables must hold exactly the values of the C library's sinl and
// cosl (the x87's own fsin and fcos differ near zero), so the build computes
// them on the host for the arguments that InitTrigTables passes (whole
// degrees -359..359 in radians, in extended precision) and this file looks
// them up. Any other argument falls back to fsin / fcos.
#include <cstdint>
#include <cstring>

namespace {

struct TTrigEntry {
    uint16_t Arg[5];  // the 80-bit argument
    uint16_t Sin[5];  // sinl of it
    uint16_t Cos[5];  // cosl of it
};

#include "dos_trig_table.inc"

const TTrigEntry* Find(long double x) {
    uint16_t bits[5];
    std::memcpy(bits, &x, 10);
    for (const TTrigEntry& e : kTrigTable) {
        int same = 0;
        while (same < 5 && e.Arg[same] == bits[same]) ++same;
        if (same == 5) return &e;
    }
    return nullptr;
}

long double FromBits(const uint16_t* bits) {
    long double v = 0;
    std::memcpy(&v, bits, 10);
    return v;
}

}  // namespace

extern "C" long double sinl(long double x) {
    if (const TTrigEntry* e = Find(x)) return FromBits(e->Sin);
    asm("fsin" : "+t"(x));
    return x;
}

extern "C" long double cosl(long double x) {
    if (const TTrigEntry* e = Find(x)) return FromBits(e->Cos);
    asm("fcos" : "+t"(x));
    return x;
}
