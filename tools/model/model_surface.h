// model_surface.h - closed surfaces from a triangle soup, and the demo's
// counts for them.
//
// vexa culls back faces, so it shows closed surfaces wound outward. A mesh
// read from another program is welded into such surfaces here; then its
// counts are planned: a closed surface of Euler characteristic chi (2 for
// each ball, less 2 for each hole through it) has F = 2 V - 2 chi faces,
// so it holds exactly 270 vertices and 528 faces only when chi is 6 (as
// the shipped model's knot and three balls do). Any other surface reaches
// the counts with padding: point faces on its vertices, on copies of them
// that nothing else uses (see model_check.h), which the face pass never
// draws.
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// What MakeClosedSurfaces did.
struct TCleanUp {
    int Vertices = 0;         // after the weld
    int DegenerateFaces = 0;  // dropped: a corner twice after the weld, or collinear corners
    int RepeatedFaces = 0;    // dropped: the corners of another face
    int FlippedFaces = 0;     // turned to agree with their neighbours and to face outward
    int SplitVertices = 0;    // copies of a vertex where surfaces touch at it alone
};

// Welds the points of `mesh` that lie on one position, within a
// hundred-thousandth of the diagonal of its box (whatever object they
// belong to), drops degenerate and repeated faces, gives a vertex
// where surfaces meet at it alone a copy for each, winds each surface
// consistently and outward, and drops the points no face uses. False, with
// the reason in `error`, when what is left is not a set of closed surfaces
// that can be wound outward.
bool MakeClosedSurfaces(TMesh& mesh, TCleanUp& cleanUp, std::string& error);

// The shape of a closed mesh: its surfaces and their Euler characteristic
// V - E + F (V - F / 2), from which the holes follow.
struct TSurfaceShape {
    int Surfaces = 0;
    int EulerCharacteristic = 0;
    int Holes() const { return Surfaces - EulerCharacteristic / 2; }
};
TSurfaceShape ShapeOf(const TMesh& mesh);

// True when every edge of `mesh` is run once in each direction, the faces
// around each vertex form one fan and every point is used: closed,
// consistently wound surfaces that touch nowhere.
bool IsClosedSurface(const TMesh& mesh);

// The counts with which a closed mesh of Euler characteristic `chi` reaches
// the demo's: the vertices and faces of its surface, the most that the
// padding allows, and the padding on top.
struct TCountPlan {
    bool Possible = false;
    int Vertices = 0, Faces = 0;
    int PaddingVertices = 0, PaddingFaces = 0;
};
TCountPlan PlanCounts(int chi);

// Splits the longest edge at its midpoint, and again, until the closed
// `mesh` has `vertices` vertices; the surface stays where it is.
void RefineMesh(TMesh& mesh, int vertices);

// Adds the padding of `plan` to a mesh with the plan's surface counts: the
// padding vertices copy vertices of the surface, and each point face lies
// on one vertex and its copies.
void PadMesh(TMesh& mesh, const TCountPlan& plan);

// The pairs of faces of `mesh` without a common corner that pass through
// each other (TrianglesCross), as CheckModel counts them.
long CrossingPairs(const TMesh& mesh);

// The largest distance from a point of `from` to the surface of `to`.
double LargestDistance(const TMesh& from, const TMesh& to);
// The diagonal of the box around the points of `mesh`.
double BoxDiagonal(const TMesh& mesh);
// The centre of the box around the points of `mesh`.
TVec3 BoxCentre(const TMesh& mesh);
