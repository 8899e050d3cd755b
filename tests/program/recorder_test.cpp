// The whole program, run as vexa-record in a subprocess: frames shown, the
// normal shut-down, the options (bad ones, help, version, outputs) and the
// break key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace {

// Runs the recorder as a child process and judges it from outside, by its exit status, what it
// writes to its two output streams and the files it leaves. The fixture makes a temporary folder
// and puts the shipped model in it before the test body starts; Record then runs the program
// there, so a relative output name lands in the same folder as Dir + "/name". Tests that need
// another argument order, time limit, program or a hook on the running child call RunProgram
// themselves. State passes between runs of one test through that folder, so some tests remove
// files or put the model back between runs.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty Dir, a path such as Dir + "/out.raw" would point at the root of the file
        // system. A fatal failure in SetUp keeps the test body from running, so nothing is written
        // there.
        ASSERT_FALSE(Dir.empty());
        CopyShippedModel(Dir);
    }
    // The arguments are taken by value, so putting the program's path in front leaves the caller's
    // vector as it was.
    TRunResult Record(std::vector<std::string> args, double timeout = 120) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, timeout);
    }
    TTempDir Temp;  // removed with what the test wrote
    // Must stay below Temp: members are initialised in the order of declaration, and this one
    // reads the path out of Temp.
    const std::string Dir = Temp.Path();
};

TEST_F(RecorderTest, ShowsExactlyNFramesThenEndsWithStatus0AndNoOutput) {
    // The three runs write the same file, so the sizes also show that it starts afresh: if frames
    // were added to it, the second run would leave 4 frames and not 3.
    for (int frames : {1, 3, 40}) {
        const auto r = Record({"--frames", std::to_string(frames), "--raw", Dir + "/out.raw"});
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr, "");
        // A frame is 320 x 200 pixels of one byte, 64,000 bytes, so 40 frames make 2,560,000.
        EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 64000u * frames);
    }
}

TEST_F(RecorderTest, ScreenRowsBelow190StayAsTheModeSetLeftThem) {
    ASSERT_EQ(Record({"--frames", "5", "--raw", Dir + "/out.raw"}).Status, 0);
    const std::string raw = ReadFile(Dir + "/out.raw");
    // Fatal, because the loop below indexes up to 4 * 64000 + 63999 = 319,999 without a check of
    // its own.
    ASSERT_EQ(raw.size(), 5u * 64000);
    // 61120 is 191 * 320, so the inner loop covers rows 191 to 199, 2,880 bytes a frame. The
    // assertion stops at the first wrong byte, which keeps a broken picture from printing
    // thousands of failures.
    for (int f = 0; f < 5; ++f)
        for (int i = 61120; i < 64000; ++i) ASSERT_EQ(raw[f * 64000 + i], 0) << f << " " << i;
}

// Every name under `dir`, with the size of each file, one a line.
std::string Listing(const std::string& dir) {
    std::vector<std::string> lines;
    // The iterator lists a link to a folder by name but does not go into it, so files reached
    // through such a link are not listed a second time.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string line = e.path().string();
        // The test follows links, so a link to a file shows its target's size. Folders and FIFOs
        // get a bare name, since they have no file size to ask for.
        if (e.is_regular_file()) line.append(" ").append(std::to_string(e.file_size()));
        lines.push_back(line);
    }
    // The iterator promises no order. Without the sort, two listings of an unchanged folder could
    // differ.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all.append(l).append("\n");
    return all;
}

