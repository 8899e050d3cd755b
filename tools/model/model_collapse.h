// model_collapse.h - an edge collapse that keeps closed surfaces closed,
// for the steps to the demo's counts that meshoptimizer does not take.
#pragma once

#include "tools/model/model_geometry.h"

// Collapses edges of the closed `mesh` (see IsClosedSurface), the cheapest
// first by the quadric error of the planes of the faces around them, until
// it has at most `faces` faces. Each collapse removes one vertex and two
// faces, keeps every surface closed and its faces unfolded, leaves no
// surface smaller than a tetrahedron and, with `keepApart`, passes no face
// through another (a test against every face, for each collapse). It stops
// before a collapse whose estimated distance from the planes exceeds
// `maxError`. Returns the number of faces reached; `error` is the largest
// estimate of a collapse made.
int CollapseEdges(TMesh& mesh, int faces, double maxError, double& error, bool keepApart = true);
