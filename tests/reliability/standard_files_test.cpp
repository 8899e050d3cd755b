// Standard output closed or a pipe nobody reads: the report goes nowhere,
// never into a recording that took descriptor 1, and the exit status is
// the report's (the break key's 0 included), never SIGPIPE's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/machine/machine.h"
#include "tests/support/test_support.h"

namespace {

enum class TStdout { Closed, PipeNobodyReads };
enum class TModel { None, Malformed, Shipped };

constexpr double kTimeoutSeconds = 20;

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Runs `argv` in `dir` with standard input and error on /dev/null and
// standard output as `out`. With `breakOnce` set, sends SIGINT once that
// file is no longer empty (the first frame is in: the handlers are in
// place). The exit status, or 128 + the signal; -1 on a timeout.
int RunWithStdout(const std::vector<std::string>& argv, const std::string& dir, TStdout out,
                  const std::string& breakOnce) {
    int pipeEnds[2] = {-1, -1};
    if (out == TStdout::PipeNobodyReads) {
        if (pipe(pipeEnds) != 0) return -1;
        close(pipeEnds[0]);  // before the child exists: the pipe never has a reader
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close(null);
        if (out == TStdout::Closed) {
            close(1);
        } else {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[1]);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeoutSeconds);
    bool broken = breakOnce.empty();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        if (!broken && FileSize(breakOnce) > 0) {
            kill(pid, SIGINT);
            broken = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct TCase {
    const char* What;
    bool Recorder;  // vexa-record, else vexa (with nothing to show the demo on)
    std::vector<std::string> Options;
    TModel Model;
    TStdout Out;
    bool Break;  // the break key once the first frame is recorded
    int Status;
};

// Recording to x.gif or x.raw; frame 0 is the only one the GIF keeps.
const std::vector<std::string> kGifFrame0 = {"--frames",   "4000000000", "--every",
                                             "4000000000", "--gif",      "x.gif"};

const TCase kCases[] = {
    {"no model, standard output closed, recording a GIF",
     true,
     {"--gif", "x.gif"},
     TModel::None,
     TStdout::Closed,
     false,
     2},
    {"a malformed model, standard output closed, recording raw frames",
     true,
     {"--raw", "x.raw"},
     TModel::Malformed,
     TStdout::Closed,
     false,
     106},
    {"the break key, standard output closed, recording a GIF", true, kGifFrame0, TModel::Shipped,
     TStdout::Closed, true, 0},
    {"no model, standard output closed", false, {}, TModel::None, TStdout::Closed, false, 2},
    {"no model, into a pipe nobody reads",
     true,
     {},
     TModel::None,
     TStdout::PipeNobodyReads,
     false,
     2},
    {"a malformed model, into a pipe nobody reads",
     false,
     {},
     TModel::Malformed,
     TStdout::PipeNobodyReads,
     false,
     106},
    {"the break key, into a pipe nobody reads", true, kGifFrame0, TModel::Shipped,
     TStdout::PipeNobodyReads, true, 0},
};

TEST(StandardOutputTest, ClosedOrUnreadTheStatusIsTheReportsAndRecordingsStayClean) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        if (c.Model == TModel::Shipped) CopyShippedModel(dir.Path());
        if (c.Model == TModel::Malformed) WriteFile(dir.Path() + "/vexa.dmo", "x\r\n");
        std::vector<std::string> argv = {c.Recorder ? RecordPath() : ProgramPath()};
        argv.insert(argv.end(), c.Options.begin(), c.Options.end());
        const std::string gif = dir.Path() + "/x.gif", raw = dir.Path() + "/x.raw";
        EXPECT_EQ(RunWithStdout(argv, dir.Path(), c.Out, c.Break ? gif : ""), c.Status);
        for (const std::string& recording : {gif, raw}) {
            const std::string bytes = ReadFile(recording);
            EXPECT_EQ(bytes.find("Runtime error"), std::string::npos) << recording;
            if (recording == raw) {
                EXPECT_EQ(bytes.size() % kScreenBytes, 0u);
            } else if (!bytes.empty()) {
                EXPECT_EQ(bytes.rfind("GIF89a", 0), 0u);
            }
        }
    }
}

}  // namespace
