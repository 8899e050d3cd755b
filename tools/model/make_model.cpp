// make_model.cpp - vexa-make-model: writes the model that the demo ships
// and checks it over a full turn of the demo's own transform, or makes a
// model of a mesh file of another program.
//
//   vexa-make-model FILE                 writes the model to FILE, checks it
//   vexa-make-model --check FILE         checks an existing model file
//   ... [--padded]                       with the rules of --from's models
//   vexa-make-model --from MESH [-o FILE]   makes a model of MESH (any format
//                                        that assimp reads) into FILE
//                                        (default vexa.dmo), checks it
//   ... [--preview DIR [--every K] [--scale N]]   also writes pictures
//                                        (--from makes DIR and its parents)
//
// The check reads back what was written through the demo's own loader, so
// it judges the numbers as vexa gets them. The exit status is 0 when every
// check passes, 1 when one fails or the loader stops on a malformed model,
// and 2 on a usage or file error. --from writes the model under a
// temporary name beside FILE, reads it back and checks it, and only then
// renames it to FILE, so FILE is never left half-written and a model that
// fails keeps no file; its status is 0 when the model is written, 1 when
// MESH holds no mesh that becomes a model that passes, and 2 on a usage
// error, a MESH that cannot be read or is of no format that assimp reads,
// or a file that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/demo/model.h"
#include "core/report/runtime_error.h"
#include "tools/model/model_check.h"
#ifdef VEXA_MODEL_IMPORT
#include "tools/model/model_convert.h"
#endif
#include "tools/model/model_file.h"
#include "tools/model/model_geometry.h"
#include "tools/model/model_order.h"
#include "tools/model/model_preview.h"

namespace {

const char kUsage[] =
    "usage: vexa-make-model FILE | --check FILE [--padded] | --from MESH [-o FILE]\n"
    "                       [--preview DIR [--every K] [--scale N]] | -h | --help | --version\n";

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

#ifdef VEXA_MODEL_IMPORT
// The temporary file while it exists, for the handler of the terminating
// signals, which removes it and ends the run as the signal would.
char Temporary[4096];

extern "C" void RemoveTemporary(int signal) {
    if (Temporary[0]) unlink(Temporary);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Removes the temporary file for good.
void DiscardTemporary() {
    unlink(Temporary);
    Temporary[0] = 0;
}

// The model of `mesh` into `out` by way of a temporary file beside it; see
// the top of this file.
int MakeFromMesh(const std::string& mesh, const std::string& out, const char* previewDir, int every,
                 int scale) {
    TMesh model;
    std::string report, error;
    if (const TConvertStatus status = ConvertMesh(mesh, model, report, error)) {
        std::fprintf(stderr, "vexa-make-model: %s: %s\n", mesh.c_str(), error.c_str());
        return status;
    }
    std::fputs(report.c_str(), stdout);
    std::string temporary = out + ".XXXXXX";
    if (temporary.size() >= sizeof Temporary)
        Fail("cannot write " + out + ": the name is too long");
    // The handler knows the name before the file is made, and the signals
    // wait while it is made.
    std::memcpy(Temporary, temporary.c_str(), temporary.size() + 1);
    sigset_t terminating, before;
    sigemptyset(&terminating);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&terminating, signal);
        std::signal(signal, RemoveTemporary);
    }
    sigprocmask(SIG_BLOCK, &terminating, &before);
    const int fd = mkstemp(Temporary);
    temporary = Temporary;
    if (fd < 0) Temporary[0] = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) Fail("cannot write " + out + ": " + std::strerror(errno));
    // The permissions of a file made as usual, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string text = FormatModel(model);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    for (size_t at = 0; written && at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<size_t>(n);
    }
    int writeError = written ? 0 : errno;
    if (close(fd) != 0 && written) written = false, writeError = errno;
    if (!written) {
        DiscardTemporary();
        Fail("cannot write " + out + ": " + std::strerror(writeError));
    }
    TMesh back;
    if (const int status = ReadModel(temporary, back)) {
        DiscardTemporary();
        std::fprintf(stderr, "vexa-make-model: %s: the model written of it does not load: %s\n",
                     mesh.c_str(), DescribeLoadFailure(status).c_str());
        return 1;
    }
    TModelReport checked;
    const bool passed = CheckModel(back, checked, {.Padding = true});
    std::fputs(DescribeReport(checked).c_str(), stdout);
    if (!passed) {
        DiscardTemporary();
        std::string problems;
        for (const std::string& p : checked.Problems)
            problems += (problems.empty() ? "" : "; ") + p;
        std::fprintf(stderr, "vexa-make-model: %s: the model made of it fails the checks: %s\n",
                     mesh.c_str(), problems.c_str());
        std::puts("model FAILS");
        return 1;
    }
    sigprocmask(SIG_BLOCK, &terminating, nullptr);
    const bool renamed = rename(temporary.c_str(), out.c_str()) == 0;
    const int renameError = errno;
    if (!renamed) unlink(temporary.c_str());
    Temporary[0] = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!renamed) Fail("cannot write " + out + ": " + std::strerror(renameError));
    std::puts("model passes");
    std::printf("wrote %s\n", out.c_str());
    if (previewDir) {
        std::error_code made;
        std::filesystem::create_directories(previewDir, made);
        if (made) Fail(std::string("cannot make ") + previewDir + ": " + made.message());
        if (!WritePreview(back, previewDir, every, scale))
            Fail(std::string("cannot write the preview into ") + previewDir + ": " +
                 std::strerror(errno));
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    StartModelTool(argc, argv);
    const char* file = nullptr;
    const char* previewDir = nullptr;
    const char* from = nullptr;
    const char* out = nullptr;
    bool checkOnly = false, padded = false;
    int every = 30, scale = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--check" && hasValue)
            checkOnly = true, file = argv[++i];
        else if (arg == "--padded")
            padded = true;
        else if (arg == "--from" && hasValue)
            from = argv[++i];
        else if (arg == "-o" && hasValue)
            out = argv[++i];
        else if (arg == "--preview" && hasValue)
            previewDir = argv[++i];
        else if (arg == "--every" && hasValue)
            every = Count(argv[++i], 360);
        else if (arg == "--scale" && hasValue)
            scale = Count(argv[++i], 8);
        else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("vexa-make-model %s\n", VEXA_VERSION);
            return 0;
        } else if (arg[0] != '-' && !file)
            file = argv[i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // --from makes a model, FILE and --check take one; -o goes with --from
    // and --padded with --check.
    if (from ? file != nullptr || padded : !file || out || (padded && !checkOnly)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (from) {
#ifdef VEXA_MODEL_IMPORT
        return MakeFromMesh(from, out ? out : kModelFileName, previewDir, every, scale);
#else
        Fail(
            "--from needs assimp and meshoptimizer, which this build was made without "
            "(install libassimp-dev and libmeshoptimizer-dev, then configure the build again)");
#endif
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
    const bool passed = CheckModel(mesh, report, {.Padding = padded});
    std::fputs(DescribeReport(report).c_str(), stdout);
    if (previewDir && !WritePreview(mesh, previewDir, every, scale))
        Fail(std::string("cannot write the preview into ") + previewDir);
    std::puts(passed ? "model passes" : "model FAILS");
    return passed ? 0 : 1;
}
