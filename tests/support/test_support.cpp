// test_support.cpp - subprocesses, temporary folders and files for tests.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/demo/model.h"
#include "core/gfx/framebuffer.h"
#include "core/gfx/text.h"
#include "core/types/short_string.h"
#include "frontends/headless.h"

namespace {

// Runs programs as child processes with captured output, and gives tests their scratch folders,
// file access, shipped model and rendered text. Drain empties a pipe until read reports no data,
// end of file or an error; RunProgram calls it repeatedly while the child lives and once more
// after it ends. LoadShippedModel works through a TTempDir and the process's current folder, and
// it and TextOnClearBuffer overwrite the core's global state.
void Drain(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                      double timeoutSeconds, void (*onStarted)(int pid)) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    close(in[1]);  // standard input: a pipe at its end
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent. Status 127 thus means that chdir or execv failed, unless the program itself
        // returns it.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        dup2(in[0], 0);
        close(in[0]);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, and a relative argv[0] is resolved after the chdir above.
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // The parent must give up its write ends, or the last drains would never see end of file.
    close(out[1]);
    close(err[1]);
    // Non-blocking reads let one loop serve both pipes and the deadline; a child that fills one
    // pipe is not left stuck while the parent waits on the other.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    if (onStarted) onStarted(pid);
    TRunResult r;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;) {
        Drain(out[0], r.Stdout);
        Drain(err[0], r.Stderr);
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child and fetches its status: SIGKILL is 9, so Status becomes 137.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Blocking again, so these drains read up to end of file and catch what was written after the
    // last poll.
    fcntl(out[0], F_SETFL, 0);
    fcntl(err[0], F_SETFL, 0);
    Drain(out[0], r.Stdout);
    Drain(err[0], r.Stderr);
    close(out[0]);
    close(err[0]);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TTempDir::TTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vexa-test-XXXXXX";
    // mkdtemp writes the final name into templ itself; on failure Made stays empty and the
    // destructor has nothing to remove.
    if (mkdtemp(templ.data())) Made = templ;
}

TTempDir::~TTempDir() {
    if (Made.empty()) return;
    std::error_code error;
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(Made, error);
    if (error) ADD_FAILURE() << "cannot remove " << Made << ": " << error.message();
}

std::string TestNameOf(const std::string& words) {
    std::string name = words;
    // Different words can give one name: "a b" and "a-b" both become "a_b", while GoogleTest needs
    // unique case names.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

void CopyShippedModel(const std::string& dir) {
    WriteFile(dir + "/vexa.dmo", ReadFile(std::string(VEXA_SOURCE_DIR) + "/assets/vexa.dmo"));
}

void LoadShippedModel() {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const TTempDir temp;
    CopyShippedModel(temp.Path());
    // The loader looks in the current folder, so the process moves there and returns before temp
    // is destroyed. A failed ASSERT only leaves this function; the caller goes on.
    ASSERT_EQ(chdir(temp.Path().c_str()), 0);
    std::memset(Vertices, 0, sizeof Vertices);
    LoadModel();
    CloseModel();
    ASSERT_EQ(chdir(here), 0);
}

void TextOnClearBuffer(int16_t x, int16_t y, const std::string& text, uint8_t colour,
                       uint8_t* out) {
    // Buffer is global, so pixels left by earlier drawing would otherwise end up in the copy.
    ClearBuffer();
    WriteText(x, y, MakeShortString(text.c_str()), colour);
    std::memcpy(out, Buffer, kBufferBytes);
    ClearBuffer();
}

std::string RecordPath() { return VEXA_RECORD_PATH; }
std::string ProgramPath() { return VEXA_PROGRAM_PATH; }
