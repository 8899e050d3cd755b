// vertex.cpp - trig tables and projection.
//
// The tables' entries and the projections are formed in the extended type
// and rounded to double where they are stored. The rotation is
// core/gfx/vertex_rotation.cpp's.
#include "core/gfx/vertex.h"

#include "core/gfx/vertex_rotation.h"
#include "core/types/extended.h"

double SinTable[kTrigEntries];
double CosTable[kTrigEntries];

void InitTrigTables() {
    const Extended pi = ExtPi();
    const Extended half = ExtFromInt(180);
    for (int i = kTrigMin; i <= kTrigMax; ++i)
        SinTable[i - kTrigMin] = ExtToDouble(ExtSin(ExtFromInt(i) * pi / half));
    for (int i = kTrigMin; i <= kTrigMax; ++i)
        CosTable[i - kTrigMin] = ExtToDouble(ExtCos(ExtFromInt(i) * pi / half));
    InitTurnTables();
}

namespace {

// The projection without its faults: 0 and the column or row in `out`, or
// the error number that Project would raise.
inline uint16_t TryProject(double coordinate, double depth, int centre, int16_t& out) {
    int32_t r;
    const uint16_t fault = ExtRoundScaledQuotient(coordinate, depth, 230, centre, r);
    if (fault == 0) out = static_cast<int16_t>(r);
    return fault;
}

inline int16_t Project(double coordinate, double depth, int centre) {
    int16_t out = 0;
    const uint16_t fault = TryProject(coordinate, depth, centre, out);
    if (fault) [[unlikely]]
        RunTimeError(fault);
    return out;
}

}  // namespace

int16_t TVertex::ScreenX() const { return Project(RX, RZ, 160); }
int16_t TVertex::ScreenY() const { return Project(RY, RZ, 100); }

uint16_t TVertex::TryScreen(int16_t& x, int16_t& y) const {
    const uint16_t fault = TryProject(RX, RZ, 160, x);
    return fault ? fault : TryProject(RY, RZ, 100, y);
}
