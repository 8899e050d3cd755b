// main_vexa.cpp - VEXA.EXE: the demo on the machine's own services.
#include "platform/dos/dos_system.h"

extern "C" void DosMain(const TStubServices* services) { RunDos(services, nullptr); }
