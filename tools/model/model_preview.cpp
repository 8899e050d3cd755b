// model_preview.cpp - a painter's-algorithm preview of the model.
#include "tools/model/model_preview.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

#include "core/types/extended.h"
#include "core/gfx/vertex.h"
#include "pc/vga.h"
#include "record/png_writer.h"

namespace {

// Steps the mesh through 360 small turns and writes a grey picture of the chosen ones. The turned
// points carry over from frame to frame, so each frame builds on the one before. For a picture,
// the faces are sorted by depth, those turned away are dropped, and the rest are painted over one
// another, one byte per pixel, before softening.
constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr int kShownRows = 191;

// Fills the triangle's pixels (centres on whole coordinates) inside the
// drawable area, columns 1..318 and rows 1..190.
void Fill(uint8_t* picture, const int* x, const int* y, uint8_t colour) {
    const int left = std::max(1, *std::min_element(x, x + 3)),
              right = std::min(318, *std::max_element(x, x + 3));
    const int top = std::max(1, *std::min_element(y, y + 3));
    const int bottom = std::min(kShownRows - 1, *std::max_element(y, y + 3));
    for (int py = top; py <= bottom; ++py)
        for (int px = left; px <= right; ++px) {
            bool inside = true;
            // Points exactly on an edge count as inside, so neighbouring faces share those pixels
            // and the one drawn later keeps them.
            for (int k = 0; k < 3 && inside; ++k) {
                const int j = (k + 1) % 3;
                // Counter-clockwise on the screen: every edge has the point on its left.
                inside = (x[j] - x[k]) * (py - y[k]) - (y[j] - y[k]) * (px - x[k]) <= 0;
            }
            if (inside) picture[py * kWidth + px] = colour;
        }
}

// The demo's in-place 4-neighbour average.
void Soften(uint8_t* picture) {
    // Working in place, the pixels above and to the left are already averaged when read, so the
    // order of the loop shapes the result.
    for (int i = kWidth; i <= 63678; ++i)
        picture[i] = static_cast<uint8_t>(
            (picture[i - kWidth] + picture[i + kWidth] + picture[i - 1] + picture[i + 1]) >> 2);
}

}  // namespace

bool WritePreview(const TMesh& mesh, const std::string& dir, int every, int scale) {
    InitTrigTables();
    const int n = static_cast<int>(mesh.Points.size());
    std::vector<TVertex> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = {};
        v[i].X = mesh.Points[i].X;
        v[i].Y = mesh.Points[i].Y;
        v[i].Z = mesh.Points[i].Z;
        v[i].Rotate(0, 0, 0);
    }
    TDacEntry dac[256];
    for (int i = 0; i < 256; ++i)
        dac[i] = {static_cast<uint8_t>(i / 4), static_cast<uint8_t>(i / 4),
                  static_cast<uint8_t>(i / 4)};
    const int faces = static_cast<int>(mesh.Triangles.size());
    std::vector<int> order(faces), depth(faces);
    std::iota(order.begin(), order.end(), 0);
    for (int frame = 0; frame < 360; ++frame) {
        // `every` is a divisor here and must not be 0; 90 gives frames 0, 90, 180 and 270.
        if (frame % every == 0) {
            for (int f = 0; f < faces; ++f) {
                const auto& t = mesh.Triangles[f];
                depth[f] = ExtTrunc(((ExtFromDouble(690.0) - ExtFromDouble(v[t[0]].RZ)) -
                                     ExtFromDouble(v[t[1]].RZ)) -
                                    ExtFromDouble(v[t[2]].RZ));
            }
            // `order` is carried over from the last picture, so faces of equal depth keep their
            // places from there.
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return depth[a] < depth[b]; });
            std::vector<uint8_t> picture(kWidth * kHeight, 0);
            for (int f : order) {
                const auto& t = mesh.Triangles[f];
                int x[3], y[3];
                for (int c = 0; c < 3; ++c) {
                    x[c] = v[t[c]].ScreenX();
                    y[c] = v[t[c]].ScreenY();
                }
                const int cross = (x[0] - x[1]) * (y[2] - y[1]) - (x[1] - x[2]) * (y[1] - y[0]);
                // Only the low 16 bits count: 40000 becomes -25536, and that face is skipped too.
                // A positive value also matches the winding that Fill expects.
                if (static_cast<int16_t>(cross) <= 5) continue;
                // Depth 600 gives 300 - 255 = 45; 511 or less gives black, and 1010 or more gives
                // 250.
                const int shade = std::clamp(depth[f] / 2 - 255, 0, 250);
                Fill(picture.data(), x, y, static_cast<uint8_t>(shade));
            }
            Soften(picture.data());
            // Softening bleeds the last drawn row into the one below, which must be black again.
            std::fill(picture.begin() + kShownRows * kWidth, picture.end(), 0);
            char name[64];
            std::snprintf(name, sizeof name, "/model_%03d.png", frame);
            if (!WritePng((dir + name).c_str(), picture.data(), dac, scale)) return false;
        }
        // Skipped frames turn too, so frame n always shows n turns.
        for (TVertex& p : v) p.Rotate(1, 1, 1);
    }
    return true;
}
