// model_fit.cpp - the scale of a model, by bisection over the turn.
#include "tools/model/model_fit.h"

#include <cmath>
#include <vector>

bool FitsTheTurn(const TModelReport& r) {
    return r.MinColumn >= kFitMinColumn && r.MaxColumn <= kFitMaxColumn && r.MinRow >= kFitMinRow &&
           r.MaxRow <= kFitMaxRow && r.MinRZ + 230 >= kFitEyeDistance &&
           r.ShadedShare >= kFitShadedShare;
}

double FitToTurn(TMesh& mesh, TCheckRules rules) {
    const std::vector<TVec3> base = mesh.Points;
    double radius = 0;
    for (const TVec3& p : base) radius = std::max(radius, Length(p));
    auto fits = [&](double factor) {
        for (size_t i = 0; i < base.size(); ++i) mesh.Points[i] = Scale(base[i], factor);
        TModelReport report;
        MeasureTurn(mesh, report, rules);
        return FitsTheTurn(report);
    };
    // At most a radius of 200, which keeps every point 30 in front of the
    // eye, so that the projection never faults; no model that large keeps
    // the margins.
    double lo = 0, hi = radius > 0 ? 200 / radius : 0;
    if (hi > 0 && fits(hi)) lo = hi;
    for (int step = 0; step < 40 && lo < hi; ++step) {
        const double mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    // A thousandth below the edge, so that the six decimals of the file
    // cannot take a corner across it.
    lo *= 0.999;
    if (lo > 0 && !fits(lo)) lo = 0;
    for (size_t i = 0; i < base.size(); ++i) mesh.Points[i] = Scale(base[i], lo);
    return lo;
}
