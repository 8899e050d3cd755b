// window_keys.cpp - what a key pressed in the window does.
#include "frontends/window_keys.h"

namespace {

// Keys that never put a keystroke into the keyboard buffer: the modifiers
// and locks on their own, Pause (without Ctrl) and Print Screen.
bool GivesKeystroke(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_PAUSE:
        case SDL_SCANCODE_PRINTSCREEN: return false;
        default: return true;
    }
}

bool IsBreakKey(const SDL_Keysym& key, bool windowsDriver) {
    if (!(key.mod & KMOD_CTRL)) return false;
    if (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE) return true;
    return windowsDriver &&
           (key.scancode == SDL_SCANCODE_NUMLOCKCLEAR || key.sym == SDLK_NUMLOCKCLEAR);
}

}  // namespace

TWindowKeyPress WindowKeyPress(const SDL_Keysym& key, bool windowsDriver) {
    if (IsBreakKey(key, windowsDriver)) return TWindowKeyPress::Break;
    return GivesKeystroke(key) ? TWindowKeyPress::Keystroke : TWindowKeyPress::Nothing;
}
