// window.h - the window front end (SDL2): a window that behaves
// like a VGA monitor scanning screen memory.
//
// The frame loop runs unpaced; from inside the machine calls (the key
// check and the port and clock calls) it hands a copy of screen memory and
// the DAC to the window's own presentation thread whenever a refresh of the
// display is due, judged by the time, never by waiting for the display or
// the thread; that thread makes every SDL call. 320x200 is shown at 4:3
// (pixels 1.2 times taller than wide), nearest-neighbour, letterboxed in a
// resizable window titled "vexa". Mode 0x13 opens the window, mode 3 closes
// it. Any key that would give a keystroke counts as waiting (not a lone
// modifier), and so does closing the window; Ctrl+Pause is the break key
// (frontends/window_keys.h).
#pragma once

#include "pc/frontend.h"

// Where the 320x200 picture goes inside an output of `width` x `height`.
struct TPictureRect {
    int X, Y, Width, Height;
};

// Starts the window's presentation thread and connects it to the window
// system; false, quickly, when there is no display (SDL's offscreen and
// dummy drivers do not count as one), and false after 30 s when the window
// system does not answer.
bool OpenWindowSystem();
// The window front end; OpenWindowSystem must have succeeded.
const TFrontEnd* WindowFrontEnd();
// The 4:3 picture inside an output: the largest whole multiple of 320x240
// that fits, centred; scaled down to fit when not even 320x240 does.
TPictureRect WindowPictureRect(int width, int height);
