// make_model_test.cpp - vexa-make-model --from run as a subprocess on
// meshes that the tests write in other programs' formats: each either
// becomes a model that vexa-record runs for a full turn, all its vertices
// used and the faces that face the viewer wound outward, or fails with a
// message that names the file and the reason, writing nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/demo/model.h"
#include "core/gfx/vertex.h"
#include "tests/support/mesh_files.h"
#include "tests/support/test_support.h"
#include "tools/model/model_check.h"
#include "tools/model/model_file.h"

namespace {

std::string MakeModelPath() { return VEXA_MAKE_MODEL_PATH; }

// The files in `dir`, by name.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `p` lies inside the closed surfaces of `mesh`, point faces left
// out: the parity of the faces that a ray from `p` meets, by the majority
// of three rays, so that a ray through an edge cannot decide it.
bool Inside(const TMesh& mesh, TVec3 p) {
    const TVec3 rays[3] = {Normalized({0.5773, 0.5779, 0.5767}),
                           Normalized({-0.2673, 0.8017, -0.5349}),
                           Normalized({0.8321, -0.1110, 0.5436})};
    int inside = 0;
    for (const TVec3& d : rays) {
        int meets = 0;
        for (const auto& t : mesh.Triangles) {
            const TVec3 a = mesh.Points[t[0]];
            const TVec3 e1 = Sub(mesh.Points[t[1]], a), e2 = Sub(mesh.Points[t[2]], a);
            const TVec3 h = Cross(d, e2);
            const double det = Dot(e1, h);
            if (std::fabs(det) < 1e-12) continue;  // parallel, or a point face
            const TVec3 s = Sub(p, a);
            const double u = Dot(s, h) / det;
            const TVec3 q = Cross(s, e1);
            const double v = Dot(d, q) / det;
            if (u < 0 || v < 0 || u + v > 1) continue;
            if (Dot(e2, q) / det > 0) ++meets;
        }
        inside += meets % 2;
    }
    return inside >= 2;
}

// The faces that the face pass draws in the first frame (Cross > 5).
std::vector<int> DrawnAtStart(const TMesh& mesh) {
    InitTrigTables();
    std::vector<TVertex> v(mesh.Points.size());
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = {};
        v[i].X = mesh.Points[i].X;
        v[i].Y = mesh.Points[i].Y;
        v[i].Z = mesh.Points[i].Z;
        v[i].Rotate(0, 0, 0);
    }
    std::vector<int> drawn;
    for (size_t f = 0; f < mesh.Triangles.size(); ++f) {
        const auto& t = mesh.Triangles[f];
        const int x1 = v[t[0]].ScreenX(), y1 = v[t[0]].ScreenY(), x2 = v[t[1]].ScreenX(),
                  y2 = v[t[1]].ScreenY(), x3 = v[t[2]].ScreenX(), y3 = v[t[2]].ScreenY();
        if (static_cast<int16_t>((x1 - x2) * (y3 - y2) - (x2 - x3) * (y2 - y1)) > 5)
            drawn.push_back(static_cast<int>(f));
    }
    return drawn;
}

TGltfObject Object(const std::string& name, TMesh mesh, TVec3 at, double scale) {
    return {name, std::move(mesh), at, scale};
}

struct TConversion {
    const char* Name;
    const char* File;
    std::string (*Bytes)();
    int Surfaces;      // closed surfaces of the model
    const char* Step;  // words of the report that say how it reached the counts
};

void PrintTo(const TConversion& c, std::ostream* os) { *os << c.Name; }

const TConversion kConversions[] = {
    {"cube_in_obj_wound_inward", "cube.obj", [] { return ObjText(Inverted(Cube()), "cube"); }, 1,
     "12 faces turned to face outward"},
    {"stl_sphere_without_shared_vertices", "ball.stl",
     [] {
         return BinaryStl(Sphere({0, 0, 0}, 3, 24, 15));
     },
     1, "meshopt_simplify: 720 -> 526"},
    {"ply_torus_of_2304_faces", "ring.ply", [] { return AsciiPly(Torus(2, 0.7, 48, 24)); }, 1,
     "meshopt_simplify: 2304 -> 524"},
    // meshoptimizer's simplification to 524 faces takes coils through each
    // other; its 1048 faces are taken, and the edge collapse does the rest.
    {"stl_spring_of_close_coils", "spring.stl", [] { return BinaryStl(Spring()); }, 1,
     "edge collapse: 1048 -> 524"},
    {"gltf_of_two_objects", "pair.gltf",
     [] {
         return GltfText({Object("box", Triangulated(Cube()), {-3, 0, 0}, 1),
                          Object("ball", Sphere({0, 0, 0}, 1, 8, 5), {3, 0.5, 0}, 1.5)});
     },
     2, "refined: 217 longest edges"},
    {"off_of_12_triangles", "gem.off", [] { return OffText(Bipyramid()); }, 1,
     "refined: 257 longest edges"},
};

class MakeModelFrom : public ::testing::TestWithParam<TConversion> {
  protected:
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};

