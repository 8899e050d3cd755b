// picture_size.h - the size of a recorded picture and the nearest-neighbour
// enlargement of the 320x200 of mode 13h into it.
//
// 320x200 is what screen memory holds; a VGA monitor showed it at 4:3, each
// pixel 1.2 times taller than wide. A recording keeps the 320x200 grid
// (each pixel `scale` times across and down, to be shown with the pixel
// aspect its file declares), or draws the picture at 4:3 as the monitor and
// the window show it: 640x480 times the scale, every column twice and the
// rows nearest-neighbour, so that they are 2 or 3 rows high by turns (2.4 on
// average), or an exact enlargement such as 1600x1200 (5x6 each).
#pragma once

#include <cstdint>

#include "pc/vga.h"

struct TPictureSize {
    int Width = kScreenWidth;
    int Height = kScreenHeight;
    // True when the picture is at 4:3 with square pixels; else pixels are
    // 1.2 times taller than wide (the 320x200 grid).
    bool Square() const { return Width * 3 == Height * 4; }
};

// 320x200 with each pixel `scale` times across and down.
TPictureSize GridPicture(int scale);
// The 4:3 picture of the monitor: 640x480 times `scale`.
TPictureSize MonitorPicture(int scale);

// Fills `out` (size.Width * size.Height bytes) with screen memory enlarged
// to `size`, as palette indices.
void EnlargePicture(const uint8_t* screen, const TPictureSize& size, uint8_t* out);
