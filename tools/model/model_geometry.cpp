// model_geometry.cpp - vector helpers, the tube and sphere meshes, and the
// composition of the shipped model.
#include "tools/model/model_geometry.h"

#include <cmath>
#include <numbers>

TVec3 Add(TVec3 a, TVec3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec3 Sub(TVec3 a, TVec3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec3 Scale(TVec3 a, double k) { return {a.X * k, a.Y * k, a.Z * k}; }
TVec3 Cross(TVec3 a, TVec3 b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Dot(TVec3 a, TVec3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Length(TVec3 a) { return std::sqrt(Dot(a, a)); }
TVec3 Normalized(TVec3 a) { return Scale(a, 1.0 / Length(a)); }

double SignedVolume6(const std::vector<TVec3>& points,
                     const std::vector<std::array<int, 3>>& triangles) {
    double sum = 0;
    for (const auto& t : triangles) sum += Dot(points[t[0]], Cross(points[t[1]], points[t[2]]));
    return sum;
}

namespace {

// Makes the faces of a closed mesh face outwards.
void Orient(TMesh& mesh) {
    if (SignedVolume6(mesh.Points, mesh.Triangles) < 0)
        for (auto& t : mesh.Triangles) std::swap(t[1], t[2]);
}

// `v` turned by `angle` radians about the unit axis `k` (Rodrigues).
TVec3 Turned(TVec3 v, TVec3 k, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return Add(Add(Scale(v, c), Scale(Cross(k, v), s)), Scale(k, Dot(k, v) * (1 - c)));
}

}  // namespace

TMesh Tube(const std::vector<TVec3>& curve, int sides, double radius, const std::string& name) {
    const int n = static_cast<int>(curve.size());
    std::vector<TVec3> tangent(n), normal(n);
    for (int i = 0; i < n; ++i)
        tangent[i] = Normalized(Sub(curve[(i + 1) % n], curve[(i + n - 1) % n]));
    // Parallel transport of a normal along the curve, then the twist that is
    // left over after one lap spread evenly, so that the tube closes.
    TVec3 helper = std::fabs(tangent[0].Z) < 0.9 ? TVec3{0, 0, 1} : TVec3{1, 0, 0};
    normal[0] = Normalized(Cross(Cross(tangent[0], helper), tangent[0]));
    for (int i = 1; i <= n; ++i) {
        const TVec3 t = tangent[i % n];
        const TVec3 p = normal[i - 1];
        const TVec3 q = Normalized(Sub(p, Scale(t, Dot(p, t))));
        if (i < n)
            normal[i] = q;
        else {
            const double twist = std::atan2(Dot(Cross(normal[0], q), t), Dot(normal[0], q));
            for (int k = 1; k < n; ++k) normal[k] = Turned(normal[k], tangent[k], -twist * k / n);
        }
    }
    TMesh mesh;
    for (int i = 0; i < n; ++i) {
        const TVec3 b = Cross(tangent[i], normal[i]);
        for (int j = 0; j < sides; ++j) {
            const double phi = 2 * std::numbers::pi * j / sides;
            const TVec3 offset = Add(Scale(normal[i], std::cos(phi)), Scale(b, std::sin(phi)));
            mesh.Points.push_back(Add(curve[i], Scale(offset, radius)));
            mesh.Names.push_back(name);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < sides; ++j) {
            const int a = i * sides + j, b = ((i + 1) % n) * sides + j;
            const int c = ((i + 1) % n) * sides + (j + 1) % sides, d = i * sides + (j + 1) % sides;
            mesh.Triangles.push_back({a, b, c});
            mesh.Triangles.push_back({a, c, d});
        }
    Orient(mesh);
    return mesh;
}

TMesh Ball(TVec3 centre, double radius, int count, const std::string& name) {
    // Points spread evenly over the sphere along a spiral of golden-angle steps.
    std::vector<TVec3> unit;
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double z = 1 - (2 * i + 1.0) / count;
        const double r = std::sqrt(1 - z * z);
        unit.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    TMesh mesh;
    for (const TVec3& p : unit) {
        mesh.Points.push_back(Add(centre, Scale(p, radius)));
        mesh.Names.push_back(name);
    }
    // The hull: every triangle of points that has all the others behind it,
    // wound so that its normal points away from the centre.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = j + 1; k < count; ++k) {
                const TVec3 normal = Cross(Sub(unit[j], unit[i]), Sub(unit[k], unit[i]));
                const double side = Dot(normal, unit[i]);
                bool hull = true;
                for (int m = 0; m < count && hull; ++m)
                    if (m != i && m != j && m != k)
                        hull = Dot(normal, Sub(unit[m], unit[i])) * side < 0;
                if (hull)
                    mesh.Triangles.push_back(side > 0 ? std::array<int, 3>{i, j, k}
                                                      : std::array<int, 3>{i, k, j});
            }
    Orient(mesh);
    return mesh;
}

void Append(TMesh& whole, const TMesh& part) {
    const int base = static_cast<int>(whole.Points.size());
    whole.Points.insert(whole.Points.end(), part.Points.begin(), part.Points.end());
    whole.Names.insert(whole.Names.end(), part.Names.begin(), part.Names.end());
    for (const auto& t : part.Triangles)
        whole.Triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
}

TMesh BuildModel() {
    // A trefoil knot: a tube of 36 x 5 around the curve
    // (sin t + 2 sin 2t, cos t - 2 cos 2t, -sin 3t), lying across the z axis.
    // Its strands come no closer than 1.21 curve units (28.5 model units),
    // so tubes of radius 10 keep well apart, and the hole in its middle
    // (radius 23.5 less the tube) leaves room for the core ball.
    constexpr int kKnotSegments = 36;
    constexpr int kKnotSides = 5;
    constexpr double kKnotScale = 23.5;
    constexpr double kTubeRadius = 10.0;
    // Three balls of 30 points on the knot's axis: a small one in its middle
    // and one on either side, clear of the knot (which stays within 33.5 of
    // its plane).
    constexpr int kBallPoints = 30;
    constexpr double kCoreRadius = 11.5;
    constexpr double kBallRadius = 16.0;
    constexpr double kBallDistance = 78.0;
    // The whole model is turned 30 degrees about y, which tips the axis
    // toward (1, 0, 1): the demo's turn keeps that direction close to the
    // middle row, so the outer balls swing wide across the screen, in front
    // of the knot and behind it, without leaving the rows shown.
    constexpr double kTiltDegrees = 30.0;

    std::vector<TVec3> curve;
    for (int i = 0; i < kKnotSegments; ++i) {
        const double t = 2 * std::numbers::pi * i / kKnotSegments;
        curve.push_back(Scale({std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t),
                               -std::sin(3 * t)},
                              kKnotScale));
    }
    TMesh model;
    Append(model, Tube(curve, kKnotSides, kTubeRadius, "knot"));
    Append(model, Ball({0, 0, 0}, kCoreRadius, kBallPoints, "core"));
    Append(model, Ball({0, 0, -kBallDistance}, kBallRadius, kBallPoints, "ball-a"));
    Append(model, Ball({0, 0, kBallDistance}, kBallRadius, kBallPoints, "ball-b"));
    const double c = std::cos(kTiltDegrees * std::numbers::pi / 180),
                 s = std::sin(kTiltDegrees * std::numbers::pi / 180);
    for (TVec3& p : model.Points) p = {c * p.X + s * p.Z, p.Y, c * p.Z - s * p.X};
    return model;
}
