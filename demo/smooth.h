// smooth.h - the in-place 4-neighbour smoothing filter over Buffer.
#pragma once

// Replaces every pixel at offsets 320..63,678, in increasing order, by the
// average of its four neighbours (upper and left already smoothed).
void Smooth();
