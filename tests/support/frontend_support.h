// frontend_support.h - helpers shared by the window and terminal tests: a
// program on the search path, a shell command's output, waiting for a
// condition, the recorder's bench line.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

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

// True when `text` holds a character of the terminal's picture: a block
// element (U+2580..U+259F) or a braille pattern (U+2800..U+28FF).
inline bool HasPictureSymbols(const std::string& text) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]),
                   b = static_cast<unsigned char>(text[i + 1]),
                   c = static_cast<unsigned char>(text[i + 2]);
        if (a == 0xE2 && ((b == 0x96 && c >= 0x80 && c <= 0x9F) || (b >= 0xA0 && b <= 0xA3)))
            return true;
    }
    return false;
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

// The frames that `text`, the whole standard error of vexa-record --bench,
// counts: it must be the one line "frames N  wall S s  R frames/s  U
// us/frame" with N from 1; -1 when it is anything else.
inline long long BenchLineFrames(const std::string& text) {
    static const std::regex kLine(
        "frames ([1-9][0-9]*)  wall [0-9]+\\.[0-9]{3} s  [0-9]+\\.[0-9] frames/s  "
        "[0-9]+\\.[0-9]{2} us/frame\n");
    std::smatch m;
    return std::regex_match(text, m, kLine) ? std::stoll(m[1].str()) : -1;
}
