// null.h - the front end used when nothing can show the demo: the
// run goes as far as the mode switch, which explains why on standard error
// and ends with status 1.
#pragma once

#include "pc/frontend.h"

// The null front end; `why` is the line printed at the mode switch.
const TFrontEnd* NullFrontEnd(const char* why);
