// The face pass: the 16-bit back-face test, the shade and depth key with
// their thresholds and wraps, projection faults in face order; and the
// whole pass against the straightforward one over the shipped model's turn
// (the depth sort is depth_sort_test's).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "core/demo/depth_sort.h"
#include "core/demo/face_pass.h"
#include "core/demo/model.h"
#include "core/gfx/draw.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/vertex.h"
#include "tests/support/reference_impl.h"
#include "tests/support/test_support.h"

namespace {

// A vertex that projects to (x, y): at RZ = 0 the projection is the
// rotated point plus the screen centre.
TVertex OnScreen(int x, int y, double rz = 0) {
    TVertex v{};
    v.RX = x - 160;
    v.RY = y - 100;
    v.RZ = rz;
    return v;
}

// In a death test's child: the report goes to /dev/null, not the test log.
void QuietStdout() {
    const int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    close(fd);
}

class FacePassTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UseHeadlessForTests();
        InitTrigTables();
    }
    // Every face on vertex 269 alone, which projects to one point: no face
    // is drawn until a test gives it corners.
    void SetUp() override {
        ClearBuffer();
        for (TVertex& v : Vertices) v = OnScreen(50, 50);
        for (TFace& f : Faces) f = {269, 269, 269, 0};
    }
};

struct TCrossCase {
    const char* Name;
    int Ux, Uy, Wx, Wy;  // first and third corner relative to the second
    bool Drawn;
};

// Cross is u x w for u = first - second, w = third - second, in 16 bits.
TEST_F(FacePassTest, BackFaceTestOnTheWrapped16BitCross) {
    static uint8_t expected[kBufferBytes];
    const TCrossCase cases[] = {
        {"cross 5", 5, 0, 0, 1, false},
        {"cross 6", 6, 0, 0, 1, true},
        {"collinear", 5, 5, 10, 10, false},
        {"coincident", 0, 0, 0, 0, false},
        {"clockwise", 0, 6, 1, 0, false},
        {"clockwise, large", 0, 150, 150, 0, false},
        {"32,768 wraps to -32,768", 128, 0, 0, 256, false},
        {"65,542 wraps to 6", 256, 1, -6, 256, true},
        {"clockwise -65,530 wraps to 6", 256, 1, -6, -256, true},
    };
    const int sx = 100, sy = 80;
    for (const TCrossCase& c : cases) {
        ClearBuffer();
        if (c.Drawn) FlatTriangle(sx + c.Ux, sy + c.Uy, sx, sy, sx + c.Wx, sy + c.Wy, 77);
        std::memcpy(expected, Buffer, kBufferBytes);
        ClearBuffer();
        DrawFace(OnScreen(sx + c.Ux, sy + c.Uy), OnScreen(sx, sy), OnScreen(sx + c.Wx, sy + c.Wy),
                 77);
        EXPECT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0) << c.Name;
        if (c.Drawn) {
            EXPECT_NE(std::count(Buffer, Buffer + kBufferBytes, 77), 0) << c.Name;
        }
    }
}

// Face 0 gets the depth value E from its first corner's RZ (690 - RZ - 0 - 0),
// whose projection does not depend on RZ as its RX and RY are 0.
TEST_F(FacePassTest, ShadeAndDepthFromTheDepthValue) {
    struct TCase {
        int32_t E;
        uint8_t Shade;
        int16_t Depth;
    };
    const TCase cases[] = {{511, 0, 511},
                           {512, 1, 512},
                           {1009, 249, 1009},
                           {1010, 250, 1010},
                           {2000, 250, 2000},
                           {0, 0, 0},
                           {-1000, 0, -1000},
                           {-3, 0, -3},
                           // E div 2 kept in 16 bits: wrapped negative, wrapped positive
                           {65536 + 1200, 0, 1200},
                           {70000, 0, 4464},
                           {131072 + 1200, 250, 1200},
                           {-70000, 250, -4464}};
    for (const TCase& c : cases) {
        SetUp();
        Vertices[0] = OnScreen(160, 100, 690.0 - c.E);
        Vertices[1] = OnScreen(160, 110);
        Vertices[2] = OnScreen(170, 110);
        Faces[0] = {0, 1, 2, 0};
        std::memset(Buffer, 7, kBufferBytes);
        DrawModel();
        EXPECT_EQ(Faces[0].Depth, c.Depth) << "E " << c.E;
        EXPECT_EQ(Buffer[108 * kBufferWidth + 162], c.Shade) << "E " << c.E;
        EXPECT_EQ(Faces[1].Depth, 690) << "E " << c.E;
    }
}

