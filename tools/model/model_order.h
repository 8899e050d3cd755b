// model_order.h - the order of the face records in the shipped file.
//
// The demo draws its first frame in the file's order, before any sort, so
// the file lists the faces far first as the model stands before it turns;
// every later frame starts from that order too.
#pragma once

#include "tools/model/model_geometry.h"

// The model as the file holds it: BuildModel's coordinates as the demo's
// loader reads back their six decimals, the faces in ascending depth value E of the
// first frame (a stable order, as the demo's sort keeps equal keys).
TMesh ShippedModel();
// Reorders the faces of `mesh` by ascending E after Rotate(0, 0, 0).
void OrderFarFirst(TMesh& mesh);
