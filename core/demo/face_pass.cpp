// face_pass.cpp - the face pass: grey level and depth key from the corners'
// RZ, the back-face test on the projected corners, the fill.
//
// The fast pass: DrawModel matches ref::DrawModel (both projections of every
// corner at every face, every face tested and filled in turn) in
// tests/support/reference_impl.h bit for bit, in the pictures and the keys,
// and raises the fault it would raise first; proof:
// tests/unit/face_pass_test.cpp. DrawFace, the library's operation on one
// face, stays beside it as the library's API (the frame does not call it);
// the same file holds it against literal back-face cases.
//
// Each vertex is projected once per face pass, before the faces, and the
// pair is used by every face: the numbers are those of projecting it at
// every corner. A projection that faults only records its error number,
// which is raised at the first face (and corner) that uses the vertex, so
// the run ends with the fault the projection at every corner would have
// raised first; a vertex that no face uses never faults.
#include "core/demo/face_pass.h"

#include "core/demo/model.h"
#include "core/gfx/raster.h"
#include "core/report/runtime_error.h"
#include "core/types/extended.h"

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

// The back-face test of DrawFace on projected corners: twice the signed
// area in wrapping 32-bit arithmetic, then its low 16 bits, greater than 5.
inline bool FacesTheViewer(TScreenPoint p1, TScreenPoint p2, TScreenPoint p3) {
    const uint32_t left = static_cast<uint32_t>(p1.X - p2.X) * static_cast<uint32_t>(p3.Y - p2.Y);
    const uint32_t right = static_cast<uint32_t>(p2.X - p3.X) * static_cast<uint32_t>(p2.Y - p1.Y);
    return static_cast<int16_t>(left - right) > 5;
}

// The back-face test and the fill of DrawFace on projected corners.
void DrawProjected(TScreenPoint p1, TScreenPoint p2, TScreenPoint p3, uint8_t colour) {
    if (FacesTheViewer(p1, p2, p3))
        FlatTriangleWithin16(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, colour);
}

// The depth value E of a face from its corners' RZ; `invalid` when it is
// beyond 32 bits.
inline int32_t DepthValue(int a, int b, int c, bool& invalid) {
    return ExtTruncOfDifferences(690.0, Vertices[a].RZ, Vertices[b].RZ, Vertices[c].RZ, invalid);
}

// The grey level of a depth value.
inline uint8_t ShadeOf(int32_t e) {
    int16_t shade = static_cast<int16_t>(e / 2);
    shade = static_cast<int16_t>(shade - 255);
    if (shade < 0) shade = 0;
    if (shade > 250) shade = 250;
    return static_cast<uint8_t>(shade);
}

// The face pass one face after the other, each fault raised where it
// arises: the index checks, the depth value, the corners' projections.
void DrawModelInOrder() {
    for (int i = 0; i < kFaceCount; ++i) {
        const int a = CheckedIndex(Faces[i].A);
        const int b = CheckedIndex(Faces[i].B);
        const int c = CheckedIndex(Faces[i].C);
        bool invalid;
        const int32_t e = DepthValue(a, b, c, invalid);
        if (invalid) RunTimeError(kErrorInvalidOperation);
        Faces[i].Depth = static_cast<int16_t>(e);
        const TScreenPoint p1 = ProjectedVertex(a);
        const TScreenPoint p2 = ProjectedVertex(b);
        const TScreenPoint p3 = ProjectedVertex(c);
        DrawProjected(p1, p2, p3, ShadeOf(e));
    }
}

// The faces that pass the back-face test, in draw order, with their grey.
TTriangle16 Visible[kFaceCount];

}  // namespace

// Every face is keyed and tested first, without a branch, and the faces
// that pass are then filled in the same order: the fill of a face changes
// nothing that a later face's key or test reads. Where anything may fault
// (an index out of range, a depth value beyond 32 bits, a vertex whose
// projection faults), the pass runs face after face instead, which raises
// the first fault in draw order as the fill of every face in turn would;
// nothing has been drawn by then.
void DrawModel() {
    uint16_t faults = 0;
    for (int i = 0; i < kVertexCount; ++i) {
        ProjectionFault[i] = Vertices[i].TryScreen(Projected[i].X, Projected[i].Y);
        faults |= ProjectionFault[i];
    }
    bool trouble = faults != 0;
    int visible = 0;
    for (int i = 0; i < kFaceCount; ++i) {
        const uint16_t a = static_cast<uint16_t>(Faces[i].A);
        const uint16_t b = static_cast<uint16_t>(Faces[i].B);
        const uint16_t c = static_cast<uint16_t>(Faces[i].C);
        const bool outside = (a >= kVertexCount) | (b >= kVertexCount) | (c >= kVertexCount);
        trouble |= outside;
        const int sa = outside ? 0 : a, sb = outside ? 0 : b, sc = outside ? 0 : c;
        bool invalid;
        const int32_t e = DepthValue(sa, sb, sc, invalid);
        trouble |= invalid;
        Faces[i].Depth = static_cast<int16_t>(e);
        const TScreenPoint p1 = Projected[sa], p2 = Projected[sb], p3 = Projected[sc];
        Visible[visible] = {p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, ShadeOf(e)};
        visible += FacesTheViewer(p1, p2, p3);
    }
    if (trouble) [[unlikely]] {
        DrawModelInOrder();
        return;
    }
    FlatTriangles16(Visible, visible);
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
