// face_pass.h - the face pass: shading by depth, back-face test, depth sort.
//
// DrawModel walks Faces in their current order, gives each a grey level and
// a depth key from its corners' RZ and draws it through DrawFace; SortFaces
// then bubble-sorts Faces by ascending Depth for the next frame.
#pragma once

#include <cstdint>

#include "core/gfx/vertex.h"

// Shades, keys and draws every face in the current order of Faces.
void DrawModel();
// Fills the triangle when its projected corners run counter-clockwise
// (16-bit cross product greater than 5).
void DrawFace(TVertex first, TVertex second, TVertex third, uint8_t colour);
// Bubble sort of Faces by ascending Depth; equal keys keep their order.
void SortFaces();

// Passes made by the last SortFaces, the last one (without exchange) included.
extern uint16_t SortPasses;
