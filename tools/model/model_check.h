// model_check.h - the checks that the shipped model must pass, and the
// numbers that describe it.
//
// The static checks look at the mesh: the counts, every vertex used, closed
// and consistently wound surfaces that face outwards. The turn checks run a
// full turn through the demo's own transform (Rotate(0, 0, 0), then 359
// times Rotate(1, 1, 1)) and its projection, depth value and back-face test.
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
    std::vector<std::string> Problems;  // empty when the model passes
};

// Runs every check on `mesh`; true when there is no problem.
bool CheckModel(const TMesh& mesh, TModelReport& report);
// The report as lines of text.
std::string DescribeReport(const TModelReport& report);
