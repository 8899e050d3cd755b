// face_pass.h - the face pass: shading by depth, back-face test, fill.
//
// DrawModel walks Faces in their current order, gives each a grey level and
// a depth key from its corners' RZ, and fills the faces whose projected
// corners run counter-clockwise, in that order, through the triangle fill
// of core/gfx/raster.h. The depth sort that orders Faces for the next
// frame is core/demo/depth_sort.h.
#pragma once

#include <cstdint>

#include "core/gfx/vertex.h"

// Shades, keys and fills every face in the current order of Faces.
void DrawModel();
// One face of the library's own: fills the triangle of the three vertices'
// projections when they run counter-clockwise (16-bit cross product
// greater than 5). The frame's DrawModel does not call it.
void DrawFace(TVertex first, TVertex second, TVertex third, uint8_t colour);
