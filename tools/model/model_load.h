// model_load.h - the demo's loader in a process of its own, for ReadModel
// (model_file.cpp): the scratch folder where the model file is vexa.dmo,
// and the child process that loads it there. One file a host, chosen by
// the build: model_load_posix.cpp (mkdtemp, a symlink, fork and a shared
// anonymous map) and model_load_windows.cpp (a folder of GetTempPathW, a
// copy, the tool started again with a shared file mapping).
#pragma once

#include <string>

#include "core/demo/model.h"
#include "tools/model/model_geometry.h"

// What the loader's process hands back: how far it came, and the model.
struct TLoaded {
    enum { kNotStarted, kLoading, kLoaded } Stage;
    TVertex Vertices[kVertexCount];
    TFace Faces[kFaceCount];
};

// In the loader's process: a fresh process's zero model, then LoadModel
// and CloseModel as vexa runs them, the model into `loaded` (shared with
// the caller). Returns only when the load succeeds; otherwise the loader
// ends the process with its run-time error number.
void LoadShared(TLoaded& loaded);
// The loader's result, from the ending of its process: the exit status
// when the process exited (`exited`) after the load began, -1 otherwise
// or when it exited with 0 before the load's end; with 0, `mesh` holds the
// loaded model.
int TakeLoaded(bool exited, int exitStatus, const TLoaded& loaded, TMesh& mesh);

// A fresh folder for the loader's vexa.dmo, removed with it; Path is empty
// when the folder cannot be made.
struct TScratchFolder {
    std::string Path;
    std::string ModelPath() const { return Path + "/" + kModelFileName; }

    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
};

// Makes the model file at `target` (an absolute name) the folder's
// vexa.dmo; false when it cannot.
bool PlaceModel(const TScratchFolder& folder, const std::string& target);
// Runs LoadShared in a child process whose current folder is `folder`,
// its standard output going nowhere (the message is the caller's); the
// result as TakeLoaded gives it, -1 when the process cannot be started.
int LoadIn(const std::string& folder, TMesh& mesh);
