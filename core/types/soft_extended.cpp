// soft_extended.cpp - arithmetic, comparison and narrowing of the software
// extended type, in integer code only.
//
// An operand is unpacked into a sign, an unbounded exponent and a normalised
// 64-bit significand; the exact result is formed in 128 bits (a product
// exactly, a sum with a sticky bit jammed into its lowest bit, a quotient as
// 64 bits and what its remainder says of the rest) and rounded once into the
// extended format. The common case of two normal operands is inline in the
// header.
#include "core/types/soft_extended.h"

namespace soft {

namespace {

using U128 = unsigned __int128;

constexpr int32_t kBias = 16383;
constexpr uint16_t kExpMax = 0x7FFF;
constexpr uint64_t kIntBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 62;

enum class Kind : uint8_t { Zero, Finite, Infinity, NaN, Unsupported };

// A decoded operand. For Finite, value = Mant * 2^(Exp - kBias - 63) with
// the top bit of Mant set; Exp drops below 1 for denormals.
struct Parts {
    Kind K;
    bool Negative;
    int32_t Exp;
    uint64_t Mant;
};

[[gnu::always_inline]] inline Parts Unpack(Extended v) {
    Parts p{Kind::Finite, (v.SignExp & 0x8000u) != 0, v.SignExp & kExpMax, v.Mant};
    if (p.Exp == 0) {
        if (v.Mant == 0) {
            p.K = Kind::Zero;
        } else if (v.Mant & kIntBit) {
            p.Exp = 1;  // pseudo-denormal: read with the smallest normal exponent
        } else {
            const int shift = std::countl_zero(v.Mant);
            p.Mant <<= shift;
            p.Exp = 1 - shift;
        }
    } else if (!(v.Mant & kIntBit)) {
        p.K = Kind::Unsupported;  // unnormal, pseudo-zero, pseudo-infinity, pseudo-NaN
    } else if (p.Exp == kExpMax) {
        p.K = v.Mant == kIntBit ? Kind::Infinity : Kind::NaN;
    }
    return p;
}

constexpr Extended Make(bool negative, uint32_t exponent, uint64_t mant) {
    return ExtFromBits(mant, static_cast<uint16_t>((negative ? 0x8000u : 0u) | exponent));
}
constexpr Extended Zero(bool negative) { return Make(negative, 0, 0); }
constexpr Extended Infinity(bool negative) { return Make(negative, kExpMax, kIntBit); }
// The default NaN ("real indefinite") that an invalid operation gives.
constexpr Extended Indefinite() { return Make(true, kExpMax, kIntBit | kQuietBit); }

inline int LeadingZeros(U128 v) {
    const uint64_t high = static_cast<uint64_t>(v >> 64);
    return high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(v));
}

// v >> shift, with a set lowest bit when anything non-zero was shifted out.
inline U128 ShiftRightJam(U128 v, uint32_t shift) {
    if (shift == 0) return v;
    if (shift >= 128) return v != 0;
    return (v >> shift) | U128((v << (128 - shift)) != 0);
}

// Rounds sig * 2^(exp - kBias - 127) to nearest even into the extended
// format; the top bit of sig is set, its lowest bit may be a sticky bit.
[[gnu::always_inline]] inline Extended RoundPack(bool negative, int32_t exp, U128 sig) {
    if (exp < 1)
        sig = ShiftRightJam(sig, static_cast<uint32_t>(1 - exp));  // onto the denormal grid
    uint64_t mant = static_cast<uint64_t>(sig >> 64);
    const uint64_t rest = static_cast<uint64_t>(sig);
    const uint64_t up =
        static_cast<uint64_t>(rest > kIntBit) | (static_cast<uint64_t>(rest == kIntBit) & mant);
    mant += up;
    if (up && mant == 0) {  // 1.111...1 rounded up to 10.000...0
        mant = kIntBit;
        ++exp;
    }
    if (exp < 1)
        return Make(negative, static_cast<uint32_t>(mant >> 63),
                    mant);  // may reach the smallest normal
    if (exp >= kExpMax) return Infinity(negative);
    return Make(negative, static_cast<uint32_t>(exp), mant);
}

// The quieted NaN among the operands: of two, the one with the larger
// significand, the positive one when the significands are equal.
Extended PickNaN(const Parts& a, const Parts& b) {
    const Parts* p = &a;
    if (a.K == Kind::NaN && b.K == Kind::NaN) {
        if (b.Mant > a.Mant || (b.Mant == a.Mant && !b.Negative)) p = &b;
    } else if (b.K == Kind::NaN) {
        p = &b;
    }
    return Make(p->Negative, kExpMax, p->Mant | kQuietBit);
}

// Unsupported encodings and NaNs decide the result before any other rule.
inline bool Special(const Parts& a, const Parts& b, Extended& out) {
    if (a.K == Kind::Unsupported || b.K == Kind::Unsupported) {
        out = Indefinite();
        return true;
    }
    if (a.K == Kind::NaN || b.K == Kind::NaN) {
        out = PickNaN(a, b);
        return true;
    }
    return false;
}

// A finite value re-encoded (a pseudo-denormal becomes its canonical form).
inline Extended Repack(const Parts& p) { return RoundPack(p.Negative, p.Exp, U128(p.Mant) << 64); }

[[gnu::always_inline]] inline Extended AddParts(Parts a, Parts b) {
    if (a.K == Kind::Infinity || b.K == Kind::Infinity) {
        if (a.K == Kind::Infinity && b.K == Kind::Infinity && a.Negative != b.Negative)
            return Indefinite();
        return Infinity(a.K == Kind::Infinity ? a.Negative : b.Negative);
    }
    if (a.K == Kind::Zero && b.K == Kind::Zero) return Zero(a.Negative && b.Negative);
    if (a.K == Kind::Zero) return Repack(b);
    if (b.K == Kind::Zero) return Repack(a);
    if (a.Exp < b.Exp || (a.Exp == b.Exp && a.Mant < b.Mant)) {
        const Parts t = a;
        a = b;
        b = t;
    }
    // Both significands at bits 62..125, leaving room for a carry and 62
    // guard bits, enough for the jammed sticky bit to round correctly.
    const U128 big = U128(a.Mant) << 62;
    const U128 small = ShiftRightJam(U128(b.Mant) << 62, static_cast<uint32_t>(a.Exp - b.Exp));
    const U128 sum = a.Negative == b.Negative ? big + small : big - small;
    if (sum == 0) return Zero(false);  // exact cancellation gives +0 when rounding to nearest
    const int shift = LeadingZeros(sum);
    return RoundPack(a.Negative, a.Exp + 2 - shift, sum << shift);
}

// (high:low) / d for a normalised d and high < d: quotient and remainder,
// in 32-bit digits so that only 64-bit divisions are needed.
[[gnu::always_inline]] inline uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t d,
                                                  uint64_t& remainder) {
    constexpr uint64_t kBase = uint64_t{1} << 32;
    const uint64_t dHigh = d >> 32, dLow = d & 0xFFFFFFFFu;
    const uint64_t lowHigh = low >> 32, lowLow = low & 0xFFFFFFFFu;

    uint64_t q1 = high / dHigh;
    uint64_t rhat = high - q1 * dHigh;
    while (q1 >= kBase || q1 * dLow > ((rhat << 32) | lowHigh)) {
        --q1;
        rhat += dHigh;
        if (rhat >= kBase) break;
    }
    const uint64_t mid = (high << 32) + lowHigh - q1 * d;

    uint64_t q0 = mid / dHigh;
    rhat = mid - q0 * dHigh;
    while (q0 >= kBase || q0 * dLow > ((rhat << 32) | lowLow)) {
        --q0;
        rhat += dHigh;
        if (rhat >= kBase) break;
    }
    remainder = (mid << 32) + lowLow - q0 * d;
    return (q1 << 32) | q0;
}

}  // namespace

