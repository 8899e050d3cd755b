// paced.h - the paced front end of vexa-record --play: the headless front
// end's virtual clock and key count, shown live through a presenting front
// end (the window or the terminal) at the speed of the machine that the
// virtual clock stands for; and its unpaced twin of vexa-record --frontend.
//
// Frame k is drawn when the wall clock reaches the start (the mode set of
// 13h) plus k/rate seconds: the key check after frame k - 1 waits until
// then, answering the presenter's key check and letting it refresh the
// view meanwhile, so that at each of its refreshes it shows the newest
// finished frame, as a monitor scanning the card would. The last frame is
// shown for its time too. The frames themselves are the headless front
// end's: pacing changes when they are drawn, never what they hold. A frame
// whose time has passed before the one before it is done is drawn late,
// never skipped; PacedLateness says how many were and by how much. A key
// in the presenter ends the run at once, as it ends vexa; a stop of the
// process (SIGTSTP) moves the start by the time stopped.
#pragma once

#include <cstdint>

#include "pc/frontend.h"

// The paced front end over `headless` (HeadlessFrontEnd's) and `presenter`
// (WindowFrontEnd's or TerminalFrontEnd's), at `fpsHundredths` hundredths
// of a frame per second, the headless front end's rate.
const TFrontEnd* PacedFrontEnd(const TFrontEnd* headless, const TFrontEnd* presenter,
                               uint32_t fpsHundredths);
// The same without the pacing: each frame is drawn as soon as the one
// before it is done, as headless draws it, and the presenter shows the
// newest at each of its refreshes; its key check still ends the run.
const TFrontEnd* PresentedFrontEnd(const TFrontEnd* headless, const TFrontEnd* presenter);

struct TPacedLateness {
    uint32_t Frames = 0;     // frames drawn
    uint32_t Late = 0;       // of them, drawn after their time
    int64_t MostLateNs = 0;  // the latest, by how much
};
// How late the frames of the run so far were drawn.
TPacedLateness PacedLateness();
