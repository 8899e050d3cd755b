// vexa_web.cpp - the demo in a web page: the system on the browser front end.
#include "platform/frontends/web.h"
#include "platform/host.h"

int main() { RunSystem(WebFrontEnd()); }
