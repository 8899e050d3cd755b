// web.h - the browser front end: the page's canvas, redrawn from
// screen memory and the DAC at the display's refresh or at every paced
// frame, and the page's keyboard and taps. The JavaScript half is
// programs/web/vexa-page.js.
#pragma once

#include "pc/frontend.h"

// The browser front end; tells the page where screen memory and the DAC
// are, and reads the page's speed (unpaced on the host's clock, or paced on
// the virtual clock) and the frame to stop at, if any.
const TFrontEnd* WebFrontEnd();
