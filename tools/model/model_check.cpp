// model_check.cpp - static checks of the mesh and the checks over a full
// turn through the demo's transform.
#include "tools/model/model_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <utility>

#include "core/demo/model.h"
#include "core/types/extended.h"
#include "core/gfx/vertex.h"
#include "tools/model/model_orientation.h"

namespace {

// The frames that are judged: the pose after Rotate(0, 0, 0) and the 359 that follow it, one step
// apart.
constexpr int kTurnFrames = 360;
constexpr double kEye = 230;             // the eye sits at RZ = -230
constexpr double kMinEyeDistance = 100;  // RZ + 230 must stay above this
constexpr double kMinShadedShare = 2.0 / 3.0;

// The optional arguments are all doubles, so the conversions in `format` must be of the %f kind;
// counts are passed as doubles and printed with %.0f. Text beyond 255 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Pairs of faces without a common corner where an edge of one passes
// through the other: the surfaces cross themselves or each other. Faces
// marked in `skip` take no part.
long CrossingFaces(const TMesh& mesh, const std::vector<bool>& skip) {
    const auto& pt = mesh.Points;
    long crossings = 0;
    // g starts at f + 1, so a pair is tested once and no face meets itself. The work grows with
    // the square of the face count: 528 faces make 139128 pairs.
    for (size_t f = 0; f < mesh.Triangles.size(); ++f)
        for (size_t g = f + 1; g < mesh.Triangles.size(); ++g) {
            if (skip[f] || skip[g]) continue;
            const auto& a = mesh.Triangles[f];
            const auto& b = mesh.Triangles[g];
            bool shared = false;
            for (int i : a)
                for (int j : b) shared = shared || i == j;
            // Neighbours touch along their common corner or edge, which is no crossing. The test
            // goes by index, so faces that meet at two vertices with equal coordinates still go on
            // to TrianglesCross.
            if (shared) continue;
            const TVec3 ta[3] = {pt[a[0]], pt[a[1]], pt[a[2]]},
                        tb[3] = {pt[b[0]], pt[b[1]], pt[b[2]]};
            if (TrianglesCross(ta, tb)) ++crossings;
        }
    return crossings;
}

// Exact comparison without a tolerance: a padding vertex has to be a true copy of a surface
// vertex, and one that is merely close does not count.
bool SamePoint(TVec3 a, TVec3 b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

// The faces that the rules take as padding.
std::vector<bool> PaddingFaces(const TMesh& mesh, TCheckRules rules) {
    // Without the padding rule nothing is marked, so a point face goes through the surface checks
    // and is reported there as degenerate, its area being 0.
    std::vector<bool> padding(mesh.Triangles.size(), false);
    if (rules.Padding)
        for (size_t f = 0; f < padding.size(); ++f)
            padding[f] = IsPointFace(mesh, static_cast<int>(f));
    return padding;
}

// Finds the root of the set that holds i and shortens the path as it goes, so `parent` changes
// even on a lookup. With the chain 3 -> 2 -> 1 -> 0, Find(3) points 3 at 1, moves to 1 and ends at
// 0.
int Find(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Adds to `report` and expects it freshly cleared, since the extents and padding counts grow from
// their present values. Problems are gathered rather than ending the check, except for wrong
// counts. Face corners index the points unchecked, so they must name existing vertices.
void CheckMesh(const TMesh& mesh, TModelReport& report, TCheckRules rules) {
    auto& problems = report.Problems;
    if (mesh.Points.size() != kVertexCount || mesh.Triangles.size() != kFaceCount) {
        problems.push_back(Format("%.0f vertices and %.0f faces instead of %.0f and %.0f",
                                  static_cast<double>(mesh.Points.size()),
                                  static_cast<double>(mesh.Triangles.size()), kVertexCount,
                                  kFaceCount));
        // The loops below run to kVertexCount and kFaceCount, not to the sizes of the mesh, so
        // going on with other counts could read past its arrays.
        return;
    }
    for (const TVec3& p : mesh.Points) {
        report.ExtentX = std::max(report.ExtentX, std::fabs(p.X));
        report.ExtentY = std::max(report.ExtentY, std::fabs(p.Y));
        report.ExtentZ = std::max(report.ExtentZ, std::fabs(p.Z));
        report.Radius = std::max(report.Radius, Length(p));
    }
    // `used` takes in the corners of all faces, `onSurface` those of faces that are not padding.
    // The difference between them gives the padding vertices.
    std::vector<bool> used(kVertexCount, false), onSurface(kVertexCount, false);
    const std::vector<bool> padding = PaddingFaces(mesh, rules);
    std::map<std::pair<int, int>, int> edges;  // directed edge -> its face
    report.SmallestArea = INFINITY;
    for (int f = 0; f < kFaceCount; ++f) {
        const auto& t = mesh.Triangles[f];
        for (int c : t) used[c] = true;
        // A point face has no area and its edges have no length, so it would upset both the edge
        // map and the smallest area.
        if (padding[f]) {
            ++report.PaddingFaces;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            onSurface[t[c]] = true;
            // Face 4, 7, 9 enters 4-7, 7-9 and 9-4, and its neighbour across the first edge must
            // enter 7-4. A second 4-7 means that a neighbour is wound the other way or that too
            // many faces share the edge. The map keeps the first face.
            if (!edges.emplace(std::make_pair(t[c], t[(c + 1) % 3]), f).second)
                problems.push_back(
                    Format("face %.0f repeats the edge %.0f-%.0f in the same direction", f, t[c],
                           t[(c + 1) % 3]));
        }
        const TVec3& a = mesh.Points[t[0]];
        // Half the length of the cross product of two sides: sides of 3 and 4 at a right angle
        // give 12 / 2 = 6.
        const double area = Length(Cross(Sub(mesh.Points[t[1]], a), Sub(mesh.Points[t[2]], a))) / 2;
        report.SmallestArea = std::min(report.SmallestArea, area);
        if (area < 1e-3) problems.push_back(Format("face %.0f is degenerate", f));
    }
    for (int v = 0; v < kVertexCount; ++v)
        if (!used[v]) problems.push_back(Format("vertex %.0f is not used by any face", v));
    // Padding lies on a vertex of the surface.
    if (report.PaddingFaces == kFaceCount) problems.push_back("every face is a point face");
    // This needs a pass of its own, because onSurface is complete only after all faces have been
    // seen.
    for (int f = 0; f < kFaceCount; ++f) {
        if (!padding[f]) continue;
        // One corner is enough, since IsPointFace has found all three to be equal.
        const TVec3 point = mesh.Points[mesh.Triangles[f][0]];
        bool found = false;
        for (int v = 0; v < kVertexCount && !found; ++v)
            found = onSurface[v] && SamePoint(mesh.Points[v], point);
        if (!found)
            problems.push_back(Format("point face %.0f lies on no vertex of the surface", f));
    }
    for (int v = 0; v < kVertexCount; ++v)
        if (used[v] && !onSurface[v]) ++report.PaddingVertices;
    // Closed and consistently wound: every edge is met once in each direction.
    std::vector<int> parent(kFaceCount);
    // Each face starts as a set of its own, and the loop below joins the faces on both sides of an
    // edge. The sets that remain are the separate surfaces; surfaces that merely touch at a vertex
    // stay apart.
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& [edge, face] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end()) {
            problems.push_back(
                Format("edge %.0f-%.0f of face %.0f has no face running it the other way",
                       edge.first, edge.second, face));
            continue;
        }
        // An edge is met once from either side, so this join runs twice. The second time both
        // roots are the same and the root is simply set to itself.
        parent[Find(parent, face)] = Find(parent, back->second);
    }
    // Outward: each closed surface encloses a positive volume.
    std::map<int, std::vector<std::array<int, 3>>> objects;
    // Padding faces were never joined to anything and would each count as an object, so they are
    // left out.
    for (int f = 0; f < kFaceCount; ++f)
        if (!padding[f]) objects[Find(parent, f)].push_back(mesh.Triangles[f]);
    report.Objects = static_cast<int>(objects.size());
    // Only the sign matters here. A volume of exactly 0 fails too, as such a surface has no
    // inside.
    for (const auto& [root, triangles] : objects)
        if (SignedVolume6(mesh.Points, triangles) <= 0)
            problems.push_back(Format("the surface of face %.0f is inside-out", root));
    if (const long crossings = CrossingFaces(mesh, padding))
        problems.push_back(
            Format("%.0f pairs of faces pass through each other", static_cast<double>(crossings)));
}

// What the turn found wrong, face-frame by face-frame.
struct TTurnFaults {
    // Sums over faces and frames: one face that is wrong throughout the turn adds 360.
    long UndrawnFront = 0, DrawnBack = 0, Misjudged = 0, Wrapped = 0, DrawnPadding = 0;
};

// Measures before it rotates, so frame 0 is the starting pose. The numbers go into `report`, while
// the faults are returned for the caller to judge. The mesh must have the demo's counts.
TTurnFaults Turn(const TMesh& mesh, TModelReport& report, TCheckRules rules) {
    TTurnFaults faults;
    const std::vector<bool> padding = PaddingFaces(mesh, rules);
    const long surfaceFaces = std::count(padding.begin(), padding.end(), false);
    InitTrigTables();
    static TVertex v[kVertexCount];
    for (int i = 0; i < kVertexCount; ++i) {
        // The array is static and still holds the last pose of an earlier call, so each vertex is
        // cleared before its coordinates are set.
        v[i] = {};
        v[i].X = mesh.Points[i].X;
        v[i].Y = mesh.Points[i].Y;
        v[i].Z = mesh.Points[i].Z;
        v[i].Rotate(0, 0, 0);
    }
    // MeasureTurn passes its report on uncleared, so the turn's fields are reset here. The limits
    // start at the opposite extremes so that the first vertex replaces them.
    report.MinColumn = report.MinRow = INT32_MAX;
    report.MaxColumn = report.MaxRow = INT32_MIN;
    report.MinRZ = INFINITY;
    report.MaxRZ = -INFINITY;
    report.MinE = INT32_MAX;
    report.MaxE = INT32_MIN;
    report.FacingAtStart = 0;
    report.EdgeOn = 0;
    report.MaxAbsCross = 0;
    long shaded = 0;
    for (int frame = 0; frame < kTurnFrames; ++frame) {
        int16_t sx[kVertexCount], sy[kVertexCount];
        for (int i = 0; i < kVertexCount; ++i) {
            sx[i] = v[i].ScreenX();
            sy[i] = v[i].ScreenY();
            report.MinColumn = std::min<int>(report.MinColumn, sx[i]);
            report.MaxColumn = std::max<int>(report.MaxColumn, sx[i]);
            report.MinRow = std::min<int>(report.MinRow, sy[i]);
            report.MaxRow = std::max<int>(report.MaxRow, sy[i]);
            report.MinRZ = std::min(report.MinRZ, v[i].RZ);
            report.MaxRZ = std::max(report.MaxRZ, v[i].RZ);
        }
        for (int f = 0; f < kFaceCount; ++f) {
            const int a = mesh.Triangles[f][0], b = mesh.Triangles[f][1], c = mesh.Triangles[f][2];
            const int32_t cross32 =
                (sx[a] - sx[b]) * (sy[c] - sy[b]) - (sx[b] - sx[c]) * (sy[b] - sy[a]);
            // Cross is cut to 16 bits for the drawing test, while cross32 keeps the full value.
            // Corners (10,0), (0,0), (0,10) give 100, a drawn face; in reverse order they give
            // -100. A value of 40000 would become -25536 and the face would vanish, which Wrapped
            // counts.
            const int16_t cross = static_cast<int16_t>(cross32);
            if (padding[f]) {
                if (cross > 5) ++faults.DrawnPadding;
                continue;
            }
            // The face pass's depth value and back-face test.
            const int32_t e = ExtTrunc(
                ((ExtFromDouble(690.0) - ExtFromDouble(v[a].RZ)) - ExtFromDouble(v[b].RZ)) -
                ExtFromDouble(v[c].RZ));
            // E is 690 less the three RZ values: 10, 20 and 30 give 630, which lies in the shaded
            // range. Faces nearer the eye have the larger E.
            report.MinE = std::min(report.MinE, e);
            report.MaxE = std::max(report.MaxE, e);
            if (e >= 512 && e <= 1010) ++shaded;
            report.MaxAbsCross = std::max<long>(report.MaxAbsCross, std::labs(cross32));
            if (cross32 != cross) ++faults.Wrapped;
            if (frame == 0 && cross > 5) ++report.FacingAtStart;
            // Toward the eye by the outward normal of the rotated face ...
            const TVec3 pa{v[a].RX, v[a].RY, v[a].RZ}, pb{v[b].RX, v[b].RY, v[b].RZ},
                pc{v[c].RX, v[c].RY, v[c].RZ};
            const TVec3 normal = Cross(Sub(pb, pa), Sub(pc, pa));
            // Positive when the eye lies on the outer side of the face's plane. This relies on the
            // outward winding that CheckMesh has established.
            const double toward = Dot(normal, Sub({0, 0, -kEye}, pa));
            // ... and by the unrounded projection, which must agree in sign.
            auto px = [&](const TVertex& p) { return p.RX * kEye / (p.RZ + kEye) + 160; };
            // At RZ 0 a model unit is one pixel, so RY 40 lands on row 140; at RZ 230 it shrinks
            // to half, row 120.
            auto py = [&](const TVertex& p) { return p.RY * kEye / (p.RZ + kEye) + 100; };
            const double dx12 = px(v[a]) - px(v[b]), dy32 = py(v[c]) - py(v[b]);
            const double dx23 = px(v[b]) - px(v[c]), dy21 = py(v[b]) - py(v[a]);
            const double exact = dx12 * dy32 - dx23 * dy21;
            const double tolerance = 1e-9 * (std::fabs(dx12 * dy32) + std::fabs(dx23 * dy21));
            // Close to zero the sign is rounding noise, so values within the tolerance are not
            // compared.
            if (std::fabs(exact) > tolerance && (exact > 0) != (toward > 0)) ++faults.Misjudged;
            // Rounding each corner to a pixel moves the value by at most this.
            const double slack =
                std::fabs(dx12) + std::fabs(dy32) + std::fabs(dx23) + std::fabs(dy21) + 2;
            // A rounded difference is off by at most 1, so each product moves by at most the sum
            // of its factors plus 1. With dx12 = dy32 = 10 and the others 0, exact is 100 and
            // slack 22, so Cross is at least 78. The extra 5 matches the drawing test, Cross > 5.
            if (toward > 0 && exact > slack + 5) {
                if (cross <= 5) ++faults.UndrawnFront;
            } else if (toward <= 0 && exact < -slack) {
                if (cross > 5) ++faults.DrawnBack;
            } else {
                // Here rounding alone may decide whether the face is drawn, so either outcome is
                // accepted.
                ++report.EdgeOn;
            }
        }
        for (TVertex& p : v) p.Rotate(1, 1, 1);
    }
    // With nothing but padding there are no faces to divide by, and the share is 0.
    report.ShadedShare = surfaceFaces ? static_cast<double>(shaded) /
                                            (static_cast<double>(surfaceFaces) * kTurnFrames)
                                      : 0;
    return faults;
}

void CheckTurn(const TMesh& mesh, TModelReport& report, TCheckRules rules) {
    auto& problems = report.Problems;
    const TTurnFaults faults = Turn(mesh, report, rules);
    if (report.MinColumn < 1 || report.MaxColumn > 318)
        problems.push_back(
            Format("columns %.0f..%.0f leave 1..318", report.MinColumn, report.MaxColumn));
    if (report.MinRow < 1 || report.MaxRow > 189)
        problems.push_back(Format("rows %.0f..%.0f leave 1..189", report.MinRow, report.MaxRow));
    // The projection divides by RZ + 230, so a vertex near the eye would be blown up. RZ -130
    // leaves exactly 100 and passes.
    if (report.MinRZ + kEye < kMinEyeDistance)
        problems.push_back(Format("RZ comes down to %.3f, too close to the eye", report.MinRZ));
    if (report.ShadedShare < kMinShadedShare)
        problems.push_back(
            Format("only %.1f%% of the faces have E in 512..1010", 100 * report.ShadedShare));
    if (faults.Misjudged)
        problems.push_back(Format("%.0f face-frames wound against their normal", faults.Misjudged));
    if (faults.UndrawnFront)
        problems.push_back(
            Format("%.0f face-frames toward the viewer are not drawn", faults.UndrawnFront));
    if (faults.DrawnBack)
        problems.push_back(Format("%.0f face-frames turned away are drawn", faults.DrawnBack));
    if (faults.Wrapped)
        problems.push_back(Format("%.0f face-frames have a Cross beyond 16 bits", faults.Wrapped));
    if (faults.DrawnPadding)
        problems.push_back(
            Format("%.0f face-frames of point faces are drawn", faults.DrawnPadding));
}

}  // namespace

