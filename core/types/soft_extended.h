// soft_extended.h - the 80-bit extended format in plain integer code.
//
// `soft::Extended` holds the same ten bytes as the x87's extended type: a
// 64-bit significand with an explicit integer bit, a 15-bit exponent biased
// by 16383, and a sign. Every operation gives the bits the x87 gives with
// 64-bit precision, rounding to nearest even and every fault masked:
// gradual underflow into extended denormals, infinities on overflow and
// division by zero, signed zeros, the default NaN for invalid operations,
// quieted NaN operands (the larger significand of two), and unnormals and
// pseudo-infinities refused as invalid.
//
// The core reaches this type through core/types/extended.h when VEXA_SOFT_EXTENDED
// is set, for targets whose `long double` is something else. It is compiled
// into every hosted build (not the DOS image) so that the tests can hold it
// against the hardware.
//
// Faults are never raised here: an overflow shows as an infinity or through
// the `overflow` flag, an invalid conversion through `invalid`, and the
// callers in core/types/extended.h turn those into the run-time error report.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace soft {

// The bits of a value as another type of the same size, like std::bit_cast,
// which the C++ library of some targets does not have yet.
template <typename To, typename From>
constexpr To BitCast(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, v);
}

struct Extended;

// The sum, difference, product and quotient, rounded to nearest even.
Extended Add(Extended a, Extended b);
Extended Subtract(Extended a, Extended b);
Extended Multiply(Extended a, Extended b);
Extended Divide(Extended a, Extended b);
// -1, 0 or 1 as a is below, equal to or above b; 2 when unordered (a NaN
// or an unsupported encoding on either side).
int Compare(Extended a, Extended b);

// Exact value of a 64-bit magnitude with a sign.
constexpr Extended FromMagnitude(bool negative, uint64_t magnitude);

namespace detail {
// The operators: normal operands inline, everything else through the
// functions above.
inline Extended AddInline(Extended a, Extended b);
inline Extended SubtractInline(Extended a, Extended b);
inline Extended MultiplyInline(Extended a, Extended b);
}  // namespace detail

struct Extended {
    uint64_t Mant;     // significand, integer bit (bit 63) explicit
    uint16_t SignExp;  // sign in bit 15, exponent biased by 16383 in bits 0..14

    Extended() = default;
    constexpr Extended(uint64_t mant, uint16_t signExp, int) : Mant(mant), SignExp(signExp) {}

    // Exact conversions, as the hardware type converts implicitly.
    template <typename T>
    requires std::is_integral_v<T>
    constexpr Extended(T v) : Extended(FromInteger(v)) {}
    constexpr Extended(double v);
    constexpr Extended(float v);

    friend Extended operator+(Extended a, Extended b) { return detail::AddInline(a, b); }
    friend Extended operator-(Extended a, Extended b) { return detail::SubtractInline(a, b); }
    friend Extended operator*(Extended a, Extended b) { return detail::MultiplyInline(a, b); }
    friend Extended operator/(Extended a, Extended b) { return Divide(a, b); }
    // Negation flips the sign bit and nothing else, whatever the value.
    friend constexpr Extended operator-(Extended a) {
        return Extended(a.Mant, static_cast<uint16_t>(a.SignExp ^ 0x8000u), 0);
    }
    friend constexpr Extended operator+(Extended a) { return a; }
    Extended& operator+=(Extended b) { return *this = detail::AddInline(*this, b); }
    Extended& operator-=(Extended b) { return *this = detail::SubtractInline(*this, b); }
    Extended& operator*=(Extended b) { return *this = detail::MultiplyInline(*this, b); }
    Extended& operator/=(Extended b) { return *this = Divide(*this, b); }

    friend bool operator==(Extended a, Extended b) { return Compare(a, b) == 0; }
    friend bool operator!=(Extended a, Extended b) { return Compare(a, b) != 0; }
    friend bool operator<(Extended a, Extended b) { return Compare(a, b) == -1; }
    friend bool operator>(Extended a, Extended b) { return Compare(a, b) == 1; }
    friend bool operator<=(Extended a, Extended b) {
        const int c = Compare(a, b);
        return c == -1 || c == 0;
    }
    friend bool operator>=(Extended a, Extended b) {
        const int c = Compare(a, b);
        return c == 1 || c == 0;
    }

