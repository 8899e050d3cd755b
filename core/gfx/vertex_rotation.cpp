// vertex_rotation.cpp - the rotation of the vertices: RotateVertices and
// TVertex::Rotate.
//
// The fast rotation: it matches ref::Rotate (the angles advanced and
// wrapped, each working copy stored to single and each turn made in the
// extended type, vertex after vertex) in tests/support/reference_rotation.h
// bit for bit; proof: tests/unit/rotation_test.cpp and tests/unit/
// vertex_test.cpp, and in WebAssembly tests/web/rotation_check.cpp.
//
// Every product and sum is formed in the extended type; results are rounded
// to double where they are stored in a field and to single where they are
// stored in a working copy, and those stores raise the overflow fault.
// Where doubles are evaluated as doubles, the turns and the stores to single
// are first made in double arithmetic and kept where they provably give the
// extended operations' bits (the proof is SumOfProductsInDoubles's below);
// the hooks of core/gfx/vertex_rotation.h let the tests hold each step
// against the extended type.
#include "core/gfx/vertex_rotation.h"

#include <cfloat>

#include "core/gfx/vertex.h"
#include "core/types/extended.h"

// Where doubles are evaluated as doubles and the machine has 128-bit double
// vectors (SSE2, WebAssembly's SIMD128), the two halves of a turn are made
// side by side, one in each lane.
#if FLT_EVAL_METHOD == 0 && (defined(__SSE2__) || defined(__wasm_simd128__))
#define VEXA_TURN_IN_LANES 1
#else
#define VEXA_TURN_IN_LANES 0
#endif
#if VEXA_TURN_IN_LANES && defined(__SSE2__)
#include <emmintrin.h>
#elif VEXA_TURN_IN_LANES
#include <wasm_simd128.h>
#endif

// The turns and the stores to single are made in double first in the
// builds with the software extended type (WebAssembly among them), where
// the extended operations are slow. Elsewhere the x87 makes them.
#if !defined(VEXA_TURN_IN_DOUBLES)
#if FLT_EVAL_METHOD == 0 && defined(VEXA_SOFT_EXTENDED)
#define VEXA_TURN_IN_DOUBLES 1
#else
#define VEXA_TURN_IN_DOUBLES 0
#endif
#endif

namespace {

#if FLT_EVAL_METHOD == 0
// v = Hi + Lo exactly, Hi with at most 26 significant bits and Lo with at
// most 27, |Lo| <= 2^-26 |Hi| (the split of Veltkamp and Dekker); for
// |v| <= 1 the product with 2^27 + 1 cannot overflow.
struct TSplit {
    double Hi, Lo;
};
inline TSplit Split(double v) {
    const double t = v * 134217729.0;
    const double hi = t - (t - v);
    return {hi, v - hi};
}

// The tables' entries split, for the turns in double arithmetic.
struct TTrigSplit {
    TSplit Cos, Sin;
};
TTrigSplit TrigSplits[kTrigEntries];
#endif

#if VEXA_TURN_IN_LANES
// Two doubles, and two 64-bit masks (all ones where a lane compare holds).
typedef double TLanes __attribute__((vector_size(16)));
typedef int64_t TLaneMask __attribute__((vector_size(16)));

// The same splits in lanes, lane 0 for the first half of a turn (c*a +
// s*(-b)) and lane 1 for the second (s*a + c*b): the factors of a, then
// those of b, each as Hi and Lo.
struct TTrigLanes {
    TLanes AHi, ALo, BHi, BLo;
};
TTrigLanes TrigLanes[kTrigEntries];
#endif

}  // namespace

void InitTurnTables() {
#if FLT_EVAL_METHOD == 0
    for (int i = 0; i < kTrigEntries; ++i) TrigSplits[i] = {Split(CosTable[i]), Split(SinTable[i])};
#endif
#if VEXA_TURN_IN_LANES
    for (int i = 0; i < kTrigEntries; ++i) {
        const TSplit c = TrigSplits[i].Cos, s = TrigSplits[i].Sin;
        TrigLanes[i] = {TLanes{c.Hi, s.Hi}, TLanes{c.Lo, s.Lo}, TLanes{s.Hi, c.Hi},
                        TLanes{s.Lo, c.Lo}};
    }
#endif
}

