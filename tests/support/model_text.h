// model_text.h - a valid model file as text, for the loader's tests in
// this process and the recorder's run as a subprocess.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/demo/model.h"

// Model coordinates of the fixture: quarter and half steps, exact in binary
// and in two decimals.
inline double FixtureX(int i) { return ((i * 7) % 41 - 20) * 0.25; }
inline double FixtureY(int i) { return ((i * 11) % 37 - 18) * 0.5; }
inline double FixtureZ(int i) { return ((i * 13) % 43 - 21) * 0.25; }

// A valid model as text: 270 vertex records in index order and 528 face
// records, one per line; a test changes only the pieces it is about.
struct TModelText {
    std::vector<std::string> VertexLines;
    std::vector<std::string> FaceLines;
    std::string Tail;  // after the last face record's line end
    std::string LineEnd = "\r\n";
    bool FinalLineEnd = true;  // a line end after the last face record

    TModelText() {
        char line[96];
        for (int i = 0; i < kVertexCount; ++i) {
            std::snprintf(line, sizeof line, "%d %.2f %.2f %.2f", i, FixtureX(i), FixtureY(i),
                          FixtureZ(i));
            VertexLines.push_back(line);
        }
        // The last three integers are read and dropped, whatever their value.
        for (int i = 0; i < kFaceCount; ++i) {
            std::snprintf(line, sizeof line, "%d %d %d -1 $FFFF 70000", i % 270, (i * 7 + 1) % 270,
                          (i * 13 + 2) % 270);
            FaceLines.push_back(line);
        }
    }
    std::string Text() const {
        std::string s;
        for (const auto& l : VertexLines) s += l + LineEnd;
        for (const auto& l : FaceLines) s += l + LineEnd;
        if (!FinalLineEnd) s.resize(s.size() - LineEnd.size());
        return s + Tail;
    }
};
