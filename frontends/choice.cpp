// choice.cpp - the front end that shows a run: the window, else the terminal.
#include "frontends/choice.h"

#include "frontends/terminal.h"
#include "frontends/window.h"

const TFrontEnd* ChooseFrontEnd(TFrontEndChoice choice) {
    if (choice != TFrontEndChoice::Terminal && OpenWindowSystem()) return WindowFrontEnd();
    if (choice != TFrontEndChoice::Window && TerminalAvailable()) return TerminalFrontEnd();
    return nullptr;
}
