// make_model.cpp - vexa-make-model: writes the model that the demo ships
// and checks it over a full turn of the demo's own transform.
//
//   vexa-make-model FILE                 writes the model to FILE, checks it
//   vexa-make-model --check FILE         checks an existing model file
//   ... [--preview DIR [--every K] [--scale N]]   also writes pictures
//
// The check reads back what was written through the demo's own loader, so
// it judges the numbers as vexa gets them. The exit status is 0 when every
// check passes, 1 when one fails or the loader stops on a malformed model,
// and 2 on a usage or file error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/runtime_error.h"
#include "tools/model/model_check.h"
#include "tools/model/model_file.h"
#include "tools/model/model_geometry.h"
#include "tools/model/model_order.h"
#include "tools/model/model_preview.h"

namespace {

const char kUsage[] =
    "usage: vexa-make-model FILE | --check FILE  [--preview DIR [--every K] [--scale N]]\n";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vexa-make-model: %s\n", message.c_str());
    std::exit(2);
}

// A whole number from 1 to `max`.
int Count(const char* text, long max) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > max)
        Fail(std::string("not a count from 1 to ") + std::to_string(max) + ": " + text);
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    const char* previewDir = nullptr;
    bool checkOnly = false;
    int every = 30, scale = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--check" && hasValue)
            checkOnly = true, file = argv[++i];
        else if (arg == "--preview" && hasValue)
            previewDir = argv[++i];
        else if (arg == "--every" && hasValue)
            every = Count(argv[++i], 360);
        else if (arg == "--scale" && hasValue)
            scale = Count(argv[++i], 8);
        else if (arg[0] != '-' && !file)
            file = argv[i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!file) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!checkOnly) {
        std::ofstream out(file, std::ios::binary);
        out << FormatModel(ShippedModel());
        if (!out.flush()) Fail(std::string("cannot write ") + file);
    }
    TMesh mesh;
    if (const int status = ReadModel(file, mesh)) {
        std::fprintf(stderr, "vexa-make-model: %s: %s\n", file,
                     DescribeLoadFailure(status).c_str());
        const bool malformed = status == kErrorMalformedNumber || status == kErrorIndexRange ||
                               status == kErrorOverflow;
        return malformed ? 1 : 2;
    }
    TModelReport report;
    const bool passed = CheckModel(mesh, report);
    std::fputs(DescribeReport(report).c_str(), stdout);
    if (previewDir && !WritePreview(mesh, previewDir, every, scale))
        Fail(std::string("cannot write the preview into ") + previewDir);
    std::puts(passed ? "model passes" : "model FAILS");
    return passed ? 0 : 1;
}
