// vertex.cpp - trig tables, rotation and projection.
//
// Every product and sum is formed in the extended type; results are rounded
// to double where they are stored in a field and to single where they are
// stored in a working copy, and those stores raise the overflow fault.
#include "gfx/vertex.h"

#include "gfx/ext_convert.h"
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
    const Extended scale = ExtFromInt(230);
    const Extended divisor = ExtFromDouble(depth) + scale;
    if (ExtIsZero(divisor)) return kErrorDivisionByZero;
    const Extended q = (ExtFromDouble(coordinate) * scale) / divisor;
    bool invalid;
    const int32_t r = ExtRoundFastChecked(q + ExtFromInt(centre), invalid);
    if (invalid) return kErrorInvalidOperation;
    out = static_cast<int16_t>(r);
    return 0;
}

inline int16_t Project(double coordinate, double depth, int centre) {
    const Extended scale = ExtFromInt(230);
    const Extended q = ExtDivide(ExtFromDouble(coordinate) * scale, ExtFromDouble(depth) + scale);
    return static_cast<int16_t>(ExtRoundFast(q + ExtFromInt(centre)));
}

}  // namespace

void TVertex::Rotate(int16_t ax, int16_t ay, int16_t az) {
    AngleX = static_cast<int16_t>(AngleX + ax);
    AngleY = static_cast<int16_t>(AngleY + ay);
    AngleZ = static_cast<int16_t>(AngleZ + az);

    float x = ExtToSingle(ExtFromDouble(X));
    float y = ExtToSingle(ExtFromDouble(Y));
    float z = ExtToSingle(ExtFromDouble(Z));

    AngleX = Wrapped(AngleX);
    Turn(AngleX, y, z, RY, RZ);
    y = ExtToSingle(ExtFromDouble(RY));
    z = ExtToSingle(ExtFromDouble(RZ));

    AngleY = Wrapped(AngleY);
    Turn(AngleY, x, z, RX, RZ);
    x = ExtToSingle(ExtFromDouble(RX));
    z = ExtToSingle(ExtFromDouble(RZ));

    AngleZ = Wrapped(AngleZ);
    Turn(AngleZ, x, y, RX, RY);
}

int16_t TVertex::ScreenX() const { return Project(RX, RZ, 160); }
int16_t TVertex::ScreenY() const { return Project(RY, RZ, 100); }

uint16_t TVertex::TryScreen(int16_t& x, int16_t& y) const {
    const uint16_t fault = TryProject(RX, RZ, 160, x);
    return fault ? fault : TryProject(RY, RZ, 100, y);
}
