// model_fit.h - the size at which a model stays well inside the picture
// over the demo's full turn.
#pragma once

#include "tools/model/model_check.h"
#include "tools/model/model_geometry.h"

// The margins that FitToTurn keeps inside the bounds of CheckModel.
constexpr int kFitMinColumn = 5, kFitMaxColumn = 314;  // the check: 1..318
constexpr int kFitMinRow = 5, kFitMaxRow = 185;        // the check: 1..189
constexpr double kFitEyeDistance = 110;                // the check: RZ + 230 >= 100
constexpr double kFitShadedShare = 0.8;                // the check: 2/3 with E in 512..1010

// True when the turn's numbers in `report` (MeasureTurn) keep the margins.
bool FitsTheTurn(const TModelReport& report);

// Scales the points of `mesh`, a model of the demo's counts turning about
// the origin, by the largest factor with which the turn (under `rules`)
// keeps the margins; returns the factor, 0 when none does.
double FitToTurn(TMesh& mesh, TCheckRules rules);
