// model_file.h - the model as the text of a model file, and back.
//
// Vertex lines are "index X Y Z name", the coordinates with six decimals;
// face records are "A B C 0 0 0", one per line. A model file is read back
// by the demo's own loader, so the tool judges exactly the numbers vexa
// gets: LoadModel in a child process, as vexa runs it, in a scratch folder
// where the file is vexa.dmo (model_load.h: a way for each host). The
// child starts from a zero model, as a fresh process does, and drops the
// run-time error report.
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// The text of the model file for `mesh`.
std::string FormatModel(const TMesh& mesh);

// Loads the model file at `path` with LoadModel and CloseModel. Returns 0
// with `mesh` holding Vertices and Faces as loaded (the loader skips the
// names, so they read back empty); otherwise the run-time error number with
// which the loader ended the run, or -1 when the loader could not be run
// or its process ended in another way.
int ReadModel(const std::string& path, TMesh& mesh);
// The same for the text of a model file.
int ReadModelText(const std::string& text, TMesh& mesh);
// The first thing the tool's main does, as its host needs it. On Windows:
// the standard files binary, as the programs have them (no CR before each
// line end), and in the loader's own process (the tool started again by
// ReadModel, with an argument of its own) the load, which ends the
// process. On a POSIX host, nothing.
void StartModelTool(int argc, char** argv);
// What a status of ReadModel means, for a message: "the demo's loader stops
// with run-time error 106 (a malformed or missing number)".
std::string DescribeLoadFailure(int status);
