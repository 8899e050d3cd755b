// model_tool_test.cpp - the model tool: the shipped model passes its
// checks, each check catches the fault it is there for, and a model file's
// text reads back unchanged through the demo's loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/demo/model.h"
#include "core/report/runtime_error.h"
#include "tests/support/model_report.h"
#include "tests/support/test_support.h"
#include "tools/model/model_check.h"
#include "tools/model/model_file.h"
#include "tools/model/model_geometry.h"
#include "tools/model/model_order.h"

namespace {

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Every point of the object called `name`.
template <typename F>
void ForObject(TMesh& mesh, const std::string& name, F change) {
    for (size_t i = 0; i < mesh.Points.size(); ++i)
        if (mesh.Names[i] == name) change(mesh.Points[i]);
}

TEST(ModelTool, ShippedModelPasses) {
    TModelReport report;
    EXPECT_TRUE(CheckModel(ShippedModel(), report)) << DescribeReport(report);
    EXPECT_EQ(report.Objects, 4);
    EXPECT_GT(report.FacingAtStart, 0);
}

struct TFault {
    const char* Name;
    void (*Make)(TMesh&);
    const char* Problem;  // words of the problem the check must report
};

void PrintTo(const TFault& c, std::ostream* os) { *os << c.Name; }

const TFault kFaults[] = {
    {"one face wound the other way",
     [](TMesh& m) { std::swap(m.Triangles[7][1], m.Triangles[7][2]); },
     "no face running it the other way"},
    {"a ball inside-out",
     [](TMesh& m) {
         for (auto& t : m.Triangles)
             if (m.Names[t[0]] == "ball-a") std::swap(t[1], t[2]);
     },
     "inside-out"},
    {"a face missing", [](TMesh& m) { m.Triangles.pop_back(); }, "instead of 270 and 528"},
    {"a vertex no face uses",
     [](TMesh& m) {
         for (auto& t : m.Triangles)
             for (int& c : t)
                 if (c == 0) c = 1;
     },
     "not used"},
    {"a ball pushed into the knot",
     [](TMesh& m) {
         const TVec3 knot = m.Points[0];
         TVec3 centre{0, 0, 0};
         ForObject(m, "ball-b", [&](TVec3& p) { centre = Add(centre, Scale(p, 1.0 / 30)); });
         ForObject(m, "ball-b", [&](TVec3& p) { p = Add(Sub(p, centre), knot); });
     },
     "pass through each other"},
    {"too large for the rows shown",
     [](TMesh& m) {
         for (TVec3& p : m.Points) p = Scale(p, 1.2);
     },
     "leave 1..189"},
    {"too far for the grey ramp",
     [](TMesh& m) {
         for (TVec3& p : m.Points) p.Z += 100;
     },
     "E in 512..1010"},
    {"too close to the eye",
     [](TMesh& m) {
         for (TVec3& p : m.Points) p = Scale(p, 1.6);
     },
     "too close to the eye"},
};

class ModelFault : public ::testing::TestWithParam<TFault> {};

TEST_P(ModelFault, IsReported) {
    TMesh mesh = ShippedModel();
    GetParam().Make(mesh);
    TModelReport report;
    EXPECT_FALSE(CheckModel(mesh, report));
    EXPECT_TRUE(HasProblem(report, GetParam().Problem)) << DescribeReport(report);
}

INSTANTIATE_TEST_SUITE_P(Faults, ModelFault, ::testing::ValuesIn(kFaults), TCaseName());

TEST(ModelFile, ReadsBackWhatItWrites) {
    const TMesh model = BuildModel();
    const std::string text = FormatModel(model);
    TMesh back;
    ASSERT_EQ(ReadModelText(text, back), 0);
    ASSERT_EQ(back.Points.size(), model.Points.size());
    for (size_t i = 0; i < model.Points.size(); ++i) {
        EXPECT_NEAR(back.Points[i].X, model.Points[i].X, 5e-7);
        EXPECT_NEAR(back.Points[i].Y, model.Points[i].Y, 5e-7);
        EXPECT_NEAR(back.Points[i].Z, model.Points[i].Z, 5e-7);
    }
    EXPECT_EQ(back.Triangles, model.Triangles);
    // One record a line, vertex lines ending in the object's name, faces as
    // "A B C 0 0 0", and no negative zero.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kVertexCount + kFaceCount);
    size_t line = 0;
    for (int i = 0; i < kVertexCount; ++i) {
        const std::string vertex = text.substr(line, text.find('\n', line) - line);
        EXPECT_EQ(vertex.substr(vertex.rfind("  ") + 2), model.Names[i]) << vertex;
        line = text.find('\n', line) + 1;
    }
    const auto& first = model.Triangles[0];
    EXPECT_EQ(text.substr(line, text.find('\n', line) - line),
              std::to_string(first[0]) + " " + std::to_string(first[1]) + " " +
                  std::to_string(first[2]) + " 0 0 0");
    EXPECT_EQ(text.find("-0.000000"), std::string::npos);
}

// The demo's loader converts 1.000444 step by step in the x87's 80-bit
// format and rounds it again to a double: one unit in the last place below
// the double nearest to the decimal, which strtod gives.
TEST(ModelFile, ReadsNumbersAsTheDemosLoaderDoes) {
    std::string text = FormatModel(BuildModel());
    const size_t x = text.find(' ') + 1;
    text.replace(x, text.find(' ', x) - x, "1.000444");
    const TTempDir dir;
    const std::string path = dir.Path() + "/knot.dmo";
    WriteFile(path, text);
    TMesh mesh;
    const int status = ReadModel(path, mesh);
    ASSERT_EQ(status, 0) << DescribeLoadFailure(status);
    EXPECT_EQ(Bits(mesh.Points[0].X), Bits(0x1.001d19157abb8p+0));
    EXPECT_NE(Bits(mesh.Points[0].X), Bits(std::strtod("1.000444", nullptr)));
}

// A malformed file ends the load with the loader's error number; one the
// loader takes, however odd, fails the checks.
TEST(ModelFile, RejectsTextOfAnotherForm) {
    const std::string good = FormatModel(BuildModel());
    const size_t faces = [&] {
        size_t at = 0;
        for (int i = 0; i < kVertexCount; ++i) at = good.find('\n', at) + 1;
        return at;
    }();
    const size_t second = good.find('\n') + 1;
    const struct {
        const char* Name;
        std::string Text;
        int Status;
    } cases[] = {
        {"ends early", good.substr(0, good.size() - 8), kErrorMalformedNumber},
        // Vertex 1, named by no record, stays at the origin.
        {"a repeated vertex index",
         good.substr(0, second) + "0" + good.substr(good.find(' ', second)), 0},
        {"a corner beyond 269", good.substr(0, faces) + "270" + good.substr(good.find(' ', faces)),
         kErrorIndexRange},
        {"a word for a coordinate", "0 1 two 3\n" + good.substr(good.find('\n') + 1),
         kErrorMalformedNumber},
    };
    for (const auto& c : cases) {
        TMesh mesh;
        const int status = ReadModelText(c.Text, mesh);
        EXPECT_EQ(status, c.Status) << c.Name << ": " << DescribeLoadFailure(status);
        TModelReport report;
        if (status == 0) {
            EXPECT_FALSE(CheckModel(mesh, report)) << c.Name;
        }
    }
}

}  // namespace