bool CheckModel(const TMesh& mesh, TModelReport& report, TCheckRules rules) {
    report = {};
    CheckMesh(mesh, report, rules);
    // The turn relies on the counts and the winding, so it runs only on a mesh without static
    // problems. Otherwise its numbers stay 0 in the report.
    if (report.Problems.empty()) CheckTurn(mesh, report, rules);
    return report.Problems.empty();
}

void MeasureTurn(const TMesh& mesh, TModelReport& report, TCheckRules rules) {
    // The faults are dropped on purpose: the caller gets the numbers, and Problems is left as it
    // was.
    Turn(mesh, report, rules);
}

bool IsPointFace(const TMesh& mesh, int f) {
    const auto& t = mesh.Triangles[f];
    return SamePoint(mesh.Points[t[0]], mesh.Points[t[1]]) &&
           SamePoint(mesh.Points[t[0]], mesh.Points[t[2]]);
}

std::string DescribeReport(const TModelReport& r) {
    std::string out;
    out += Format("objects: %.0f closed surfaces, smallest face area %.2f\n", r.Objects,
                  r.SmallestArea);
    out += Format("extent: |X| <= %.2f, |Y| <= %.2f, |Z| <= %.2f, radius <= %.2f\n", r.ExtentX,
                  r.ExtentY, r.ExtentZ, r.Radius);
    out += Format("over a full turn: columns %.0f..%.0f, rows %.0f..%.0f\n", r.MinColumn,
                  r.MaxColumn, r.MinRow, r.MaxRow);
    out += Format("RZ %.3f..%.3f (RZ + 230 >= %.3f)\n", r.MinRZ, r.MaxRZ, r.MinRZ + kEye);
    out += Format("E %.0f..%.0f, %.1f%% of face-frames in 512..1010\n", r.MinE, r.MaxE,
                  100 * r.ShadedShare);
    out += Format(
        "facing the viewer at frame 0 (Cross > 5): %.0f faces; largest |Cross| %.0f; "
        "edge-on face-frames %.0f\n",
        r.FacingAtStart, static_cast<double>(r.MaxAbsCross), static_cast<double>(r.EdgeOn));
    if (r.PaddingFaces)
        out += Format(
            "padding: %.0f point faces on vertices of the surface, %.0f vertices of their own\n",
            r.PaddingFaces, r.PaddingVertices);
    // The problems come last, in the order in which the checks found them.
    for (const std::string& p : r.Problems) out += "problem: " + p + "\n";
    return out;
}
