// model_convert.h - the demo's model from a mesh file of another program,
// for vexa-make-model --from.
//
// The file's triangles (model_import.h) are welded into closed surfaces
// wound outward (model_surface.h), brought to the surface counts of the
// plan, down by meshoptimizer and the edge collapse (model_reduce.h) or up
// by splitting the longest edges, padded to 270 vertices and 528 faces,
// centred and scaled to fit the turn (model_fit.h), and ordered far first
// (model_order.h).
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// How far a simplification may move the surface: a fraction of the
// diagonal of the mesh's box.
constexpr double kMaxSimplifyError = 0.05;

// What ConvertMesh ends with.
enum TConvertStatus {
    kConverted = 0,
    kNotConvertible = 1,  // the file holds no mesh that can become the model
    kUnreadable = 2,      // the file cannot be read, or is of no format that assimp reads
};

// Makes the model of the mesh in the file at `path`. On kConverted `model`
// holds it as the model file should (names included) and `report` the
// lines that say what was done; otherwise `error` says why not.
TConvertStatus ConvertMesh(const std::string& path, TMesh& model, std::string& report,
                           std::string& error);
