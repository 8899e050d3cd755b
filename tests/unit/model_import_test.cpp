// model_import_test.cpp - reading other programs' mesh files with assimp:
// every object placed by its node's transform, polygons cut into
// triangles, the points named after their objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/mesh_files.h"
#include "tests/support/test_support.h"
#include "tools/model/model_import.h"

namespace {

TEST(ImportMesh, PlacesEachObjectByItsNode) {
    const TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const TMesh ball = Sphere({0, 0, 0}, 1, 8, 5);
    TMesh box;
    const TPolygonMesh cube = Cube();
    box.Points = cube.Points;
    for (const auto& f : cube.Faces) {
        box.Triangles.push_back({f[0], f[1], f[2]});
        box.Triangles.push_back({f[0], f[2], f[3]});
    }
    const std::string path = dir.Path() + "/pair.gltf";
    WriteFile(path, GltfText({{"box", box, {-3, 0, 0}, 1}, {"ball", ball, {3, 0.5, -1}, 1.5}}));
    TMesh mesh;
    TImportReport report;
    std::string error;
    ASSERT_EQ(ImportMesh(path, mesh, report, error), TImportStatus::kRead) << error;
    EXPECT_EQ(report.Meshes, 2);
    EXPECT_EQ(report.Triangles, static_cast<long>(box.Triangles.size() + ball.Triangles.size()));
    EXPECT_EQ(mesh.Triangles.size(), box.Triangles.size() + ball.Triangles.size());
    // Each point of the ball, moved and scaled as its node says, is there
    // under the ball's name.
    for (const TVec3& p : ball.Points) {
        const TVec3 placed = Add(Scale(p, 1.5), {3, 0.5, -1});
        bool found = false;
        for (size_t i = 0; i < mesh.Points.size() && !found; ++i)
            found = mesh.Names[i] == "ball" && Length(Sub(mesh.Points[i], placed)) < 1e-5;
        EXPECT_TRUE(found) << placed.X << " " << placed.Y << " " << placed.Z;
    }
    EXPECT_EQ(std::count(mesh.Names.begin(), mesh.Names.end(), "box"), 8);
}

TEST(ImportMesh, CutsPolygonsIntoTriangles) {
    const TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/cube.obj";
    WriteFile(path, ObjText(Cube(), "cube:1"));
    TMesh mesh;
    TImportReport report;
    std::string error;
    ASSERT_EQ(ImportMesh(path, mesh, report, error), TImportStatus::kRead) << error;
    EXPECT_EQ(report.Meshes, 1);
    EXPECT_EQ(report.Triangles, 12);
    EXPECT_EQ(mesh.Triangles.size(), 12u);
    // A name is one word of the vertex line.
    for (const std::string& name : mesh.Names) EXPECT_EQ(name, "cube_1");
}

}  // namespace
