// terminal_encode.h - helpers of the terminal encoder's tests: the
// parameters of a control sequence, and one redraw encoded as a string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/terminal_cells.h"

// The numbers of a control sequence's parameters ("12;34"), -1 for a
// private marker ('?').
inline std::vector<int> CsiParameters(const std::string& params) {
    std::vector<int> p;
    for (size_t k = 0; k <= params.size();) {
        const size_t e = std::min(params.find(';', k), params.size());
        p.push_back(params[k] == '?' ? -1 : std::atoi(params.c_str() + k));
        k = e + 1;
    }
    return p;
}

// One redraw of `screen` through `dac` by EncodeTerminalFrame.
inline std::string Encode(const uint8_t* screen, const TDacEntry* dac, int columns, int rows,
                          bool full) {
    static std::vector<char> out(4 << 20);
    return std::string(
        out.data(), EncodeTerminalFrame(screen, dac, columns, rows, full, out.data(), out.size()));
}
