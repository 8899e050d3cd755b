// model_surface_test.cpp - the steps by which vexa-make-model --from makes
// a model, in this process: closed surfaces from triangle soups, the count
// plan, refinement, padding and its check, the edge collapse, the fit to
// the turn, and the exact orientation sign of the crossing test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/demo/model.h"
#include "tests/support/mesh_files.h"
#include "tests/support/model_report.h"
#include "tests/support/test_support.h"
#include "tools/model/model_check.h"
#include "tools/model/model_collapse.h"
#include "tools/model/model_file.h"
#include "tools/model/model_fit.h"
#include "tools/model/model_order.h"
#include "tools/model/model_orientation.h"
#include "tools/model/model_surface.h"

namespace {

// The mesh with three points of its own for every face, as STL holds it.
TMesh Soup(const TMesh& mesh) {
    TMesh soup;
    for (const auto& t : mesh.Triangles) {
        const int base = static_cast<int>(soup.Points.size());
        for (int c : t) {
            soup.Points.push_back(mesh.Points[c]);
            soup.Names.push_back("soup");
        }
        soup.Triangles.push_back({base, base + 1, base + 2});
    }
    return soup;
}

TMesh Shifted(TMesh mesh, TVec3 by) {
    for (TVec3& p : mesh.Points) p = Add(p, by);
    return mesh;
}

TEST(CountPlan, ReachesTheDemosCountsWithTheLeastPadding) {
    for (int chi = -300; chi <= 300; ++chi) {
        const TCountPlan plan = PlanCounts(chi);
        if (!plan.Possible) continue;
        EXPECT_EQ(plan.Vertices + plan.PaddingVertices, kVertexCount) << chi;
        EXPECT_EQ(plan.Faces + plan.PaddingFaces, kFaceCount) << chi;
        // A closed surface of characteristic chi, and padding that can use
        // every padding vertex, three to a point face.
        EXPECT_EQ(plan.Faces, 2 * plan.Vertices - 2 * chi) << chi;
        EXPECT_GE(3 * plan.PaddingFaces, plan.PaddingVertices) << chi;
        // One vertex more would not do.
        const int v = plan.Vertices + 1, f = 2 * v - 2 * chi;
        EXPECT_FALSE(v <= kVertexCount && f <= kFaceCount &&
                     3 * (kFaceCount - f) >= kVertexCount - v)
            << chi;
    }
    // One ball, a torus, the shipped model's shape.
    EXPECT_EQ(PlanCounts(2).Faces, 526);
    EXPECT_EQ(PlanCounts(0).Faces, 524);
    EXPECT_EQ(PlanCounts(6).PaddingFaces, 0);
    EXPECT_EQ(PlanCounts(6).PaddingVertices, 0);
    // Beyond the counts: a surface with 120 holes, 140 balls.
    EXPECT_FALSE(PlanCounts(2 - 2 * 120).Possible);
    EXPECT_FALSE(PlanCounts(2 * 140).Possible);
}

struct TSoup {
    const char* Name;
    TMesh (*Make)();
    const char* Error;  // words of the reason, or nullptr when it makes surfaces
    int Surfaces;
    int Vertices;
    int Turned;  // faces whose winding changes
};

void PrintTo(const TSoup& c, std::ostream* os) { *os << c.Name; }

const TSoup kSoups[] = {
    {"a cube of triangles with corners of their own", [] { return Soup(Triangulated(Cube())); },
     nullptr, 1, 8, 0},
    {"a cube wound inward", [] { return Triangulated(Inverted(Cube())); }, nullptr, 1, 8, 12},
    {"a cube with every third face turned",
     [] {
         TMesh cube = Triangulated(Cube());
         for (size_t f = 0; f < cube.Triangles.size(); f += 3)
             std::swap(cube.Triangles[f][1], cube.Triangles[f][2]);
         return cube;
     },
     nullptr, 1, 8, 4},
    {"corners a millionth apart",
     [] {
         TMesh cube = Soup(Triangulated(Cube()));
         for (size_t i = 0; i < cube.Points.size(); i += 2) cube.Points[i].X += 1e-6;
         return cube;
     },
     nullptr, 1, 8, 0},
    {"two cubes that touch at a corner",
     [] {
         TMesh both = Triangulated(Cube());
         Append(both, Shifted(Triangulated(Cube()), {2, 2, 2}));
         return both;
     },
     nullptr, 2, 16, 0},
    {"a face twice and a face with a corner twice",
     [] {
         TMesh cube = Triangulated(Cube());
         cube.Triangles.push_back(cube.Triangles[4]);
         cube.Triangles.push_back({0, 0, 5});
         return cube;
     },
     nullptr, 1, 8, 0},
    {"an open box",
     [] {
         TMesh cube = Triangulated(Cube());
         cube.Triangles.resize(10);
         return cube;
     },
     "the surface is not closed: 4 edges belong to one face only", 0, 0, 0},
    {"three faces on one edge",
     [] {
         TMesh cube = Triangulated(Cube());
         cube.Points.push_back({0, 0, 5});
         cube.Names.push_back("");
         cube.Triangles.push_back({0, 1, 8});
         return cube;
     },
     "the surface branches: 1 edge is shared by more than two faces", 0, 0, 0},
    {"a flat sheet, both sides",
     [] {
         TMesh sheet;
         sheet.Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
         sheet.Names.assign(3, "");
         sheet.Triangles = {{0, 1, 2}, {0, 2, 1}};
         return sheet;
     },
     "no face is left", 0, 0, 0},
};

class ClosedSurfaces : public ::testing::TestWithParam<TSoup> {};

TEST_P(ClosedSurfaces, AreWoundOutwardOrRefusedWithTheReason) {
    TMesh mesh = GetParam().Make();
    TCleanUp cleanUp;
    std::string error;
    const bool made = MakeClosedSurfaces(mesh, cleanUp, error);
    if (GetParam().Error) {
        EXPECT_FALSE(made);
        EXPECT_EQ(error.rfind(GetParam().Error, 0), 0u) << error;
        return;
    }
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(IsClosedSurface(mesh));
    EXPECT_EQ(ShapeOf(mesh).Surfaces, GetParam().Surfaces);
    EXPECT_EQ(static_cast<int>(mesh.Points.size()), GetParam().Vertices);
    EXPECT_EQ(mesh.Triangles.size(), 12u * GetParam().Surfaces);
    EXPECT_EQ(cleanUp.FlippedFaces, GetParam().Turned);
    // Each face outward: its normal points away from the centre of its cube.
    for (const auto& t : mesh.Triangles) {
        const TVec3 a = mesh.Points[t[0]], b = mesh.Points[t[1]], c = mesh.Points[t[2]];
        const TVec3 middle = Scale(Add(Add(a, b), c), 1.0 / 3);
        const TVec3 centre = middle.X + middle.Y + middle.Z > 3 ? TVec3{2, 2, 2} : TVec3{0, 0, 0};
        EXPECT_GT(Dot(Cross(Sub(b, a), Sub(c, a)), Sub(middle, centre)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Soups, ClosedSurfaces, ::testing::ValuesIn(kSoups), TCaseName());

TEST(RefineMesh, SplitsEdgesOnTheSurfaceUpToTheCount) {
    const TMesh gem = Bipyramid();
    TMesh refined = gem;
    RefineMesh(refined, 265);
    EXPECT_EQ(refined.Points.size(), 265u);
    EXPECT_EQ(refined.Triangles.size(), 526u);
    EXPECT_TRUE(IsClosedSurface(refined));
    EXPECT_EQ(ShapeOf(refined).EulerCharacteristic, ShapeOf(gem).EulerCharacteristic);
    // Every new point on the old surface, every old point kept, and the
    // same volume.
    EXPECT_LT(LargestDistance(refined, gem), 1e-12);
    EXPECT_LT(LargestDistance(gem, refined), 1e-12);
    EXPECT_NEAR(SignedVolume6(refined.Points, refined.Triangles),
                SignedVolume6(gem.Points, gem.Triangles), 1e-9);
}

// The model of the refined double pyramid, padded, fitted and as the file
// holds it.
TMesh PaddedGem() {
    TMesh mesh = Bipyramid();
    const TCountPlan plan = PlanCounts(ShapeOf(mesh).EulerCharacteristic);
    RefineMesh(mesh, plan.Vertices);
    PadMesh(mesh, plan);
    FitToTurn(mesh, {.Padding = true});
    OrderFarFirst(mesh);
    TMesh back;
    if (ReadModelText(FormatModel(mesh), back) != 0) return {};
    return back;
}

TEST(Padding, PassesOnlyTheRulesOfPaddedModels) {
    const TMesh model = PaddedGem();
    ASSERT_EQ(model.Points.size(), static_cast<size_t>(kVertexCount));
    TModelReport report;
    EXPECT_TRUE(CheckModel(model, report, {.Padding = true})) << DescribeReport(report);
    EXPECT_EQ(report.PaddingFaces, 2);
    EXPECT_EQ(report.PaddingVertices, 5);
    EXPECT_TRUE(FitsTheTurn(report)) << DescribeReport(report);
    // The shipped model's rules take the point faces for degenerate ones.
    EXPECT_FALSE(CheckModel(model, report));
    EXPECT_TRUE(HasProblem(report, "is degenerate")) << DescribeReport(report);
}

struct TPaddingFault {
    const char* Name;
    void (*Make)(TMesh&);
    const char* Problem;
};

void PrintTo(const TPaddingFault& c, std::ostream* os) { *os << c.Name; }

// The first point face of `mesh` on padding vertices alone.
int PointFace(const TMesh& mesh) {
    std::vector<bool> onSurface(kVertexCount, false);
    for (int f = 0; f < kFaceCount; ++f)
        if (!IsPointFace(mesh, f))
            for (int c : mesh.Triangles[f]) onSurface[c] = true;
    for (int f = 0; f < kFaceCount; ++f) {
        const auto& t = mesh.Triangles[f];
        if (IsPointFace(mesh, f) && !onSurface[t[0]] && !onSurface[t[1]] && !onSurface[t[2]])
            return f;
    }
    return -1;
}

const TPaddingFault kPaddingFaults[] = {
    {"a point face off the surface",
     [](TMesh& m) {
         // Its copies moved together, to a point of no vertex.
         const auto t = m.Triangles[PointFace(m)];
         for (int c : t) m.Points[c] = Add(m.Points[c], {0.5, 0.25, 0.125});
     },
     "lies on no vertex of the surface"},
    {"a padding face with corners on a line",
     [](TMesh& m) {
         const auto t = m.Triangles[PointFace(m)];
         m.Points[t[1]] = Add(m.Points[t[0]], {1, 1, 1});
         m.Points[t[2]] = Add(m.Points[t[0]], {2, 2, 2});
     },
     "is degenerate"},
    {"padding vertices that no face uses",
     [](TMesh& m) {
         // The point face on one of its copies alone.
         auto& t = m.Triangles[PointFace(m)];
         t = {t[0], t[0], t[0]};
     },
     "is not used by any face"},
};

class PaddingFault : public ::testing::TestWithParam<TPaddingFault> {};

TEST_P(PaddingFault, IsReported) {
    TMesh model = PaddedGem();
    ASSERT_GE(PointFace(model), 0);
    GetParam().Make(model);
    TModelReport report;
    EXPECT_FALSE(CheckModel(model, report, {.Padding = true}));
    EXPECT_TRUE(HasProblem(report, GetParam().Problem)) << DescribeReport(report);
}

INSTANTIATE_TEST_SUITE_P(Faults, PaddingFault, ::testing::ValuesIn(kPaddingFaults), TCaseName());

TEST(FitToTurn, TakesTheLargestSizeThatKeepsTheMargins) {
    TMesh model = PaddedGem();
    TModelReport report;
    MeasureTurn(model, report, {.Padding = true});
    EXPECT_TRUE(FitsTheTurn(report));
    for (TVec3& p : model.Points) p = Scale(p, 1.01);
    MeasureTurn(model, report, {.Padding = true});
    EXPECT_FALSE(FitsTheTurn(report));
}

TEST(CollapseEdges, KeepsTheSurfacesClosedApartAndWhole) {
    // A ball beside a tetrahedron, which no collapse may take apart.
    TMesh mesh = Sphere({0, 0, 0}, 1, 24, 15);
    Append(mesh, Shifted(Tetrahedra(1), {1.5, 0, 0}));
    const TSurfaceShape shape = ShapeOf(mesh);
    double error = 0;
    EXPECT_EQ(CollapseEdges(mesh, 304, 0.2, error), 304);
    EXPECT_EQ(mesh.Triangles.size(), 304u);
    EXPECT_TRUE(IsClosedSurface(mesh));
    EXPECT_EQ(ShapeOf(mesh).Surfaces, shape.Surfaces);
    EXPECT_EQ(ShapeOf(mesh).EulerCharacteristic, shape.EulerCharacteristic);
    EXPECT_EQ(CrossingPairs(mesh), 0);
    EXPECT_GT(error, 0);
    EXPECT_LE(error, 0.2);
    // The tetrahedron is whole: four points beyond x = 1.2.
    EXPECT_EQ(
        std::count_if(mesh.Points.begin(), mesh.Points.end(), [](TVec3 p) { return p.X > 1.2; }),
        4);
    // No collapse moves a curved surface by nothing.
    TMesh ball = Sphere({0, 0, 0}, 1, 24, 15);
    EXPECT_EQ(CollapseEdges(ball, 304, 0, error), 720);
}

TEST(CrossingPairs, CountsAsTheCheckDoes) {
    TMesh model = ShippedModel();
    EXPECT_EQ(CrossingPairs(model), 0);
    // A ball of the shipped model pushed into its knot.
    TVec3 centre{0, 0, 0};
    int count = 0;
    for (size_t i = 0; i < model.Points.size(); ++i)
        if (model.Names[i] == "ball-b") centre = Add(centre, model.Points[i]), ++count;
    centre = Scale(centre, 1.0 / count);
    for (size_t i = 0; i < model.Points.size(); ++i)
        if (model.Names[i] == "ball-b")
            model.Points[i] = Add(Sub(model.Points[i], centre), model.Points[0]);
    TModelReport report;
    EXPECT_FALSE(CheckModel(model, report));
    const long crossings = CrossingPairs(model);
    EXPECT_GT(crossings, 0);
    EXPECT_TRUE(HasProblem(report, std::to_string(crossings) + " pairs of faces pass through"))
        << DescribeReport(report) << crossings;
}

// The exact sign needs 128-bit integers (not on i686).
#if defined(__SIZEOF_INT128__)
// Points of whole numbers below 2^40: their determinant is exact in 128
// bits, and beyond what doubles hold.
int ExactSign(const std::array<int64_t, 3> (&p)[4]) {
    __int128 u[3], v[3], w[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = p[1][i] - p[0][i];
        v[i] = p[2][i] - p[0][i];
        w[i] = p[3][i] - p[0][i];
    }
    const __int128 det = u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
                         u[2] * (v[0] * w[1] - v[1] * w[0]);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

TEST(OrientationSign, IsExactForPointsOnOnePlaneAndBesideIt) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> coordinate(-(int64_t{1} << 30), int64_t{1} << 30);
    std::uniform_int_distribution<int64_t> small(-100, 100);
    int zeros = 0, wrongByDoubles = 0;
    for (int n = 0; n < 2000; ++n) {
        std::array<int64_t, 3> p[4];
        for (int i = 0; i < 3; ++i)
            for (auto& c : p[i]) c = coordinate(random);
        // The fourth point on the plane of the others, or one step beside it.
        const int64_t s = small(random), t = small(random);
        for (int k = 0; k < 3; ++k)
            p[3][k] = p[0][k] + s * (p[1][k] - p[0][k]) + t * (p[2][k] - p[0][k]);
        p[3][n % 3] += n % 4 == 0 ? 0 : (n % 4 == 1 ? 1 : -1);
        TVec3 q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = {static_cast<double>(p[i][0]), static_cast<double>(p[i][1]),
                    static_cast<double>(p[i][2])};
        const int expected = ExactSign(p);
        ASSERT_EQ(OrientationSign(q[0], q[1], q[2], q[3]), expected) << n;
        zeros += expected == 0;
        const TVec3 u = Sub(q[1], q[0]), v = Sub(q[2], q[0]), w = Sub(q[3], q[0]);
        const double plain = Dot(u, Cross(v, w));
        wrongByDoubles += (plain > 0) - (plain < 0) != expected;
    }
    // The cases are the hard ones: many on the plane, many that doubles
    // get wrong.
    EXPECT_GT(zeros, 100);
    EXPECT_GT(wrongByDoubles, 100);
}
#endif  // __SIZEOF_INT128__

}  // namespace
