// Every way vexa's run in a terminal ends gives the terminal back as it
// found it: the modes (stty -g the same before and after) and the main
// screen with the cursor (tmux's alternate_on and cursor_flag). The
// endings: a key, the break key, each signal that ends the process, a
// model error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/frontend_support.h"

namespace {

constexpr double kStartSeconds = 20;   // until the picture is drawn, under load
constexpr double kPromptSeconds = 10;  // from the ending to the shell's next command

// A tmux server of the test's own, its socket in the test's folder; every
// command bounded in time. The server can be stopped (SIGSTOP), so that the
// pane's terminal is no longer read, and is always continued before it is
// killed.
class TTmux {
  public:
    explicit TTmux(const std::string& dir) : Socket(dir + "/tmux") {}
    ~TTmux() {
        Continue();
        Run("kill-server");
    }
    std::string Run(const std::string& args) {
        return Shell("timeout 10 tmux -S '" + Socket + "' " + args + " 2>/dev/null");
    }
    // A 160x60 pane running `command`.
    void Start(const std::string& command) {
        Run("new-session -d -x 160 -y 60 \"" + command + "\"");
    }
    std::string Screen(bool escapes = false) {
        return Run(escapes ? "capture-pane -p -e" : "capture-pane -p");
    }
    // "alternate_on cursor_flag": "0 1" on the main screen with the cursor.
    std::string ScreenFlags() { return Run("display -p '#{alternate_on} #{cursor_flag}'"); }
    bool Drawing() {
        return WaitFor(
            [&] {
                const std::string pane = Screen(true);
                return pane.find("\xE2\x96\x80") != std::string::npos &&
                       pane.find("\x1b[38;2;") != std::string::npos;
            },
            kStartSeconds);
    }
    void Stop() {
        Stopped = std::atoi(Run("display -p '#{pid}'").c_str());
        if (Stopped > 0) kill(Stopped, SIGSTOP);
    }
    void Continue() {
        if (Stopped > 0) kill(Stopped, SIGCONT);
        Stopped = 0;
    }

  private:
    std::string Socket;
    int Stopped = 0;
};

int ReadPid(const std::string& dir) {
    int pid = 0;
    WaitFor([&] { return (pid = std::atoi(ReadFile(dir + "/pid.txt").c_str())) > 0; },
            kStartSeconds);
    return pid;
}

// --- The endings, each in a pane of its own.

enum class TModel { Shipped, None, Fifo };

struct TEnding {
    const char* Name;
    TModel Model;
    int Signal;  // 0: a key
    bool Stalled;
    int Status;
};

const TEnding kEndings[] = {
    {"Key", TModel::Shipped, 0, false, 0},
    {"BreakKey", TModel::Shipped, SIGINT, false, 0},
    {"Sigterm", TModel::Shipped, SIGTERM, false, 128 + SIGTERM},
    {"Sighup", TModel::Shipped, SIGHUP, false, 128 + SIGHUP},
    {"Sigquit", TModel::Shipped, SIGQUIT, false, 128 + SIGQUIT},
    {"Sigabrt", TModel::Shipped, SIGABRT, false, 128 + SIGABRT},
    {"Sigusr1", TModel::Shipped, SIGUSR1, false, 128 + SIGUSR1},
    {"Sigusr2", TModel::Shipped, SIGUSR2, false, 128 + SIGUSR2},
    {"Sigalrm", TModel::Shipped, SIGALRM, false, 128 + SIGALRM},
    {"Sigxcpu", TModel::Shipped, SIGXCPU, false, 128 + SIGXCPU},
    {"Sigxfsz", TModel::Shipped, SIGXFSZ, false, 128 + SIGXFSZ},
    {"Sigvtalrm", TModel::Shipped, SIGVTALRM, false, 128 + SIGVTALRM},
    {"Sigprof", TModel::Shipped, SIGPROF, false, 128 + SIGPROF},
    {"Sigsys", TModel::Shipped, SIGSYS, false, 128 + SIGSYS},
    {"Sigtrap", TModel::Shipped, SIGTRAP, false, 128 + SIGTRAP},
    {"Sigio", TModel::Shipped, SIGIO, false, 128 + SIGIO},
    {"Sigpwr", TModel::Shipped, SIGPWR, false, 128 + SIGPWR},
    {"Sigrtmin", TModel::Shipped, 34, false, 128 + 34},  // SIGRTMIN as the C library gives it
    {"NoModel", TModel::None, -1, false, 2},
    {"ModelIsAFifo", TModel::Fifo, -1, false, 5},
};

class TerminalEndingTest : public ::testing::TestWithParam<TEnding> {};

TEST_P(TerminalEndingTest, GivesTheTerminalBackAsItFoundIt) {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "needs tmux";
    const TEnding& e = GetParam();
    ASSERT_EQ(SIGRTMIN, 34) << "the table's real-time signal";
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string d = dir.Path();
    if (e.Model == TModel::Shipped) CopyShippedModel(d);
    if (e.Model == TModel::Fifo) {
        ASSERT_EQ(mkfifo((d + "/vexa.dmo").c_str(), 0600), 0);
    }
    WriteFile(d + "/run.sh",
              "unset DISPLAY WAYLAND_DISPLAY\n"
              "ulimit -c 0\n"
              "cd '" +
                  d +
                  "'\n"
                  "stty -g > before.txt\n"
                  "sh -c 'echo $$ > pid.txt; exec \"" +
                  ProgramPath() +
                  "\"'\n"
                  "echo $? > status.txt\n"
                  "stty -g > after.txt\n"
                  "echo done > done.txt\n"
                  "exec sleep 60\n");
    TTmux tmux(d);
    tmux.Start("sh '" + d + "/run.sh'");
    const int pid = ReadPid(d);
    ASSERT_GT(pid, 0);
    if (e.Model == TModel::Shipped) {
        ASSERT_TRUE(tmux.Drawing()) << tmux.Screen();
        EXPECT_EQ(tmux.ScreenFlags(), "1 0\n");
    }
    if (e.Stalled) {
        tmux.Stop();  // nobody reads the pane's terminal: its buffer fills
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (e.Signal > 0) {
        kill(pid, e.Signal);
    } else if (e.Signal == 0) {
        tmux.Run("send-keys x");
    }
    const bool done = WaitFor([&] { return !ReadFile(d + "/done.txt").empty(); }, kPromptSeconds);
    tmux.Continue();
    if (!done) kill(pid, SIGKILL);
    ASSERT_TRUE(done) << "no prompt end";
    EXPECT_EQ(std::atoi(ReadFile(d + "/status.txt").c_str()), e.Status);
    const std::string before = ReadFile(d + "/before.txt");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadFile(d + "/after.txt"), before) << "stty -g";
    EXPECT_TRUE(WaitFor([&] { return tmux.ScreenFlags() == "0 1\n"; }, kPromptSeconds))
        << "alternate_on cursor_flag: " << tmux.ScreenFlags();
    if (e.Status != 0 && e.Status < 128) {  // the report, readable on the main screen
        EXPECT_NE(tmux.Screen().find("Runtime error " + std::to_string(e.Status) + " at 0x"),
                  std::string::npos)
            << tmux.Screen();
    }
    if (e.Signal == SIGINT) {
        EXPECT_TRUE(WaitFor(
            [&] { return tmux.Screen().find("Runtime error 0 at 0x") != std::string::npos; },
            kPromptSeconds))
            << tmux.Screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