namespace {

// The wrap test: beyond +-359 degrees an angle starts again at 0.
inline int16_t Wrapped(int16_t angle) { return (angle > 359 || angle < -359) ? 0 : angle; }

// c*a - s*b and s*a + c*b, each in extended precision, stored as doubles.
inline double FirstOfTurn(double c, double s, float a, float b) {
    return ExtToDouble(ExtFromDouble(c) * ExtFromSingle(a) - ExtFromDouble(s) * ExtFromSingle(b));
}
inline double SecondOfTurn(double c, double s, float a, float b) {
    return ExtToDouble(ExtFromDouble(s) * ExtFromSingle(a) + ExtFromDouble(c) * ExtFromSingle(b));
}

#if FLT_EVAL_METHOD == 0
// The sums of SumOfProductsInDoubles below (p, q, pl, ql, u, eu, t, r, e
// and bound, as its proof names them), for a double and, in the same
// operations in the same order, for each lane of a vector of two
// (SumsOfProductsInLanes): u, r, e and bound.
template <class T>
struct TSumParts {
    T U, R, E, Bound;
};
template <class T, class TAbs>
inline TSumParts<T> SumParts(T cHi, T cLo, T a, T sHi, T sLo, T b, TAbs abs) {
    const T p = cHi * a, q = sHi * b;
    const T pl = cLo * a, ql = sLo * b;
    const T u = p + q;
    const T uq = u - p;
    const T eu = (p - (u - uq)) + (q - uq);
    const T t = eu + (pl + ql);
    const T r = u + t;
    const T e = t - (r - u);
    return {u, r, e, (abs(p) + abs(q) + abs(r)) * (0x1p-64 + 0x1p-70)};
}

// The double that the x87 stores for ext(ext(c*a) + ext(s*b)), ext() the
// rounding to 64 significant bits, from c = c.Hi + c.Lo and s = s.Hi + s.Lo
// of the tables (zero, or 2^-100 <= |c|, |s| <= 1) and singles a and b
// (converted to double, exactly): true and the double in `out`, or false
// where double arithmetic cannot tell it (then nothing is stored).
//
// The four partial products have at most 51 significant bits, so they are
// exact in double, and |pl| + |ql| <= 2^-25 (|p| + |q|). u + eu = p + q
// exactly (Knuth's sum and its error), t = eu + (pl + ql) and r = u + t
// are rounded, and e = t - (r - u) is r's residual u + t - r, exactly when
// |u| >= |t| and within 2^-52 |t| otherwise (r - u is then rounded once,
// and t - (r - u) is exact by Sterbenz's lemma). So the exact sum
// V = p + q + pl + ql is r + e within 2^-53 (|pl + ql| + |t|) + 2^-52 |t|
// < 2^-76 (|p| + |q|).
//
// The x87's D = ext(ext(c*a) + ext(s*b)) is three roundings away from V,
// each at most 2^-64 of its operand or result: |D - V| <= 2^-64 (|c*a| +
// |s*b| + |D|) < 2^-64 (1 + 2^-24) (|p| + |q| + |r|). So D - r lies in
// e -+ (that plus 2^-76 (|p| + |q|)), which `bound`, 2^-64 (1 + 2^-6)
// (|p| + |q| + |r|) less its own three roundings, exceeds even after the
// roundings of e -+ bound (at most 2^-104 |r| where the tests below
// pass). Where both r + (e - bound) and r + (e + bound) round to r, the
// interval between them holds D - r and lies inside the set of values
// that round to r, away from its ends: D rounds to r, whatever the
// distance of r to a power of two. Nothing here overflows or underflows:
// each value is 0 or a multiple of 2^-301 (the lowest bits of c and a)
// below 2^130. An infinite or NaN
// operand makes eu a NaN (an infinite u minus an infinite p or uq), and so
// r, which fails both tests. r is 0 only where V is, and then the tests
// pass only with bound = 0, that is c*a = s*b = 0 (p = 0 exactly where
// c*a = 0): the x87's sum of two zeros, whose sign u = p + q has too.
[[maybe_unused]] inline bool SumOfProductsInDoubles(TSplit c, double a, TSplit s, double b,
                                                    double& out) {
    const TSumParts<double> m =
        SumParts(c.Hi, c.Lo, a, s.Hi, s.Lo, b, [](double v) { return __builtin_fabs(v); });
    if (m.R + (m.E + m.Bound) == m.R && m.R + (m.E - m.Bound) == m.R) [[likely]] {
        out = m.R != 0 ? m.R : m.U;
        return true;
    }
    return false;
}

#if VEXA_TURN_IN_LANES
inline TLanes AbsOfLanes(TLanes v) {
    return reinterpret_cast<TLanes>(reinterpret_cast<TLaneMask>(v) &
                                    TLaneMask{INT64_MAX, INT64_MAX});
}

// Bit 0 from lane 0's mask, bit 1 from lane 1's.
inline int LaneBits(TLaneMask m) {
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m));
#else
    return wasm_i64x2_bitmask(reinterpret_cast<v128_t>(m));
