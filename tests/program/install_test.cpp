// vexa as installed: `cmake --install` of this build under a fresh prefix,
// the launcher run from other folders, the Debian package that `cpack -G DEB`
// makes, unpacked with dpkg-deb and run, and the page installed when
// VEXA_WEB_DIR names one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = VEXA_BINARY_DIR;
constexpr const char* kNothingToShow = "vexa: nothing to show the demo on";

// What `cmake --install` puts under the prefix, apart from the page; with
// video, also the recorder's video module.
const std::set<std::string> kInstalled = {
    "bin/vexa",
    "bin/vexa-make-model",
    "bin/vexa-record",
    "libexec/vexa/vexa",
    "share/man/man1/vexa-record.1",
    "share/man/man6/vexa.6",
    "share/vexa/vexa.dmo",
#if VEXA_TEST_VIDEO
    "libexec/vexa/vexa-record-video.so",
#endif
};

// The files and links under `root`, relative to it, without folders and,
// given the folder of the model (`data`: "share/vexa/"), without the page
// there (web/ and vexa.html, there when this build's VEXA_WEB_DIR names a
// built one).
std::set<std::string> FilesUnder(const std::string& root, const std::string& data = "") {
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory() && !entry.is_symlink()) continue;
        const std::string name = fs::relative(entry.path(), root).string();
        if (data.empty() || (name.rfind(data + "web/", 0) != 0 && name != data + "vexa.html"))
            files.insert(name);
    }
    return files;
}

std::string Output(const TRunResult& r) { return r.Stdout + r.Stderr; }

TRunResult Install(const std::string& prefix) {
    return RunProgram({VEXA_CMAKE_COMMAND, "--install", kBuild, "--prefix", prefix}, "", 120);
}

// The frames of `record` (a vexa-record) in `dir`, which holds the model.
std::string RecordedFrames(const std::string& record, const std::string& dir) {
    const TRunResult r = RunProgram({record, "--frames", "3", "--raw", "frames.raw"}, dir);
    EXPECT_EQ(r.Status, 0) << record << ": " << Output(r);
    return ReadFile(dir + "/frames.raw");
}

// Expects what the demo does when it has loaded the shipped model and
// finds nothing to show it on (no display, no terminal).
void ExpectTheDemoStartedWithTheShippedModel(const TRunResult& r) {
    EXPECT_EQ(r.Status, 1) << Output(r);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr.rfind(kNothingToShow, 0), 0u) << r.Stderr;
}

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Temp.Path().empty());
        // No window system, and RunProgram gives no terminal: the demo
        // says there is nothing to show it on, after loading the model.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // A folder under the test's own, made on first use; names with spaces
    // keep the launcher's quoting honest.
    std::string Dir(const std::string& name) {
        const std::string path = Temp.Path() + "/" + name;
        fs::create_directories(path);
        return path;
    }
    TTempDir Temp;  // removed with what the test wrote
};

TEST_F(InstallTest, PutsTheProgramsTheModelAndTheManualPagesUnderThePrefix) {
    const std::string prefix = Temp.Path() + "/pre fix";
    const TRunResult r = Install(prefix);
    ASSERT_EQ(r.Status, 0) << Output(r);
    EXPECT_EQ(FilesUnder(prefix, "share/vexa/"), kInstalled);
    for (const char* program :
         {"bin/vexa", "bin/vexa-record", "bin/vexa-make-model", "libexec/vexa/vexa"})
        EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program;
    const std::string source = VEXA_SOURCE_DIR;
    EXPECT_EQ(ReadFile(prefix + "/share/vexa/vexa.dmo"), ReadFile(source + "/assets/vexa.dmo"));
    EXPECT_EQ(ReadFile(prefix + "/share/man/man6/vexa.6"), ReadFile(source + "/docs/man/vexa.6"));
    EXPECT_EQ(ReadFile(prefix + "/share/man/man1/vexa-record.1"),
              ReadFile(source + "/docs/man/vexa-record.1"));

    // The installed recorder, with the installed model beside it, shows
    // the frames of this build's.
    const std::string dir = Dir("record here");
    fs::copy_file(prefix + "/share/vexa/vexa.dmo", dir + "/vexa.dmo");
    const std::string installed = RecordedFrames(prefix + "/bin/vexa-record", dir);
    EXPECT_EQ(installed.size(), 3u * 64000);
    EXPECT_TRUE(installed == RecordedFrames(RecordPath(), dir));
}

