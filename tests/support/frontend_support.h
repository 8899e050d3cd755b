// frontend_support.h - helpers shared by the window and terminal tests: a
// model to show, a program on the search path, waiting for a condition.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

// Puts a model into `dir` as vexa.dmo: the shipped one, or, while only the
// empty placeholder is shipped, a torus of 270 vertices and 528 faces.
inline void WriteViewableModel(const std::string& dir) {
    CopyShippedModel(dir);
    if (!ReadFile(dir + "/vexa.dmo").empty()) return;
    constexpr int kRings = 15, kSegments = 18;
    std::string text;
    char line[128];
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const double a = 2 * M_PI * i / kRings, b = 2 * M_PI * j / kSegments;
            std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f\r\n", i * kSegments + j,
                          (50 + 20 * std::cos(b)) * std::cos(a),
                          (50 + 20 * std::cos(b)) * std::sin(a), 20 * std::sin(b));
            text += line;
        }
    int faces = 0;
    for (int i = 0; i < kRings && faces < 528; ++i)
        for (int j = 0; j < kSegments && faces < 528; ++j, faces += 2) {
            const int p = i * kSegments + j, q = (i + 1) % kRings * kSegments + j;
            const int s = i * kSegments + (j + 1) % kSegments;
            const int t = (i + 1) % kRings * kSegments + (j + 1) % kSegments;
            std::snprintf(line, sizeof line, "%d %d %d 0 0 0\r\n%d %d %d 0 0 0\r\n", p, q, t, p, t,
                          s);
            text += line;
        }
    WriteFile(dir + "/vexa.dmo", text);
}

// True when `name` is a program on the search path.
inline bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command (standard output only).
inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Waits until `done()` holds, for at most `seconds`; its last answer.
template <typename F>
bool WaitFor(F done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}
