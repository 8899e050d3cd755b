// sha256_test.cpp - SHA-256 (record/sha256.h) against the published test
// vectors of FIPS 180-2 and digests of messages at the padding's
// boundaries (from Python's hashlib), fed whole and in pieces; and the
// frame digest's line (record/frame_digest.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/machine/machine.h"
#include "record/frame_digest.h"
#include "record/sha256.h"
#include "tests/support/test_support.h"

namespace {

// The digest in lower-case hexadecimal.
std::string Hex(const uint8_t digest[kSha256Bytes]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < kSha256Bytes; ++i) {
        // The high half goes first, so 0xE3 becomes "e3".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

// The digest of `message` fed in pieces of `piece` bytes (0: whole).
std::string DigestOf(const std::string& message, size_t piece = 0) {
    TSha256 sha;
    Sha256Start(sha);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    // A step larger than the message hands it over in a single pass. An empty message makes no
    // pass, so its digest comes from Sha256Start and Sha256End alone.
    if (piece == 0) piece = message.size() + 1;
    for (size_t at = 0; at < message.size(); at += piece)
        Sha256Add(sha, bytes + at, std::min(piece, message.size() - at));
    uint8_t digest[kSha256Bytes];
    Sha256End(sha, digest);
    return Hex(digest);
}

struct TVector {
    std::string Name;
    std::string Message;
    const char* Digest;
};
// GoogleTest finds this through the type's namespace and prints the name on a failure, not the
// fields, one of which is a million characters long.
void PrintTo(const TVector& v, std::ostream* os) { *os << v.Name; }

const TVector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
     "opqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // The length just fits the last block, just does not, fills it, and so on.
    {"55 a", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 a", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"63 a", std::string(63, 'a'),
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"64 a", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"119 a", std::string(119, 'a'),
     "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
};

class Sha256Vectors : public ::testing::TestWithParam<TVector> {};

TEST_P(Sha256Vectors, GiveThePublishedDigestWholeAndInPiecesOfAnySize) {
    const TVector& v = GetParam();
    EXPECT_EQ(DigestOf(v.Message), v.Digest);
    // SHA-256 works on 64-byte blocks: the sizes fall well short of a block, just miss it, fill
    // it, pass it by one, and span many blocks with (1000) and without (64000) a remainder.
    for (size_t piece : {1, 3, 55, 63, 64, 65, 1000, 64000})
        EXPECT_EQ(DigestOf(v.Message, piece), v.Digest) << "in pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Published, Sha256Vectors, ::testing::ValuesIn(kVectors), TCaseName());

TEST(Sha256, PiecesOfVaryingSizesGiveTheDigestOfTheWhole) {
    const std::string message(1000000, 'a');
    TSha256 sha;
    Sha256Start(sha);
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    size_t at = 0;
    // The sizes run 0, 5, 40, 85 and back to 0, since (85 * 7 + 5) % 200 is 0. Empty pieces
    // therefore recur in mid-message, and every round of 130 bytes starts two bytes further into a
    // block. The 5 after a 0 keeps the loop advancing.
    for (size_t piece = 0; at < message.size(); piece = (piece * 7 + 5) % 200) {
        const size_t n = std::min(piece, message.size() - at);
        Sha256Add(sha, bytes + at, n);
        at += n;
    }
    uint8_t digest[kSha256Bytes];
    Sha256End(sha, digest);
    EXPECT_EQ(Hex(digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(FrameDigest, TheLineGivesTheFramesAndTheDigestOfTheirScreenMemory) {
    TFrameDigest digest;
    // The constant counts the longest line without its ending; the three extra bytes hold "\r\n"
    // and the terminating zero.
    char line[kFrameDigestLineBytes + 3];
    FrameDigestStart(digest);
    // The 81 is 7 for "frames ", 1 digit, 8 for " sha256 ", 64 hexadecimal digits and the newline;
    // the terminating zero is not counted.
    EXPECT_EQ(FrameDigestLine(digest, "\n", line), 81u);
    EXPECT_STREQ(
        line, "frames 0 sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
    // Frame 0 all zeros, frame 1 all ones: 128,000 bytes.
    FrameDigestStart(digest);
    const std::vector<uint8_t> zeros(kScreenBytes, 0), ones(kScreenBytes, 1);
    FrameDigestAdd(digest, zeros.data());
    FrameDigestAdd(digest, ones.data());
    FrameDigestLine(digest, "\r\n", line);
    EXPECT_STREQ(
        line,
        "frames 2 sha256 8f6447d30490722753a50a5afded3707c45d7a1abc3d81d05750206318e4740c\r\n");
    // The longest count.
    FrameDigestStart(digest);
    digest.Frames = 4294967295u;
    EXPECT_EQ(FrameDigestLine(digest, "", line), kFrameDigestLineBytes);
    EXPECT_EQ(std::string(line, 18), "frames 4294967295 ");
}

}  // namespace
