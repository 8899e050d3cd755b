// depth_sort.h - the depth sort: Faces in ascending order of their depth
// keys, for the next frame's face pass.
#pragma once

#include <cstdint>

// Bubble sort of Faces by ascending Depth; equal keys keep their order.
void SortFaces();

// Passes made by the last SortFaces, the last one (without exchange) included.
extern uint16_t SortPasses;
