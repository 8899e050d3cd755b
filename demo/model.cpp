// model.cpp - the model file and its loader (to come).
#include "demo/model.h"

TVertex Vertices[kVertexCount];
TFace Faces[kFaceCount];

void LoadModel() {}
void CloseModel() {}
int32_t ReadInteger() { return 0; }
Extended ReadReal() { return 0; }
void SkipLine() {}