// Puts each bad command line behind a good --raw output and expects the refusal to leave the
// folder exactly as it was. The checks that need real files, links or a FIFO use the ones made at
// the top.
TEST_F(RecorderTest, BadOptionsGiveTheReasonAndStatus64BeforeAnythingRuns) {
    // A --font that is no regular file of 1,024 bytes: a FIFO (that no one
    // writes), a folder, a shorter file.
    ASSERT_EQ(mkfifo((Dir + "/fifo.bin").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((Dir + "/folder.bin").c_str(), 0755), 0);
    // 24 bytes short of the size wanted; the message for this file quotes the 1000.
    WriteFile(Dir + "/short.bin", std::string(1000, '\x55'));
    // A --png folder whose frame names do not fit in a path.
    const std::string longDir = std::string(1, '/').append(4080, 'd');
    // Two outputs onto one file, through links and "..": link -> sub,
    // deep -> sub/inner (so deep/.. is sub), alias.gif -> sub/kept.gif.
    ASSERT_EQ(mkdir((Dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((Dir + "/sub/inner").c_str(), 0755), 0);
    // A link's target is read from the folder that holds the link, so "sub" here means Dir +
    // "/sub", whatever folder the test itself runs in.
    ASSERT_EQ(symlink("sub", (Dir + "/link").c_str()), 0);
    // Shortening the text of deep/../kept.gif would give kept.gif in Dir, but the system follows
    // deep to sub/inner first and then goes up to sub. The cases that use it fail if names are
    // compared as text.
    ASSERT_EQ(symlink("sub/inner", (Dir + "/deep").c_str()), 0);
    ASSERT_EQ(symlink("sub/kept.gif", (Dir + "/alias.gif").c_str()), 0);
    // Known contents, so that a run which opened the file for writing before refusing can be
    // noticed.
    WriteFile(Dir + "/sub/kept.gif", "kept");
    // The clash messages quote both names as they were typed, so the absolute path stands beside a
    // relative one such as never.raw for the same file.
    const std::string never = Dir + "/never.raw";
    // The numbers lie just outside the ranges: 4294967296 is one more than 32 unsigned bits hold,
    // 1000000.01 is one hundredth too many, 17 one step. The text is compared byte for byte, which
    // is why the row for " 5" has two spaces after the colon.
    const struct {
        std::vector<std::string> Args;
        std::string Problem;  // what the first line says after "vexa-record: "
    } bad[] = {
        {{"--frames", "0"}, "--frames needs a whole number from 1 to 4294967295: 0"},
        {{"--frames", "x"}, "--frames needs a whole number from 1 to 4294967295: x"},
        {{"--frames", "4294967296"},
         "--frames needs a whole number from 1 to 4294967295: 4294967296"},
        {{"--frames", "-1"}, "--frames needs a whole number from 1 to 4294967295: -1"},
        {{"--frames", "+5"}, "--frames needs a whole number from 1 to 4294967295: +5"},
        {{"--frames", " 5"}, "--frames needs a whole number from 1 to 4294967295:  5"},
        {{"--frames"}, "--frames needs a value"},
        {{"--fps"}, "--fps needs a value"},
        {{"--f", "5"}, "--f is ambiguous: --frames, --fps, --font, --frontend"},
        {{"--fr", "5"}, "--fr is ambiguous: --frames, --frontend"},
        {{"--fps", "-1"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: -1"},
        {{"--fps", "-5"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: -5"},
        {{"--fps", "0"}, "--fps needs a number from 0.01 to 1000000 with at most two decimals: 0"},
        {{"--fps", "0.001"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: 0.001"},
        {{"--fps", "1.234"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: 1.234"},
        {{"--fps", "1e-300"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: 1e-300"},
        {{"--fps", "nan"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: nan"},
        {{"--fps", "1000000.01"},
         "--fps needs a number from 0.01 to 1000000 with at most two decimals: 1000000.01"},
        {{"--fps", "."}, "--fps needs a number from 0.01 to 1000000 with at most two decimals: ."},
        {{"--start", "24:00:00.00"}, "--start needs HH:MM:SS.hh: 24:00:00.00"},
        {{"--start", "1:2:3"}, "--start needs HH:MM:SS.hh: 1:2:3"},
        {{"--start", "+1:00:00.00"}, "--start needs HH:MM:SS.hh: +1:00:00.00"},
        {{"--start", " 1:00:00.00"}, "--start needs HH:MM:SS.hh:  1:00:00.00"},
        {{"--start", "12:00:00.1x"}, "--start needs HH:MM:SS.hh: 12:00:00.1x"},
        {{"--every", "0"}, "--every needs a whole number from 1 to 4294967295: 0"},
        {{"--every", "4294967296"},
         "--every needs a whole number from 1 to 4294967295: 4294967296"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16: 0"},
        {{"--scale", "17"}, "--scale needs a whole number from 1 to 16: 17"},
        {{"--bench=yes"}, "--bench takes no value"},
        {{"--frontend"}, "--frontend needs a value"},
        {{"--frontend", "bogus"}, "--frontend needs headless, window or terminal: bogus"},
        {{"--frontend", "win"}, "--frontend needs headless, window or terminal: win"},
        {{"--frontend", "Window"}, "--frontend needs headless, window or terminal: Window"},
        {{"--frontend="}, "--frontend needs headless, window or terminal: "},
        {{"--play", "--frontend", "headless"},
         "--play needs a front end that shows the run: --frontend headless"},
        {{"--frontend", "headless", "--play"},
         "--play needs a front end that shows the run: --frontend headless"},
        {{"--bogus"}, "unknown option: --bogus"},
        {{"-x"}, "unknown option: -x"},
        {{"extra"}, "unexpected argument: extra"},
        {{"--png", longDir},
         "--png needs a folder whose frame names fit in 4095 bytes: " + longDir},
        {{"--font", Dir + "/fifo.bin"},
         "--font needs a file of exactly 1,024 bytes: " + Dir + "/fifo.bin: not a regular file"},
        {{"--font", Dir + "/folder.bin"},
         "--font needs a file of exactly 1,024 bytes: " + Dir + "/folder.bin: not a regular file"},
        {{"--font", Dir + "/short.bin"},
         "--font needs a file of exactly 1,024 bytes: " + Dir + "/short.bin: 1000 bytes"},
        {{"--font", Dir + "/missing.bin"},
         "--font needs a file of exactly 1,024 bytes: " + Dir +
             "/missing.bin: No such file or directory"},
        {{"--gif", "never.raw"}, "--raw and --gif name the same file: " + never + ", never.raw"},
        {{"--png", never}, "--raw and --png name the same file: " + never + ", " + never},
        {{"--dump-font", "link/../never.raw"},
         "--raw and --dump-font name the same file: " + never + ", link/../never.raw"},
        {{"--gif", "out.mkv", "--video", "out.mkv"},
         "--gif and --video name the same file: out.mkv, out.mkv"},
        {{"--gif", "sub/kept.gif", "--dump-font", "link/kept.gif"},
         "--gif and --dump-font name the same file: sub/kept.gif, link/kept.gif"},
        {{"--gif", "sub/kept.gif", "--dump-font", "deep/../kept.gif"},
         "--gif and --dump-font name the same file: sub/kept.gif, deep/../kept.gif"},
        {{"--gif", "alias.gif", "--video", "sub/kept.gif"},
         "--gif and --video name the same file: alias.gif, sub/kept.gif"},
        {{"--png", "frames", "--gif", "frames/frame_000001.png"},
         "--gif names a frame that --png writes in frames: frames/frame_000001.png"},
        {{"--png", "link", "--gif", "sub/frame_1000000.png"},
         "--gif names a frame that --png writes in link: sub/frame_1000000.png"},
        {{"--png", "sub", "--dump-font", "deep/../frame_000002.png"},
         "--dump-font names a frame that --png writes in sub: deep/../frame_000002.png"},
    };
    // Taken once, after the files and links are in place and before the first run. Something left
    // behind by one case therefore fails that case and the ones after it too.
    const std::string before = Listing(Dir);
    for (const auto& c : bad) {
        // The outputs come first: a missing value must be the last word.
        unlink((Dir + "/never.raw").c_str());
        std::vector<std::string> a = {RecordPath(), "--raw", Dir + "/never.raw"};
        a.insert(a.end(), c.Args.begin(), c.Args.end());
        // The short limit matters for the FIFO: opening one to read waits for a writer, and none
        // comes, so a program that opened it before looking at its type would hang.
        const auto r = RunProgram(a, Dir, 10);
        EXPECT_EQ(r.Status, 64) << c.Problem;
        // Compared first by itself for a short message on failure. If the output has no newline,
        // find gives npos and substr takes the whole text.
        EXPECT_EQ(r.Stderr.substr(0, r.Stderr.find('\n')), "vexa-record: " + c.Problem);
        // The reason, then where the usage is, so that the reason stays on
        // the screen.
        EXPECT_EQ(r.Stderr,
                  "vexa-record: " + c.Problem + "\nTry 'vexa-record --help' for the options.\n");
        EXPECT_EQ(r.Stdout, "");
        // An empty result does not tell a missing file from one created with no bytes; the listing
        // below does, as never.raw is not in the earlier one.
        EXPECT_TRUE(ReadFile(Dir + "/never.raw").empty()) << c.Problem;
        EXPECT_EQ(Listing(Dir), before) << c.Problem;
        // The listing holds names and sizes, so four other bytes in place of "kept" would get past
        // it.
        EXPECT_EQ(ReadFile(Dir + "/sub/kept.gif"), "kept") << c.Problem;
    }
}

TEST_F(RecorderTest, HelpAndVersionGoToStandardOutputWithStatus0) {
    for (const char* help : {"--help", "-h", "--he"}) {
        // A real output is asked for as well, to show that help wins over it. The file is looked
        // for once, at the end of the test, which covers these runs and the --version run
        // together.
        const auto r = Record({help, "--raw", Dir + "/never.raw"});
        EXPECT_EQ(r.Status, 0) << help;
        // Searching backwards from position 0 can match only at position 0, so this asks whether
        // the text starts with the words.
        EXPECT_EQ(r.Stdout.rfind("usage: vexa-record", 0), 0u) << help;
        EXPECT_NE(r.Stdout.find("--version"), std::string::npos) << help;
        EXPECT_NE(r.Stdout.find("-h, --help"), std::string::npos) << help;
        // --raw replaces the file; it never adds to one.
        EXPECT_EQ(r.Stdout.find("append"), std::string::npos) << help;
        EXPECT_EQ(r.Stderr, "") << help;
    }
    const auto r = Record({"--version", "--raw", Dir + "/never.raw"});
    EXPECT_EQ(r.Status, 0);
    // "vexa-record MAJOR.MINOR.PATCH", the project's version, on one line.
    const std::string prefix = "vexa-record ";
    // Fatal, because substr below throws when the output is shorter than the prefix.
    ASSERT_EQ(r.Stdout.rfind(prefix, 0), 0u) << r.Stdout;
    const std::string version = r.Stdout.substr(prefix.size());
    // The first character that is no digit or dot must be the last one. For "1.2.3\n" that is
    // index 5, and the size is 6.
    EXPECT_EQ(version.find_first_not_of("0123456789."), version.size() - 1) << r.Stdout;
    EXPECT_EQ(version.back(), '\n');
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << r.Stdout;
    EXPECT_EQ(r.Stderr, "");
    EXPECT_TRUE(ReadFile(Dir + "/never.raw").empty());
}

// The model tool's usage and version, the same way.
TEST_F(RecorderTest, ModelToolHelpAndVersionGoToStandardOutputWithStatus0) {
    for (const char* help : {"--help", "-h"}) {
        const auto r = RunProgram({VEXA_MAKE_MODEL_PATH, help}, Dir);
        EXPECT_EQ(r.Status, 0) << help;
        EXPECT_EQ(r.Stdout.rfind("usage: vexa-make-model", 0), 0u) << help;
        EXPECT_EQ(r.Stderr, "") << help;
    }
    const auto r = RunProgram({VEXA_MAKE_MODEL_PATH, "--version"}, Dir);
    EXPECT_EQ(r.Status, 0);
    // Stricter than the recorder's check above: the number must be the one that the build passes
    // in.
    EXPECT_EQ(r.Stdout, std::string("vexa-make-model ") + VEXA_PROJECT_VERSION + "\n");
    EXPECT_EQ(RunProgram({VEXA_MAKE_MODEL_PATH}, Dir).Status, 2);  // no file: the usage error
}

TEST_F(RecorderTest, LongOptionsTakeAnyUniquePrefixAndAValueAfterEquals) {
    // --fra is the shortest prefix that leaves only --frames, since --fr also fits --frontend. The
    // start is the last hundredth of the day, one step before the 24:00:00.00 refused above, so
    // three frames at 50 a second pass midnight.
    const auto r = Record({"--fra=3", "--ra", Dir + "/out.raw", "--fps=50", "--st", "23:59:59.99"});
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 3u * 64000);
}

TEST_F(RecorderTest, RawReplacesTheFileAndPngMakesItsFolder) {
    // Old contents to be lost: a run that added to the file would leave 128,100 bytes and not
    // 128,000.
    WriteFile(Dir + "/out.raw", std::string(100, 'x'));
    // Neither new nor new/frames exists yet, so the program has two levels to create.
    const std::string frames = Dir + "/new/frames";
    auto r = Record({"--frames", "2", "--raw", Dir + "/out.raw", "--png", frames});
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(ReadFile(Dir + "/out.raw").size(), 2u * 64000);
    EXPECT_FALSE(ReadFile(frames + "/frame_000000.png").empty());
    EXPECT_FALSE(ReadFile(frames + "/frame_000001.png").empty());

    // A --png folder that cannot be made: the file and the reason.
    WriteFile(Dir + "/plain", "");
    // The parent is a regular file, so the folder cannot be made. The option itself is well
    // formed, hence status 1 and not the 64 of a usage error.
    r = Record({"--png", Dir + "/plain/frames"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Stderr, "vexa-record: cannot create " + Dir + "/plain/frames: Not a directory\n");
}

// The line of README.md that gives the digest of the shipped model's first
// 1,000 frames, or "" when it has none.
std::string ReadmeDigestLine() {
    const std::string readme = ReadFile(std::string(VEXA_SOURCE_DIR) + "/README.md");
    // The newline and four spaces tie the match to the start of an indented line, so the same
    // words inside a sentence are passed over. They are left out of the result.
    const std::string indent = "\n    ", head = "frames 1000 sha256 ";
    const size_t at = readme.find(indent + head);
    if (at == std::string::npos) return "";
    const size_t from = at + indent.size();
    // If the file ends without a newline, find gives npos, the count becomes huge and substr stops
    // at the end of the text.
    return readme.substr(from, readme.find('\n', from) - from);
}

TEST_F(RecorderTest, DigestOfTheFirst1000FramesIsTheLineOfTheReadme) {
    const std::string line = ReadmeDigestLine();
    // sizeof counts the closing null, so the head is 20 - 1 = 19 characters; with the 64 hex
    // digits of a SHA-256 the line has 83. A missing line, returned as "", fails here before the
    // long run starts.
    ASSERT_EQ(line.size(), sizeof "frames 1000 sha256 " - 1 + 64) << "README.md: " << line;
    const auto r = Record({"--frames", "1000", "--digest"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Stdout, line + "\n");
    EXPECT_EQ(r.Stderr, "");
}

TEST_F(RecorderTest, DigestIsTheSha256OfEveryShownFrameLastOnStandardOutput) {
    // Beside the other outputs, --every (which only the pictures keep to)
    // and --bench; sha256sum is the independent reckoning of the raw file.
    const auto r = Record({"--frames", "7", "--fps", "50", "--dig", "--raw", "out.raw", "--gif",
                           "out.gif", "--every", "3", "--bench"});
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    // All 7 frames, although --every 3 thins out the pictures.
    ASSERT_EQ(ReadFile(Dir + "/out.raw").size(), 7u * 64000);
    // sha256sum prints the 64 digits and then the file's name, so the name is cut off.
    EXPECT_EQ(r.Stdout,
              "frames 7 sha256 " +
                  RunProgram({"/usr/bin/sha256sum", "out.raw"}, Dir).Stdout.substr(0, 64) + "\n");
    EXPECT_EQ(r.Stderr.substr(0, 10), "frames 7  ");  // --bench's line

    // A run that ends before its first frame prints the report alone.
    std::remove((Dir + "/vexa.dmo").c_str());
    const auto missing = Record({"--digest"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Stdout.find("frames"), std::string::npos) << missing.Stdout;
    // The run below must get as far as writing its digest line, for which it needs the model
    // again.
    CopyShippedModel(Dir);

    // A line that cannot be written: the reason, status 1. The full
    // device is one of the test's own.
    ASSERT_EQ(mknod((Dir + "/full").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
    // The word after the command string becomes $0, so the program's path needs no quoting inside
    // the script. With exec the program takes the shell's place, and the status is its own.
    const auto full =
        RunProgram({"/bin/sh", "-c", "exec \"$0\" --frames 2 --digest > full", RecordPath()}, Dir);
    EXPECT_EQ(full.Status, 1);
    EXPECT_EQ(full.Stderr, "vexa-record: cannot write standard output: No space left on device\n");
}

// --frontend headless is the default; a window or terminal that is not
// there ends the run with status 1 and the reason before anything is made.
TEST_F(RecorderTest, FrontEndHeadlessIsTheDefaultAndOneThatIsNotThereEndsWithStatus1) {
    // The reference: no --frontend at all. The next run names headless and must give the same
    // bytes.
    ASSERT_EQ(Record({"--frames", "30", "--raw", Dir + "/plain.raw"}).Status, 0);
    auto r = Record({"--frames", "30", "--frontend", "headless", "--raw", Dir + "/headless.raw"});
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr, "");
    // Compared inside EXPECT_TRUE so that a difference does not print two files of 1,920,000
    // bytes.
    EXPECT_TRUE(ReadFile(Dir + "/headless.raw") == ReadFile(Dir + "/plain.raw"));

    // No display, and standard input no terminal.
    std::vector<std::pair<const char*, std::string>> saved;  // the variables that were set
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // The value is copied into a string before unsetenv, after which the pointer from getenv
        // may no longer be used.
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    // With --frontend named, the message speaks of that one alone; with --play by itself either
    // kind would do, so the message has to account for both.
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } absent[] = {
        {{"--frontend", "window"}, "vexa-record: --frontend window: no window system found\n"},
        {{"--frontend", "terminal", "--bench"},
         "vexa-record: --frontend terminal: standard input and output are not both terminals\n"},
        {{"--play", "--frontend", "window"},
         "vexa-record: --frontend window: no window system found\n"},
        {{"--play"},
         "vexa-record: --play: nothing to show the run on: no window system found, and standard "
         "input and output are not both terminals\n"},
    };
    for (const auto& c : absent) {
        std::vector<std::string> args = {"--raw", Dir + "/never.raw"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        r = Record(args, 30);
        EXPECT_EQ(r.Status, 1) << c.Message;
        EXPECT_EQ(r.Stderr, c.Message);
        EXPECT_EQ(r.Stdout, "");
        EXPECT_TRUE(ReadFile(Dir + "/never.raw").empty()) << c.Message;
    }
    // Later tests may run in this same process, so its environment is put back. The loop above
    // uses EXPECT and not ASSERT, since a fatal failure there would return before this line. A
    // variable that was not set stays unset.
    for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

// The function given to RunProgram below captures nothing, so the signal reaches it through this
// variable, which is set before each run.
int SignalToSend = 0;

// The break key (SIGINT from outside) and processor faults end the run at
// once with the report: error 0 and status 0 for the break key, 216 for a
// fault.
TEST_F(RecorderTest, BreakKeyAndProcessorFaultsEndTheRunWithTheReport) {
    const struct {
        int Signal;
        int Error;
    } cases[] = {{SIGINT, 0}, {SIGSEGV, 216}, {SIGBUS, 216}, {SIGILL, 216}};
    // The frames go to a null device of the test's own.
    const std::string null = Dir + "/null";
    // Four thousand million frames of 64,000 bytes would come to 256 terabytes, so they need
    // somewhere that keeps nothing. Making a device node takes a privilege that ordinary users
    // lack.
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    for (const auto& c : cases) {
        SignalToSend = c.Signal;
        // The count is close to the largest that --frames takes, so the signal, not the last
        // frame, ends the run.
        const auto r = RunProgram({RecordPath(), "--frames", "4000000000", "--raw", null}, Dir, 60,
                                  [](int pid) {
                                      // Gives the program time to start and to set up its handling
                                      // of signals. One that came earlier would have its default
                                      // effect and leave no report.
                                      std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                      kill(pid, SignalToSend);
                                  });
        EXPECT_EQ(r.Status, c.Error & 0xFF) << c.Signal;
        EXPECT_EQ(r.Stderr, "");
        const std::string first = "Runtime error " + std::to_string(c.Error) + " at 0x";
        // Fatal, because substr below throws if the output is shorter than this beginning.
        ASSERT_EQ(r.Stdout.compare(0, first.size(), first), 0) << r.Stdout;
        const std::string site = r.Stdout.substr(first.size(), 8);
        EXPECT_EQ(site.find_first_not_of("0123456789ABCDEF"), std::string::npos) << site;
        // The address must come again on the next line. The 16 characters are 2 for the line end,
        // 2 spaces, 2 for "0x", 8 digits and 2 for the second line end.
        EXPECT_EQ(r.Stdout.compare(first.size() + 8, 16, "\r\n  0x" + site + "\r\n"), 0)
            << r.Stdout;
        EXPECT_EQ(r.Stdout.substr(r.Stdout.size() - 4), "\r\n\r\n");
    }
}

}  // namespace