Extended ExtFromParts(bool negative, int32_t exponent, uint64_t high, uint64_t low) {
    return RoundPack(negative, exponent, (U128(high) << 64) | low);
}

Extended Add(Extended a, Extended b) {
    if (detail::IsNormal(a) && detail::IsNormal(b))
        return detail::AddNormal(a.Mant, a.SignExp, b.Mant, b.SignExp);
    const Parts pa = Unpack(a), pb = Unpack(b);
    Extended out;
    if (Special(pa, pb, out)) return out;
    return AddParts(pa, pb);
}

Extended Subtract(Extended a, Extended b) {
    if (detail::IsNormal(a) && detail::IsNormal(b))
        return detail::AddNormal(a.Mant, a.SignExp, b.Mant,
                                 static_cast<uint16_t>(b.SignExp ^ 0x8000u));
    const Parts pa = Unpack(a);
    Parts pb = Unpack(b);
    Extended out;
    if (Special(pa, pb, out)) return out;  // a NaN keeps its own sign
    pb.Negative = !pb.Negative;
    return AddParts(pa, pb);
}

Extended Multiply(Extended a, Extended b) {
    if (detail::IsNormal(a) && detail::IsNormal(b)) return detail::MultiplyInline(a, b);
    const Parts pa = Unpack(a), pb = Unpack(b);
    Extended out;
    if (Special(pa, pb, out)) return out;
    const bool negative = pa.Negative != pb.Negative;
    if (pa.K == Kind::Infinity || pb.K == Kind::Infinity) {
        if (pa.K == Kind::Zero || pb.K == Kind::Zero) return Indefinite();
        return Infinity(negative);
    }
    if (pa.K == Kind::Zero || pb.K == Kind::Zero) return Zero(negative);
    U128 product = U128(pa.Mant) * pb.Mant;  // exact, top bit at 126 or 127
    const int shift = (product >> 127) ? 0 : 1;
    product <<= shift;
    return RoundPack(negative, pa.Exp + pb.Exp - kBias + 1 - shift, product);
}

