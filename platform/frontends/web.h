// web.h - the browser front end: the page's canvas, redrawn from
// screen memory and the DAC at the display's refresh, and the page's
// keyboard. The JavaScript half is programs/web/vexa-page.js.
#pragma once

#include "platform/frontend.h"

// The browser front end; tells the page where screen memory and the DAC are.
const TFrontEnd* WebFrontEnd();
