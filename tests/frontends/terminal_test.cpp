// The terminal front end: the real vexa in tmux (the picture drawn, a key
// ends it and stays for the next program, the terminal restored after a
// key and after signals). The encoder and the query are unit tests
// (tests/unit/terminal_*_test.cpp).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/frontend_support.h"

namespace {

class TmuxTest : public ::testing::Test {
  protected:
    // A skip returns before Socket is set, and TearDown, which runs all the same, then leaves tmux
    // alone.
    void SetUp() override {
        if (!HaveProgram("tmux")) GTEST_SKIP() << "needs tmux";
        CopyShippedModel(Dir);
        Socket = "tmux.socket";
    }
    void TearDown() override {
        if (!Socket.empty()) Tmux("kill-server");
    }
    // A socket in the test's own directory gives it a tmux server of its own, apart from any the
    // user has running. Socket must name the server meant, as some tests use several in turn.
    std::string Tmux(const std::string& args) {
        return Shell("tmux -S '" + Dir + "/" + Socket + "' " + args + " 2>/dev/null");
    }
    // Starts vexa (or `command`, words quoted for the shell) in a 160x60
    // tmux pane with no display and 24-bit colour; the shell then records
    // the status and the terminal settings, and reads one byte.
    void Start(const std::string& command = "") {
        // The inner shell writes its process id and then execs the program, which keeps that id,
        // so signals reach the program itself. `command` stands inside single quotes and must not
        // contain any. done.txt is written last, so once it is there the other files are complete.
        // The read of the key gives up after two seconds, and the final sleep keeps the pane open
        // for inspection.
        WriteFile(Dir + "/run.sh",
                  "unset DISPLAY WAYLAND_DISPLAY\n"
                  "export COLORTERM=truecolor\n"  // tmux shows 24-bit colour
                  "cd '" +
                      Dir +
                      "'\n"
                      "sh -c 'echo $$ > pid.txt; exec " +
                      (command.empty() ? "\"" + ProgramPath() + "\"" : command) +
                      "'\n"
                      "echo $? > status.txt\n"
                      "stty -a > stty.txt\n"
                      "stty -icanon -echo min 0 time 20\n"
                      "dd bs=1 count=1 of=key.txt 2>/dev/null\n"
                      "echo done > done.txt\n"
                      "sleep 60\n");
        Tmux("new-session -d -x 160 -y 60 'sh \"" + Dir + "/run.sh\"'");
    }
    // Waits for both a picture symbol and a 24-bit foreground colour; the -e option keeps the
    // colour sequences in the captured text.
    bool Drawing() {
        return WaitFor(
            [&] {
                const std::string pane = Tmux("capture-pane -p -e");
                return HasPictureSymbols(pane) && pane.find("\x1b[38;2;") != std::string::npos;
            },
            20);
    }
    // A done.txt left by an earlier run would end the wait at once, so tests that start twice
    // delete it in between.
    bool Done() {
        return WaitFor([&] { return !ReadFile(Dir + "/done.txt").empty(); }, 20);
    }
    // stty lists a mode that is off with a "-" in front. The character after the name must be a
    // space, because "echo" is also the start of names such as "echoe" and "echok".
    void ExpectRestored() {
        const std::string stty = ReadFile(Dir + "/stty.txt");
        for (const std::string mode : {"icanon", "echo", "isig", "ixon"}) {
            bool on = false;  // listed without a "-" in front
            for (size_t at = stty.find(mode); at != std::string::npos; at = stty.find(mode, at + 1))
                on |= (at == 0 || stty[at - 1] != '-') &&
                      std::isspace(static_cast<unsigned char>(stty[at + mode.size()]));
            EXPECT_TRUE(on) << mode << " in " << stty;
        }
        // The main screen is showing again and the cursor is visible.
        EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    }
    // An empty file reads as 0 too, so Done has to be asserted before this is trusted.
    int Status() { return std::atoi(ReadFile(Dir + "/status.txt").c_str()); }
    // Must be declared before Dir, which is initialised from it.
    TTempDir Temp;
    const std::string Dir = Temp.Path();
    std::string Socket;
};

TEST_F(TmuxTest, DrawsThePictureAndAKeyEndsItWithStatus0LeavingTheKeyForTheNextProgram) {
    Start();
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    // While the picture is drawn the alternate screen is on and the cursor hidden.
    EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    // The program may notice the key but not consume it: the script's own read, made after the
    // program has ended, must still get it.
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    ExpectRestored();
}

TEST_F(TmuxTest, CtrlCIsAnOrdinaryKeystroke) {
    Start();
    ASSERT_TRUE(Drawing());
    Tmux("send-keys C-c");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    // The byte itself arrives, so the terminal made no SIGINT of it while the program was running.
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "\x03");
    ExpectRestored();
}

