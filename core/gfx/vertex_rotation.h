// vertex_rotation.h - the rotation's own tables and its steps, for the
// trig tables' set-up and for the tests; RotateVertices and TVertex::Rotate
// themselves are declared in core/gfx/vertex.h.
#pragma once

#include <cstdint>

// Splits the entries of SinTable and CosTable for the turns in double
// arithmetic (nothing where doubles are not evaluated as doubles);
// InitTrigTables calls it once it has filled them.
void InitTurnTables();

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
