// model_file.cpp - writing and reading back the text of a model file.
#include "tools/model/model_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "demo/model.h"

namespace {

// Six decimals, without a negative zero.
void PutNumber(std::string& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    if (std::strtod(text, nullptr) == 0) std::snprintf(text, sizeof text, "%.6f", 0.0);
    out += ' ';
    out += text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A cursor over the text that reads whitespace-separated tokens.
struct TReader {
    const std::string& Text;
    size_t At = 0;

    std::string Token() {
        while (At < Text.size() && IsSpace(Text[At])) ++At;
        const size_t start = At;
        while (At < Text.size() && !IsSpace(Text[At])) ++At;
        return Text.substr(start, At - start);
    }
    bool Integer(long& v) {
        const std::string t = Token();
        char* end = nullptr;
        errno = 0;
        v = std::strtol(t.c_str(), &end, 10);
        return !t.empty() && !*end && !errno;
    }
    bool Real(double& v) {
        const std::string t = Token();
        char* end = nullptr;
        v = std::strtod(t.c_str(), &end);
        return !t.empty() && !*end && std::isfinite(v);
    }
    void SkipLine() {
        while (At < Text.size() && Text[At] != '\n' && Text[At] != '\r') ++At;
        if (At < Text.size() && Text[At] == '\r') ++At;
        if (At < Text.size() && Text[At] == '\n') ++At;
    }
};

}  // namespace

std::string FormatModel(const TMesh& mesh) {
    std::string out;
    for (size_t i = 0; i < mesh.Points.size(); ++i) {
        out += std::to_string(i);
        PutNumber(out, mesh.Points[i].X);
        PutNumber(out, mesh.Points[i].Y);
        PutNumber(out, mesh.Points[i].Z);
        out += "  " + mesh.Names[i] + "\n";
    }
    for (const auto& t : mesh.Triangles)
        out += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) +
               " 0 0 0\n";
    return out;
}

bool ParseModel(const std::string& text, TMesh& mesh, std::string& error) {
    TReader in{text};
    mesh = {};
    mesh.Points.assign(kVertexCount, {0, 0, 0});
    mesh.Names.assign(kVertexCount, "");
    std::vector<bool> seen(kVertexCount, false);
    for (int r = 0; r < kVertexCount; ++r) {
        long k;
        TVec3 p;
        if (!in.Integer(k) || !in.Real(p.X) || !in.Real(p.Y) || !in.Real(p.Z)) {
            error = "vertex record " + std::to_string(r) + " is malformed";
            return false;
        }
        if (k < 0 || k >= kVertexCount || seen[k]) {
            error = "vertex record " + std::to_string(r) + " has a bad or repeated index";
            return false;
        }
        seen[k] = true;
        mesh.Points[k] = p;
        const size_t nameStart = in.At;
        in.SkipLine();
        std::string name = text.substr(nameStart, in.At - nameStart);
        while (!name.empty() && IsSpace(name.back())) name.pop_back();
        while (!name.empty() && IsSpace(name.front())) name.erase(0, 1);
        mesh.Names[k] = name;
    }
    for (int f = 0; f < kFaceCount; ++f) {
        long v[6];
        for (long& x : v)
            if (!in.Integer(x)) {
                error = "face record " + std::to_string(f) + " is malformed";
                return false;
            }
        for (int c = 0; c < 3; ++c)
            if (v[c] < 0 || v[c] >= kVertexCount) {
                error = "face record " + std::to_string(f) + " has a corner outside 0..269";
                return false;
            }
        mesh.Triangles.push_back(
            {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])});
    }
    return true;
}
