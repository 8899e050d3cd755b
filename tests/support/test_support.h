// test_support.h - running the real programs as subprocesses, temporary
// folders, files, and a headless platform for unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether the programs under test run under an emulator: a build for
// another processor (qemu-user, through binfmt_misc) or another system.
// There the programs are many times slower than the pace a test watches,
// and qemu-user maps real-time signals onto other numbers of this
// machine's (it keeps some for itself); the tests that hang on either
// skip there and say so.
#if defined(VEXA_TESTS_UNDER_EMULATOR)
inline constexpr bool kUnderEmulator = true;
#else
inline constexpr bool kUnderEmulator = false;
#endif

struct TRunResult {
    int Status = -1;  // exit status, or 128 + signal
    std::string Stdout;
    std::string Stderr;
};

// Runs `argv` in `dir` with standard input at its end (an empty pipe), waiting at most
// `timeoutSeconds` (then kills it: Status = 128 + SIGKILL). `onStarted` is
// called with the child's pid once it runs, if given.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                      double timeoutSeconds = 60, void (*onStarted)(int pid) = nullptr);

// A fresh empty folder under the system's temporary folder ($TMPDIR, else
// /tmp), removed with everything in it when the object goes. Path() is
// empty when the folder could not be made.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return Made; }

  private:
    std::string Made;
};

// Whole file contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Copies the shipped model into `dir` as vexa.dmo.
void CopyShippedModel(const std::string& dir);
// Loads the shipped model into Vertices and Faces, as the demo's start-up
// does (the loader reads vexa.dmo in a scratch folder); a failure to reach
// the folder is a test failure.
void LoadShippedModel();
// Buffer as it is after WriteText(x, y, text, colour) on a clear buffer,
// into `out` (kBufferBytes); Buffer is left clear.
void TextOnClearBuffer(int16_t x, int16_t y, const std::string& text, uint8_t colour, uint8_t* out);
// The path of vexa-record and of vexa.
std::string RecordPath();
std::string ProgramPath();

// The name of a parameterised test's case from its words: a letter or a
// digit stays, anything else becomes '_'. TCaseName(), given to
// INSTANTIATE_TEST_SUITE_P, names each case so by its field Name.
std::string TestNameOf(const std::string& words);
struct TCaseName {
    template <class TInfo>
    std::string operator()(const TInfo& info) const {
        return TestNameOf(info.param.Name);
    }
};

// Makes the headless front end serve the machine calls in this process
// (a mode set, then 1-frame key check), for unit tests of the core.
void UseHeadlessForTests();