  private:
    template <typename T>
    static constexpr Extended FromInteger(T v) {
        if constexpr (std::is_signed_v<T>) {
            const bool negative = v < 0;
            const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(v));
            return FromMagnitude(negative, negative ? 0 - wide : wide);
        } else {
            return FromMagnitude(false, static_cast<uint64_t>(v));
        }
    }
};

static_assert(std::is_trivially_copyable_v<Extended> &&
              std::is_trivially_default_constructible_v<Extended>);

constexpr Extended FromMagnitude(bool negative, uint64_t magnitude) {
    const uint16_t sign = negative ? 0x8000u : 0u;
    if (magnitude == 0) return Extended(0, 0, 0);  // integers give +0 only
    const int shift = std::countl_zero(magnitude);
    return Extended(magnitude << shift, static_cast<uint16_t>(sign | (16383 + 63 - shift)), 0);
}

// Widens an IEEE binary format (`fractionBits` stored fraction bits, the
// exponent field `exponentBits` wide) exactly; signalling NaNs are quieted.
constexpr Extended FromBinary(uint64_t bits, int fractionBits, int exponentBits) {
    const uint64_t fraction = bits & ((uint64_t{1} << fractionBits) - 1);
    const uint32_t expMax = (1u << exponentBits) - 1;
    const uint32_t exponent = static_cast<uint32_t>(bits >> fractionBits) & expMax;
    const uint16_t sign = ((bits >> (fractionBits + exponentBits)) & 1) ? 0x8000u : 0u;
    const int bias = static_cast<int>(expMax >> 1);
    if (exponent == expMax) {
        const uint64_t mant = (uint64_t{1} << 63) | (fraction << (63 - fractionBits));
        return Extended(fraction ? mant | (uint64_t{1} << 62) : mant,
                        static_cast<uint16_t>(sign | 0x7FFF), 0);
    }
    if (exponent == 0) {
        if (fraction == 0) return Extended(0, sign, 0);
        const int shift = std::countl_zero(fraction);
        // fraction * 2^(1 - bias - fractionBits), normalised
        return Extended(
            fraction << shift,
            static_cast<uint16_t>(sign | (16383 + 1 - bias - fractionBits + 63 - shift)), 0);
    }
    return Extended((uint64_t{1} << 63) | (fraction << (63 - fractionBits)),
                    static_cast<uint16_t>(sign | (static_cast<int>(exponent) - bias + 16383)), 0);
}

constexpr Extended::Extended(double v) : Extended(FromBinary(BitCast<uint64_t>(v), 52, 11)) {}
constexpr Extended::Extended(float v) : Extended(FromBinary(BitCast<uint32_t>(v), 23, 8)) {}

// Exact conversions into the extended format.
constexpr Extended ExtFromInt(int32_t v) { return Extended(v); }
constexpr Extended ExtFromDouble(double v) { return Extended(v); }
constexpr Extended ExtFromSingle(float v) { return Extended(v); }

// The value with the ten bytes given: significand and sign-and-exponent.
constexpr Extended ExtFromBits(uint64_t mant, uint16_t signExp) {
    return Extended(mant, signExp, 0);
}

// Rounds (high:low) * 2^(exponent - 16383 - 127) to nearest even, with gradual
// underflow and overflow to infinity; the top bit of `high` must be set, and
// a set lowest bit of `low` may stand for further non-zero bits below.
Extended ExtFromParts(bool negative, int32_t exponent, uint64_t high, uint64_t low);

