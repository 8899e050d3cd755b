// window_keys.h - what a key pressed in the window does: a keystroke, the
// break key, or nothing (a lone modifier or lock, Print Screen, Pause
// without Ctrl).
//
// The break key is Ctrl+Pause (Ctrl+Break). SDL's Windows driver reports
// it on Windows as Pause with Ctrl; under Wine the key comes as Num Lock
// with Ctrl (SDL_SCANCODE_NUMLOCKCLEAR), and on Windows Ctrl+Num Lock is
// Pause anyway, so with that driver Ctrl+Num Lock is the break key too.
#pragma once

#include <SDL.h>

enum class TWindowKeyPress { Nothing, Keystroke, Break };

// What pressing `key` does; `windowsDriver`: the key comes from SDL's
// Windows driver (SDL_GetCurrentVideoDriver() is "windows").
TWindowKeyPress WindowKeyPress(const SDL_Keysym& key, bool windowsDriver);
