// bench_model.cpp - the benchmarks' starting state: the shipped model, or a
// stand-in sphere while the shipped file is still empty.
#include "bench/bench_model.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "demo/captions.h"
#include "demo/main_routine.h"
#include "demo/model.h"
#include "gfx/framebuffer.h"
#include "gfx/vertex.h"
#include "platform/frontends/headless.h"

namespace {

bool Shipped = false;

// A UV sphere of radius 60 about the origin: 16 rings of 16 vertices plus
// the two poles (258), 12 spare vertices no face uses, and 16 * 2 + 15 * 32
// = 512 faces, the last 16 repeated to make 528; corners counter-clockwise
// seen from outside.
void MakeStandInSphere() {
    constexpr int kRings = 16, kSegments = 16;
    constexpr double kRadius = 60, kPi = 3.14159265358979323846;
    int v = 0;
    Vertices[v].X = 0, Vertices[v].Y = -kRadius, Vertices[v].Z = 0, ++v;
    for (int r = 0; r < kRings; ++r) {
        const double phi = kPi * (r + 1) / (kRings + 1);
        for (int s = 0; s < kSegments; ++s) {
            const double theta = 2 * kPi * s / kSegments;
            Vertices[v].X = kRadius * std::sin(phi) * std::cos(theta);
            Vertices[v].Y = -kRadius * std::cos(phi);
            Vertices[v].Z = kRadius * std::sin(phi) * std::sin(theta);
            ++v;
        }
    }
    const int south = v;
    Vertices[v].X = 0, Vertices[v].Y = kRadius, Vertices[v].Z = 0, ++v;
    auto ring = [](int r, int s) {
        return static_cast<int16_t>(1 + r * kSegments + (s + kSegments) % kSegments);
    };
    int f = 0;
    auto face = [&f](int16_t a, int16_t b, int16_t c) {
        Faces[f % kFaceCount] = {a, b, c, 0};
        ++f;
    };
    for (int s = 0; s < kSegments; ++s) face(0, ring(0, s + 1), ring(0, s));
    for (int r = 0; r + 1 < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            face(ring(r, s), ring(r, s + 1), ring(r + 1, s + 1));
            face(ring(r, s), ring(r + 1, s + 1), ring(r + 1, s));
        }
    for (int s = 0; s < kSegments; ++s)
        face(static_cast<int16_t>(south), ring(kRings - 1, s), ring(kRings - 1, s + 1));
    for (int k = 0; f < kFaceCount; ++k) face(Faces[k].A, Faces[k].B, Faces[k].C);
}

}  // namespace

void PrepareBenchSystem() {
    static THeadlessConfig config;
    config.Frames = 0xFFFFFFFFu;
    UseFrontEnd(HeadlessFrontEnd(config));
    InitTrigTables();

    const std::string assets = std::string(VEXA_SOURCE_DIR) + "/assets";
    FILE* file = std::fopen((assets + "/vexa.dmo").c_str(), "rb");
    long size = 0;
    if (file) {
        std::fseek(file, 0, SEEK_END);
        size = std::ftell(file);
        std::fclose(file);
    }
    if (size > 0) {
        char here[4096];
        if (!getcwd(here, sizeof here) || chdir(assets.c_str()) != 0) std::perror("assets");
        LoadModel();
        if (chdir(here) != 0) std::perror("cwd");
        Shipped = true;
    } else {
        MakeStandInSphere();
    }

    SetUpFrameLoop();
}

bool BenchUsesShippedModel() { return Shipped; }