// A face of shade 0 is drawn all the same: it covers what is under it.
TEST_F(FacePassTest, ShadeZeroStillCovers) {
    Vertices[0] = OnScreen(160, 100, 690.0 - 2000);
    Vertices[1] = OnScreen(160, 110);
    Vertices[2] = OnScreen(170, 110);
    Vertices[3] = OnScreen(160, 100, 690.0 - 100);
    Faces[0] = {0, 1, 2, 0};
    Faces[1] = {3, 1, 2, 0};
    DrawModel();
    EXPECT_EQ(std::count(Buffer, Buffer + kBufferBytes, 250), 0);
    EXPECT_EQ(std::count_if(Buffer, Buffer + kBufferBytes, [](uint8_t b) { return b != 0; }), 0);
}

// Each vertex is projected where a face first needs it, so the fault that
// ends the run is the one of the first face (in draw order) with a faulting
// corner; a faulting vertex that no face uses never faults.
TEST_F(FacePassTest, ProjectionFaultsInFaceOrder) {
    Vertices[10] = OnScreen(0, 0, -230);  // division by zero: 200
    Vertices[11] = OnScreen(0, 0);
    Vertices[11].RX = 1e12;               // rounding beyond 32 bits: 216
    Vertices[12] = OnScreen(0, 0, -230);  // used by no face
    Faces[100] = {0, 1, 10, 0};
    Faces[200] = {11, 1, 2, 0};
    EXPECT_EXIT((QuietStdout(), DrawModel()), ::testing::ExitedWithCode(200), "");
    Faces[50] = {2, 11, 3, 0};
    EXPECT_EXIT((QuietStdout(), DrawModel()), ::testing::ExitedWithCode(216), "");
    Faces[50] = Faces[100] = Faces[200] = {0, 1, 2, 0};
    DrawModel();  // vertex 12 is never projected
}

// The first fault in draw order ends the pass with its own number, whatever
// comes after it: an index out of range (either end, any corner), a depth
// value beyond 32 bits, a projection through the eye or beyond 32 bits (at
// the first face that uses the vertex); at the first face, the second, in
// the middle and at the last, alone and ahead of a fault of another kind.
TEST_F(FacePassTest, FirstFaultInDrawOrderAtAnyFace) {
    enum TKind { kIndexHigh, kIndexNegative, kIndexAtC, kDepth, kThroughEye, kProjection32 };
    const uint16_t codes[] = {kErrorIndexRange,       kErrorIndexRange,     kErrorIndexRange,
                              kErrorInvalidOperation, kErrorDivisionByZero, kErrorInvalidOperation};
    // Vertices 20..22 fault as the kinds need; the other faces use 0..2.
    auto place = [](TKind kind, int face) {
        TFace& f = Faces[face];
        switch (kind) {
            case kIndexHigh: f = {0, kVertexCount, 1, 0}; break;
            case kIndexNegative: f = {-1, 0, 1, 0}; break;
            case kIndexAtC: f = {0, 1, 32767, 0}; break;
            case kDepth: f = {20, 1, 2, 0}; break;         // 690 - 3e9 - ...: beyond 32 bits
            case kThroughEye: f = {0, 1, 21, 0}; break;    // RZ = -230 at the third corner
            case kProjection32: f = {0, 22, 2, 0}; break;  // RX = 1e12 at the second corner
        }
    };
    struct TCase {
        TKind First;
        int At;
        int Later;  // a face after it with another kind of fault, or -1
    };
    const TCase cases[] = {{kIndexHigh, 0, -1},    {kIndexNegative, 1, 527},
                           {kIndexAtC, 527, -1},   {kDepth, 0, 1},
                           {kDepth, 263, -1},      {kThroughEye, 1, 2},
                           {kThroughEye, 527, -1}, {kProjection32, 263, 400},
                           {kProjection32, 0, -1}, {kIndexHigh, 300, 301}};
    for (const TCase& c : cases) {
        SetUp();
        Vertices[0] = OnScreen(100, 100);
        Vertices[1] = OnScreen(100, 120);
        Vertices[2] = OnScreen(130, 120);
        for (TFace& f : Faces) f = {0, 1, 2, 0};
        Vertices[20] = OnScreen(160, 100, 3e9);
        Vertices[21] = OnScreen(0, 0, -230);
        Vertices[22] = OnScreen(0, 0);
        Vertices[22].RX = 1e12;
        place(c.First, c.At);
        // A fault of the next kind after it (the index kinds behind the others).
        if (c.Later >= 0) place(static_cast<TKind>((c.First + 3) % 6), c.Later);
        EXPECT_EXIT((QuietStdout(), DrawModel()), ::testing::ExitedWithCode(codes[c.First]), "")
            << "kind " << c.First << " at face " << c.At << ", another at " << c.Later;
    }
}

