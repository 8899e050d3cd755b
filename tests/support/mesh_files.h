// mesh_files.h - small meshes made by the tests, and the text or bytes of
// mesh files of other programs that hold them (OBJ, STL, PLY, OFF, glTF).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/model/model_geometry.h"

// A mesh whose faces may have more than three corners (OBJ's polygons).
struct TPolygonMesh {
    std::vector<TVec3> Points;
    std::vector<std::vector<int>> Faces;
};

// A cube of side 2 about the origin: 8 points, 6 squares wound outward.
TPolygonMesh Cube();
// A sphere of `rings` rings of `segments` points and two poles, wound
// outward: 2 + segments * rings points, 2 * segments * rings faces.
TMesh Sphere(TVec3 centre, double radius, int segments, int rings);
// A torus about the z axis, wound outward: segments * sides points,
// 2 * segments * sides faces.
TMesh Torus(double radius, double tube, int segments, int sides);
// The double pyramid over a hexagon: 8 points, 12 faces wound outward.
TMesh Bipyramid();
// A coil spring of five turns, 0.3 apart, and the wire's way back outside
// it: a tube of radius 0.07 and 10 sides, 6190 points and 12380 faces.
TMesh Spring();
// `count` tetrahedra of side 1 in a row, 2 apart: 4 points and 4 faces each.
TMesh Tetrahedra(int count);

// `mesh` with every face turned the other way.
TPolygonMesh Inverted(TPolygonMesh mesh);
TPolygonMesh AsPolygons(const TMesh& mesh);
// The polygons as triangles, each a fan from its first corner; no names.
TMesh Triangulated(const TPolygonMesh& polygons);

// The files. An OBJ object line "o NAME" comes first when a name is given.
std::string ObjText(const TPolygonMesh& mesh, const std::string& name = "");
// Binary STL: every triangle with three corners of its own.
std::string BinaryStl(const TMesh& mesh);
std::string AsciiPly(const TMesh& mesh);
std::string OffText(const TMesh& mesh);

// An object of a glTF scene: a node that places its mesh.
struct TGltfObject {
    std::string Name;
    TMesh Mesh;
    TVec3 Translation{0, 0, 0};
    double Scale = 1;
};
// A glTF 2.0 file (.gltf) with the buffer embedded as base64, one node and
// one mesh for each object.
std::string GltfText(const std::vector<TGltfObject>& objects);
