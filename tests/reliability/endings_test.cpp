// Every way vexa's run in a terminal ends gives the terminal back as it
// found it: the modes (stty -g the same before and after) and the main
// screen with the cursor (tmux's alternate_on and cursor_flag). The
// endings: a key, the break key, each signal that ends the process, a
// model error, and a signal while the terminal has stopped reading; a key
// also ends a run whose terminal stopped reading, and a stop with SIGTSTP
// gives the terminal back until the shell's fg, after which a key without
// Enter ends the run.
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
                return HasPictureSymbols(pane) && pane.find("\x1b[") != std::string::npos;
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

void PrintTo(const TEnding& e, std::ostream* os) { *os << e.Name; }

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
    {"SigtermWhileOutputStalled", TModel::Shipped, SIGTERM, true, 128 + SIGTERM},
    {"BreakKeyWhileOutputStalled", TModel::Shipped, SIGINT, true, 0},
    {"SigquitWhileOutputStalled", TModel::Shipped, SIGQUIT, true, 128 + SIGQUIT},
};

class TerminalEndingTest : public ::testing::TestWithParam<TEnding> {};

TEST_P(TerminalEndingTest, GivesTheTerminalBackAsItFoundIt) {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "needs tmux";
    const TEnding& e = GetParam();
    if (kUnderEmulator && e.Signal >= SIGRTMIN)
        GTEST_SKIP() << "under an emulator a real-time signal reaches vexa as another number";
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

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEndingTest, ::testing::ValuesIn(kEndings), TCaseName());

// --- A terminal of the test's own that nobody reads.