Extended Divide(Extended a, Extended b) {
    const Parts pa = Unpack(a), pb = Unpack(b);
    Extended out;
    if (Special(pa, pb, out)) return out;
    const bool negative = pa.Negative != pb.Negative;
    if (pa.K == Kind::Infinity) return pb.K == Kind::Infinity ? Indefinite() : Infinity(negative);
    if (pb.K == Kind::Infinity) return Zero(negative);
    if (pa.K == Kind::Zero) return pb.K == Kind::Zero ? Indefinite() : Zero(negative);
    if (pb.K == Kind::Zero) return Infinity(negative);  // division by zero
    // 64 quotient bits of a.Mant / b.Mant, scaled so that the top one is
    // set; the remainder tells the rest: above, at or below a half, or zero.
    const int below = pa.Mant < pb.Mant ? 1 : 0;
    const uint64_t high = below ? pa.Mant : pa.Mant >> 1;
    const uint64_t low = below ? 0 : pa.Mant << 63;
    uint64_t remainder;
    const uint64_t q = DivideWide(high, low, pb.Mant, remainder);
    const uint64_t rest = pb.Mant - remainder;  // remainder > rest: more than half
    const uint64_t tail = remainder == 0      ? 0
                          : remainder == rest ? kIntBit
                          : remainder > rest  ? kIntBit | 1
                                              : 1;
    return detail::RoundNormal(negative, pa.Exp - pb.Exp + kBias - below, (U128(q) << 64) | tail);
}

int Compare(Extended a, Extended b) {
    const Parts pa = Unpack(a), pb = Unpack(b);
    if (pa.K == Kind::NaN || pa.K == Kind::Unsupported || pb.K == Kind::NaN ||
        pb.K == Kind::Unsupported)
        return 2;
    if (pa.K == Kind::Zero && pb.K == Kind::Zero) return 0;
    // Magnitude order: zero, finite by (Exp, Mant), infinity.
    auto magnitude = [](const Parts& p, int& rank, int32_t& exp, uint64_t& mant) {
        rank = p.K == Kind::Zero ? 0 : p.K == Kind::Finite ? 1 : 2;
        exp = p.K == Kind::Finite ? p.Exp : 0;
        mant = p.K == Kind::Finite ? p.Mant : 0;
    };
    const int sa = pa.K == Kind::Zero ? 0 : pa.Negative ? -1 : 1;
    const int sb = pb.K == Kind::Zero ? 0 : pb.Negative ? -1 : 1;
    if (sa != sb) return sa < sb ? -1 : 1;
    int ra, rb;
    int32_t ea, eb;
    uint64_t ma, mb;
    magnitude(pa, ra, ea, ma);
    magnitude(pb, rb, eb, mb);
    int order = 0;
    if (ra != rb)
        order = ra < rb ? -1 : 1;
    else if (ea != eb)
        order = ea < eb ? -1 : 1;
    else if (ma != mb)
        order = ma < mb ? -1 : 1;
    return sa < 0 ? -order : order;
}

bool ExtIsInf(Extended v) { return (v.SignExp & kExpMax) == kExpMax && v.Mant == kIntBit; }
bool ExtIsZero(Extended v) { return (v.SignExp & kExpMax) == 0 && v.Mant == 0; }

