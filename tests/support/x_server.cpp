// x_server.cpp - the virtual X server and its screenshots.
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/frontend_support.h"

// Runs Xvfb as a child process and reads its windows and pixels back through command-line tools.
// Start forks the server, learns its display number through a pipe and polls until a client sees
// the expected screen size; Pid then holds the child until Stop ends and reaps it. WindowGeometry
// and Screenshot take no XServer: they rely on DISPLAY in the environment, which StartOnce sets
// only for its own probe.
std::ostream& operator<<(std::ostream& o, const TScreenPixel& c) {
    return o << "(" << c.R << "," << c.G << "," << c.B << ")";
}

bool XServer::Start() {
    // Servers started at the same moment may pick the same display; the one
    // that loses ends at once, and a new start picks another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce()) return true;
        Stop();
    }
    return false;
}

bool XServer::StartOnce() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    Pid = fork();
    if (Pid == 0) {
        // The setting survives execlp, so the server gets SIGTERM when its parent dies without
        // calling Stop.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen =
            std::to_string(kXScreenWidth) + "x" + std::to_string(kXScreenHeight) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-wr", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the write end still open here, read would not see end of file when the server dies
    // early.
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    // The 10 s limit is per byte; "7" and a newline give Display ":7".
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    number.resize(number.find('\n'));
    Display = std::string(":").append(number);
    // The number is written once the server listens; it is ready when a
    // client is served the screen it was given.
    const std::string geometry =
        std::to_string(kXScreenWidth) + " " + std::to_string(kXScreenHeight) + "\n";
    return WaitFor(
        [&] {
            return Shell("DISPLAY=" + Display + " xdotool getdisplaygeometry 2>/dev/null") ==
                   geometry;
        },
        30);
}

void XServer::Stop() {
    // After a failed fork Pid is -1, and kill(-1) would signal every process it may.
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
}

TGeometry WindowGeometry(const std::string& window) {
    TGeometry g;
    std::istringstream lines(Shell("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // For "WIDTH=640" eq is 5, so parsing starts at the 6.
        const int v = std::atoi(line.c_str() + eq + 1);
        const std::string key = line.substr(0, eq);
        if (key == "X") g.X = v;
        if (key == "Y") g.Y = v;
        if (key == "WIDTH") g.Width = v;
        if (key == "HEIGHT") g.Height = v;
    }
    return g;
}

// Three bytes per pixel, row by row: a full screen is 1280 * 1024 * 3 = 3932160 bytes, which Valid
// checks.
Screenshot::Screenshot() { Pixels = Shell("import -window root -depth 8 rgb:- 2>/dev/null"); }
