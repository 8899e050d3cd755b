// vexa_web.cpp - the demo in a web page: the system on the browser front end.
#include "frontends/web.h"
#include "hosts/host.h"

int main() { RunSystem(WebFrontEnd()); }
