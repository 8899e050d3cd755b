// frame_digest.cpp - the frame digest and its line (record/frame_digest.h).
#include "record/frame_digest.h"

#include "core/machine/machine.h"

// Feeds the screens into one running SHA-256 and counts them, so the sum depends on frame order
// but not on where one frame ends.
void FrameDigestStart(TFrameDigest& digest) {
    Sha256Start(digest.Sha);
    digest.Frames = 0;
}

void FrameDigestAdd(TFrameDigest& digest, const uint8_t* screen) {
    Sha256Add(digest.Sha, screen, kScreenBytes);
    ++digest.Frames;
}

size_t FrameDigestLine(TFrameDigest& digest, const char* lineEnd, char* line) {
    size_t n = 0;
    const auto put = [&](const char* text) {
        while (*text) line[n++] = *text++;
    };
    put("frames ");
    // Ten digits fit the largest uint32_t, 4294967295.
    char digits[10];
    int count = 0;
    uint32_t frames = digest.Frames;
    // Runs at least once, so no frames gives "0"; 120 is stored as 0, 2, 1 and copied out
    // backwards.
    do {
        digits[count++] = static_cast<char>('0' + frames % 10);
        frames /= 10;
    } while (frames > 0);
    while (count > 0) line[n++] = digits[--count];
    put(" sha256 ");
    uint8_t sum[kSha256Bytes];
    Sha256End(digest.Sha, sum);
    const char kHex[] = "0123456789abcdef";
    for (const uint8_t byte : sum) {
        line[n++] = kHex[byte >> 4];
        line[n++] = kHex[byte & 15];
    }
    put(lineEnd);
    // The zero byte is not counted in the returned length.
    line[n] = 0;
    return n;
}
