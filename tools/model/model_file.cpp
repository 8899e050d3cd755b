// model_file.cpp - writing the text of a model file, and reading a model
// file back through the demo's loader.
#include "tools/model/model_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/demo/model.h"
#include "core/report/runtime_error.h"
#include "tools/model/model_load.h"

namespace {

// Six decimals, without a negative zero.
void PutNumber(std::string& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    // The text is compared, not the number, because -0.0000004 is not zero yet prints as
    // -0.000000.
    if (std::strcmp(text, "-0.000000") == 0) std::snprintf(text, sizeof text, "%.6f", 0.0);
    out += ' ';
    out += text;
}

}  // namespace

// Runs the loader on the demo's global tables and copies the result into `loaded`. Stage is raised
// to kLoading first, so that if the loader ends the process, what is left in `loaded` shows how
// far it came.
void LoadShared(TLoaded& loaded) {
    std::memset(static_cast<void*>(Vertices), 0, sizeof Vertices);
    std::memset(static_cast<void*>(Faces), 0, sizeof Faces);
    loaded.Stage = TLoaded::kLoading;
    LoadModel();
    CloseModel();
    std::memcpy(static_cast<void*>(loaded.Vertices), Vertices, sizeof Vertices);
    std::memcpy(static_cast<void*>(loaded.Faces), Faces, sizeof Faces);
    // Set after both copies, so kLoaded means that the tables are complete.
    loaded.Stage = TLoaded::kLoaded;
}

// Turns the end of a loader run into a status: 0 for a loaded mesh, the loader's own exit status
// when that is not 0, and -1 when the run broke off or never got to loading. `mesh` is changed
// only on 0.
int TakeLoaded(bool exited, int exitStatus, const TLoaded& loaded, TMesh& mesh) {
    if (!exited || loaded.Stage == TLoaded::kNotStarted) return -1;
    if (exitStatus != 0) return exitStatus;
    // An exit status of 0 alone is not enough: the process may have ended before the tables were
    // copied.
    if (loaded.Stage != TLoaded::kLoaded) return -1;
    mesh = {};
    for (const TVertex& v : loaded.Vertices) mesh.Points.push_back({v.X, v.Y, v.Z});
    for (const TFace& f : loaded.Faces) mesh.Triangles.push_back({f.A, f.B, f.C});
    // The loaded tables give no names, but FormatModel reads one for each point, so blanks keep
    // the mesh writable.
    mesh.Names.assign(kVertexCount, "");
    return 0;
}

// Vertices come first, numbered from 0 in order, then the faces. A vertex line looks like "0
// 1.500000 -2.000000 0.000000  name". Names must be at least as long as Points.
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
    // Made absolute because the load works in the scratch folder, where a relative path would no
    // longer lead to the file.
    const std::filesystem::path target = std::filesystem::absolute(path, error);
    if (scratch.Path.empty() || error || !PlaceModel(scratch, target.string())) return -1;
    return LoadIn(scratch.Path, mesh);
}

int ReadModelText(const std::string& text, TMesh& mesh) {
    TScratchFolder scratch;
    if (scratch.Path.empty()) return -1;
    {
        // The inner block closes the file before the loader opens it, and the flush brings out a
        // write error while it can still be reported.
        std::ofstream out(scratch.ModelPath(), std::ios::binary);
        if (!(out << text).flush()) return -1;
    }
    return LoadIn(scratch.Path, mesh);
}

std::string DescribeLoadFailure(int status) {
    if (status < 0) return "the demo's loader could not be run to its end";
    // Stays null for a status not listed below, and the text then gives the bare number.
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