TEST_F(InstallTest, LauncherRunsTheDemoOnTheFoldersModelElseOnTheShippedOne) {
    // kByRelativePathUnderCdpath: run from the prefix as "bin/vexa" with
    // CDPATH exported naming a folder whose bin/../libexec/vexa/vexa is a
    // planted program, which must not run.
    enum TWay {
        kByAbsolutePath,
        kByRelativePath,
        kThroughAbsoluteLink,
        kThroughRelativeLink,
        kByRelativePathUnderCdpath
    };
    const struct {
        const char* What;
        std::vector<std::string> Args;
        TWay Way;
        bool OwnModel;      // the folder has a vexa.dmo of 4,096 NUL bytes
        bool ShippedModel;  // share/vexa/vexa.dmo is installed
        int Status;
        const char* StdoutStart;  // "": standard output must be empty
        const char* StderrStart;  // "": standard error must be empty
    } cases[] = {
        {"an empty folder: the shipped model",
         {},
         kByAbsolutePath,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"--help goes to the demo, which takes no arguments",
         {"--help"},
         kByAbsolutePath,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"several arguments, the same",
         {"-h", "--version", "x y"},
         kByAbsolutePath,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"a folder with its own model: that one",
         {},
         kByAbsolutePath,
         true,
         true,
         106,
         "Runtime error 106 at 0x",
         ""},
        {"run by a relative path", {}, kByRelativePath, false, true, 1, "", kNothingToShow},
        {"through an absolute link in another folder",
         {},
         kThroughAbsoluteLink,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"through a relative link in another folder",
         {},
         kThroughRelativeLink,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"run by a relative path with CDPATH exported: the launcher's own folder",
         {},
         kByRelativePathUnderCdpath,
         false,
         true,
         1,
         "",
         kNothingToShow},
        {"no shipped model: the demo's report of the missing file",
         {},
         kByAbsolutePath,
         false,
         false,
         2,
         "Runtime error 2 at 0x",
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string top = Dir("case " + std::to_string(n++));
        const std::string prefix = top + "/pre fix";
        const TRunResult installed = Install(prefix);
        ASSERT_EQ(installed.Status, 0) << Output(installed);
        if (!c.ShippedModel) fs::remove(prefix + "/share/vexa/vexa.dmo");
        const std::string dir = top + "/run here";
        fs::create_directories(dir);
        if (c.OwnModel) WriteFile(dir + "/vexa.dmo", std::string(4096, '\0'));

        std::string launcher = prefix + "/bin/vexa";
        if (c.Way == kByRelativePath) launcher = "../pre fix/bin/vexa";
        if (c.Way == kThroughAbsoluteLink || c.Way == kThroughRelativeLink) {
            fs::create_directories(top + "/links");
            fs::create_symlink(c.Way == kThroughAbsoluteLink ? launcher : "../pre fix/bin/vexa",
                               top + "/links/vexa");
            launcher = top + "/links/vexa";
        }
        std::vector<std::string> argv{launcher};
        std::string runDir = dir;
        if (c.Way == kByRelativePathUnderCdpath) {
            const std::string planted = top + "/planted/libexec/vexa/vexa";
            fs::create_directories(top + "/planted/bin");
            fs::create_directories(fs::path(planted).parent_path());
            WriteFile(planted, "#!/bin/sh\necho planted\nexit 0\n");
            fs::permissions(planted, fs::perms::owner_all);
            argv = {"/usr/bin/env", "CDPATH=" + top + "/planted", "bin/vexa"};
            runDir = prefix;
        }
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TRunResult r = RunProgram(argv, runDir, 30);
        EXPECT_EQ(r.Status, c.Status) << Output(r);
        for (const auto& [out, start] :
             {std::pair{r.Stdout, c.StdoutStart}, std::pair{r.Stderr, c.StderrStart}}) {
            if (*start)
                EXPECT_EQ(out.rfind(start, 0), 0u) << out;
            else
                EXPECT_EQ(out, "");
        }
        // The run leaves the folder as it was.
        EXPECT_EQ(FilesUnder(dir),
                  c.OwnModel ? std::set<std::string>{"vexa.dmo"} : std::set<std::string>{});
    }
}

TEST_F(InstallTest, CpackMakesADebianPackageThatUnpacksAndRuns) {
#if defined(VEXA_TESTS_SYSROOT)
    GTEST_SKIP() << "built against a sysroot of unpacked packages, whose libraries "
                    "dpkg-shlibdeps cannot find: it looks only at the packages dpkg has installed";
#endif
    const std::string packages = Dir("packages");
    const TRunResult made = RunProgram({VEXA_CPACK_COMMAND, "-G", "DEB", "--config",
                                        kBuild + "/CPackConfig.cmake", "-B", packages},
                                       "", 180);
    ASSERT_EQ(made.Status, 0) << "(scripts/setup --tests installs dpkg-dev for dpkg-shlibdeps)\n"
                              << Output(made);
    std::vector<std::string> debs;
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path().string());
    ASSERT_EQ(debs.size(), 1u);
    const std::string deb = debs[0];
    EXPECT_EQ(fs::path(deb).filename().string().rfind(
                  std::string("vexa_") + VEXA_PROJECT_VERSION + "_", 0),
              0u)
        << deb;

    const std::string dpkgDeb = VEXA_DPKG_DEB;
    ASSERT_EQ(access(dpkgDeb.c_str(), X_OK), 0) << "no dpkg-deb: " << dpkgDeb;
    const TRunResult fields =
        RunProgram({dpkgDeb, "-f", deb, "Package", "Version", "Section", "Maintainer"}, "");
    EXPECT_EQ(fields.Stdout, std::string("Package: vexa\nVersion: ") + VEXA_PROJECT_VERSION +
                                 "\nSection: games\nMaintainer: vexa developers\n")
        << fields.Stderr;
    const TRunResult depends = RunProgram({dpkgDeb, "-f", deb, "Depends"}, "");
    for (const char* library : {"libc6", "libsdl2-2.0-0", "libx11-6", "libpng16-16", "libgif7"})
        EXPECT_NE(depends.Stdout.find(library), std::string::npos) << depends.Stdout;

    // dpkg-deb -c: "-rwxr-xr-x root/root 896 2024-01-01 00:00 ./usr/bin/vexa".
    const TRunResult contents = RunProgram({dpkgDeb, "-c", deb}, "");
    ASSERT_EQ(contents.Status, 0) << contents.Stderr;
    std::set<std::string> listed, expected;
    std::istringstream lines(contents.Stdout);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" ./");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string name = line.substr(at + 3);
        if (line[0] != 'd' && name.rfind("usr/share/vexa/web/", 0) != 0 &&
            name != "usr/share/vexa/vexa.html")
            listed.insert(name);
    }
    for (const std::string& file : kInstalled) expected.insert("usr/" + file);
    EXPECT_EQ(listed, expected);

    // Unpacked into a folder of its own, never installed on this machine.
    const std::string root = Dir("root");
    const TRunResult unpacked = RunProgram({dpkgDeb, "-x", deb, root}, "");
    ASSERT_EQ(unpacked.Status, 0) << Output(unpacked);
    EXPECT_EQ(FilesUnder(root, "usr/share/vexa/"), expected);
    const std::string dir = Dir("record here");
    fs::copy_file(root + "/usr/share/vexa/vexa.dmo", dir + "/vexa.dmo");
    const std::string frames = RecordedFrames(root + "/usr/bin/vexa-record", dir);
    EXPECT_EQ(frames.size(), 3u * 64000);
    EXPECT_TRUE(frames == RecordedFrames(RecordPath(), dir));
    ExpectTheDemoStartedWithTheShippedModel(RunProgram({root + "/usr/bin/vexa"}, Dir("empty"), 30));
}

