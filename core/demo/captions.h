// captions.h - the caption ticker and the frame-rate readout.
//
// UpdateCaption types one of four captions into the top-left corner, a
// character every 15 frames, behind an underscore cursor; UpdateFrameRate
// prints the average frame rate since the start in the bottom-right corner.
#pragma once

#include <cstdint>

#include "core/types/short_string.h"
#include "core/machine/machine.h"

extern uint16_t CaptionIndex;      // caption state 0..3
extern uint16_t RevealCount;       // typewriter counter
extern uint16_t CaptionFrames;     // frames since the caption last changed
extern TShortString Caption;       // full text of the current caption
extern TShortString CaptionShown;  // revealed part and cursor, as drawn
extern int16_t FrameCount;         // frames completed since the loop started
extern TClock StartTime;           // clock reading just before the first frame
extern TClock NowTime;             // clock reading of the current frame
extern int32_t Elapsed;            // whole seconds from StartTime to NowTime
extern double Fps;                 // frame rate shown
extern TShortString FpsText;       // decimal text of Fps

// Advances the caption state and draws the caption at (1, 2) in colour 90.
void UpdateCaption();
// Reads the clock and draws the frame rate at (255, 182) in colour 100.
void UpdateFrameRate();
