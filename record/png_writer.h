// png_writer.h - writes screen memory as a paletted PNG through the DAC.
#pragma once

#include <cstdint>

#include "platform/pc/vga.h"

// Writes the 320x200 picture, each pixel repeated `scale` times across and
// down, with the DAC (widened to 8 bits) as the palette and the 4:3 pixel
// aspect (pixels 1.2 times taller than wide) in the pHYs chunk. The file is
// complete or absent, whatever ends the process (WriteWholeFile in
// record/output_file.h). False on failure, with errno set.
bool WritePng(const char* path, const uint8_t* screen, const TDacEntry* dac, int scale);
