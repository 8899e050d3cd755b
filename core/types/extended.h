// extended.h - the one extended-precision type of the core.
//
// Every computation that the system carries out in 80-bit extended precision
// (64-bit significand, round to nearest even) goes through `Extended` and the
// functions below; values are reduced to double or single only where they
// are stored, through ExtToDouble / ExtToSingle, which also raise the
// floating-point faults of the run-time error report.
//
// On x86 (x86-64, and the i386 of DOS) `Extended` is the hardware's own
// `long double`. Building with VEXA_SOFT_EXTENDED selects a software
// implementation of the same format, for targets whose `long double` is
// something else.
#pragma once

#include <cfloat>
#include <cstdint>

#include "core/report/runtime_error.h"

#if defined(VEXA_SOFT_EXTENDED)
#include "core/types/soft_extended.h"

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

namespace ext_detail {
// Infinity tests on the stored bits of a double or a single (an exponent of
// all ones and a zero fraction). The x87 rounds to the narrower format by
// storing the value, so on i386 the test reads that store with a few
// integer instructions where a comparison on the x87 takes seven.
inline bool IsInfinityBits(double d) {
    uint64_t bits;
    __builtin_memcpy(&bits, &d, sizeof bits);
    // The high word first, alone: the low one is looked at only then.
    const uint32_t high = static_cast<uint32_t>(bits >> 32) & 0x7FFFFFFFu;
    if (high != 0x7FF00000u) [[likely]]
        return false;
    return static_cast<uint32_t>(bits) == 0;
}
inline bool IsInfinityBits(float f) {
    uint32_t bits;
    __builtin_memcpy(&bits, &f, sizeof bits);
    return (bits & 0x7FFFFFFFu) == 0x7F800000u;
}
#if defined(__i386__)
inline bool IsInfinity(double d) { return IsInfinityBits(d); }
inline bool IsInfinity(float f) { return IsInfinityBits(f); }
#else
inline bool IsInfinity(double d) { return __builtin_isinf(d) != 0; }
inline bool IsInfinity(float f) { return __builtin_isinf(f) != 0; }
#endif
}  // namespace ext_detail

// Rounding to nearest even of a value into a narrower format; `overflow` is
// set when the rounded value does not fit (the value becomes an infinity).
inline double ExtRoundToDouble(Extended v, bool& overflow) {
    double d = static_cast<double>(v);
    overflow = ext_detail::IsInfinity(d) && !__builtin_isinf(v);
    return d;
}
inline float ExtRoundToSingle(Extended v, bool& overflow) {
    float f = static_cast<float>(v);
    overflow = ext_detail::IsInfinity(f) && !__builtin_isinf(v);
    return f;
}

