// model_orientation.h - the side of a plane on which a point lies, exactly,
// and whether two triangles pass through each other.
//
// The checks ask on which side of the plane through three corners a fourth
// point lies. With corners on one plane, or nearly, the sign of the
// determinant as doubles give it is noise; this one is exact for any
// finite doubles whose products neither overflow nor underflow.
#pragma once

#include "tools/model/model_geometry.h"

// The sign (-1, 0 or 1) of (b - a) x (c - a) . (d - a): six times the
// signed volume of the tetrahedron a, b, c, d, computed exactly.
int OrientationSign(TVec3 a, TVec3 b, TVec3 c, TVec3 d);

// True when an edge of one triangle passes through the other, signs
// exact: faces on one plane, or nearly, are judged as they lie, not by the
// rounding of their determinants. An edge that only touches the other's
// plane at a point inside it counts; edges on its plane do not.
bool TrianglesCross(const TVec3 (&a)[3], const TVec3 (&b)[3]);
