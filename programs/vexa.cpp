// vexa.cpp - vexa: the demo. It takes no arguments.
//
// The model is vexa.dmo in the current directory, or on Windows the one
// beside the program (HostFindModel). The front end is chosen by what the
// machine offers (frontends/choice.h): the window when a display can be
// opened, else the terminal when standard input and output are both
// terminals, else the null front end, which explains at the mode switch
// that there is nothing to show the demo on and ends with status 1.
#include "frontends/choice.h"
#include "frontends/null.h"
#include "hosts/host.h"

int main() {
    HostOpenStandardFiles();
    HostFindModel();
    if (const TFrontEnd* shown = ChooseFrontEnd(TFrontEndChoice::Either)) RunSystem(shown);
    RunSystem(
        NullFrontEnd("nothing to show the demo on: no window system found, and standard input "
                     "and output are not both terminals"));
}
