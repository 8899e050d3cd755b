// terminal_chafa.h - the terminal's picture through chafa: symbols that
// follow the picture within each cell (half blocks, quadrants, braille),
// and sixel and kitty pictures in the terminal's own pixels. Compiled only
// in a build with chafa (TerminalHasChafa()); the cell encoder
// (frontends/terminal_cells.h) calls it for those encodings.
#pragma once

#include <cstdint>
#include <string_view>

#include "frontends/terminal_cells.h"

// The symbol cells of the picture in `r`, row by row into `cells`: chafa
// takes the whole 320x200 picture (screen memory through `colour`, the
// DAC as 0xRRGGBB words) and chooses each cell's character and colours in
// the colours of `encoding`.
void ChafaCells(const uint8_t* screen, const uint32_t* colour, const TCellRect& r,
                const TTerminalEncoding& encoding, TTerminalCell* cells);

// A sixel or kitty picture of the whole screen for the cells `r`: pixel
// for pixel what screen memory shows through `colour`, scaled
// nearest-neighbour to the cells' pixels; to be sent with the cursor at
// the rectangle's top-left cell. Valid until the next call.
std::string_view ChafaPixelPicture(const uint8_t* screen, const uint32_t* colour,
                                   const TCellRect& r, const TTerminalEncoding& encoding);