TEST_P(MakeModelFrom, WritesAModelThatRunsAFullTurn) {
    const TConversion& c = GetParam();
    ASSERT_FALSE(Dir.empty());
    WriteFile(Dir + "/" + c.File, c.Bytes());
    const TRunResult made =
        RunProgram({MakeModelPath(), "--from", c.File, "--preview", "pictures"}, Dir, 120);
    ASSERT_EQ(made.Status, 0) << made.Stderr << made.Stdout;
    EXPECT_EQ(made.Stderr, "");
    EXPECT_NE(made.Stdout.find(std::string("source: ") + c.File), std::string::npos) << made.Stdout;
    EXPECT_NE(made.Stdout.find(c.Step), std::string::npos) << made.Stdout;
    EXPECT_NE(made.Stdout.find("over a full turn: columns"), std::string::npos) << made.Stdout;
    EXPECT_NE(made.Stdout.find("model passes\nwrote vexa.dmo\n"), std::string::npos) << made.Stdout;
    // The model, the source and the preview's twelve pictures; no
    // temporary file is left.
    std::vector<std::string> expected{c.File, "pictures", "vexa.dmo"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Dir), expected);
    EXPECT_EQ(FilesIn(Dir + "/pictures").size(), 12u);

    TMesh model;
    const int status = ReadModel(Dir + "/vexa.dmo", model);
    ASSERT_EQ(status, 0) << DescribeLoadFailure(status);
    TModelReport report;
    EXPECT_TRUE(CheckModel(model, report, {.Padding = true})) << DescribeReport(report);
    EXPECT_EQ(report.Objects, c.Surfaces);
    std::vector<bool> used(kVertexCount, false);
    for (const auto& t : model.Triangles)
        for (int corner : t) used[corner] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), kVertexCount);

    // Every face drawn in the first frame is wound outward: a point just
    // off it on the side of its normal is outside the solid, one on the
    // other side inside.
    const std::vector<int> drawn = DrawnAtStart(model);
    // At least one side of a cube.
    EXPECT_GT(drawn.size(), static_cast<size_t>(kFaceCount / 8));
    for (int f : drawn) {
        const auto& t = model.Triangles[f];
        const TVec3 a = model.Points[t[0]], b = model.Points[t[1]], cc = model.Points[t[2]];
        const TVec3 centre = Scale(Add(Add(a, b), cc), 1.0 / 3);
        const TVec3 normal = Normalized(Cross(Sub(b, a), Sub(cc, a)));
        EXPECT_FALSE(Inside(model, Add(centre, Scale(normal, 0.05)))) << "face " << f;
        EXPECT_TRUE(Inside(model, Sub(centre, Scale(normal, 0.05)))) << "face " << f;
    }

    // vexa-record runs a full turn of it without an error report.
    const TRunResult run = RunProgram({RecordPath(), "--frames", "360"}, Dir, 120);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_EQ(run.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Meshes, MakeModelFrom, ::testing::ValuesIn(kConversions), TCaseName());

struct TBadSource {
    const char* Name;
    const char* File;
    std::string (*Bytes)();  // nullptr: no file of that name, or a folder
    bool Folder;
    int Status;
    const char* Reason;  // words of the message after "vexa-make-model: FILE: "
};

void PrintTo(const TBadSource& c, std::ostream* os) { *os << c.Name; }