namespace detail {

using U128 = unsigned __int128;

// True for a normal finite value: exponent 1..0x7FFE with the integer bit set.
inline bool IsNormal(Extended v) {
    return static_cast<uint16_t>((v.SignExp & 0x7FFFu) - 1) < 0x7FFEu && (v.Mant >> 63);
}

// Rounds sig * 2^(exp - 16383 - 127) to nearest even (top bit of sig set,
// its lowest bit possibly sticky); inline while the result stays normal.
inline Extended RoundNormal(bool negative, int32_t exp, U128 sig) {
    uint64_t mant = static_cast<uint64_t>(sig >> 64);
    const uint64_t rest = static_cast<uint64_t>(sig);
    if (exp < 1 || exp >= 0x7FFE) [[unlikely]]
        return ExtFromParts(negative, exp, mant, rest);
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    mant += static_cast<uint64_t>(rest > kHalf) |
            (static_cast<uint64_t>(rest == kHalf) & mant);  // no branch: 50/50
    if (mant == 0) [[unlikely]] {                           // 1.111...1 rounded up to 10.000...0
        mant = kHalf;
        ++exp;
    }
    return Extended(
        mant, static_cast<uint16_t>((negative ? 0x8000u : 0u) | static_cast<uint32_t>(exp)), 0);
}

// The sum of two normal values, b's sign given apart (flipped to subtract).
inline Extended AddNormal(uint64_t ma, uint16_t sa, uint64_t mb, uint16_t sb) {
    // The larger magnitude first, chosen without branches (the order is random).
    const int32_t e1 = sa & 0x7FFF, e2 = sb & 0x7FFF;
    const bool swap = e1 < e2 || (e1 == e2 && ma < mb);
    const uint64_t m1 = ma, m2 = mb;
    const uint16_t s1 = sa, s2 = sb;
    ma = swap ? m2 : m1;
    mb = swap ? m1 : m2;
    sa = swap ? s2 : s1;
    sb = swap ? s1 : s2;
    const int32_t ea = swap ? e2 : e1, eb = swap ? e1 : e2;
    const uint32_t d = static_cast<uint32_t>(ea - eb);
    // Below a quarter of the last place of the larger one: the sum rounds to it.
    if (d >= 66) return Extended(ma, sa, 0);
    // Both significands at bits 62..125: room for a carry, and 62 guard bits
    // below, enough for a sticky bit jammed into the lowest one.
    const U128 big = U128(ma) << 62;
    U128 small;
    if (d <= 62) {
        small = U128(mb) << (62 - d);
    } else {
        const uint32_t k = d - 62;
        small = (mb >> k) | ((mb << (64 - k)) != 0);
    }
    const bool negative = (sa & 0x8000u) != 0;
    const U128 flip = U128(0) - U128(((sa ^ sb) >> 15) & 1);  // all ones to subtract
    const U128 sum = big + ((small ^ flip) - flip);
    if (sum == 0) return Extended(0, 0, 0);  // exact cancellation gives +0 when rounding to nearest
    const uint64_t high = static_cast<uint64_t>(sum >> 64);
    const int shift =
        high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(sum));
    return RoundNormal(negative, ea + 2 - shift, sum << shift);
}

inline Extended AddInline(Extended a, Extended b) {
    if (IsNormal(a) && IsNormal(b)) return AddNormal(a.Mant, a.SignExp, b.Mant, b.SignExp);
    return Add(a, b);
}

inline Extended SubtractInline(Extended a, Extended b) {
    if (IsNormal(a) && IsNormal(b))
        return AddNormal(a.Mant, a.SignExp, b.Mant, static_cast<uint16_t>(b.SignExp ^ 0x8000u));
    return Subtract(a, b);
}

inline Extended MultiplyInline(Extended a, Extended b) {
    if (!IsNormal(a) || !IsNormal(b)) return Multiply(a, b);
    const U128 product = U128(a.Mant) * b.Mant;  // exact, top bit at 126 or 127
    const int shift = (product >> 127) ? 0 : 1;
    return RoundNormal(((a.SignExp ^ b.SignExp) & 0x8000u) != 0,
                       (a.SignExp & 0x7FFF) + (b.SignExp & 0x7FFF) - 16383 + 1 - shift,
                       product << shift);
}

}  // namespace detail

// True for an infinity (the result of an overflowed operation).
bool ExtIsInf(Extended v);
// True for a zero of either sign.
bool ExtIsZero(Extended v);

// Rounding to nearest even of a value into a narrower format; `overflow` is
// set when the rounded value does not fit (the value becomes an infinity).
double ExtRoundToDouble(Extended v, bool& overflow);
float ExtRoundToSingle(Extended v, bool& overflow);

// Round half to even to a signed 32-bit integer; `invalid` when out of range
// (then the result is INT32_MIN, the x87's integer indefinite).
int32_t ExtRoundToInt32(Extended v, bool& invalid);
// Truncation toward zero to a signed 32-bit integer; `invalid` when out of range.
int32_t ExtTruncToInt32(Extended v, bool& invalid);

// The x87's extended constant pi (fldpi, rounded to nearest).
constexpr Extended ExtPi() { return Extended(0xC90FDAA22168C235ull, 0x4000, 0); }

// Sine and cosine of an extended argument, correctly rounded to extended for
// arguments of magnitude below 2^63; beyond that, and for infinities, the
// default NaN. The x86-64 C library is at most one unit in the last place
// away, and for the trig tables' arguments both round to the same doubles.
Extended ExtSin(Extended v);
Extended ExtCos(Extended v);

}  // namespace soft
