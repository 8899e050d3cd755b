// foreign_programs.cpp - the tests that run the programs as subprocesses,
// in a build for another processor: where this process (under qemu-user)
// cannot start vexa-record, because the system runs no emulator for the
// target's programs (no binfmt_misc entry), every test of the binary ends
// at once with the reason and status 77, which ctest counts as a skip; scripts/test-cpus runs that build's recorder through
// scripts/run-on instead. Linked into those test binaries of the builds for
// other processors only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

constexpr int kSkipStatus = 77;

class TForeignPrograms : public ::testing::Environment {
  public:
    void SetUp() override {
        const TTempDir temp;
        const TRunResult r = RunProgram({RecordPath(), "--version"}, temp.Path(), 60);
        if (r.Status != 127) return;
        std::printf(
            "Skipped: %s does not start from a test: a build for another processor, "
            "whose programs this system runs only under qemu-user by hand "
            "(scripts/run-on; scripts/test-cpus compares them)\n",
            RecordPath().c_str());
        std::fflush(stdout);
        std::_Exit(kSkipStatus);  // ctest's SKIP_RETURN_CODE (tests/CMakeLists.txt)
    }
};

[[maybe_unused]] ::testing::Environment* const kForeignPrograms =
    ::testing::AddGlobalTestEnvironment(new TForeignPrograms);

}  // namespace
