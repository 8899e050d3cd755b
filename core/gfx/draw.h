// draw.h - the graphics library's drawing operations into Buffer beside the
// frame's triangle fill (core/gfx/raster.h): the triangle of any corners,
// the additive triangle, spans, lines and discs.
//
// Triangles are walked as the frame's fill walks them, in fixed point with
// 8 fraction bits, one span per row from the row below the topmost corner
// to the bottom corner's row, each row and span end as its low 16 bits.
// Triangles, spans and discs store only what PutPixel would store (columns
// 1..318 of rows 1..198); Line writes Buffer with its own test.
#pragma once

#include <cstdint>

// Fills the triangle with the low byte of colour.
void FlatTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  uint16_t colour);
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