#endif
}

// SumOfProductsInDoubles of both halves of a turn at once, lane 0 the
// first (c, a, s, -b) and lane 1 the second (s, a, c, b): bit 0 set where
// lane 0 is stored in `out`, bit 1 where lane 1 is. Each lane takes
// exactly the scalar operations in the same order, every one an IEEE
// double operation rounded to nearest even (the lanes' adds, subtracts,
// multiplies and compares are the scalar ones; nothing is contracted into
// a fused multiply-add under -ffp-contract=off), the absolute values and
// the choice between r and u are bit operations. So each lane gives the
// scalar function's bits and decisions, and its proof holds lane by lane.
inline int SumsOfProductsInLanes(const TTrigLanes& t, TLanes a, TLanes b, TLanes& out) {
    const TSumParts<TLanes> m = SumParts(t.AHi, t.ALo, a, t.BHi, t.BLo, b, AbsOfLanes);
    const TLaneMask above = m.R + (m.E + m.Bound) == m.R, below = m.R + (m.E - m.Bound) == m.R;
    const TLaneMask nonZero = m.R != 0;
    out = reinterpret_cast<TLanes>((reinterpret_cast<TLaneMask>(m.R) & nonZero) |
                                   (reinterpret_cast<TLaneMask>(m.U) & ~nonZero));
    return LaneBits(above) & LaneBits(below);
}

// Both stores of a turn of the singles a and b in lanes 0 and 1 of `ab`
// (as doubles): bit 0 set where `first` is stored, bit 1 where `second`
// is. c*a - s*b is c*a + s*(-b) in every rounding and for every sign of
// zero; -b flips b's sign bit alone, in a lane as in a scalar.
inline int TurnInLanes(int index, TLanes ab, double& first, double& second) {
    const TLanes a = __builtin_shufflevector(ab, ab, 0, 0);
    const TLanes b = reinterpret_cast<TLanes>(
        reinterpret_cast<TLaneMask>(__builtin_shufflevector(ab, ab, 1, 1)) ^
        TLaneMask{INT64_MIN, 0});
    TLanes out;
    const int done = SumsOfProductsInLanes(TrigLanes[index], a, b, out);
    if (done & 1) first = out[0];
    if (done & 2) second = out[1];
    return done;
}
#endif

// Both stores of a turn in double arithmetic: bit 0 set where `first` is
// stored, bit 1 where `second` is. c*a - s*b is c*a + s*(-b) in every
// rounding and for every sign of zero.
inline int TurnInDoubles(int index, float a, float b, double& first, double& second) {
    const double da = a, db = b;
#if VEXA_TURN_IN_LANES
    return TurnInLanes(index, TLanes{da, db}, first, second);
#else
    const TTrigSplit& split = TrigSplits[index];
    const int firstDone = SumOfProductsInDoubles(split.Cos, da, split.Sin, -db, first) ? 1 : 0;
    const int secondDone = SumOfProductsInDoubles(split.Sin, da, split.Cos, db, second) ? 2 : 0;
    return firstDone | secondDone;
#endif
}
#endif

