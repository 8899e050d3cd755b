// clock_host.h - the host's local time as a DOS clock reading.
#pragma once

#include "platform/platform.h"

// The local time of day, to the hundredth of a second.
void HostClock(TClock& clock);
