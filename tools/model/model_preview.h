// model_preview.h - quick pictures of the model turning, to look at while
// designing it: the frames drawn back to front in grey by depth, culled by
// the back-face test and softened, much as the demo shows them.
#pragma once

#include <string>

#include "tools/model/model_geometry.h"

// Writes DIR/model_NNN.png for frames 0, every, 2 * every, ... of a full
// turn, each pixel `scale` times across and down. False when a file cannot
// be written.
bool WritePreview(const TMesh& mesh, const std::string& dir, int every, int scale);
