// reference_rotation.h - the rotation of one vertex, straightforwardly: the
// angles advanced and wrapped, each working copy stored to single from the
// extended type, each product and sum in extended precision, each result
// stored to double, in the order Rotate makes them. The tests compare
// RotateVertices (core/gfx/vertex_rotation.cpp) with it bit for bit.
#pragma once

#include <cstdint>

#include "core/types/extended.h"
#include "core/gfx/vertex.h"

namespace ref {

inline int16_t Wrapped(int16_t angle) { return (angle > 359 || angle < -359) ? 0 : angle; }

// `seen(angle, a, b)` is told the operands of each turn before it is made.
template <typename Seen>
void Rotate(TVertex& v, int16_t ax, int16_t ay, int16_t az, Seen&& seen) {
    auto single = [](double d) { return ExtToSingle(ExtFromDouble(d)); };
    auto turn = [&](int16_t angle, float a, float b, double& first, double& second) {
        seen(angle, a, b);
        const Extended c = ExtFromDouble(CosOf(angle)), s = ExtFromDouble(SinOf(angle));
        const Extended ea = ExtFromSingle(a), eb = ExtFromSingle(b);
        first = ExtToDouble(c * ea - s * eb);
        second = ExtToDouble(s * ea + c * eb);
    };
    v.AngleX = static_cast<int16_t>(v.AngleX + ax);
    v.AngleY = static_cast<int16_t>(v.AngleY + ay);
    v.AngleZ = static_cast<int16_t>(v.AngleZ + az);
    float x = single(v.X), y = single(v.Y), z = single(v.Z);
    v.AngleX = Wrapped(v.AngleX);
    turn(v.AngleX, y, z, v.RY, v.RZ);  // about x
    x = single(v.X);
    y = single(v.RY);
    z = single(v.RZ);
    v.AngleY = Wrapped(v.AngleY);
    turn(v.AngleY, x, z, v.RX, v.RZ);  // about y
    x = single(v.RX);
    z = single(v.RZ);
    y = single(v.RY);
    v.AngleZ = Wrapped(v.AngleZ);
    turn(v.AngleZ, x, y, v.RX, v.RY);  // about z
    (void)z;
}

inline void Rotate(TVertex& v, int16_t ax, int16_t ay, int16_t az) {
    Rotate(v, ax, ay, az, [](int16_t, float, float) {});
}

}  // namespace ref
