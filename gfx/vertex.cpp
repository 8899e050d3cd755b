// vertex.cpp - trig tables, rotation and projection.
//
// Every product and sum is formed in the extended type; results are rounded
// to double where they are stored in a field and to single where they are
// stored in a working copy, and those stores raise the overflow fault.
#include "gfx/vertex.h"

#include "gfx/extended.h"

double SinTable[kTrigEntries];
double CosTable[kTrigEntries];

void InitTrigTables() {
    const Extended pi = ExtPi();
    const Extended half = ExtFromInt(180);
    for (int i = kTrigMin; i <= kTrigMax; ++i)
        SinTable[i - kTrigMin] = ExtToDouble(ExtSin(ExtFromInt(i) * pi / half));
    for (int i = kTrigMin; i <= kTrigMax; ++i)
        CosTable[i - kTrigMin] = ExtToDouble(ExtCos(ExtFromInt(i) * pi / half));
}

namespace {

// The wrap test: beyond +-359 degrees an angle starts again at 0.
inline int16_t Wrapped(int16_t angle) { return (angle > 359 || angle < -359) ? 0 : angle; }

// c*a - s*b and s*a + c*b, each in extended precision, stored as doubles.
inline void Turn(int16_t angle, float a, float b, double& first, double& second) {
    const Extended c = ExtFromDouble(CosOf(angle));
    const Extended s = ExtFromDouble(SinOf(angle));
    const Extended ea = ExtFromSingle(a);
    const Extended eb = ExtFromSingle(b);
    first = ExtToDouble(c * ea - s * eb);
    second = ExtToDouble(s * ea + c * eb);
}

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

void TVertex::Rotate(int16_t ax, int16_t ay, int16_t az) { RotateVertices(this, 1, ax, ay, az); }

// Rotate of each vertex in turn, with the turns about x, y and z each made
// for all the vertices before the next. The vertices share nothing, so
// every field ends as Rotate vertex after vertex leaves it, and for one
// vertex every conversion and turn comes in Rotate's order (a conversion
// whose value a later turn uses again is simply made again). What changes
// is that the turns of neighbouring vertices overlap instead of waiting for
// each other's chain of roundings. The only fault that a turn can raise
// once every vertex has been turned (the first transform does that) is the
// overflow of a store, which ends the run with the same error wherever it
// arises.
void RotateVertices(TVertex* vertices, int count, int16_t ax, int16_t ay, int16_t az) {
    for (int i = 0; i < count; ++i) {  // about x: RY, RZ from Y, Z
        TVertex& v = vertices[i];
        v.AngleX = static_cast<int16_t>(v.AngleX + ax);
        v.AngleY = static_cast<int16_t>(v.AngleY + ay);
        v.AngleZ = static_cast<int16_t>(v.AngleZ + az);
        ExtToSingle(ExtFromDouble(v.X));  // x, which the turn about y takes
        const float y = ExtToSingle(ExtFromDouble(v.Y));
        const float z = ExtToSingle(ExtFromDouble(v.Z));
        v.AngleX = Wrapped(v.AngleX);
        Turn(v.AngleX, y, z, v.RY, v.RZ);
    }
    for (int i = 0; i < count; ++i) {  // about y: RX, RZ from x and the new RZ
        TVertex& v = vertices[i];
        const float x = ExtToSingle(ExtFromDouble(v.X));
        ExtToSingle(ExtFromDouble(v.RY));  // y, which the turn about z takes
        const float z = ExtToSingle(ExtFromDouble(v.RZ));
        v.AngleY = Wrapped(v.AngleY);
        Turn(v.AngleY, x, z, v.RX, v.RZ);
    }
    for (int i = 0; i < count; ++i) {  // about z: RX, RY from the new RX and y
        TVertex& v = vertices[i];
        const float x = ExtToSingle(ExtFromDouble(v.RX));
        ExtToSingle(ExtFromDouble(v.RZ));  // z, which no turn takes any more
        const float y = ExtToSingle(ExtFromDouble(v.RY));
        v.AngleZ = Wrapped(v.AngleZ);
        Turn(v.AngleZ, x, y, v.RX, v.RY);
    }
}

int16_t TVertex::ScreenX() const { return Project(RX, RZ, 160); }
int16_t TVertex::ScreenY() const { return Project(RY, RZ, 100); }

uint16_t TVertex::TryScreen(int16_t& x, int16_t& y) const {
    const uint16_t fault = TryProject(RX, RZ, 160, x);
    return fault ? fault : TryProject(RY, RZ, 100, y);
}