namespace {

// Rounds a value into an IEEE binary format of `precision` significand bits
// (implicit bit included) and exponent field `exponentBits` wide; NaNs keep
// the top of their payload and are quieted; unsupported encodings give the
// format's default NaN.
[[gnu::always_inline]] inline uint64_t Narrow(Extended v, int precision, int exponentBits,
                                              bool& overflow) {
    overflow = false;
    const Parts p = Unpack(v);
    const int fractionBits = precision - 1;
    const uint64_t expMax = (uint64_t{1} << exponentBits) - 1;
    const uint64_t sign = uint64_t{p.Negative} << (fractionBits + exponentBits);
    const uint64_t infinity = expMax << fractionBits;
    const uint64_t quiet = uint64_t{1} << (fractionBits - 1);
    switch (p.K) {
        case Kind::Unsupported:
            return (uint64_t{1} << (fractionBits + exponentBits)) | infinity | quiet;
        case Kind::NaN: return sign | infinity | quiet | ((p.Mant << 1) >> (64 - fractionBits));
        case Kind::Infinity: return sign | infinity;
        case Kind::Zero: return sign;
        case Kind::Finite: break;
    }
    const int32_t bias = static_cast<int32_t>(expMax >> 1);
    int32_t exponent = p.Exp - kBias + bias;  // biased exponent if the result is normal
    uint32_t drop = static_cast<uint32_t>(64 - precision);
    if (exponent < 1) drop += static_cast<uint32_t>(1 - exponent);  // onto the denormal grid
    // The kept bits q and the dropped ones, left-aligned in `tail`.
    uint64_t q = 0, tail = 1;  // from 65 bits on, the value is below half of the last place
    if (drop == 64) {
        tail = p.Mant;
    } else if (drop < 64) {
        q = p.Mant >> drop;
        tail = p.Mant << (64 - drop);  // drop >= 11: the shift is in range
    }
    q += static_cast<uint64_t>(tail > kIntBit) | (static_cast<uint64_t>(tail == kIntBit) & q);
    if (exponent < 1) return sign | q;  // a carry into the exponent field gives the smallest normal
    if (q >> precision) {               // rounded up to the next power of two
        q >>= 1;
        ++exponent;
    }
    if (static_cast<uint64_t>(exponent) >= expMax) {
        overflow = true;
        return sign | infinity;
    }
    return sign | (static_cast<uint64_t>(exponent) << fractionBits) | (q & (quiet * 2 - 1));
}

}  // namespace

double ExtRoundToDouble(Extended v, bool& overflow) {
    return BitCast<double>(Narrow(v, 53, 11, overflow));
}

float ExtRoundToSingle(Extended v, bool& overflow) {
    return BitCast<float>(static_cast<uint32_t>(Narrow(v, 24, 8, overflow)));
}

namespace {

// The integer part of a finite value's magnitude and whether anything was
// cut off, or false when the magnitude is 2^32 or more.
bool IntegerPart(const Parts& p, uint64_t& whole, uint64_t& fraction) {
    whole = 0;
    fraction = 0;
    if (p.K == Kind::Zero) return true;
    const int32_t e = p.Exp - kBias;  // value = Mant * 2^(e - 63)
    if (e >= 32) return false;
    if (e < 0) {
        // Below 1: keep the fraction left-aligned for the rounding decision.
        fraction = e == -1 ? p.Mant : (p.Mant >> 1) | 1;  // |v| < 1/2 only needs "below half"
        return true;
    }
    const int shift = 63 - e;  // 32..63
    whole = p.Mant >> shift;
    fraction = p.Mant << (64 - shift);
    return true;
}

}  // namespace

int32_t ExtRoundToInt32(Extended v, bool& invalid) {
    const Parts p = Unpack(v);
    uint64_t whole, fraction;
    invalid = !(p.K == Kind::Zero || p.K == Kind::Finite) || !IntegerPart(p, whole, fraction);
    if (!invalid && (fraction > kIntBit || (fraction == kIntBit && (whole & 1)))) ++whole;
    invalid = invalid || whole > (p.Negative ? uint64_t{0x80000000u} : uint64_t{0x7FFFFFFFu});
    if (invalid) return INT32_MIN;
    return static_cast<int32_t>(p.Negative ? 0 - whole : whole);
}

int32_t ExtTruncToInt32(Extended v, bool& invalid) {
    const Parts p = Unpack(v);
    uint64_t whole, fraction;
    invalid = !(p.K == Kind::Zero || p.K == Kind::Finite) || !IntegerPart(p, whole, fraction) ||
              whole > (p.Negative ? uint64_t{0x80000000u} : uint64_t{0x7FFFFFFFu});
    if (invalid) return INT32_MIN;
    return static_cast<int32_t>(p.Negative ? 0 - whole : whole);
}

}  // namespace soft
