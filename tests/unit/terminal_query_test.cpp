// The terminal's start-up query: the answers sorted from the keys typed
// meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal_query.h"

namespace {

TEST(TerminalQueryTest, AnswersAreReadAndEverythingElseIsAKey) {
    struct Case {
        std::string Bytes;
        bool Answered, Sixel, Kitty;
        int CellWidth, CellHeight;
        std::string Keys;
    } cases[] = {
        {"\x1b[?62;4;9;22c", true, true, false, 0, 0, ""},  // DA1 with sixel
        {"\x1b[?1;2c", true, false, false, 0, 0, ""},       // tmux
        {"\x1b[?64;44c", true, false, false, 0, 0, ""},     // 44 is not 4
        {"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, false, true, 10, 20, ""},  // kitty
        {"\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?62c", true, false, false, 0, 0, ""},
        {"x\x1b[?63;4cy", true, true, false, 0, 0, "xy"},  // keys around an answer
        {"\x03", false, false, false, 0, 0, "\x03"},       // Ctrl-C, no answer yet
        {"\x1b[A\x1b[?62;4", false, false, false, 0, 0, "\x1b[A\x1b[?62;4"},  // a key, a cut answer
        {"\x1b", false, false, false, 0, 0, "\x1b"},                          // Escape
        // Cells beyond a real terminal's (1..64 x 1..128 pixels): no cell size.
        {"\x1b[6;5000;5000t\x1b[?62;4c", true, true, false, 0, 0, ""},
        {"\x1b[6;400;400t\x1b[?62;4c", true, true, false, 0, 0, ""},
        {"\x1b_Gi=31;OK\x1b\\\x1b[6;3000;3000t\x1b[?62c", true, false, true, 0, 0, ""},
        {"\x1b[6;128;64t\x1b[?62c", true, false, false, 64, 128, ""},  // the largest taken
        {"\x1b[6;129;64t\x1b[?62c", true, false, false, 0, 0, ""},
        {"\x1b[6;16;65t\x1b[?62c", true, false, false, 0, 0, ""},
        {"\x1b[6;0;8t\x1b[?62c", true, false, false, 0, 0, ""},
        {"\x1b[6;99999999999999999999;8t\x1b[?62c", true, false, false, 0, 0, ""},
        {"\x1b[6;4294967312;4294967304t\x1b[?62c", true, false, false, 0, 0, ""},  // 2^32 + 16, + 8
        {"\x1b[?62;99999999999999999994c", true, false, false, 0, 0, ""},          // not 4
    };
    for (const Case& c : cases) {
        char keys[64];
        const TTerminalReplies r = ReadTerminalReplies(c.Bytes.data(), c.Bytes.size(), keys, 64);
        EXPECT_EQ(r.Answered, c.Answered) << c.Bytes;
        EXPECT_EQ(r.Sixel, c.Sixel) << c.Bytes;
        EXPECT_EQ(r.Kitty, c.Kitty) << c.Bytes;
        EXPECT_EQ(r.CellWidth, c.CellWidth) << c.Bytes;
        EXPECT_EQ(r.CellHeight, c.CellHeight) << c.Bytes;
        EXPECT_EQ(std::string(keys, r.Keys), c.Keys) << c.Bytes;
    }
}
}  // namespace
