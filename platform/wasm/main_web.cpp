// main_web.cpp - the demo in a web page: the system on the browser front end.
#include "platform/host.h"
#include "platform/wasm/frontend_web.h"

int main() { RunSystem(WebFrontEnd(), nullptr); }