// The halves of a turn that the double arithmetic left (bit 0 of `done`
// clear: `first`, bit 1: `second`), from the extended operations.
inline void TurnTheRest(int16_t angle, int done, float a, float b, double& first, double& second) {
    if (!(done & 1)) first = FirstOfTurn(CosOf(angle), SinOf(angle), a, b);
    if (!(done & 2)) second = SecondOfTurn(CosOf(angle), SinOf(angle), a, b);
}

// The turn as RotateVertices stores it: FirstOfTurn and SecondOfTurn, each
// made in double first where that tells its bits. Neither store can
// overflow: |c|, |s| <= 1, so a finite result stays below 2^130, and an
// infinite one comes from an infinite operand.
inline void Turn(int16_t angle, float a, float b, double& first, double& second) {
#if VEXA_TURN_IN_DOUBLES
    const int done = TurnInDoubles(angle - kTrigMin, a, b, first, second);
    if (done == 3) [[likely]]
        return;
    TurnTheRest(angle, done, a, b, first, second);
#else
    const Extended c = ExtFromDouble(CosOf(angle));
    const Extended s = ExtFromDouble(SinOf(angle));
    const Extended ea = ExtFromSingle(a);
    const Extended eb = ExtFromSingle(b);
    first = ExtToDouble(c * ea - s * eb);
    second = ExtToDouble(s * ea + c * eb);
#endif
}

// The store of a double to a single working copy: false where it
// overflows. A finite single from the plain conversion is the x87's
// rounding of the same value (one rounding to nearest even, gradual
// underflow included) and means no overflow; an infinite or NaN one goes
// through the extended operations, which tell an overflow from an
// infinite operand.
#if FLT_EVAL_METHOD == 0
inline bool SingleInDoubles(double v, float& out) {
    const float f = static_cast<float>(v);
    if (__builtin_fabsf(f) <= FLT_MAX) [[likely]] {
        out = f;
        return true;
    }
    return false;
}
#endif

inline bool StoreSingle(double v, float& out) {
#if VEXA_TURN_IN_DOUBLES
    if (SingleInDoubles(v, out)) [[likely]]
        return true;
#endif
    bool overflow;
    out = ExtRoundToSingle(ExtFromDouble(v), overflow);
    return !overflow;
}

inline float Single(double v) {
    float f;
    if (!StoreSingle(v, f)) [[unlikely]]
        RunTimeError(kErrorOverflow);
    return f;
}

#if VEXA_TURN_IN_LANES
// Both lanes rounded to single (in one instruction, each lane the scalar
// conversion: one rounding to nearest even, gradual underflow included)
// and widened back, exactly.
inline TLanes RoundedToSingles(TLanes v) {
#if defined(__SSE2__)
    return reinterpret_cast<TLanes>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(v))));
#else
    return reinterpret_cast<TLanes>(
        wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(v))));
#endif
}

// Whether both lanes of RoundedToSingles are finite: SingleInDoubles's
// test of each (|single| <= FLT_MAX, false for a NaN).
inline bool FiniteLanes(TLanes w) {
    return LaneBits(AbsOfLanes(w) <= static_cast<double>(FLT_MAX)) == 3;
}

// SingleInDoubles of x and of y at once: true and both stored where both
// are finite, else false and nothing stored.
inline bool SinglesInLanes(double x, double y, float& a, float& b) {
    const TLanes w = RoundedToSingles(TLanes{x, y});
    if (FiniteLanes(w)) [[likely]] {
        a = static_cast<float>(w[0]);  // exact: w holds singles
        b = static_cast<float>(w[1]);
        return true;
    }
    return false;
}
#endif