TEST_F(InstallTest, PageIsInstalledWhenVexaWebDirNamesABuiltOne) {
    // A stand-in for build-wasm/web with the page in one file beside it and
    // a symbol map in it (as an older build left it there, never installed),
    // and a tree configured to install it.
    const std::string page = Dir("build/web");
    const std::set<std::string> pageFiles = {"index.html", "style.css", "vexa-page.js",
                                             "vexa.js",    "vexa.wasm", "vexa.data"};
    for (const std::string& file : pageFiles) WriteFile(page + "/" + file, file + " of the page");
    WriteFile(page + "/../vexa.html", "the page in one file");
    WriteFile(page + "/vexa.js.symbols", "the symbol map");
    const std::string tree = Temp.Path() + "/tree";
    const TRunResult configured = RunProgram(
        {VEXA_CMAKE_COMMAND, "-S", VEXA_SOURCE_DIR, "-B", tree, "-G", VEXA_CMAKE_GENERATOR,
         "-DCMAKE_CXX_COMPILER=" VEXA_CXX_COMPILER, "-DVEXA_WEB_DIR=" + page},
        "", 120);
    ASSERT_EQ(configured.Status, 0) << Output(configured);

    const auto installPage = [&](const std::string& prefix) {
        return RunProgram(
            {VEXA_CMAKE_COMMAND, "--install", tree, "--component", "web", "--prefix", prefix}, "");
    };
    const std::string prefix = Temp.Path() + "/with page";
    const TRunResult installed = installPage(prefix);
    ASSERT_EQ(installed.Status, 0) << Output(installed);
    std::set<std::string> expected;
    for (const std::string& file : pageFiles) {
        expected.insert("share/vexa/web/" + file);
        EXPECT_EQ(ReadFile(prefix + "/share/vexa/web/" + file), file + " of the page");
    }
    expected.insert("share/vexa/vexa.html");
    EXPECT_EQ(ReadFile(prefix + "/share/vexa/vexa.html"), "the page in one file");
    EXPECT_EQ(FilesUnder(prefix), expected);

    // A page that is not there (not built yet) installs nothing, quietly.
    fs::remove_all(page + "/..");
    const std::string without = Temp.Path() + "/without page";
    const TRunResult skipped = installPage(without);
    EXPECT_EQ(skipped.Status, 0) << Output(skipped);
    EXPECT_EQ(FilesUnder(without), std::set<std::string>{});
}

}  // namespace
