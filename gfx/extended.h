// extended.h - the one extended-precision type of the core.
//
// Every computation that the system carries out in 80-bit extended precision
// (64-bit significand, round to nearest even) goes through `Extended` and the
// functions below; values are reduced to double or single only where they
// are stored, through ExtToDouble / ExtToSingle, which also raise the
// floating-point faults of the run-time error report.
//
// On x86-64 `Extended` is the hardware's own `long double`. Building with
// VEXA_SOFT_EXTENDED selects a software implementation of the same format,
// for targets whose `long double` is something else.
#pragma once

#include <cstdint>

#include "demo/runtime_error.h"

#if defined(VEXA_SOFT_EXTENDED)
#include "gfx/soft_extended.h"

using Extended = soft::Extended;
using soft::ExtCos;
using soft::ExtFromDouble;
using soft::ExtFromInt;
using soft::ExtFromSingle;
using soft::ExtIsInf;
using soft::ExtIsZero;
using soft::ExtPi;
using soft::ExtRoundToDouble;
using soft::ExtRoundToInt32;
using soft::ExtRoundToSingle;
using soft::ExtSin;
using soft::ExtTruncToInt32;

#else

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381,
              "long double must be the 80-bit x87 extended format; "
              "build with -DVEXA_SOFT_EXTENDED=ON on this target");

using Extended = long double;

// Exact conversions into the extended format.
inline Extended ExtFromInt(int32_t v) { return static_cast<Extended>(v); }
inline Extended ExtFromDouble(double v) { return static_cast<Extended>(v); }
inline Extended ExtFromSingle(float v) { return static_cast<Extended>(v); }

// True for an infinity (the result of an overflowed operation).
inline bool ExtIsInf(Extended v) { return __builtin_isinf(v) != 0; }
// True for a zero of either sign.
inline bool ExtIsZero(Extended v) { return v == 0.0L; }

// Rounding to nearest even of a value into a narrower format; `overflow` is
// set when the rounded value does not fit (the value becomes an infinity).
inline double ExtRoundToDouble(Extended v, bool& overflow) {
    double d = static_cast<double>(v);
    overflow = __builtin_isinf(d) && !__builtin_isinf(v);
    return d;
}
inline float ExtRoundToSingle(Extended v, bool& overflow) {
    float f = static_cast<float>(v);
    overflow = __builtin_isinf(f) && !__builtin_isinf(v);
    return f;
}

// Round half to even to a signed 32-bit integer; `invalid` when out of range.
// Adding and taking away 2^63 rounds to an integer in the default mode
// (nearest, ties to even), since the sum's unit in the last place is 1.
inline int32_t ExtRoundToInt32(Extended v, bool& invalid) {
    constexpr Extended kShift = 9223372036854775808.0L;  // 2^63
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    if (invalid) return INT32_MIN;
    const Extended r = v >= 0 ? (v + kShift) - kShift : (v - kShift) + kShift;
    invalid = !(r >= -2147483648.0L && r <= 2147483647.0L);
    return invalid ? INT32_MIN : static_cast<int32_t>(r);
}
// Truncation toward zero to a signed 32-bit integer; `invalid` when out of range.
inline int32_t ExtTruncToInt32(Extended v, bool& invalid) {
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    return invalid ? INT32_MIN : static_cast<int32_t>(v);
}

// The x87's extended constant pi (fldpi, rounded to nearest).
inline Extended ExtPi() { return 3.14159265358979323851280895940618620443274267017841339111328125L; }

// Sine and cosine of an extended argument, as the C library computes them.
Extended ExtSin(Extended v);
Extended ExtCos(Extended v);

#endif

// The conversions that raise the faults of the run-time error report, at the
// place of the operation: overflow on a store to double or single is error
// 205, a value that cannot be rounded or truncated to a 32-bit integer error
// 216, and a division by zero error 200.
inline double ExtToDouble(Extended v) {
    bool overflow;
    double d = ExtRoundToDouble(v, overflow);
    if (overflow) [[unlikely]] RunTimeError(kErrorOverflow);
    return d;
}
inline float ExtToSingle(Extended v) {
    bool overflow;
    float f = ExtRoundToSingle(v, overflow);
    if (overflow) [[unlikely]] RunTimeError(kErrorOverflow);
    return f;
}
inline int32_t ExtRound(Extended v) {
    bool invalid;
    int32_t r = ExtRoundToInt32(v, invalid);
    if (invalid) [[unlikely]] RunTimeError(kErrorInvalidOperation);
    return r;
}
inline int32_t ExtTrunc(Extended v) {
    bool invalid;
    int32_t r = ExtTruncToInt32(v, invalid);
    if (invalid) [[unlikely]] RunTimeError(kErrorInvalidOperation);
    return r;
}
inline Extended ExtDivide(Extended a, Extended b) {
    if (ExtIsZero(b)) [[unlikely]] RunTimeError(kErrorDivisionByZero);
    return a / b;
}
