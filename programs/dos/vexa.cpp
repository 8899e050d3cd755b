// vexa.cpp - VEXA.EXE: the demo on the machine's own services.
#include "platform/dos/system.h"
#include "platform/host.h"

extern "C" void DosMain(const TStubServices* services) {
    Stub = services;
    RunSystem(DosFrontEnd());
}
