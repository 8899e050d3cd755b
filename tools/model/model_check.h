// model_check.h - the checks that the shipped model must pass, and the
// numbers that describe it.
//
// The static checks look at the mesh: the counts, every vertex used, closed
// and consistently wound surfaces that face outwards. The turn checks run a
// full turn through the demo's own transform (Rotate(0, 0, 0), then 359
// times Rotate(1, 1, 1)) and its projection, depth value and back-face test.
//
// A model that vexa-make-model --from makes may hold padding, by which a
// surface with other counts reaches the demo's 270 vertices and 528 faces:
// point faces, whose three corners lie exactly on one vertex of the
// surface, on that vertex or on copies of it that no other face uses. Such
// a face projects to a single pixel in every frame, so its Cross is 0 and
// the face pass never draws it. Only the rules of --from's models allow it;
// the shipped model is checked without padding.
#pragma once

#include <string>
#include <vector>

#include "tools/model/model_geometry.h"

struct TModelReport {
    // Largest magnitude of X, Y and Z, and the largest distance from the origin.
    double ExtentX = 0, ExtentY = 0, ExtentZ = 0, Radius = 0;
    int Objects = 0;          // closed surfaces
    double SmallestArea = 0;  // of a face, in model units
    // Over the turn: screen columns and rows of every vertex, RZ, and the
    // depth value E of every face.
    int MinColumn = 0, MaxColumn = 0, MinRow = 0, MaxRow = 0;
    double MinRZ = 0, MaxRZ = 0;
    int MinE = 0, MaxE = 0;
    double ShadedShare = 0;             // share of face-frames with E in 512..1010
    int FacingAtStart = 0;              // faces with Cross > 5 in the first frame
    long EdgeOn = 0;                    // face-frames too close to edge-on to judge
    long MaxAbsCross = 0;               // largest |Cross| before the 16-bit reduction
    int PaddingFaces = 0;               // point faces, where the rules allow them
    int PaddingVertices = 0;            // vertices that only point faces use
    std::vector<std::string> Problems;  // empty when the model passes
};

// What a model is checked against.
struct TCheckRules {
    // Padding is allowed: point faces on vertices of the surface are left
    // out of the surface checks, the depth values and the counts of faces,
    // and must never be drawn (see above).
    bool Padding = false;
};

// Runs every check on `mesh`; true when there is no problem.
bool CheckModel(const TMesh& mesh, TModelReport& report, TCheckRules rules = {});
// The numbers of the turn alone, for a mesh of the demo's counts: columns,
// rows, RZ, E, the shaded share and the faces facing at frame 0, without
// the static checks and without judging them.
void MeasureTurn(const TMesh& mesh, TModelReport& report, TCheckRules rules = {});
// True when face `f` of `mesh` is a point face: its corners lie exactly on
// one point.
bool IsPointFace(const TMesh& mesh, int f);
// The report as lines of text.
std::string DescribeReport(const TModelReport& report);
