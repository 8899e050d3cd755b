// trig_portable.cpp - sine and cosine of the software extended type, in
// 384-bit fixed-point integer arithmetic.
//
// The argument, exact in fixed point with 320 fraction bits, is reduced by
// the nearest multiple of pi/2 (pi/2 held to 320 bits, so even an argument
// within 2^-70 of a multiple keeps well over 200 significant bits), the
// Taylor series of the reduced argument is summed to the last fraction bit,
// and the sum is rounded once to extended. For the arguments i*pi/180 of the
// trig tables this gives, after rounding to double, the very entries that
// the x86-64 build's C library gives.
#include "core/types/soft_extended.h"

namespace soft {

namespace {

using U128 = unsigned __int128;

constexpr int kLimbs = 6;           // 384 bits, least significant limb first
constexpr int kFractionBits = 320;  // value = integer / 2^320

struct Fixed {
    uint64_t L[kLimbs];
};

// floor(pi/2 * 2^320) and floor(2/pi * 2^320).
constexpr Fixed kHalfPi = {{0xA29410F31C6809BBull, 0x04177D4C76273644ull, 0x52049C1114CF98E8ull,
                            0x898CC51701B839A2ull, 0x921FB54442D18469ull, 0x0000000000000001ull}};
constexpr Fixed kTwoOverPi = {{0xB7246E3A424DD2E0ull, 0xFE5163ABDEBBC561ull, 0xDB6295993C439041ull,
                               0xFC2757D1F534DDC0ull, 0xA2F9836E4E441529ull,
                               0x0000000000000000ull}};

bool IsZero(const Fixed& a) {
    for (uint64_t limb : a.L)
        if (limb) return false;
    return true;
}

bool Less(const Fixed& a, const Fixed& b) {
    for (int i = kLimbs - 1; i >= 0; --i)
        if (a.L[i] != b.L[i]) return a.L[i] < b.L[i];
    return false;
}

Fixed Plus(const Fixed& a, const Fixed& b) {
    Fixed r;
    uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const U128 s = U128(a.L[i]) + b.L[i] + carry;
        r.L[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
}

// a - b for a >= b.
Fixed Minus(const Fixed& a, const Fixed& b) {
    Fixed r;
    uint64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const uint64_t d = a.L[i] - b.L[i];
        const uint64_t next = (a.L[i] < b.L[i]) || (d < borrow);
        r.L[i] = d - borrow;
        borrow = next;
    }
    return r;
}

// The fixed-point product, truncated; the integer part must fit 64 bits.
Fixed Times(const Fixed& a, const Fixed& b) {
    uint64_t wide[2 * kLimbs] = {};
    for (int i = 0; i < kLimbs; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < kLimbs; ++j) {
            const U128 t = U128(a.L[i]) * b.L[j] + wide[i + j] + carry;
            wide[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        wide[i + kLimbs] = carry;
    }
    Fixed r;
    for (int i = 0; i < kLimbs; ++i) r.L[i] = wide[i + kFractionBits / 64];
    return r;
}

// a * k, truncated to 384 bits (the callers' products stay below 2^64).
Fixed TimesWhole(const Fixed& a, uint64_t k) {
    Fixed r;
    uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const U128 t = U128(a.L[i]) * k + carry;
        r.L[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return r;
}

// a / d, truncated, for a divisor below 2^32, one 32-bit digit at a time.
Fixed OverWhole(const Fixed& a, uint32_t d) {
    Fixed r;
    uint64_t remainder = 0;
    for (int i = kLimbs - 1; i >= 0; --i) {
        const uint64_t high = (remainder << 32) | (a.L[i] >> 32);
        const uint64_t qHigh = high / d;
        remainder = high % d;
        const uint64_t low = (remainder << 32) | (a.L[i] & 0xFFFFFFFFu);
        const uint64_t qLow = low / d;
        remainder = low % d;
        r.L[i] = (qHigh << 32) | qLow;
    }
    return r;
}

// 64 bits of a starting at bit `start` (bits below 0 read as zero).
uint64_t BitsAt(const Fixed& a, int start) {
    uint64_t out = 0;
    for (int b = 0; b < 64; b += 32) {
        const int pos = start + b;  // 32 bits at pos, pos may be negative
        uint64_t chunk = 0;
        for (int k = 0; k < 32; ++k) {
            const int bit = pos + k;
            if (bit >= 0 && bit < 64 * kLimbs && ((a.L[bit / 64] >> (bit % 64)) & 1))
                chunk |= uint64_t{1} << k;
        }
        out |= chunk << b;
    }
    return out;
}

// Rounds a non-zero fixed-point magnitude to extended.
Extended Round(bool negative, const Fixed& a) {
    int top = 64 * kLimbs - 1;
    while (!((a.L[top / 64] >> (top % 64)) & 1)) --top;
    const uint64_t high = BitsAt(a, top - 63);
    uint64_t low = BitsAt(a, top - 127);
    bool sticky = false;
    for (int bit = 0; bit < top - 127; ++bit)
        sticky = sticky || ((a.L[bit / 64] >> (bit % 64)) & 1);
    if (sticky) low |= 1;
    return ExtFromParts(negative, top - kFractionBits + 16383, high, low);
}

// The Taylor series of sin (odd) or cos (even) at 0 <= r < 1: terms
// r^n / n! with alternating signs, until a term vanishes.
Fixed Series(const Fixed& r, bool odd) {
    Fixed one = {};
    one.L[kFractionBits / 64] = 1;
    const Fixed square = Times(r, r);
    Fixed term = odd ? r : one;
    Fixed sum = term;
    for (uint32_t n = odd ? 1 : 0, k = 1;; ++k, n += 2) {
        term = OverWhole(Times(term, square), (n + 1) * (n + 2));
        if (IsZero(term)) break;
        sum = (k & 1) ? Minus(sum, term) : Plus(sum, term);
    }
    return sum;
}

// sin (wantCos false) or cos of v.
Extended SinCos(Extended v, bool wantCos) {
    const bool negative = (v.SignExp & 0x8000u) != 0;
    const int32_t biased = v.SignExp & 0x7FFF;
    const bool integerBit = (v.Mant >> 63) != 0;
    if (biased == 0x7FFF || (biased != 0 && !integerBit))
        return Subtract(v, v);  // NaN, infinity, unsupported
    if (ExtIsZero(v)) return wantCos ? Extended(1) : v;
    const int32_t e = (biased == 0 ? 1 : biased) - 16383;  // value below 2^(e+1)
    if (e < -32)
        return wantCos ? Extended(1) : Add(v, Extended(0));  // sin x = x, cos x = 1 to the last bit
    if (e >= 63) return ExtFromBits(0xC000000000000000ull, 0xFFFF);  // beyond the reduction's reach

    // |v| exactly in fixed point: Mant * 2^(e - 63 + 320).
    Fixed x = {};
    const int shift = e - 63 + kFractionBits;
    x.L[shift / 64] = v.Mant << (shift % 64);
    if (shift % 64) x.L[shift / 64 + 1] = v.Mant >> (64 - shift % 64);

    // k = round(|v| * 2/pi), r = |v| - k*pi/2.
    Fixed half = {};
    half.L[kFractionBits / 64 - 1] = uint64_t{1} << 63;
    const uint64_t k = Plus(Times(x, kTwoOverPi), half).L[kFractionBits / 64];
    const Fixed multiple = TimesWhole(kHalfPi, k);
    const bool rNegative = Less(x, multiple);
    const Fixed r = rNegative ? Minus(multiple, x) : Minus(x, multiple);

    // sin(r + k*pi/2) and cos(r + k*pi/2) by quadrant.
    const uint32_t quadrant = static_cast<uint32_t>(k & 3) + (wantCos ? 1 : 0);
    const bool useCos = (quadrant & 1) != 0;
    bool resultNegative = (quadrant & 2) != 0;
    if (!useCos && rNegative) resultNegative = !resultNegative;
    if (!wantCos && negative) resultNegative = !resultNegative;
    if (IsZero(r)) return useCos ? ExtFromInt(resultNegative ? -1 : 1) : Extended(0);
    return Round(resultNegative, Series(r, !useCos));
}

}  // namespace

Extended ExtSin(Extended v) { return SinCos(v, false); }
Extended ExtCos(Extended v) { return SinCos(v, true); }

}  // namespace soft
