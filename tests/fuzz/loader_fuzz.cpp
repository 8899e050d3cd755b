// loader_fuzz.cpp - libFuzzer target: the real model loader on arbitrary
// bytes. Every input must either load (and then every face corner names a
// vertex) or end the run with one of the loader's error numbers; a crash,
// an out-of-bounds access or undefined behaviour is a finding.
//
// An input that starts with byte 255 is a fault script: the next byte picks
// an operating-system error, the one after where it strikes (below 128: the
// open; otherwise that read, counted from 128), and the rest is the file.
#include <cstdlib>
#include <cstring>

#include "core/demo/model.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

// The operating-system errors a file operation of the loader may meet.
constexpr uint16_t kOsErrors[] = {2, 3, 4, 5, 19, 21};

bool Listed(int status) {
    switch (status) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 106:
        case 150:
        case 152:
        case 201:
        case 205: return true;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzFault fault;
    if (size >= 3 && data[0] == 255) {
        fault.OsError = kOsErrors[data[1] % 6];
        fault.AtOpen = data[2] < 128;
        fault.ReadIndex = data[2] - 128u;
        data += 3;
        size -= 3;
    }
    FuzzServe(data, size, fault);
    // A fresh process: the model is zero.
    std::memset(static_cast<void*>(Vertices), 0, sizeof Vertices);
    std::memset(static_cast<void*>(Faces), 0, sizeof Faces);

    if (setjmp(FuzzExitJump) == 0) {
        LoadModel();
        for (const TFace& f : Faces)
            if (f.A < 0 || f.A >= kVertexCount || f.B < 0 || f.B >= kVertexCount || f.C < 0 ||
                f.C >= kVertexCount || f.Depth != 0)
                std::abort();
        if (!FuzzFileOpen()) std::abort();  // the file stays open after loading
        CloseModel();
        if (FuzzFileOpen()) std::abort();
        return 0;
    }
    const int status = FuzzExitStatus();
    if (!Listed(status)) std::abort();
    // An injected failure of the open is reported as that error and nothing else.
    if (fault.OsError != 0 && fault.AtOpen && status != FileErrorNumber(fault.OsError))
        std::abort();
    return 0;
}
