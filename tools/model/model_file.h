// model_file.h - the model as the text of a model file, and back.
//
// Vertex lines are "index X Y Z name", the coordinates with six decimals;
// face records are "A B C 0 0 0", one per line.
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// The text of the model file for `mesh`.
std::string FormatModel(const TMesh& mesh);
// Reads a model file's text: 270 vertex records, each on its own line
// (placed by its index field), then 528 face records of six integers.
// False, with `error` set, when the text does not have that form.
bool ParseModel(const std::string& text, TMesh& mesh, std::string& error);