// a = Single(x), b = Single(y) and Turn(angle, a, b, first, second). In
// lanes, both stores to single are made at once and, where both are
// finite, their doubles go straight into the lanes of the turn; otherwise
// each store goes through Single, which raises the overflow fault (the
// same fault whichever of the two raises it).
inline void TurnOfSingles(int16_t angle, double x, double y, double& first, double& second) {
#if VEXA_TURN_IN_DOUBLES && VEXA_TURN_IN_LANES
    const TLanes w = RoundedToSingles(TLanes{x, y});
    if (FiniteLanes(w)) [[likely]] {
        const int done = TurnInLanes(angle - kTrigMin, w, first, second);
        if (done != 3) [[unlikely]]
            TurnTheRest(angle, done, static_cast<float>(w[0]), static_cast<float>(w[1]), first,
                        second);
        return;
    }
#endif
    const float a = Single(x);
    const float b = Single(y);
    Turn(angle, a, b, first, second);
}

}  // namespace

// A single widened to double is stored to single as itself, without a
// fault (an infinite or NaN one through the extended type, which does not
// take it for an overflow), so this is the turn of a and b as RotateVertices
// makes it.
void TurnOf(int16_t angle, float a, float b, double& first, double& second) {
    TurnOfSingles(Wrapped(angle), a, b, first, second);
}

int TurnOfInDoubles(int16_t angle, float a, float b, double& first, double& second) {
#if FLT_EVAL_METHOD == 0
    return TurnInDoubles(Wrapped(angle) - kTrigMin, a, b, first, second);
#else
    (void)angle, (void)a, (void)b, (void)first, (void)second;
    return 0;
#endif
}

bool StoreSingleOf(double v, float& out) { return StoreSingle(v, out); }

bool StoreSinglesInLanes(double x, double y, float& a, float& b) {
#if VEXA_TURN_IN_LANES
    return SinglesInLanes(x, y, a, b);
#else
    (void)x, (void)y, (void)a, (void)b;
    return false;
#endif
}

bool StoreSingleInDoubles(double v, float& out) {
#if FLT_EVAL_METHOD == 0
    return SingleInDoubles(v, out);
#else
    (void)v, (void)out;
    return false;
#endif
}

void TVertex::Rotate(int16_t ax, int16_t ay, int16_t az) { RotateVertices(this, 1, ax, ay, az); }

// Rotate of each vertex in turn, with the turns about x, y and z each made
// for all the vertices before the next. The vertices share nothing, so
// every field ends as Rotate vertex after vertex leaves it, and for one
// vertex the turns come in Rotate's order, each after the stores to single
// that it takes (a store whose value a later turn uses again is simply made
// again; the stores before one turn may come in any order, as each gives
// nothing but its value and its overflow fault). What changes
// is that the turns of neighbouring vertices overlap instead of waiting for
// each other's chain of roundings. The only fault that a turn can raise
// once every vertex has been turned (the first transform does that) is the
// overflow of a store, which ends the run with the same error wherever it
// arises.
void RotateVertices(TVertex* vertices, int count, int16_t ax, int16_t ay, int16_t az) {
    for (int i = 0; i < count; ++i) {  // about x: RY, RZ from Y, Z
        TVertex& v = vertices[i];
        v.AngleX = static_cast<int16_t>(v.AngleX + ax);
        v.AngleY = static_cast<int16_t>(v.AngleY + ay);
        v.AngleZ = static_cast<int16_t>(v.AngleZ + az);
        Single(v.X);  // x, which the turn about y takes
        v.AngleX = Wrapped(v.AngleX);
        TurnOfSingles(v.AngleX, v.Y, v.Z, v.RY, v.RZ);
    }
    for (int i = 0; i < count; ++i) {  // about y: RX, RZ from x and the new RZ
        TVertex& v = vertices[i];
        Single(v.RY);  // y, which the turn about z takes
        v.AngleY = Wrapped(v.AngleY);
        TurnOfSingles(v.AngleY, v.X, v.RZ, v.RX, v.RZ);
    }
    for (int i = 0; i < count; ++i) {  // about z: RX, RY from the new RX and y
        TVertex& v = vertices[i];
        Single(v.RZ);  // z, which no turn takes any more
        v.AngleZ = Wrapped(v.AngleZ);
        TurnOfSingles(v.AngleZ, v.RX, v.RY, v.RX, v.RY);
    }
}
