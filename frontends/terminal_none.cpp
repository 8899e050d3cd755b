// terminal_none.cpp - the terminal front end where the build has none
// (Windows): never available, so the choice takes the window or nothing.
#include "frontends/terminal.h"

bool TerminalAvailable() { return false; }

const TFrontEnd* TerminalFrontEnd() { return nullptr; }
