// vertex.h - one model point: its model coordinates, accumulated angles and
// rotated coordinates, with the rotation and the perspective projection.
// The trig tables and the projection are core/gfx/vertex.cpp's, the
// rotation core/gfx/vertex_rotation.cpp's.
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

// Fills both tables: every sine first, then every cosine (and then the
// rotation's own tables of core/gfx/vertex_rotation.h).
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
