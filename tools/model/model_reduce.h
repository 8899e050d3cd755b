// model_reduce.h - bringing a closed mesh down to a number of faces:
// meshoptimizer's simplifier, its sloppy simplifier where that stops
// short, and the edge collapse of model_collapse.h for the last steps.
#pragma once

#include <string>
#include <vector>

#include "tools/model/model_geometry.h"

// What each step did, for the report: "meshopt_simplify: 2304 -> 524
// faces".
struct TReduction {
    std::vector<std::string> Steps;
};

// Brings the closed `mesh` (see IsClosedSurface) to at most `faces` faces,
// keeping the shape of its surfaces (their number and their holes), so that
// it stays closed, and passing no face through another. No step moves the surface by more than `maxError`, a
// fraction of the diagonal of the mesh's box, by its own estimate. A step
// whose result is not so is dropped (meshopt_simplify is asked again for
// twice the faces, and the edge collapse takes the rest). True when `faces` is reached.
bool ReduceMesh(TMesh& mesh, int faces, double maxError, TReduction& reduction);
