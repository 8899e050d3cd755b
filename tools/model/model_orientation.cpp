// model_orientation.cpp - the orientation determinant in doubles, and
// exactly as a sum of doubles where the doubles cannot tell its sign.
//
// The exact value is an expansion: doubles of increasing magnitude that do
// not overlap, whose sum is the value and whose largest (last) component
// has its sign. Each step adds a double to an expansion with the error-free
// sum; products are made error-free by splitting each factor in halves.
#include "tools/model/model_orientation.h"

#include <cmath>
#include <vector>

namespace {

using TExpansion = std::vector<double>;

// x + y == a + b exactly, x the rounded sum.
void TwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    const double bv = x - a, av = x - bv;
    y = (a - av) + (b - bv);
}

// a == hi + lo, each half with at most 26 significant bits.
void Split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

// x + y == a * b exactly, x the rounded product.
void TwoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    const double e1 = x - ahi * bhi, e2 = e1 - alo * bhi, e3 = e2 - ahi * blo;
    y = alo * blo - e3;
}

// e + b, without zero components.
TExpansion Grow(const TExpansion& e, double b) {
    TExpansion h;
    double q = b;
    for (double component : e) {
        double x, y;
        TwoSum(q, component, x, y);
        if (y != 0) h.push_back(y);
        q = x;
    }
    if (q != 0 || h.empty()) h.push_back(q);
    return h;
}

TExpansion Sum(TExpansion e, const TExpansion& f) {
    for (double component : f) e = Grow(e, component);
    return e;
}

TExpansion Times(const TExpansion& e, const TExpansion& f) {
    TExpansion product{0};
    for (double a : e)
        for (double b : f) {
            double x, y;
            TwoProduct(a, b, x, y);
            product = Grow(Grow(product, y), x);
        }
    return product;
}

TExpansion Difference(double a, double b) {
    double x, y;
    TwoSum(a, -b, x, y);
    return y != 0 ? TExpansion{y, x} : TExpansion{x};
}

TExpansion Negated(TExpansion e) {
    for (double& component : e) component = -component;
    return e;
}

int SignOf(const TExpansion& e) {
    for (auto it = e.rbegin(); it != e.rend(); ++it)
        if (*it != 0) return *it > 0 ? 1 : -1;
    return 0;
}

int ExactSign(TVec3 a, TVec3 b, TVec3 c, TVec3 d) {
    const TExpansion ux = Difference(b.X, a.X), uy = Difference(b.Y, a.Y),
                     uz = Difference(b.Z, a.Z);
    const TExpansion vx = Difference(c.X, a.X), vy = Difference(c.Y, a.Y),
                     vz = Difference(c.Z, a.Z);
    const TExpansion wx = Difference(d.X, a.X), wy = Difference(d.Y, a.Y),
                     wz = Difference(d.Z, a.Z);
    // u . (v x w)
    const TExpansion cx = Sum(Times(vy, wz), Negated(Times(vz, wy)));
    const TExpansion cy = Sum(Times(vz, wx), Negated(Times(vx, wz)));
    const TExpansion cz = Sum(Times(vx, wy), Negated(Times(vy, wx)));
    return SignOf(Sum(Sum(Times(ux, cx), Times(uy, cy)), Times(uz, cz)));
}

}  // namespace

int OrientationSign(TVec3 a, TVec3 b, TVec3 c, TVec3 d) {
    const TVec3 u = Sub(b, a), v = Sub(c, a), w = Sub(d, a);
    const double det = u.X * (v.Y * w.Z - v.Z * w.Y) + u.Y * (v.Z * w.X - v.X * w.Z) +
                       u.Z * (v.X * w.Y - v.Y * w.X);
    // A bound on the rounding of the differences, the products and the sums,
    // with room to spare.
    const double permanent = std::fabs(u.X) * (std::fabs(v.Y * w.Z) + std::fabs(v.Z * w.Y)) +
                             std::fabs(u.Y) * (std::fabs(v.Z * w.X) + std::fabs(v.X * w.Z)) +
                             std::fabs(u.Z) * (std::fabs(v.X * w.Y) + std::fabs(v.Y * w.X));
    if (std::fabs(det) > 1e-14 * permanent) return det > 0 ? 1 : -1;
    return ExactSign(a, b, c, d);
}

namespace {

// True when the segment p-q passes through the triangle a, b, c.
bool Pierces(TVec3 p, TVec3 q, TVec3 a, TVec3 b, TVec3 c) {
    const int dp = OrientationSign(a, b, c, p), dq = OrientationSign(a, b, c, q);
    if ((dp > 0 && dq > 0) || (dp < 0 && dq < 0) || (dp == 0 && dq == 0)) return false;
    const int s1 = OrientationSign(p, q, a, b), s2 = OrientationSign(p, q, b, c),
              s3 = OrientationSign(p, q, c, a);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

}  // namespace

bool TrianglesCross(const TVec3 (&a)[3], const TVec3 (&b)[3]) {
    for (int e = 0; e < 3; ++e)
        if (Pierces(a[e], a[(e + 1) % 3], b[0], b[1], b[2]) ||
            Pierces(b[e], b[(e + 1) % 3], a[0], a[1], a[2]))
            return true;
    return false;
}
