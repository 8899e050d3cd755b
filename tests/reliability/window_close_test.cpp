// The window destroyed by another X client ends the run as closing it
// does; a window system that is not there, whatever the environment names,
// leaves vexa's one line of explanation alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/frontend_support.h"

namespace {

// Xvfb on a display number it picks itself, stopped by the destructor.
class TXvfb {
  public:
    // Display is set only in the last step, so each early return leaves it empty for the caller to
    // test. Given -displayfd, Xvfb picks a free number and writes it with a newline once it takes
    // connections, so the newline also says the server is ready.
    TXvfb() {
        if (!HaveProgram("Xvfb")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        Pid = fork();
        if (Pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-wr", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's copy of the write end closed, a child that exits early brings end of
        // file, and the read loop stops at once instead of waiting out the poll.
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        char c;
        // The 10 seconds bound the wait for each byte, not for the whole number.
        while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 &&
               read(fds[0], &c, 1) == 1)
            number += c;
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return;
        // "99\n" becomes "99", then ":99".
        number.resize(number.find('\n'));
        Display = std::string(":").append(number);
    }
    ~TXvfb() {
        // Pid is -1 when nothing was forked, and kill(-1) would signal every process the user may
        // signal.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    std::string Display;  // empty when the server did not start

  private:
    pid_t Pid = -1;
};

TEST(WindowClosedTest, DestroyedByAnotherClientTheRunEndsAsAClosedWindowEndsIt) {
    if (!HaveProgram("xdotool")) GTEST_SKIP() << "needs xdotool";
    TXvfb server;
    if (server.Display.empty()) GTEST_SKIP() << "needs Xvfb";
    setenv("DISPLAY", server.Display.c_str(), 1);
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CopyShippedModel(dir.Path());
    bool closed = false;
    // The window found first may be one SDL replaces meanwhile (it makes
    // the window anew for OpenGL): then it is gone before it is closed, and
    // the one there now is looked for again.
    std::thread closer([&] {
        bool waited = false;
        WaitFor(
            [&] {
                std::string id = Shell("xdotool search --name '^vexa$' 2>/dev/null | head -n 1");
                if (id.empty()) return false;
                id.pop_back();
                if (!waited)
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(500));  // the demo runs a while
                waited = true;
                closed = std::system(("xdotool windowclose " + id + " 2>/dev/null").c_str()) == 0;
                return closed;
            },
            20);
    });
    const TRunResult r = RunProgram({ProgramPath()}, dir.Path(), 30);
    closer.join();
    unsetenv("DISPLAY");
    ASSERT_TRUE(closed) << "no window to destroy";
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr, "");
}

TEST(NoWindowSystemTest, AWaylandDisplayThatIsNotThereLeavesTheOneLine) {
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CopyShippedModel(dir.Path());
    // A socket file nobody listens on any more.
    const std::string stale = dir.Path() + "/wayland-stale";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the null that strcpy adds.
    ASSERT_LT(stale.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, stale.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file and close leaves it behind; without a listen, connecting to it
    // is refused.
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(s);
    struct Case {
        const char* WaylandDisplay;
        const char* RuntimeDir;  // nullptr: unset
    } cases[] = {
        {"wayland-vexa-test", nullptr},             // no XDG_RUNTIME_DIR to look in
        {"wayland-vexa-test", dir.Path().c_str()},  // no such socket there
        {"/nonexistent/wayland-0", nullptr},        // an absolute path to nothing
        {stale.c_str(), nullptr},
        {"wayland-stale", dir.Path().c_str()},
    };
    // Without this an X server in the tester's environment could show the demo.
    unsetenv("DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.WaylandDisplay) + " in " + (c.RuntimeDir ? c.RuntimeDir : "-"));
        setenv("WAYLAND_DISPLAY", c.WaylandDisplay, 1);
        // Set or unset in each pass, so that no case inherits the folder of the one before.
        if (c.RuntimeDir)
            setenv("XDG_RUNTIME_DIR", c.RuntimeDir, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        const TRunResult r = RunProgram({ProgramPath()}, dir.Path(), 10);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr.rfind("vexa: nothing to show the demo on", 0), 0u) << r.Stderr;
        // The first newline is also the last character, so there is exactly one line. Empty output
        // would pass here, since npos equals 0 - 1 in size_t, but fails the check above.
        EXPECT_EQ(r.Stderr.find('\n'), r.Stderr.size() - 1) << r.Stderr;
    }
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