TEST_F(TmuxTest, RecorderPlayDrawsInTheTerminalUntilAKeyWhichStaysForTheNextProgram) {
    // Without a display --play takes the terminal; its frames are those of
    // a run without it.
    Start("\"" + RecordPath() + "\" --play --fps 20 --raw play.raw");
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    EXPECT_EQ(Tmux("display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    ExpectRestored();
    const std::string played = ReadFile(Dir + "/play.raw");
    ASSERT_EQ(played.size() % 64000, 0u);
    // At least one whole frame of 320 * 200 bytes; how many there are depends on when the key
    // came.
    ASSERT_GE(played.size(), 64000u);
    // Records as many frames as the played run had, without the terminal, so that the two files
    // can be compared byte for byte.
    const TRunResult plain =
        RunProgram({RecordPath(), "--fps", "20", "--frames", std::to_string(played.size() / 64000),
                    "--raw", Dir + "/plain.raw"},
                   Dir, 30);
    ASSERT_EQ(plain.Status, 0) << plain.Stderr;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
    EXPECT_TRUE(ReadFile(Dir + "/plain.raw") == played) << "--play changed the frames";
}

TEST_F(TmuxTest, RecorderFrontEndTerminalShowsTheRunUnpacedAndPrintsTheBenchLine) {
    // So many frames, then the line on standard error; then frames without
    // end, shown until a key, which stays for the next program.
    Start("\"" + RecordPath() + "\" --bench --frontend terminal --frames 3000 2> bench.txt");
    // There is no wait for the picture here, as the run ends by itself after its 3000 frames.
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(BenchLineFrames(ReadFile(Dir + "/bench.txt")), 3000) << ReadFile(Dir + "/bench.txt");
    ExpectRestored();
    Tmux("kill-server");

    // Without this the second run's Done and Status would read the files of the first.
    for (const char* f : {"/status.txt", "/stty.txt", "/done.txt", "/bench.txt"})
        std::remove((Dir + f).c_str());
    Socket = "tmux-until-key.socket";
    // A count far beyond what can be shown in the time of the test, so only the key can end the
    // run.
    Start("\"" + RecordPath() + "\" --bench --frontend terminal --frames 4000000000 2> bench.txt");
    ASSERT_TRUE(Drawing()) << Tmux("capture-pane -p");
    Tmux("send-keys x");
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(ReadFile(Dir + "/key.txt"), "x");
    const long long frames = BenchLineFrames(ReadFile(Dir + "/bench.txt"));
    EXPECT_GT(frames, 0) << ReadFile(Dir + "/bench.txt");
    // Fewer frames than asked for shows that the key ended the run and not the count.
    EXPECT_LT(frames, 4000000000LL);
    ExpectRestored();
}

// A signal during the loop: each its own case, so that ctest runs them side
// by side, each with its tmux server in its own folder.
struct TSignalCase {
    const char* Name;
    int Signal, Status;
};
void PrintTo(const TSignalCase& c, std::ostream* out) { *out << c.Name; }

class TmuxSignalTest : public TmuxTest, public ::testing::WithParamInterface<TSignalCase> {};

TEST_P(TmuxSignalTest, DuringTheLoopRestoresTheTerminal) {
    const TSignalCase& c = GetParam();
    Start();
    ASSERT_TRUE(Drawing());
    const int pid = std::atoi(ReadFile(Dir + "/pid.txt").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, c.Signal);
    ASSERT_TRUE(Done());
    EXPECT_EQ(Status(), c.Status);
    ExpectRestored();
    if (c.Signal == SIGINT) {  // the break key: the report, readable on the main screen
        EXPECT_NE(Tmux("capture-pane -p").find("Runtime error 0 at 0x"), std::string::npos);
    }
}

constexpr TSignalCase kSignals[] = {
    {"Sigterm", SIGTERM, 128 + SIGTERM},
    {"Sighup", SIGHUP, 128 + SIGHUP},
    {"SigintIsTheBreakKey", SIGINT, 0},
};
INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignalTest, ::testing::ValuesIn(kSignals), TCaseName());

}  // namespace
