// choice.h - the one choice of the front end that shows a run, for vexa
// and for vexa-record's --play and --frontend: the window when a display
// can be opened, else the terminal when standard input and output are both
// terminals.
#pragma once

#include "pc/frontend.h"

// Which front ends may show the run.
enum class TFrontEndChoice { Either, Window, Terminal };

// The window when `choice` allows it and OpenWindowSystem succeeds, else
// the terminal when `choice` allows it and TerminalAvailable; null when
// neither.
const TFrontEnd* ChooseFrontEnd(TFrontEndChoice choice);
