// What a key pressed in the window does, for key events as SDL's X11 and
// Windows drivers report them.
#include <gtest/gtest.h>

#include "frontends/window_keys.h"

namespace {

// Runs a table of key events through WindowKeyPress twice per row, with the second argument false
// for X11 and true for Windows, and compares each verdict with its own column. The columns
// disagree only on Num Lock with Ctrl held, which is a break on Windows and nothing on X11. Rows
// share no state, so their order is free.
TEST(WindowKeyPressTest, CtrlPauseAndUnderWindowsCtrlNumLockBreakLoneModifiersDoNothing) {
    using K = TWindowKeyPress;
    struct Case {
        const char* What;
        // The braces fill SDL_Keysym in its declaration order, so the 0 closing each key is SDL's
        // unused member. The modifiers are a bit mask: Ctrl must be found with Num Lock's bit set
        // beside it or not.
        SDL_Keysym Key;  // scancode, sym, mod
        K OnX11, OnWindows;
    } cases[] = {
        {"a", {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0}, K::Keystroke, K::Keystroke},
        {"Ctrl+C", {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0}, K::Keystroke, K::Keystroke},
        {"space with Num Lock on",
         {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NUM, 0},
         K::Keystroke,
         K::Keystroke},
        {"Ctrl+Pause", {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, 0}, K::Break, K::Break},
        {"right Ctrl+Pause", {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL, 0}, K::Break, K::Break},
        {"Pause", {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NUM, 0}, K::Nothing, K::Nothing},
        // Wine's Ctrl+Break: scancode 83, Num Lock toggled with it.
        {"Wine's Ctrl+Break",
         {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_LCTRL | KMOD_NUM, 0},
         K::Nothing,
         K::Break},
        {"Wine's Ctrl+Break, Num Lock off",
         {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_LCTRL, 0},
         K::Nothing,
         K::Break},
        {"Num Lock",
         {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, 0},
         K::Nothing,
         K::Nothing},
        {"Ctrl alone", {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, 0}, K::Nothing, K::Nothing},
        {"Shift alone", {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 0}, K::Nothing, K::Nothing},
        {"Caps Lock", {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, 0}, K::Nothing, K::Nothing},
        {"Print Screen",
         {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, 0},
         K::Nothing,
         K::Nothing},
        {"Ctrl+Scroll Lock",
         {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_LCTRL, 0},
         K::Nothing,
         K::Nothing},
    };
    // A failed expectation doesn't stop the loop, so one run reports every wrong row, named by its
    // text and driver.
    for (const Case& c : cases) {
        EXPECT_EQ(WindowKeyPress(c.Key, false), c.OnX11) << c.What << " from X11";
        EXPECT_EQ(WindowKeyPress(c.Key, true), c.OnWindows) << c.What << " from Windows";
    }
}

}  // namespace
