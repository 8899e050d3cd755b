// sha256.h - SHA-256, written once for every build: the recorders' frame
// digest (record/frame_digest.h) natively, in WebAssembly and in the
// freestanding 32-bit DOS image. Fixed-size state, no heap and no library;
// bytes in, bytes out, the same on big- and little-endian machines.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSha256Bytes = 32;  // the digest's length

struct TSha256 {
    uint32_t State[8];
    uint64_t Bytes;     // message bytes taken so far
    uint8_t Block[64];  // the part of a block taken so far
    uint32_t Held;      // bytes in Block
};

// A new digest of no bytes.
void Sha256Start(TSha256& sha);
// Takes `count` more bytes of the message, in pieces of any size.
void Sha256Add(TSha256& sha, const uint8_t* bytes, size_t count);
// The digest of the message taken; the state must be started again after.
void Sha256End(TSha256& sha, uint8_t digest[kSha256Bytes]);
