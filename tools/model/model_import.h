// model_import.h - the triangles of a mesh file of another program, read
// with assimp (OBJ, STL, PLY, glTF 2.0, OFF, 3DS, FBX and the rest of what
// it reads).
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// What the file held.
struct TImportReport {
    int Meshes = 0;           // meshes placed by the scene's nodes, each time it is placed
    long Vertices = 0;        // their vertices, as assimp gives them
    long Triangles = 0;       // their faces, triangulated
    long PointsAndLines = 0;  // primitives that are no faces, left out
};

// What ImportMesh ends with.
enum class TImportStatus {
    kRead,
    kUnreadable,  // the file cannot be read, or is of no format that assimp reads
    kNoMesh,      // it holds no vertex or no face, or a coordinate that is not a finite number
};

// Reads the file at `path`: every mesh that a node of the scene places,
// with the node's transform and those above it, its polygons cut into
// triangles and its identical vertices joined. Each point is named after
// its node (or its mesh). Anything but kRead comes with the reason in
// `error`.
TImportStatus ImportMesh(const std::string& path, TMesh& mesh, TImportReport& report,
                         std::string& error);
