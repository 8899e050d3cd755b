// vexa_web.cpp - the demo in a web page: the system on the browser front end.
#include "platform/host.h"
#include "platform/frontends/web.h"

int main() { RunSystem(WebFrontEnd()); }
