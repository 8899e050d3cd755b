// raster.h - the frame's triangle fill into Buffer, for corners within 16
// bits (those of the face pass).
//
// A triangle is walked in fixed point with 8 fraction bits, one span per row
// from the row below the topmost corner to the bottom corner's row; of each
// span the pixels that PutPixel would store (columns 1..318 of rows
// 1..198) are set at once. The library's other drawing operations, the
// triangle of any corners among them, are core/gfx/draw.h's.
#pragma once

#include <cstdint>

// Fills the triangle with colour; the corners lie within 16 bits.
void FlatTriangleWithin16(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          uint8_t colour);
// A triangle with its corners within 16 bits and its colour.
struct TTriangle16 {
    int16_t X1, Y1, X2, Y2, X3, Y3;
    uint8_t Colour;
};
// FlatTriangleWithin16 of each of the triangles in turn.
void FlatTriangles16(const TTriangle16* triangles, int count);
