// model_order.cpp - the faces of the shipped model, far first.
#include "tools/model/model_order.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/types/extended.h"
#include "core/gfx/vertex.h"
#include "tools/model/model_file.h"

void OrderFarFirst(TMesh& mesh) {
    InitTrigTables();
    // One RZ per point, at the point's index, so a face's corner numbers look it up directly.
    std::vector<double> rz;
    for (const TVec3& p : mesh.Points) {
        TVertex v{};
        v.X = p.X;
        v.Y = p.Y;
        v.Z = p.Z;
        v.Rotate(0, 0, 0);
        rz.push_back(v.RZ);
    }
    // A larger RZ is farther and lowers E: corners all at 50 give 540, all at -50 give 840.
    // Truncation makes 540.2 and 540.9 tie.
    auto depth = [&](const std::array<int, 3>& t) {
        return ExtTrunc(
            ((ExtFromDouble(690.0) - ExtFromDouble(rz[t[0]])) - ExtFromDouble(rz[t[1]])) -
            ExtFromDouble(rz[t[2]]));
    };
    std::stable_sort(mesh.Triangles.begin(), mesh.Triangles.end(),
                     [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
}

TMesh ShippedModel() {
    TMesh model = BuildModel(), back;
    if (ReadModelText(FormatModel(model), back) != 0) std::abort();  // the writer's own text
    // Only the coordinates are taken, as the names read back empty; sorting comes after, since
    // six-decimal rounding can change a truncated E.
    model.Points = back.Points;
    OrderFarFirst(model);
    return model;
}
