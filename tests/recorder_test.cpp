// The whole program, run as vexa-record in a subprocess: frames shown, the
// normal shut-down, bad options and the break key.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "test_support.h"

namespace {

// Runs vexa-record as a subprocess in a folder holding the shipped model, and checks its status,
// its output and the raw frames it writes. SetUp makes the folder before each test, and Record
// puts the program's path in front of the options.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = MakeTempDir();
        CopyShippedModel(Dir);
    }
    TRunResult Record(std::vector<std::string> args, double timeout = 120) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, timeout);
    }
    std::string Dir;
};

TEST_F(RecorderTest, ShowsExactlyNFramesThenEndsWithStatus0AndNoOutput) {
    for (int frames : {1, 3, 40}) {
        const auto r = Record({"--frames", std::to_string(frames), "--raw", Dir + "/out.raw"});
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr, "");
        // A frame is 320 * 200 = 64000 bytes. Each pass reuses the file, so the exact size also
        // shows that old frames were replaced, not appended to.
        EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 64000u * frames);
    }
}

TEST_F(RecorderTest, ScreenRowsBelow190StayAsTheModeSetLeftThem) {
    ASSERT_EQ(Record({"--frames", "5", "--raw", Dir + "/out.raw"}).Status, 0);
    const std::string raw = ReadFile(Dir + "/out.raw");
    ASSERT_EQ(raw.size(), 5u * 64000);
    // 61120 = 191 * 320, so this covers rows 191 to 199 of each frame.
    for (int f = 0; f < 5; ++f)
        for (int i = 61120; i < 64000; ++i) ASSERT_EQ(raw[f * 64000 + i], 0) << f << " " << i;
}

TEST_F(RecorderTest, BadOptionsGiveUsageAndStatus64BeforeAnythingRuns) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "0"}, {"--frames", "x"}, {"--fps", "-1"}, {"--start", "24:00:00.00"},
        {"--start", "1:2:3"}, {"--every", "0"}, {"--bogus"}, {"extra"}};
    for (const auto& args : bad) {
        std::vector<std::string> a = args;
        a.push_back("--raw");
        a.push_back(Dir + "/never.raw");
        const auto r = Record(a);
        EXPECT_EQ(r.Status, 64) << args[0];
        EXPECT_NE(r.Stderr.find("usage: vexa-record"), std::string::npos) << args[0];
        EXPECT_EQ(r.Stdout, "");
        EXPECT_TRUE(ReadFile(Dir + "/never.raw").empty()) << args[0];
    }
}


TEST_F(RecorderTest, BreakKeyEndsTheRunAtOnceWithError0AndStatus0) {
    // So many frames cannot be shown within the 60 seconds, so a normal end cannot pass for the
    // break key's.
    const auto r = RunProgram({RecordPath(), "--frames", "4000000000", "--raw", "/dev/null"}, Dir, 60,
                              [](int pid) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                  kill(pid, SIGINT);
                              });
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Stderr, "");
    // The \\1 makes the second line repeat the address of the first; further addresses are
    // optional, but the blank line at the end is required.
    const std::regex form(
        "Runtime error 0 at 0x([0-9A-F]{8})\r\n  0x\\1\r\n(  0x[0-9A-F]{8}\r\n)*\r\n");
    EXPECT_TRUE(std::regex_match(r.Stdout, form)) << r.Stdout;
}

}  // namespace
