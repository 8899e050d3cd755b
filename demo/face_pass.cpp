// face_pass.cpp - the face pass: grey level and depth key from the corners'
// RZ, the back-face test on the projected corners, the fill; and the bubble
// sort of Faces by ascending depth key.
//
// Each vertex is projected once per face pass, before the faces, and the
// pair is used by every face: the numbers are those of projecting it at
// every corner. A projection that faults only records its error number,
// which is raised at the first face (and corner) that uses the vertex, so
// the run ends with the fault the projection at every corner would have
// raised first; a vertex that no face uses never faults.
#include "demo/face_pass.h"

#include <cstddef>
#include <cstring>

#include "demo/model.h"
#include "demo/runtime_error.h"
#include "gfx/ext_convert.h"
#include "gfx/extended.h"
#include "gfx/raster.h"

uint16_t SortPasses;

namespace {

struct TScreenPoint {
    int16_t X, Y;
};

// The projections of the current face pass, and for each vertex the error
// number its projection raises (0 for none).
TScreenPoint Projected[kVertexCount];
uint16_t ProjectionFault[kVertexCount];

// A model index checked against Vertices.
inline int CheckedIndex(int16_t index) {
    if (static_cast<uint16_t>(index) >= kVertexCount) [[unlikely]]
        RunTimeError(kErrorIndexRange);
    return index;
}

// The screen position of vertex i for a face that uses it; a projection
// fault is raised here, at the first face and corner that needs it.
inline TScreenPoint ProjectedVertex(int i) {
    if (ProjectionFault[i]) [[unlikely]]
        RunTimeError(ProjectionFault[i]);
    return Projected[i];
}

// The back-face test and the fill of DrawFace on projected corners.
void DrawProjected(TScreenPoint p1, TScreenPoint p2, TScreenPoint p3, uint8_t colour) {
    // Twice the signed area in wrapping 32-bit arithmetic, then its low 16 bits.
    const uint32_t left = static_cast<uint32_t>(p1.X - p2.X) * static_cast<uint32_t>(p3.Y - p2.Y);
    const uint32_t right = static_cast<uint32_t>(p2.X - p3.X) * static_cast<uint32_t>(p2.Y - p1.Y);
    const int16_t cross = static_cast<int16_t>(left - right);
    if (cross > 5) FlatTriangle(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, colour);
}

}  // namespace

void DrawModel() {
    for (int i = 0; i < kVertexCount; ++i) ProjectionFault[i] = Vertices[i].TryScreen(Projected[i].X, Projected[i].Y);
    const Extended base = ExtFromInt(690);
    for (int i = 0; i < kFaceCount; ++i) {
        const int a = CheckedIndex(Faces[i].A);
        const int b = CheckedIndex(Faces[i].B);
        const int c = CheckedIndex(Faces[i].C);
        const int32_t e = ExtTruncFast(((base - ExtFromDouble(Vertices[a].RZ)) - ExtFromDouble(Vertices[b].RZ)) -
                                   ExtFromDouble(Vertices[c].RZ));
        int16_t shade = static_cast<int16_t>(e / 2);
        shade = static_cast<int16_t>(shade - 255);
        if (shade < 0) shade = 0;
        if (shade > 250) shade = 250;
        Faces[i].Depth = static_cast<int16_t>(e);
        const TScreenPoint p1 = ProjectedVertex(a);
        const TScreenPoint p2 = ProjectedVertex(b);
        const TScreenPoint p3 = ProjectedVertex(c);
        DrawProjected(p1, p2, p3, static_cast<uint8_t>(shade));
    }
}

void DrawFace(TVertex first, TVertex second, TVertex third, uint8_t colour) {
    TScreenPoint p1, p2, p3;
    p1.X = first.ScreenX();
    p1.Y = first.ScreenY();
    p2.X = second.ScreenX();
    p2.Y = second.ScreenY();
    p3.X = third.ScreenX();
    p3.Y = third.ScreenY();
    DrawProjected(p1, p2, p3, colour);
}

// The bubble sort as such: the bound starts at 527 and drops by one before
// every pass, pass after pass until one makes no exchange. Each pass skips
// the pairs that cannot be exchanged in it, which changes nothing of what a
// pass does: the pairs before the previous pass's first exchange minus one
// were compared unchanged and in order then (and still are), and from the
// previous pass's last exchange on, the record carried up is the largest so
// far and everything above it already in order.
void SortFaces() {
    // The records as 64-bit words; Depth, the last field, is the top 16 bits.
    static_assert(sizeof(TFace) == 8 && offsetof(TFace, Depth) == 6, "TFace layout");
    auto depth = [](uint64_t face) { return static_cast<int16_t>(face >> 48); };
    auto load = [](int i) {
        uint64_t w;
        std::memcpy(&w, &Faces[i], sizeof w);
        return w;
    };
    auto store = [](int i, uint64_t w) { std::memcpy(&Faces[i], &w, sizeof w); };

    int16_t bound = kFaceCount - 1;
    bool swapped;
    uint16_t passes = 0;
    int from = 0, to = kFaceCount - 2;  // the pairs that may be exchanged
    do {
        bound = static_cast<int16_t>(bound - 1);
        swapped = false;
        ++passes;
        const int stop = to < bound ? to : bound;
        if (from > stop) break;
        // The record carried up the pass stays in a register; without
        // branches, as the exchanges follow no pattern.
        int first = kFaceCount, lastSwap = -1;
        uint64_t carried = load(from);
        for (int i = from; i <= stop; ++i) {
            const uint64_t next = load(i + 1);
            const bool exchange = depth(next) < depth(carried);
            store(i, exchange ? next : carried);
            carried = exchange ? carried : next;
            first = (exchange && first > i) ? i : first;
            lastSwap = exchange ? i : lastSwap;
        }
        store(stop + 1, carried);
        swapped = lastSwap >= 0;
        from = first > 0 ? first - 1 : 0;
        to = lastSwap - 1;
    } while (swapped);
    SortPasses = passes;
}
