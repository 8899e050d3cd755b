// ext_convert.h - extended values to 32-bit integers without touching the
// x87 control word.
//
// ExtRound and ExtTrunc of gfx/extended.h convert through the hardware's
// truncating store, which costs two control-word loads per conversion; on
// the hot paths (the projection of every vertex, the depth value of every
// face) that is most of the work. These give the same results and raise the
// same faults: the value is first rounded to a whole number in extended
// precision (adding and taking away 2^63 in the default rounding mode),
// and a whole number within the 32-bit range converts exactly through
// double. The software extended type keeps its own conversions.
#pragma once

#include <cstdint>

#include "demo/runtime_error.h"
#include "gfx/extended.h"

#if defined(VEXA_SOFT_EXTENDED)

// Round half to even to a signed 32-bit integer; error 216 out of range.
inline int32_t ExtRoundFast(Extended v) { return ExtRound(v); }
// The same without the fault: `invalid` when out of range.
inline int32_t ExtRoundFastChecked(Extended v, bool& invalid) { return ExtRoundToInt32(v, invalid); }
// Truncation toward zero to a signed 32-bit integer; error 216 out of range.
inline int32_t ExtTruncFast(Extended v) { return ExtTrunc(v); }
// The same without the fault: `invalid` when out of range.
inline int32_t ExtTruncFastChecked(Extended v, bool& invalid) { return ExtTruncToInt32(v, invalid); }

#else

// The nearest whole number, ties to even, of a value within +-2^62.
inline Extended ExtNearestWhole(Extended v) {
    constexpr Extended kShift = 9223372036854775808.0L;  // 2^63
    return v >= 0 ? (v + kShift) - kShift : (v - kShift) + kShift;
}

// Round half to even to a signed 32-bit integer; error 216 out of range.
inline int32_t ExtRoundFast(Extended v) {
    if (!(v > -2147483649.0L && v < 2147483648.0L)) [[unlikely]]
        RunTimeError(kErrorInvalidOperation);
    const Extended r = ExtNearestWhole(v);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) [[unlikely]]
        RunTimeError(kErrorInvalidOperation);
    return static_cast<int32_t>(static_cast<double>(r));
}

// Round half to even to a signed 32-bit integer without the fault:
// `invalid` when out of range.
inline int32_t ExtRoundFastChecked(Extended v, bool& invalid) {
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    if (invalid) return INT32_MIN;
    const Extended r = ExtNearestWhole(v);
    invalid = !(r >= -2147483648.0L && r <= 2147483647.0L);
    return invalid ? INT32_MIN : static_cast<int32_t>(static_cast<double>(r));
}

// Truncation toward zero to a signed 32-bit integer without the fault:
// `invalid` when out of range.
inline int32_t ExtTruncFastChecked(Extended v, bool& invalid) {
    invalid = !(v > -2147483649.0L && v < 2147483648.0L);
    if (invalid) return INT32_MIN;
    const Extended r = ExtNearestWhole(v);
    // One step back toward zero where rounding went past the value (before
    // the conversion: the nearest whole number may lie just outside 32 bits).
    const int32_t beyond = static_cast<int32_t>(r > v) & static_cast<int32_t>(v >= 0);
    const int32_t below = static_cast<int32_t>(r < v) & static_cast<int32_t>(v < 0);
    return static_cast<int32_t>(static_cast<double>(r + ExtFromInt(below - beyond)));
}

// Truncation toward zero to a signed 32-bit integer; error 216 out of range.
inline int32_t ExtTruncFast(Extended v) {
    bool invalid;
    const int32_t r = ExtTruncFastChecked(v, invalid);
    if (invalid) [[unlikely]]
        RunTimeError(kErrorInvalidOperation);
    return r;
}

#endif
