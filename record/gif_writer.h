// gif_writer.h - writes the shown frames as one animated GIF through the DAC.
//
// The file's global palette is the DAC of the first frame (6-bit components
// widened to 8 bits); a frame whose DAC differs carries its own palette.
// Pixels are stored as the lowest palette index of their colour, which shows
// the same picture and compresses better (the grey ramp has four indices
// for each grey). Each frame after the first stores only the rectangle that
// changed, and is left in place for the next one; unchanged pixels inside
// the rectangle are made transparent when that makes the frame smaller. The
// file loops forever.
// After every frame a regular file ends in a complete GIF, so a run that
// ends at once (the run-time error report, the break key, SIGTERM) still
// leaves a readable animation: each frame is written with those endings
// held back (record/output_file.h), and one that cannot be written whole
// (a full disk) is taken back. A pipe gets the trailer at the end only.
#pragma once

#include <cstdint>

#include "pc/vga.h"
#include "record/picture_size.h"

// Creates `path` (or empties it) and starts the animation of pictures of
// `size` (record/picture_size.h; the pixel aspect in the screen descriptor
// follows it); false on failure.
bool GifBegin(const char* path, const TPictureSize& size = {});
// Appends a frame of screen memory, enlarged to the animation's size, shown for `delay` hundredths of a second; false on
// failure, with the file as it was before (one that holds no frame yet is
// removed).
bool GifAddFrame(const uint8_t* screen, const TDacEntry* dac, uint16_t delay);
// Finishes and closes the file; false on failure. Safe to call when not started.
bool GifEnd();
// Every failure leaves errno set to the reason.

// The delay, in whole hundredths, of the frame shown at `index` when the next
// recorded frame is `step` frames later at `fpsHundredths` hundredths of a
// frame per second (the virtual clock's rate): the
// difference of the two start times truncated to hundredths, so that rounding
// never accumulates and the animation's total time follows the virtual clock.
uint16_t GifFrameDelay(uint32_t index, uint32_t step, uint32_t fpsHundredths);
