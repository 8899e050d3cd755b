// The whole program, run as vexa-record in a subprocess: frames shown, the
// normal shut-down, bad options, the outputs and the break key.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/support/test_support.h"

namespace {

class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Dir.empty());
        CopyShippedModel(Dir);
    }
    TRunResult Record(std::vector<std::string> args, double timeout = 120) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, timeout);
    }
    TTempDir Temp;  // removed with what the test wrote
    const std::string Dir = Temp.Path();
};

TEST_F(RecorderTest, ShowsExactlyNFramesThenEndsWithStatus0AndNoOutput) {
    for (int frames : {1, 3, 40}) {
        const auto r = Record({"--frames", std::to_string(frames), "--raw", Dir + "/out.raw"});
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr, "");
        EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 64000u * frames);
    }
}

TEST_F(RecorderTest, ScreenRowsBelow190StayAsTheModeSetLeftThem) {
    ASSERT_EQ(Record({"--frames", "5", "--raw", Dir + "/out.raw"}).Status, 0);
    const std::string raw = ReadFile(Dir + "/out.raw");
    ASSERT_EQ(raw.size(), 5u * 64000);
    for (int f = 0; f < 5; ++f)
        for (int i = 61120; i < 64000; ++i) ASSERT_EQ(raw[f * 64000 + i], 0) << f << " " << i;
}

TEST_F(RecorderTest, BadOptionsGiveUsageAndStatus64BeforeAnythingRuns) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "0"},    {"--frames", "x"}, {"--fps", "-1"}, {"--start", "24:00:00.00"},
        {"--start", "1:2:3"}, {"--every", "0"},  {"--bogus"},     {"extra"}};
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

TEST_F(RecorderTest, RawReplacesTheFileAndPngMakesItsFolder) {
    WriteFile(Dir + "/out.raw", std::string(100, 'x'));
    const std::string frames = Dir + "/new/frames";
    auto r = Record({"--frames", "2", "--raw", Dir + "/out.raw", "--png", frames});
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 2u * 64000);
    EXPECT_FALSE(ReadFile(frames + "/frame_000000.png").empty());
    EXPECT_FALSE(ReadFile(frames + "/frame_000001.png").empty());

    // A --png folder that cannot be made: the file and the reason.
    WriteFile(Dir + "/plain", "");
    r = Record({"--png", Dir + "/plain/frames"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Stderr, "vexa-record: cannot create " + Dir + "/plain/frames: Not a directory\n");
}

int SignalToSend = 0;

// The break key (SIGINT from outside) and processor faults end the run at
// once with the report: error 0 and status 0 for the break key, 216 for a
// fault.
TEST_F(RecorderTest, BreakKeyAndProcessorFaultsEndTheRunWithTheReport) {
    const struct {
        int Signal;
        int Error;
    } cases[] = {{SIGINT, 0}, {SIGSEGV, 216}, {SIGBUS, 216}, {SIGILL, 216}};
    for (const auto& c : cases) {
        SignalToSend = c.Signal;
        const auto r = RunProgram({RecordPath(), "--frames", "4000000000", "--raw", "/dev/null"},
                                  Dir, 60, [](int pid) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                      kill(pid, SignalToSend);
                                  });
        EXPECT_EQ(r.Status, c.Error & 0xFF) << c.Signal;
        EXPECT_EQ(r.Stderr, "");
        const std::string first = "Runtime error " + std::to_string(c.Error) + " at 0x";
        ASSERT_EQ(r.Stdout.compare(0, first.size(), first), 0) << r.Stdout;
        const std::string site = r.Stdout.substr(first.size(), 8);
        EXPECT_EQ(site.find_first_not_of("0123456789ABCDEF"), std::string::npos) << site;
        EXPECT_EQ(r.Stdout.compare(first.size() + 8, 16, "\r\n  0x" + site + "\r\n"), 0)
            << r.Stdout;
        EXPECT_EQ(r.Stdout.substr(r.Stdout.size() - 4), "\r\n\r\n");
    }
}

}  // namespace
