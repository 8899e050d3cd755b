// model_file.cpp - writing the text of a model file, and reading a model
// file back through the demo's loader.
#include "tools/model/model_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/demo/model.h"
#include "core/report/runtime_error.h"

namespace {

// Six decimals, without a negative zero.
void PutNumber(std::string& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    if (std::strcmp(text, "-0.000000") == 0) std::snprintf(text, sizeof text, "%.6f", 0.0);
    out += ' ';
    out += text;
}

// A fresh folder for the loader's vexa.dmo, removed with it; Path is empty
// when the folder cannot be made.
struct TScratchFolder {
    std::string Path;
    std::string ModelPath() const { return Path + "/" + kModelFileName; }

    TScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/vexa-make-model-XXXXXX";
        if (mkdtemp(name.data())) Path = name;
    }
    ~TScratchFolder() {
        if (Path.empty()) return;
        unlink(ModelPath().c_str());
        rmdir(Path.c_str());
    }
};

// What the loader's process hands back: how far it came, and the model.
struct TLoaded {
    enum { kNotStarted, kLoading, kLoaded } Stage;
    TVertex Vertices[kVertexCount];
    TFace Faces[kFaceCount];
};

// Runs LoadModel and CloseModel in a child process in `folder`, as vexa on a
// POSIX host runs them; see ReadModel.
int LoadIn(const std::string& folder, TMesh& mesh) {
    if (folder.empty()) return -1;
    void* shared =
        mmap(nullptr, sizeof(TLoaded), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return -1;
    auto* loaded = static_cast<TLoaded*>(shared);
    loaded->Stage = TLoaded::kNotStarted;
    const pid_t pid = fork();
    if (pid == 0) {
        // The report goes nowhere; the message is the parent's.
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || close(null) != 0 || chdir(folder.c_str()) != 0)
            _exit(1);
        // A fresh process's zero model, then the load as vexa does it.
        std::memset(static_cast<void*>(Vertices), 0, sizeof Vertices);
        std::memset(static_cast<void*>(Faces), 0, sizeof Faces);
        loaded->Stage = TLoaded::kLoading;
        LoadModel();
        CloseModel();
        std::memcpy(static_cast<void*>(loaded->Vertices), Vertices, sizeof Vertices);
        std::memcpy(static_cast<void*>(loaded->Faces), Faces, sizeof Faces);
        loaded->Stage = TLoaded::kLoaded;
        _exit(0);
    }
    int wait = 0, status = -1;
    if (pid > 0 && waitpid(pid, &wait, 0) == pid && WIFEXITED(wait) &&
        loaded->Stage != TLoaded::kNotStarted) {
        status = WEXITSTATUS(wait);
        if (status == 0 && loaded->Stage != TLoaded::kLoaded) status = -1;
    }
    if (status == 0) {
        mesh = {};
        for (const TVertex& v : loaded->Vertices) mesh.Points.push_back({v.X, v.Y, v.Z});
        for (const TFace& f : loaded->Faces) mesh.Triangles.push_back({f.A, f.B, f.C});
        mesh.Names.assign(kVertexCount, "");
    }
    munmap(shared, sizeof(TLoaded));
    return status;
}

}  // namespace

std::string FormatModel(const TMesh& mesh) {
    std::string out;
    for (size_t i = 0; i < mesh.Points.size(); ++i) {
        out += std::to_string(i);
        PutNumber(out, mesh.Points[i].X);
        PutNumber(out, mesh.Points[i].Y);
        PutNumber(out, mesh.Points[i].Z);
        out += "  " + mesh.Names[i] + "\n";
    }
    for (const auto& t : mesh.Triangles)
        out += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) +
               " 0 0 0\n";
    return out;
}

int ReadModel(const std::string& path, TMesh& mesh) {
    TScratchFolder scratch;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(path, error);
    if (scratch.Path.empty() || error || symlink(target.c_str(), scratch.ModelPath().c_str()) != 0)
        return -1;
    return LoadIn(scratch.Path, mesh);
}

int ReadModelText(const std::string& text, TMesh& mesh) {
    TScratchFolder scratch;
    if (scratch.Path.empty()) return -1;
    {
        std::ofstream out(scratch.ModelPath(), std::ios::binary);
        if (!(out << text).flush()) return -1;
    }
    return LoadIn(scratch.Path, mesh);
}

std::string DescribeLoadFailure(int status) {
    if (status < 0) return "the demo's loader could not be run to its end";
    const char* meaning = nullptr;
    switch (status) {
        case kErrorFileNotFound: meaning = "no such file"; break;
        case kErrorPathNotFound: meaning = "a missing folder on the way"; break;
        case kErrorTooManyFiles: meaning = "too many open files"; break;
        case kErrorAccessDenied: meaning = "access denied"; break;
        case kErrorMalformedNumber: meaning = "a malformed or missing number"; break;
        case kErrorIndexRange:
            meaning = "a vertex index or face corner that names no vertex";
            break;
        case kErrorOverflow: meaning = "a number beyond the double or the extended range"; break;
    }
    std::string text = "the demo's loader stops with run-time error " + std::to_string(status);
    return meaning ? text + " (" + meaning + ")" : text;
}
