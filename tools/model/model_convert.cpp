// model_convert.cpp - the steps of vexa-make-model --from.
#include "tools/model/model_convert.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "tools/model/model_check.h"
#include "tools/model/model_fit.h"
#include "tools/model/model_import.h"
#include "tools/model/model_order.h"
#include "tools/model/model_reduce.h"
#include "tools/model/model_surface.h"

namespace {

// Formats one line of a report or message. vsnprintf cuts the text at 511 characters, but the
// newline is added afterwards, so even a cut line ends properly. Error messages built here take
// that newline off again with pop_back.
std::string Line(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

const char* Plural(long n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

// The mesh passes through in a fixed order: import, welding, crossing test, unit scale, reduction
// or refinement, distance measurement, padding, fitting, ordering. `model` is assigned only at the
// very end, so a failed conversion leaves it as it was, while `report` may already hold the lines
// of the steps that were done.
TConvertStatus ConvertMesh(const std::string& path, TMesh& model, std::string& report,
                           std::string& error) {
    report.clear();
    TMesh mesh;
    TImportReport imported;
    switch (ImportMesh(path, mesh, imported, error)) {
        case TImportStatus::kRead: break;
        case TImportStatus::kUnreadable: return kUnreadable;
        case TImportStatus::kNoMesh: return kNotConvertible;
    }
    report +=
        Line("source: %s: %d %s, %ld triangles on %ld vertices", path.c_str(), imported.Meshes,
             Plural(imported.Meshes, "mesh", "meshes"), imported.Triangles, imported.Vertices);
    if (imported.PointsAndLines)
        report += Line("  %ld points and lines left out", imported.PointsAndLines);

    TCleanUp cleanUp;
    if (!MakeClosedSurfaces(mesh, cleanUp, error)) return kNotConvertible;
    const TSurfaceShape shape = ShapeOf(mesh);
    // What the clean-up changed, where it changed anything.
    std::string changes;
    // Zero counts add nothing. Line ends its text with a newline, so it is popped to let the
    // entries join: counts of 2 and 1 give "2 faces turned to face outward; 1 repeated face
    // dropped".
    auto change = [&](int n, const char* one, const char* many) {
        if (n) changes += Line("%s%d %s", changes.empty() ? "" : "; ", n, Plural(n, one, many));
        if (n) changes.pop_back();
    };
    change(cleanUp.FlippedFaces, "face turned to face outward", "faces turned to face outward");
    change(cleanUp.DegenerateFaces, "degenerate face dropped", "degenerate faces dropped");
    change(cleanUp.RepeatedFaces, "repeated face dropped", "repeated faces dropped");
    change(cleanUp.SplitVertices, "vertex split where surfaces touch",
           "vertices split where surfaces touch");
    report += Line("welded: %d vertices, %zu faces%s%s%s", cleanUp.Vertices, mesh.Triangles.size(),
                   changes.empty() ? "" : " (", changes.c_str(), changes.empty() ? "" : ")");
    report += Line("shape: %d closed %s with %d %s through %s, Euler characteristic %d",
                   shape.Surfaces, Plural(shape.Surfaces, "surface", "surfaces"), shape.Holes(),
                   Plural(shape.Holes(), "hole", "holes"), Plural(shape.Surfaces, "it", "them"),
                   shape.EulerCharacteristic);
    if (const long crossings = CrossingPairs(mesh)) {
        error = Line(
            "its surfaces pass through each other (%ld pairs of faces), which vexa "
            "cannot draw back to front",
            crossings);
        error.pop_back();
        return kNotConvertible;
    }

    // Centred and a diagonal of 1 while it is simplified.
    const TVec3 centre = BoxCentre(mesh);
    const double size = BoxDiagonal(mesh);
    // Coordinates near the limit of a double can overflow the diagonal. Dividing by an infinite
    // size would bring every point to the origin.
    if (!std::isfinite(size)) {
        error = "its coordinates are too large to measure the mesh";
        return kNotConvertible;
    }
    // With a diagonal of 1, distances are fractions of the size, so kMaxSimplifyError applies
    // directly and a factor of 100 gives the percentages of the report.
    for (TVec3& p : mesh.Points) p = Scale(Sub(p, centre), 1 / size);
    // Copied after the scaling, so that the distances below compare two meshes of the same scale
    // and centre.
    const TMesh source = mesh;

    // In a closed triangle mesh two faces share each edge, so vertices - faces / 2 equals the
    // Euler characteristic. For a characteristic of 2, 528 faces go with 266 vertices.
    const TCountPlan plan = PlanCounts(shape.EulerCharacteristic);
    // The smallest closed surface is a tetrahedron, hence 4 faces for each.
    if (!plan.Possible || 4 * shape.Surfaces > plan.Faces) {
        // Too many surfaces for the faces, or too many holes for the vertices.
        error = "cannot be brought to 270 vertices and 528 faces: " +
                (shape.EulerCharacteristic > 0
                     ? Line("its %d closed surfaces need at least 4 vertices and 4 faces each, "
                            "more than the model holds",
                            shape.Surfaces)
                     : Line("its %d holes need more than 270 vertices for as few faces as 528",
                            shape.Holes()));
        error.pop_back();
        return kNotConvertible;
    }
    report += Line("counts: %d vertices and %d faces of the surface, %d and %d of padding",
                   plan.Vertices, plan.Faces, plan.PaddingVertices, plan.PaddingFaces);
    // Kept for the report, since the steps below change the mesh.
    const int vertices = static_cast<int>(mesh.Points.size());
    const int faces = static_cast<int>(mesh.Triangles.size());
    if (faces > plan.Faces) {
        TReduction reduction;
        const bool reached = ReduceMesh(mesh, plan.Faces, kMaxSimplifyError, reduction);
        // Added before the result is tested, so the report shows the steps of a failed reduction
        // too.
        for (const std::string& step : reduction.Steps) report += "  " + step + "\n";
        if (!reached) {
            error = Line(
                "cannot be brought to 270 vertices and 528 faces: simplification stops "
                "at %zu faces, where no step keeps the surfaces closed, clear of each "
                "other and within %.0f%% of their size",
                mesh.Triangles.size(), 100 * kMaxSimplifyError);
            error.pop_back();
            return kNotConvertible;
        }
    }
    // Up to the plan by splitting edges, also after a simplifier that went
    // below it.
    const int refinedFrom = static_cast<int>(mesh.Points.size());
    // Splitting an edge of a closed surface adds one vertex and two faces, so the vertex count
    // alone is enough as a target. From 100 vertices and 196 faces, 166 splits lead to 266 and
    // 528.
    RefineMesh(mesh, plan.Vertices);
    if (static_cast<int>(mesh.Points.size()) != plan.Vertices ||
        static_cast<int>(mesh.Triangles.size()) != plan.Faces || !IsClosedSurface(mesh)) {
        error =
            "cannot be brought to 270 vertices and 528 faces: the surface does not keep "
            "its shape";
        return kNotConvertible;
    }
    if (refinedFrom < plan.Vertices)
        report += Line("  refined: %d longest edges split at their midpoints",
                       plan.Vertices - refinedFrom);
    // Measured both ways, because a spike lost from the source shows only from source to model,
    // and a bulge added to the model only the other way. This has to come before the padding and
    // the final scale, which would distort the figures.
    const double error1 = LargestDistance(source, mesh), error2 = LargestDistance(mesh, source);
    report += Line(
        "surface: %d -> %d vertices, %d -> %d faces; largest distance from the "
        "source %.2f%% of its size (source to model %.2f%%, model to source %.2f%%)",
        vertices, plan.Vertices, faces, plan.Faces, 100 * std::max(error1, error2), 100 * error1,
        100 * error2);
    PadMesh(mesh, plan);
    // FitToTurn scales about the origin, which is why the mesh was centred first. The points were
    // already divided by `size`, so the factor from source to model is scale / size: a source 4
    // across and a scale of 200 give 50.
    const double scale = FitToTurn(mesh, {.Padding = true});
    report += Line(
        "placed: centre (%.6g, %.6g, %.6g) of the source at the origin, scaled by "
        "%.6g (%.2f units across)",
        centre.X, centre.Y, centre.Z, scale / size, scale);
    OrderFarFirst(mesh);
    model = std::move(mesh);
    return kConverted;
}
