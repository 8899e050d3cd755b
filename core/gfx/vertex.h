// vertex.h - one model point: its model coordinates, accumulated angles and
// rotated coordinates, with the rotation and the perspective projection.
//
// InitTrigTables fills SinTable and CosTable (whole degrees -359..359) once
// before the main routine. Rotate(ax, ay, az) advances the angles and
// recomputes RX, RY, RZ from X, Y, Z; ScreenX/ScreenY project the rotated
// point with the eye at RZ = -230.
#pragma once

#include <cstdint>

// Degrees covered by the tables: -359..359.
constexpr int kTrigMin = -359;
constexpr int kTrigMax = 359;
constexpr int kTrigEntries = kTrigMax - kTrigMin + 1;

// Sine and cosine of whole degrees; entry i of the range at [i - kTrigMin].
extern double SinTable[kTrigEntries];
extern double CosTable[kTrigEntries];

// Sine and cosine of `degrees` (-359..359) from the tables.
inline double SinOf(int degrees) { return SinTable[degrees - kTrigMin]; }
inline double CosOf(int degrees) { return CosTable[degrees - kTrigMin]; }

// Fills both tables: every sine first, then every cosine.
void InitTrigTables();

struct TVertex {
    double X, Y, Z;                  // model point, as loaded
    double RX, RY, RZ;               // rotated point of the current frame
    int16_t AngleX, AngleY, AngleZ;  // accumulated angles in degrees

    // Adds the increments to the angles and rotates the model point about
    // x, then y, then z through single-precision working copies.
    void Rotate(int16_t ax, int16_t ay, int16_t az);
    // Screen column: round(RX * 230 / (RZ + 230) + 160), low 16 bits.
    int16_t ScreenX() const;
    // Screen row: round(RY * 230 / (RZ + 230) + 100), low 16 bits.
    int16_t ScreenY() const;
    // ScreenX, then ScreenY, without raising their faults: 0, or the error
    // number of the first fault that calling them in turn would raise.
    uint16_t TryScreen(int16_t& x, int16_t& y) const;
};

// Rotate(ax, ay, az) of vertices[0..count-1], with the same results.
void RotateVertices(TVertex* vertices, int count, int16_t ax, int16_t ay, int16_t az);

// The steps of RotateVertices, for the tests. TurnOf stores c*a - s*b and
// s*a + c*b, c and s the cosine and sine of `angle` (-359..359) from the
// tables, each product and sum in extended precision, as doubles; it
// raises no fault. StoreSingleOf rounds a double to single as a store from
// the extended type does: false where the store overflows (RotateVertices
// raises the overflow fault there).
void TurnOf(int16_t angle, float a, float b, double& first, double& second);
bool StoreSingleOf(double v, float& out);
// The same in double arithmetic alone, where doubles are evaluated as
// doubles (nothing is decided elsewhere; both halves of the turn side by
// side in the two lanes of a double vector where the machine has them, as
// RotateVertices makes them there): TurnOfInDoubles returns bit 0
// when `first` is stored and bit 1 when `second` is, StoreSingleInDoubles
// true when `out` is (the store does not overflow then).
int TurnOfInDoubles(int16_t angle, float a, float b, double& first, double& second);
bool StoreSingleInDoubles(double v, float& out);
// StoreSingleInDoubles of x and of y at once, in the two lanes of a double
// vector where the machine has them (SSE2, SIMD128): true and both stored
// where both stores are finite singles; false where one is not or there
// are no lanes (nothing is stored then).
bool StoreSinglesInLanes(double x, double y, float& a, float& b);
