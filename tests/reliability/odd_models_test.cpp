// Odd things named vexa.dmo: each ends the run at once with the report the
// loader gives for it (never a wait for a writer, a device or the end of a
// huge file), in vexa-record and in vexa alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

constexpr double kPromptSeconds = 5;
constexpr off_t k200MB = 200 << 20;

// What making an odd model gave: whether it could be made here (and why
// not), and a descriptor to hold open during the runs, if any.
struct TMade {
    std::string WhyNot;  // empty: made
    int Held = -1;
};

TMade Check(int result, const char* call) {
    return {result == 0 ? "" : std::string(call) + ": " + std::strerror(errno)};
}

struct TOddModel {
    const char* What;
    TMade (*Make)(const std::string& path);
    int RecordStatus;   // vexa-record --frames 1
    int ProgramStatus;  // vexa, with nothing to show the demo on
};

const TOddModel kOddModels[] = {
    {"a FIFO", [](const std::string& p) { return Check(mkfifo(p.c_str(), 0600), "mkfifo"); }, 5, 5},
    {"a FIFO that a writer holds open without writing",
     [](const std::string& p) {
         TMade made = Check(mkfifo(p.c_str(), 0600), "mkfifo");
         if (!made.WhyNot.empty()) return made;
         made.Held = open(p.c_str(), O_RDWR | O_CLOEXEC);
         return made.Held >= 0 ? made : Check(-1, "open");
     },
     5, 5},
    {"a folder", [](const std::string& p) { return Check(mkdir(p.c_str(), 0700), "mkdir"); }, 5, 5},
    {"a socket",
     [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (p.size() >= sizeof address.sun_path) return TMade{"the path is too long for a socket"};
         std::strcpy(address.sun_path, p.c_str());
         const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const TMade made =
             Check(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");
         close(s);
         return made;
     },
     5, 5},
    {"a block device (an unused loop device)",
     [](const std::string& p) {
         return Check(mknod(p.c_str(), S_IFBLK | 0400, makedev(7, 255)), "mknod");
     },
     5, 5},
    {"a symbolic link to itself",
     [](const std::string& p) { return Check(symlink("vexa.dmo", p.c_str()), "symlink"); }, 3, 3},
    {"/dev/zero, a readable device of NUL bytes",
     [](const std::string& p) { return Check(symlink("/dev/zero", p.c_str()), "symlink"); }, 106,
     106},
    {"200 MB of NUL bytes (sparse)",
     [](const std::string& p) {
         WriteFile(p, "");
         return Check(truncate(p.c_str(), k200MB), "truncate");
     },
     106, 106},
    {"the shipped model followed by 200 MB of NUL bytes (sparse)",
     [](const std::string& p) {
         CopyShippedModel(p.substr(0, p.rfind('/')));
         return Check(truncate(p.c_str(), k200MB), "truncate");
     },
     0, 1},  // nothing after the last face is read; vexa then has nothing to show it on
    {"4,096 NUL bytes",
     [](const std::string& p) {
         WriteFile(p, std::string(4096, '\0'));
         return TMade{};
     },
     106, 106},
};

TEST(OddModelTest, EachEndsPromptlyWithTheLoadersReport) {
    // vexa must find nothing to show the demo on.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const TOddModel& odd : kOddModels) {
        SCOPED_TRACE(odd.What);
        TTempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const TMade made = odd.Make(dir.Path() + "/vexa.dmo");
        if (!made.WhyNot.empty()) {
            std::printf("not tried on this machine, %s: %s\n", odd.What, made.WhyNot.c_str());
            continue;
        }
        for (const auto& [argv, status] :
             {std::pair{std::vector<std::string>{RecordPath(), "--frames", "1"}, odd.RecordStatus},
              std::pair{std::vector<std::string>{ProgramPath()}, odd.ProgramStatus}}) {
            SCOPED_TRACE(argv[0]);
            const auto start = std::chrono::steady_clock::now();
            const TRunResult r = RunProgram(argv, dir.Path(), 2 * kPromptSeconds);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, kPromptSeconds);
            EXPECT_EQ(r.Status, status) << r.Stdout << r.Stderr;
            if (status == 0 || status == 1) {
                EXPECT_EQ(r.Stdout, "");
            } else {
                const std::string head = "Runtime error " + std::to_string(status) + " at 0x";
                EXPECT_EQ(r.Stdout.rfind(head, 0), 0u) << r.Stdout;
            }
        }
        if (made.Held >= 0) close(made.Held);
    }
}

}  // namespace
