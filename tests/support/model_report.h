// model_report.h - what the model tool's tests ask of its report.
#pragma once

#include <string>

#include "tools/model/model_check.h"

// True when one of the report's problems holds `words`.
inline bool HasProblem(const TModelReport& report, const std::string& words) {
    for (const std::string& p : report.Problems)
        if (p.find(words) != std::string::npos) return true;
    return false;
}
