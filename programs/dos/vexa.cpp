// vexa.cpp - VEXA.EXE: the demo on the machine's own services.
#include "hosts/dos/system.h"
#include "hosts/host.h"

extern "C" void DosMain(const TStubServices* services) {
    Stub = services;
    RunSystem(DosFrontEnd());
}
