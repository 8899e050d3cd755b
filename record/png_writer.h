// png_writer.h - writes screen memory as a paletted PNG through the DAC.
#pragma once

#include <cstdint>

#include "pc/vga.h"
#include "record/picture_size.h"

// Writes the picture enlarged to `size` (record/picture_size.h), with the
// DAC (widened to 8 bits) as the palette and the pixel aspect in the pHYs
// chunk: 1.2 times taller than wide on the 320x200 grid, square at 4:3. The file is
// complete or absent, whatever ends the process (WriteWholeFile in
// record/output_file.h). False on failure, with errno set.
bool WritePng(const char* path, const uint8_t* screen, const TDacEntry* dac,
              const TPictureSize& size);
// The 320x200 grid, each pixel `scale` times across and down.
inline bool WritePng(const char* path, const uint8_t* screen, const TDacEntry* dac, int scale) {
    return WritePng(path, screen, dac, GridPicture(scale));
}
