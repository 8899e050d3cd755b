// raster.h - scan conversion into Buffer: triangles, spans, lines, discs.
//
// Triangles are walked in fixed point with 8 fraction bits, one span per row
// from the row below the topmost corner to the bottom corner's row; spans
// and discs write through PutPixel, Line writes Buffer with its own test.
#pragma once

#include <cstdint>

// Fills the triangle with the low byte of colour.
void FlatTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  uint16_t colour);
// FlatTriangle for corners that lie within 16 bits (those of the face pass),
// without the test of its corners.
void FlatTriangleWithin16(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          uint8_t colour);
// A triangle with its corners within 16 bits and its colour.
struct TTriangle16 {
    int16_t X1, Y1, X2, Y2, X3, Y3;
    uint8_t Colour;
};
// FlatTriangleWithin16 of each of the triangles in turn.
void FlatTriangles16(const TTriangle16* triangles, int count);
// Adds amount to exactly the pixels FlatTriangle would fill.
void AddTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                 int16_t amount);
// Sets pixels x1..x2 of row y (either order, both ends included).
void HLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour);
// Adds amount to pixels x1..x2 of row y, saturating at 255 upwards only.
void AddHLine(int16_t x1, int16_t x2, int16_t y, int16_t amount);
// Draws the line between the end points, both included.
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// Fills the disc of centre (cx, cy) and radius r.
void FilledCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour);
