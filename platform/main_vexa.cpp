// main_vexa.cpp - vexa: the demo, shown in a window when a display can be
// opened. It takes no arguments.
#include "platform/frontend_null.h"
#include "platform/host.h"

int main() {
    RunSystem(NullFrontEnd("no display to show the demo on (no window system found)"), nullptr);
}
