// framebuffer.h - the back buffer, the palette and the display.
//
// All drawing goes into Buffer (320x200 palette indices, pixel (x, y) at
// y*320 + x). Once per frame ShowBuffer copies rows 0..190 to the screen
// and ClearBuffer zeroes it. PutPixel writes only columns 1..318 of rows
// 1..198; its unsigned test also drops negative coordinates. GetPixel and
// WaitRetrace are the library's API beside the frame, which calls neither.
#pragma once

#include <cstdint>

constexpr int kBufferWidth = 320;
constexpr int kBufferHeight = 200;
constexpr uint32_t kBufferBytes = 64000;
// ShowBuffer copies the first 191 rows.
constexpr uint32_t kShownBytes = 61120;

// The back buffer.
extern uint8_t Buffer[kBufferBytes];

// Video mode set through the machine (the BIOS on DOS): 0x13 graphics, 3 text.
void SetMode(uint8_t mode);
// Stores colour at (x, y) when 0 < x < 319 and 0 < y < 199.
void PutPixel(uint32_t x, uint32_t y, uint8_t colour);
// The byte at (x, y) under PutPixel's test; 0 outside it.
uint8_t GetPixel(uint32_t x, uint32_t y);
// Returns at the start of the next vertical retrace.
void WaitRetrace();
// Copies rows 0..190 of Buffer to screen memory.
void ShowBuffer();
// Sets all of Buffer to 0.
void ClearBuffer();
// Loads palette entry `index` with three 6-bit components.
void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
