// frame_digest.h - the frame digest of the recorders (vexa-record --digest,
// VEXAREC /D): SHA-256 over the screen memory of every frame shown, in
// order, and the line that tells it with the number of frames,
//
//   frames 1000 sha256 <64 lower-case hexadecimal digits>
//
// the same line on every machine that draws the same frames. Freestanding:
// the DOS image builds it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/sha256.h"

struct TFrameDigest {
    TSha256 Sha;
    uint32_t Frames;
};

// The longest line, without its line end.
constexpr size_t kFrameDigestLineBytes = sizeof "frames 4294967295 sha256 " - 1 + 2 * kSha256Bytes;

// A digest of no frames.
void FrameDigestStart(TFrameDigest& digest);
// One more frame: its 64,000 bytes of screen memory.
void FrameDigestAdd(TFrameDigest& digest, const uint8_t* screen);
// The line of the frames taken, ended by `lineEnd` ("\n", or "\r\n" on DOS)
// and a zero byte, into `line` (kFrameDigestLineBytes + the line end + 1
// bytes); its length. The digest must be started again after.
size_t FrameDigestLine(TFrameDigest& digest, const char* lineEnd, char* line);