// vexa on a pseudo-terminal whose other side the test reads only until the
// picture starts; then its output stalls as soon as the buffer is full.
class TUnreadTerminal {
  public:
    ~TUnreadTerminal() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Master >= 0) close(Master);
        if (Slave >= 0) close(Slave);
    }
    bool Start(const std::string& dir) {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0 ||
            ptsname_r(Master, name, sizeof name) != 0)
            return false;
        Slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        const winsize size = {60, 160, 0, 0};
        if (Slave < 0 || ioctl(Slave, TIOCSWINSZ, &size) != 0 || tcgetattr(Slave, &Before) != 0)
            return false;
        Pid = fork();
        if (Pid == 0) {
            setsid();
            const int tty = open(name, O_RDWR);  // the controlling terminal of the new session
            if (tty < 0 || chdir(dir.c_str()) != 0) _exit(127);
            for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
            if (tty > 2) close(tty);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(ProgramPath().c_str(), ProgramPath().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return Pid > 0;
    }
    // Reads until the picture has started, then leaves the terminal unread.
    bool ReadUntilDrawing() {
        return WaitFor(
            [&] {
                ReadAvailable();
                return Output.find("\x1b[?1049h") != std::string::npos && HasPictureSymbols(Output);
            },
            kStartSeconds);
    }
    // Reads what is there, and what comes within `quietMs` of the last read.
    void ReadAvailable(int quietMs = 0) {
        char buffer[65536];
        pollfd p = {Master, POLLIN, 0};
        while (poll(&p, 1, quietMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n <= 0) break;
            Output.append(buffer, static_cast<size_t>(n));
        }
    }
    // The exit status within `seconds`, or -1.
    int Wait(double seconds) {
        int status = 0;
        if (!WaitFor([&] { return waitpid(Pid, &status, WNOHANG) == Pid; }, seconds)) return -1;
        Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool ModesAsBefore() {
        termios now;
        return tcgetattr(Slave, &now) == 0 && now.c_iflag == Before.c_iflag &&
               now.c_oflag == Before.c_oflag && now.c_cflag == Before.c_cflag &&
               now.c_lflag == Before.c_lflag &&
               std::memcmp(now.c_cc, Before.c_cc, sizeof now.c_cc) == 0;
    }
    int Master = -1, Slave = -1;
    pid_t Pid = -1;
    termios Before{};
    std::string Output;
};

// True when the last of `on` and `off` in `text` is `off`.
bool EndsSwitchedOff(const std::string& text, const std::string& on, const std::string& off) {
    const size_t lastOff = text.rfind(off), lastOn = text.rfind(on);
    return lastOff != std::string::npos && (lastOn == std::string::npos || lastOn < lastOff);
}

TEST(StalledOutputTest, AKeyOrTheBreakKeyEndsTheRunAtOnceAndTheTerminalComesBack) {
    struct Case {
        const char* What;
        int Signal;  // 0: a key
    } cases[] = {{"a key", 0}, {"the break key", SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        CopyShippedModel(dir.Path());
        TUnreadTerminal terminal;
        ASSERT_TRUE(terminal.Start(dir.Path())) << std::strerror(errno);
        ASSERT_TRUE(terminal.ReadUntilDrawing()) << terminal.Output.size() << " bytes read";
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the buffer fills
        if (c.Signal == 0) {
            ASSERT_EQ(write(terminal.Master, "x", 1), 1);
        } else {
            kill(terminal.Pid, c.Signal);
        }
        EXPECT_EQ(terminal.Wait(kPromptSeconds), 0) << "no prompt end";
        EXPECT_TRUE(terminal.ModesAsBefore());
        // What the terminal takes now: the main screen and the cursor come
        // after the last redraw; the report after them.
        terminal.Output.clear();
        terminal.ReadAvailable(300);
        EXPECT_TRUE(EndsSwitchedOff(terminal.Output, "\x1b[?1049h", "\x1b[?1049l"));
        EXPECT_TRUE(EndsSwitchedOff(terminal.Output, "\x1b[?25l", "\x1b[?25h"));
        if (c.Signal == SIGINT) {
            const size_t report = terminal.Output.rfind("Runtime error 0 at 0x");
            ASSERT_NE(report, std::string::npos);
            EXPECT_GT(report, terminal.Output.rfind("\x1b[?1049l"));
        }
    }
}

// --- A key typed while vexa asks the terminal what it shows.

TEST(StartUpQueryTest, AKeyTypedDuringTheQueryEndsTheRunAndIsLeftForTheNextProgram) {
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CopyShippedModel(dir.Path());
    // A terminal that answers nothing: the query waits its 200 ms, and the
    // key comes before or during it.
    TUnreadTerminal terminal;
    ASSERT_TRUE(terminal.Start(dir.Path())) << std::strerror(errno);
    ASSERT_EQ(write(terminal.Master, "x", 1), 1);
    EXPECT_EQ(terminal.Wait(kPromptSeconds), 0) << "the key did not end the run";
    EXPECT_TRUE(terminal.ModesAsBefore());
    // Put back with TIOCSTI, which a system may forbid.
    if (ReadFile("/proc/sys/dev/tty/legacy_tiocsti") == "0\n") GTEST_SKIP() << "no TIOCSTI";
    termios raw = terminal.Before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(terminal.Slave, TCSANOW, &raw), 0);
    char key[8];
    const ssize_t n = read(terminal.Slave, key, sizeof key);
    EXPECT_EQ(std::string(key, n > 0 ? static_cast<size_t>(n) : 0), "x");
}

// --- A stop and fg in an interactive shell.

TEST(StopTest, SigtstpGivesTheTerminalBackAndAfterFgAKeyWithoutEnterEndsTheRun) {
    if (!HaveProgram("tmux") || !HaveProgram("bash")) GTEST_SKIP() << "needs tmux and bash";
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string d = dir.Path();
    CopyShippedModel(d);
    TTmux tmux(d);
    tmux.Start("env -u DISPLAY -u WAYLAND_DISPLAY PS1=ready: bash --norc --noprofile -i");
    ASSERT_TRUE(
        WaitFor([&] { return tmux.Screen().find("ready:") != std::string::npos; }, kStartSeconds))
        << tmux.Screen();
    tmux.Run("send-keys -l \"cd '" + d +
             "'; stty -g > before.txt; sh -c 'echo \\$\\$ > pid.txt; exec " + ProgramPath() +
             "'\"");
    tmux.Run("send-keys Enter");
    const int pid = ReadPid(d);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(tmux.Drawing()) << tmux.Screen();

    kill(pid, SIGTSTP);
    EXPECT_TRUE(
        WaitFor([&] { return tmux.Screen().find("Stopped") != std::string::npos; }, kPromptSeconds))
        << tmux.Screen();
    EXPECT_TRUE(WaitFor([&] { return tmux.ScreenFlags() == "0 1\n"; }, kPromptSeconds))
        << "stopped: alternate_on cursor_flag " << tmux.ScreenFlags();

    tmux.Run("send-keys -l 'fg; echo $? > status.txt; stty -g > after.txt'");
    tmux.Run("send-keys Enter");
    EXPECT_TRUE(WaitFor([&] { return tmux.ScreenFlags() == "1 0\n"; }, kPromptSeconds))
        << "continued: alternate_on cursor_flag " << tmux.ScreenFlags();
    ASSERT_TRUE(tmux.Drawing()) << tmux.Screen();
    tmux.Run("send-keys x");
    const bool ended = WaitFor([&] { return !ReadFile(d + "/after.txt").empty(); }, kPromptSeconds);
    if (!ended) kill(pid, SIGKILL);
    ASSERT_TRUE(ended) << "a key without Enter did not end the run";
    EXPECT_EQ(ReadFile(d + "/status.txt"), "0\n");
    EXPECT_EQ(ReadFile(d + "/after.txt"), ReadFile(d + "/before.txt")) << "stty -g";
    EXPECT_TRUE(WaitFor([&] { return tmux.ScreenFlags() == "0 1\n"; }, kPromptSeconds))
        << tmux.ScreenFlags();
}

}  // namespace
