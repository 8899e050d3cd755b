// frontend.cpp - the front end in use, shared by every build's services.
#include "pc/frontend.h"

namespace {

const TFrontEnd* Front = nullptr;

}  // namespace

void UseFrontEnd(const TFrontEnd* frontEnd) { Front = frontEnd; }

const TFrontEnd* CurrentFrontEnd() { return Front; }

void RestoreFrontEnd() {
    if (Front && Front->Restore) Front->Restore();
}

void SuspendFrontEnd() {
    if (Front && Front->Suspend) Front->Suspend();
}

void ResumeFrontEnd() {
    if (Front && Front->Resume) Front->Resume();
}

void ConsoleSetUp() {
    if (Front && Front->ConsoleSetUp) Front->ConsoleSetUp();
}