// Whole numbers without the control word. A plain conversion of `long
// double` to an integer is a truncating store, which means loading a
// changed control word before it and the old one after it; that dominates
// the hot paths (the projection of every vertex, the depth value of every
// face). Instead the value is rounded to a whole number in extended
// precision, in the default mode (nearest, ties to even), and a whole
// number within the 32-bit range then converts exactly through double (on
// i386 it is stored by FISTP, in the same mode, which is exact for it).
//
// On x86-64 the rounding adds and takes away 2^63, which does it for any
// value within +-2^62, as the sum's unit in the last place is 1 with a
// 64-bit significand; the conversion of the double to an integer is then
// one SSE instruction that needs no mode. On i386 the x87 rounds with
// FRNDINT, in the same mode: the same whole number on a true x87, and the
// right one too on an emulator that carries out the x87's operations in
// doubles (there the sum's unit in the last place is 2048 and every value
// below 1024 would come out as 0).
namespace ext_detail {
inline Extended NearestWholeByShift(Extended v) {
    constexpr Extended kShift = 9223372036854775808.0L;  // 2^63
    return v >= 0 ? (v + kShift) - kShift : (v - kShift) + kShift;
}
#if defined(__i386__) || defined(__x86_64__)
// The x87's FRNDINT, in the current rounding mode (round to nearest even
// with the control word the system runs with). A zero keeps its sign.
inline Extended NearestWholeByFrndint(Extended v) {
    asm("frndint" : "+t"(v));
    return v;
}
#endif
inline Extended NearestWhole(Extended v) {
#if defined(__i386__)
    return NearestWholeByFrndint(v);
#else
    return NearestWholeByShift(v);
#endif
}

// A whole number within the 32-bit range as an integer: converted through
// double, which is exact for it, or on the x87 stored by FISTP, exact in
// any rounding mode for a whole number. On i386, where the conversion of a
// double is a truncating store too (the control word switched to
// truncation and back around it), FISTP is the one used.
inline int32_t WholeToInt32ByDouble(Extended whole) {
    return static_cast<int32_t>(static_cast<double>(whole));
}
#if defined(__i386__) || defined(__x86_64__)
inline int32_t WholeToInt32ByFistp(Extended whole) {
    int32_t out;
    asm("fistpl %0" : "=m"(out) : "t"(whole) : "st");
    return out;
}
#endif
inline int32_t WholeToInt32(Extended whole) {
#if defined(__i386__)
    return WholeToInt32ByFistp(whole);
#else
    return WholeToInt32ByDouble(whole);
#endif
}

// Round half to even and truncation to a signed 32-bit integer, through a
// given rounding to the nearest whole number.
template <Extended (*Nearest)(Extended)>
inline int32_t RoundToInt32With(Extended v, bool& invalid) {
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    if (invalid) return INT32_MIN;
    const Extended r = Nearest(v);
    invalid = !(r >= -2147483648.0L && r <= 2147483647.0L);
    return invalid ? INT32_MIN : WholeToInt32(r);
}
template <Extended (*Nearest)(Extended)>
inline int32_t TruncToInt32With(Extended v, bool& invalid) {
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    if (invalid) return INT32_MIN;
    const Extended r = Nearest(v);
    // One step back toward zero where rounding went past the value (before
    // the conversion: the nearest whole number may lie just outside 32 bits).
    // r lies on v's side of zero or is zero, so it went past exactly when
    // |r| > |v|, and is not zero then: two comparisons, not four.
    const bool past = __builtin_fabsl(r) > __builtin_fabsl(v);
    const int32_t step = past ? (r > 0 ? -1 : 1) : 0;
    return WholeToInt32(r + ExtFromInt(step));
}
}  // namespace ext_detail

// Round half to even to a signed 32-bit integer; `invalid` when out of range.
inline int32_t ExtRoundToInt32(Extended v, bool& invalid) {
    return ext_detail::RoundToInt32With<ext_detail::NearestWhole>(v, invalid);
}
// Truncation toward zero to a signed 32-bit integer; `invalid` when out of range.
inline int32_t ExtTruncToInt32(Extended v, bool& invalid) {
    return ext_detail::TruncToInt32With<ext_detail::NearestWhole>(v, invalid);
}

// The x87's extended constant pi (fldpi, rounded to nearest).
inline Extended ExtPi() {
    return 3.14159265358979323851280895940618620443274267017841339111328125L;
}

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
    if (overflow) [[unlikely]]
        RunTimeError(kErrorOverflow);
    return d;
}
inline float ExtToSingle(Extended v) {
    bool overflow;
    float f = ExtRoundToSingle(v, overflow);
    if (overflow) [[unlikely]]
        RunTimeError(kErrorOverflow);
    return f;
}
inline int32_t ExtRound(Extended v) {
    bool invalid;
    int32_t r = ExtRoundToInt32(v, invalid);
    if (invalid) [[unlikely]]
        RunTimeError(kErrorInvalidOperation);
    return r;
}
inline int32_t ExtTrunc(Extended v) {
    bool invalid;
    int32_t r = ExtTruncToInt32(v, invalid);
    if (invalid) [[unlikely]]
        RunTimeError(kErrorInvalidOperation);
    return r;
}
inline Extended ExtDivide(Extended a, Extended b) {
    if (ExtIsZero(b)) [[unlikely]]
        RunTimeError(kErrorDivisionByZero);
    return a / b;
}