const TBadSource kBadSources[] = {
    {"missing_file", "gone.obj", nullptr, false, 2, "cannot read it: No such file or directory"},
    {"a_folder", "folder.obj", nullptr, true, 2, "cannot read it: Is a directory"},
    {"unknown_format", "notes.xyz",
     [] {
         std::string bytes;
         for (int i = 0; i < 500; ++i) bytes += static_cast<char>((i * 7919) % 251);
         return bytes;
     },
     false, 2, "assimp cannot read it: No suitable reader found"},
    {"broken_stl", "cut.stl",
     // A header for 100 triangles and the bytes of none.
     [] { return std::string(80, ' ') + std::string("\x64\0\0\0", 4) + std::string(10, '\0'); },
     false, 2, "assimp cannot read it"},
    {"empty_mesh", "empty.obj", [] { return std::string("# nothing but words\n\n\n\n\n\n"); },
     false, 1, "it holds no mesh"},
    {"points_without_faces", "points.obj",
     [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"); }, false, 1,
     "it holds 4 vertices but no faces"},
    {"non_finite_coordinate", "nan.stl",
     [] {
         TMesh ball = Sphere({0, 0, 0}, 1, 6, 4);
         ball.Points[3].X = NAN;
         return BinaryStl(ball);
     },
     false, 1, "has a coordinate that is not a finite number"},
    {"open_surface", "open.obj",
     [] {
         TPolygonMesh cube = Cube();
         cube.Faces.pop_back();
         return ObjText(cube);
     },
     false, 1, "the surface is not closed: 4 edges belong to one face only"},
    {"too_many_surfaces", "parts.obj", [] { return ObjText(AsPolygons(Tetrahedra(70))); }, false, 1,
     "cannot be brought to 270 vertices and 528 faces: its 70 closed surfaces need"},
    {"surfaces_through_each_other", "overlap.ply",
     [] {
         TMesh both = Sphere({0, 0, 0}, 1, 12, 8);
         Append(both, Sphere({1, 0, 0}, 1, 12, 8));
         return AsciiPly(both);
     },
     false, 1, "its surfaces pass through each other"},
};

class MakeModelFromBad : public ::testing::TestWithParam<TBadSource> {
  protected:
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};

TEST_P(MakeModelFromBad, FailsNamingTheFileAndLeavesTheModelAsItWas) {
    const TBadSource& c = GetParam();
    ASSERT_FALSE(Dir.empty());
    if (c.Bytes) WriteFile(Dir + "/" + c.File, c.Bytes());
    if (c.Folder) std::filesystem::create_directory(Dir + "/" + c.File);
    const std::string before = "0 1 2 3 an earlier model\n";
    WriteFile(Dir + "/vexa.dmo", before);
    const TRunResult r = RunProgram({MakeModelPath(), "--from", c.File}, Dir, 60);
    EXPECT_EQ(r.Status, c.Status) << r.Stderr;
    const std::string prefix = std::string("vexa-make-model: ") + c.File + ": ";
    EXPECT_EQ(r.Stderr.rfind(prefix, 0), 0u) << r.Stderr;
    EXPECT_NE(r.Stderr.find(c.Reason, prefix.size()), std::string::npos) << r.Stderr;
    EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 1) << r.Stderr;
    EXPECT_EQ(ReadFile(Dir + "/vexa.dmo"), before);
    std::vector<std::string> expected{"vexa.dmo"};
    if (c.Bytes || c.Folder) expected.insert(expected.begin(), c.File);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MakeModelFromBad, ::testing::ValuesIn(kBadSources), TCaseName());

// -o names the model; the file is replaced whole, with the permissions of
// a file made as usual.
TEST(MakeModelFromOutput, ReplacesTheFileNamedByDashO) {
    const TTempDir temp;
    const std::string dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    WriteFile(dir + "/gem.off", OffText(Bipyramid()));
    WriteFile(dir + "/mine.dmo", "an earlier model\n");
    const TRunResult r =
        RunProgram({MakeModelPath(), "--from", "gem.off", "-o", dir + "/mine.dmo"}, dir, 60);
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_NE(r.Stdout.find("wrote " + dir + "/mine.dmo\n"), std::string::npos);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"gem.off", "mine.dmo"}));
    TMesh model;
    EXPECT_EQ(ReadModel(dir + "/mine.dmo", model), 0);
    WriteFile(dir + "/plain", "");
    struct stat made, plain;
    ASSERT_EQ(stat((dir + "/mine.dmo").c_str(), &made), 0);
    ASSERT_EQ(stat((dir + "/plain").c_str(), &plain), 0);
    EXPECT_EQ(made.st_mode & 0777, plain.st_mode & 0777) << std::oct << made.st_mode;
    // The shipped model's check rejects the padding; --padded takes it.
    const TRunResult strict = RunProgram({MakeModelPath(), "--check", "mine.dmo"}, dir, 60);
    EXPECT_EQ(strict.Status, 1);
    EXPECT_NE(strict.Stdout.find("is degenerate"), std::string::npos) << strict.Stdout;
    const TRunResult padded =
        RunProgram({MakeModelPath(), "--check", "mine.dmo", "--padded"}, dir, 60);
    EXPECT_EQ(padded.Status, 0) << padded.Stdout;
    EXPECT_NE(padded.Stdout.find("padding: 2 point faces"), std::string::npos) << padded.Stdout;
}

// --from takes no FILE and no --check, -o goes with --from alone and
// --padded with --check alone: the usage, status 2, nothing written.
TEST(MakeModelFromOptions, WrongCombinationsGiveTheUsage) {
    const TTempDir temp;
    const std::string dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    WriteFile(dir + "/gem.off", OffText(Bipyramid()));
    const std::vector<std::vector<std::string>> cases = {
        {"--from", "gem.off", "--check", "vexa.dmo"},
        {"--from", "gem.off", "other.dmo"},
        {"--from", "gem.off", "--padded"},
        {"-o", "other.dmo", "vexa.dmo"},
        {"--padded", "vexa.dmo"},
        {"--from"},
    };
    for (std::vector<std::string> args : cases) {
        std::string line;
        for (const std::string& a : args) line += " " + a;
        args.insert(args.begin(), MakeModelPath());
        const TRunResult r = RunProgram(args, dir, 60);
        EXPECT_EQ(r.Status, 2) << line;
        EXPECT_EQ(r.Stderr.rfind("usage: vexa-make-model", 0), 0u) << line << "\n" << r.Stderr;
        EXPECT_EQ(r.Stdout, "") << line;
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"gem.off"}) << line;
    }
}

}  // namespace
