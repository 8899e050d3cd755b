// model.h - the model and its loader.
//
// LoadModel reads "vexa.dmo" from the current directory: 270 vertex records
// (index, X, Y, Z, rest of the line) into Vertices and 528 face records of
// six integers into Faces, leaving the file open until CloseModel. Every
// failure ends the run through the run-time error report.
#pragma once

#include <cstdint>

#include "core/gfx/vertex.h"
#include "core/machine/machine.h"
#include "core/types/extended.h"

constexpr int kVertexCount = 270;
constexpr int kFaceCount = 528;

// One triangle: three indices into Vertices and its depth key.
struct TFace {
    int16_t A, B, C;
    int16_t Depth;
};

extern TVertex Vertices[kVertexCount];
extern TFace Faces[kFaceCount];

// The name of the model file.
constexpr const char* kModelFileName = "vexa.dmo";

// Opens the model file and reads both sections; the file stays open.
void LoadModel();
// Opens the model file for reading (the first step of LoadModel).
void OpenModel();
// Closes the model file.
void CloseModel();
// Next token of the model file as an integer.
int32_t ReadInteger();
// Next token of the model file as a real, in extended precision.
Extended ReadReal();
// Skips the rest of the current line of the model file.
void SkipLine();
