// model_reduce.cpp - meshoptimizer's simplifiers and the edge collapse,
// each result taken only while it keeps the surfaces closed.
#include "tools/model/model_reduce.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdio>

#include "tools/model/model_collapse.h"
#include "tools/model/model_surface.h"

namespace {

// Which simplifier of meshoptimizer.
enum class TSimplifier { kSimplify, kSloppy };

// The mesh that meshoptimizer gives for `target` faces, on the points of
// `mesh`; `error` is its own estimate, relative to the mesh's extent.
TMesh Simplified(const TMesh& mesh, TSimplifier simplifier, size_t target, float maxError,
                 float& error) {
    std::vector<float> positions;
    for (const TVec3& p : mesh.Points) {
        positions.push_back(static_cast<float>(p.X));
        positions.push_back(static_cast<float>(p.Y));
        positions.push_back(static_cast<float>(p.Z));
    }
    std::vector<unsigned> indices;
    for (const auto& t : mesh.Triangles)
        for (int c : t) indices.push_back(static_cast<unsigned>(c));
    std::vector<unsigned> out(indices.size());
    error = 0;
    const size_t count =
        simplifier == TSimplifier::kSimplify
            ? meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(),
                               mesh.Points.size(), 3 * sizeof(float), 3 * target, maxError, 0,
                               &error)
            : meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(),
                                     mesh.Points.size(), 3 * sizeof(float), 3 * target, maxError,
                                     &error);
    // The points that the faces left keep their order.
    TMesh result;
    std::vector<int> to(mesh.Points.size(), -1);
    for (size_t i = 0; i < count; i += 3) {
        std::array<int, 3> t;
        for (int c = 0; c < 3; ++c) t[c] = static_cast<int>(out[i + c]);
        result.Triangles.push_back(t);
        for (int c : t) to[c] = 0;
    }
    for (size_t v = 0; v < mesh.Points.size(); ++v)
        if (to[v] == 0) {
            to[v] = static_cast<int>(result.Points.size());
            result.Points.push_back(mesh.Points[v]);
            result.Names.push_back(mesh.Names[v]);
        }
    for (auto& t : result.Triangles)
        for (int& c : t) c = to[c];
    return result;
}

bool SameShape(const TMesh& a, const TMesh& b) {
    const TSurfaceShape sa = ShapeOf(a), sb = ShapeOf(b);
    return sa.Surfaces == sb.Surfaces && sa.EulerCharacteristic == sb.EulerCharacteristic;
}

std::string Step(const char* what, size_t from, size_t to, double error) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %zu -> %zu faces (its error estimate %.2f%%)", what, from,
                  to, 100 * error);
    return text;
}

}  // namespace

bool ReduceMesh(TMesh& mesh, int faces, double maxError, TReduction& reduction) {
    const size_t target = static_cast<size_t>(faces);
    if (mesh.Triangles.size() <= target) return true;
    // meshoptimizer's estimates are relative to the largest side of the box,
    // which is at most its diagonal.
    const float bound = static_cast<float>(maxError);
    // meshopt_simplify, aiming higher each time its result is not closed.
    for (size_t aim = target; aim < mesh.Triangles.size(); aim *= 2) {
        float error = 0;
        TMesh result = Simplified(mesh, TSimplifier::kSimplify, aim, bound, error);
        if (!IsClosedSurface(result) || !SameShape(result, mesh) || CrossingPairs(result)) continue;
        reduction.Steps.push_back(
            Step("meshopt_simplify", mesh.Triangles.size(), result.Triangles.size(), error));
        mesh = std::move(result);
        break;
    }
    if (mesh.Triangles.size() <= target) return true;
    // meshopt_simplifySloppy, where meshopt_simplify stops short.
    {
        float error = 0;
        TMesh result = Simplified(mesh, TSimplifier::kSloppy, target, bound, error);
        if (!result.Triangles.empty() && result.Triangles.size() < mesh.Triangles.size() &&
            IsClosedSurface(result) && SameShape(result, mesh) && !CrossingPairs(result)) {
            reduction.Steps.push_back(Step("meshopt_simplifySloppy", mesh.Triangles.size(),
                                           result.Triangles.size(), error));
            mesh = std::move(result);
        }
    }
    if (mesh.Triangles.size() <= target) return true;
    // The last steps by the edge collapse: on a large mesh first without
    // the test against every face, down to a few times the faces wanted.
    const size_t before = mesh.Triangles.size();
    const double diagonal = BoxDiagonal(mesh);
    double error = 0, largest = 0;
    if (mesh.Triangles.size() > 8 * target) {
        CollapseEdges(mesh, 4 * faces, maxError * diagonal, error, false);
        largest = error;
        if (CrossingPairs(mesh)) return false;
    }
    const int reached = CollapseEdges(mesh, faces, maxError * diagonal, error);
    largest = std::max(largest, error);
    if (mesh.Triangles.size() < before)
        reduction.Steps.push_back(Step("edge collapse", before, mesh.Triangles.size(),
                                       diagonal > 0 ? largest / diagonal : 0));
    return reached <= faces;
}