// Random models against the straightforward pass: small faces on clusters
// of three vertices on and around the screen, some far beyond it (faces
// close to the eye) or at depths that make the shade saturate, faces on any
// three vertices, degenerate ones (a vertex twice), in any order; every
// pixel and every depth key the same.
TEST_F(FacePassTest, RandomModelsMatchTheStraightforwardPass) {
    static uint8_t expected[kBufferBytes];
    static TFace expectedFaces[kFaceCount];
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> centre(-170.0, 170.0), corner(-9.0, 9.0),
        far(-1200.0, 1200.0), depth(-120.0, 400.0), deep(-1e6, 1e6);
    constexpr int kClusters = kVertexCount / 3;
    for (int model = 0; model < 12; ++model) {
        for (int k = 0; k < kClusters; ++k) {
            const double x = centre(rng), y = centre(rng) * 0.6, z = depth(rng);
            for (int j = 0; j < 3; ++j) {
                TVertex& v = Vertices[3 * k + j];
                v = TVertex{};
                const uint32_t kind = rng() % 24;
                v.RX = kind == 0 ? far(rng) : x + corner(rng);
                v.RY = kind == 1 ? far(rng) : y + corner(rng);
                v.RZ = kind == 2 ? deep(rng) : z + corner(rng);
            }
        }
        // Every face, or a few on clusters of their own among faces that
        // are never drawn (all corners on one vertex), so that a face left
        // out or drawn out of turn is not simply drawn over.
        const int drawn = model % 3 == 0 ? kFaceCount : model % 3 == 1 ? 30 : kClusters;
        for (int i = 0; i < kFaceCount; ++i) {
            TFace& f = Faces[i];
            if (i >= drawn) {
                const int16_t v = static_cast<int16_t>(rng() % kVertexCount);
                f = {v, v, v, static_cast<int16_t>(rng())};
                continue;
            }
            const int k = model % 3 == 0 ? static_cast<int>(rng() % kClusters) : i;
            int a = 3 * k, b = 3 * k + 1, c = 3 * k + 2;
            if (rng() % 2) std::swap(a, c);  // either way round
            const uint32_t kind = rng() % 16;
            if (kind == 0) b = a;
            if (kind == 1) c = static_cast<int>(rng() % kVertexCount);
            f = {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                 static_cast<int16_t>(rng())};
        }
        std::memcpy(expectedFaces, Faces, sizeof Faces);
        std::swap(expectedFaces, Faces);
        ClearBuffer();
        ref::DrawModel();
        std::memcpy(expected, Buffer, kBufferBytes);
        std::swap(expectedFaces, Faces);
        ClearBuffer();
        DrawModel();
        ASSERT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0) << "model " << model;
        ASSERT_EQ(std::memcmp(Faces, expectedFaces, sizeof Faces), 0) << "model " << model;
    }
}

// The pass with its per-pass projections and skipped rows, against every
// corner projected and every row walked, over a full turn of the model.
TEST_F(FacePassTest, MatchesTheStraightforwardPassOverTheModelsTurn) {
    static uint8_t expected[kBufferBytes];
    static TFace expectedFaces[kFaceCount];
    LoadShippedModel();
    for (TVertex& v : Vertices) v.Rotate(0, 0, 0);
    for (int frame = 0; frame < 360; ++frame) {
        ClearBuffer();
        std::memcpy(expectedFaces, Faces, sizeof Faces);
        std::swap(expectedFaces, Faces);
        ref::DrawModel();
        std::memcpy(expected, Buffer, kBufferBytes);
        std::swap(expectedFaces, Faces);
        ClearBuffer();
        DrawModel();
        ASSERT_EQ(std::memcmp(Buffer, expected, kBufferBytes), 0) << "frame " << frame;
        ASSERT_EQ(std::memcmp(Faces, expectedFaces, sizeof Faces), 0) << "frame " << frame;
        SortFaces();  // the next frame's order (depth_sort_test checks the sort on these keys)
        for (TVertex& v : Vertices) v.Rotate(1, 1, 1);
    }
}

}  // namespace