// round(a * s / (b + s) + offset), the product, sum, quotient and sum in
// extended precision from the doubles a, b and the whole numbers s and
// offset, rounded half to even to a signed 32-bit integer: 0 and the result
// in `out`, or the error number the extended operations raise (a zero
// divisor, then a result beyond 32 bits).
//
// Where doubles are evaluated as doubles, the same operations are first
// made in double. Each of the four roundings is off by at most 2^-53
// (double) or 2^-64 (extended) of its result, so the two final results lie
// within about 4 2^-53 (|q| + |r|) of each other, q the quotient and r the
// final sum. When the double result lies farther than 2^-50 (|q| + |r|)
// from every half-way point between whole numbers, both round to the same
// integer; otherwise (and for a zero divisor, results beyond the 32-bit
// range, infinities and NaNs) the extended operations decide.
inline uint16_t ExtRoundScaledQuotient(double a, double b, int32_t s, int32_t offset,
                                       int32_t& out) {
#if FLT_EVAL_METHOD == 0
    const double q = (a * s) / (b + s);
    const double r = q + offset;
    if (r > -1073741824.0 && r < 1073741824.0) [[likely]] {
        const int32_t whole = static_cast<int32_t>(r);
        // Exact: whole and r share their sign and whole <= |r| < whole + 1.
        const double fraction = r - static_cast<double>(whole);
        // Exact for |fraction| >= 1/4, and at least 1/4 otherwise.
        const double fromHalf = __builtin_fabs(__builtin_fabs(fraction) - 0.5);
        const double bound = (__builtin_fabs(q) + __builtin_fabs(r)) * 0x1p-50 + 0x1p-1000;
        if (fromHalf > bound) [[likely]] {
            out = whole + (fraction > 0.5) - (fraction < -0.5);
            return 0;
        }
    }
#endif
    const Extended scale = ExtFromInt(s);
    const Extended divisor = ExtFromDouble(b) + scale;
    if (ExtIsZero(divisor)) return kErrorDivisionByZero;
    bool invalid;
    out = ExtRoundToInt32((ExtFromDouble(a) * scale) / divisor + ExtFromInt(offset), invalid);
    return invalid ? kErrorInvalidOperation : 0;
}

// trunc(((a - b) - c) - d), the subtractions in extended precision from
// the double operands, truncated toward zero to a signed 32-bit integer;
// `invalid` when out of range.
//
// Where doubles are evaluated as doubles, the same differences are first
// formed in double, which is much cheaper than the extended ones (above
// all with the software type). Each of the three roundings is off by at
// most 2^-53 (double) or 2^-64 (extended) of a partial result, and every
// partial result is at most M = |a| + |b| + |c| + |d| (give or take those
// roundings), so the two results lie within 3 (2^-53 + 2^-64) M < 2^-51 M
// of the exact difference and of each other. When the double result lies
// farther than that from every whole number, the extended result lies
// between the same two whole numbers and truncates to the same integer.
// Otherwise (near a whole number, beyond the 32-bit range, or for
// infinities and NaNs) the extended differences decide.
inline int32_t ExtTruncOfDifferences(double a, double b, double c, double d, bool& invalid) {
#if FLT_EVAL_METHOD == 0
    const double u = ((a - b) - c) - d;
    if (u > -1073741824.0 && u < 1073741824.0) [[likely]] {
        const int32_t whole = static_cast<int32_t>(u);
        // Exact: whole and u share their sign and whole <= |u| < whole + 1.
        const double fraction = __builtin_fabs(u - static_cast<double>(whole));
        // At least 2^-50 M, so more than 2^-51 M whatever the roundings of
        // the bound and of 1 - fraction; the last term stands for the
        // roundings' absolute error below the normal range.
        const double bound =
            (__builtin_fabs(a) + __builtin_fabs(b) + __builtin_fabs(c) + __builtin_fabs(d)) *
                0x1p-50 +
            0x1p-1000;
        if (fraction > bound && 1.0 - fraction > bound) [[likely]] {
            invalid = false;
            return whole;
        }
    }
#endif
    return ExtTruncToInt32(
        ((ExtFromDouble(a) - ExtFromDouble(b)) - ExtFromDouble(c)) - ExtFromDouble(d), invalid);
}
