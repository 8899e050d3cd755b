// model_geometry.h - the closed triangle meshes the shipped model is built
// from, and the composition of the model itself.
//
// A face's corners A, B, C run so that (B - A) x (C - A) points out of the
// solid; with x to the right, y down and z away from the eye this is the
// order that comes out counter-clockwise on the screen when the face turns
// toward the viewer.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TVec3 {
    double X, Y, Z;
};

// A triangle mesh; each vertex remembers the name of its object.
struct TMesh {
    std::vector<TVec3> Points;
    std::vector<std::array<int, 3>> Triangles;
    std::vector<std::string> Names;  // one per point
};

TVec3 Add(TVec3 a, TVec3 b);     // a + b
TVec3 Sub(TVec3 a, TVec3 b);     // a - b
TVec3 Scale(TVec3 a, double k);  // k a
TVec3 Cross(TVec3 a, TVec3 b);   // a x b
double Dot(TVec3 a, TVec3 b);    // a . b
double Length(TVec3 a);          // |a|
TVec3 Normalized(TVec3 a);       // a / |a|

// Six times the signed volume enclosed by the faces; positive when the
// faces of a closed mesh face outwards.
double SignedVolume6(const std::vector<TVec3>& points,
                     const std::vector<std::array<int, 3>>& triangles);

// A tube of `sides` corners around a closed curve sampled at `segments`
// points: segments * sides vertices, 2 * segments * sides triangles (a torus).
TMesh Tube(const std::vector<TVec3>& curve, int sides, double radius, const std::string& name);
// A ball of `count` points spread evenly over the sphere, closed by their
// convex hull: count vertices, 2 * count - 4 triangles.
TMesh Ball(TVec3 centre, double radius, int count, const std::string& name);

// Appends `part` to `whole`, renumbering its vertices.
void Append(TMesh& whole, const TMesh& part);

// The model that the demo ships.
TMesh BuildModel();
