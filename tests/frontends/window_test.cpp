// The window front end under a virtual X server started by the tests: what
// the window shows of screen memory and the DAC, the key rules, and the
// real vexa driven by xdotool. Also the default choice of front end when
// there is no display. The picture fit is a unit test
// (tests/unit/window_picture_test.cpp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/machine/machine.h"
#include "frontends/window.h"
#include "pc/vga.h"
#include "record/picture_size.h"
#include "tests/support/frontend_support.h"
#include "tests/support/x_server.h"

namespace {

using TRgb = TScreenPixel;

XServer Server;

// The id of the window titled "vexa", or "" when there is none.
std::string VexaWindow() {
    std::string id = Shell("xdotool search --name '^vexa$' 2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n')) id.pop_back();
    return id;
}

// Sends `key` to the window titled "vexa" until `done()` holds, for at most
// `seconds`. SDL replaces its first window when it makes the renderer, so a
// window found a moment ago may be gone: the key goes to every new window
// found, and again to the same one after a second without effect.
template <typename F>
bool PressUntil(const std::string& key, F done, double seconds) {
    std::string pressed;
    auto at = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
            const std::string id = VexaWindow();
            const auto now = std::chrono::steady_clock::now();
            if (!id.empty() && (id != pressed || now - at > std::chrono::seconds(1))) {
                Shell("xdotool key --window " + id + " " + key + " 2>/dev/null");
                pressed = id;
                at = now;
            }
            return done();
        },
        seconds);
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Available = HaveProgram("Xvfb") && HaveProgram("xdotool") && HaveProgram("import");
        if (Available) Started = Server.Start();
    }
    static void TearDownTestSuite() { Server.Stop(); }
    void SetUp() override {
        if (!Available) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
        ASSERT_TRUE(Started) << "Xvfb did not start serving a display";
        setenv("DISPLAY", Server.Display.c_str(), 1);
    }
    void TearDown() override { unsetenv("DISPLAY"); }
    static bool Available, Started;
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};
bool WindowTest::Available = false;
bool WindowTest::Started = false;

// Runs the window front end in this process for the tests of what it shows.
class InProcessWindow {
  public:
    InProcessWindow() : Previous(CurrentFrontEnd()) {
        Ok = OpenWindowSystem();
        if (Ok) {
            UseFrontEnd(WindowFrontEnd());
            VideoModeSet(0x13);
        }
    }
    ~InProcessWindow() {
        if (Ok) VideoModeSet(3);
        UseFrontEnd(Previous);
    }
    // Lets the front end run its refreshes for a while; the key check's last answer.
    bool Run(double seconds) {
        bool waiting = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            waiting = KeyWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return waiting;
    }
    const TFrontEnd* Previous;
    bool Ok = false;
};

// Runs `body` in a child process that ends with _exit: the window system's
// libraries keep allocations to the end, which a leak checker at the test
// process's exit would report. Failures print as they happen in the child.
template <typename F>
void InChild(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks above failed";
}

TEST_F(WindowTest, ShowsScreenMemoryThroughTheDacAt4By3AndLetterboxesOnResize) {
    InChild([] {
        InProcessWindow window;
        ASSERT_TRUE(window.Ok) << SDL_GetError();
        ASSERT_TRUE(WaitFor([] { return !VexaWindow().empty(); }, 5));
        const std::string id = VexaWindow();

        uint8_t* screen = ScreenMemory();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) screen[y * 320 + x] = 9;  // default (21,21,63)
        screen[20 * 320 + 200] = 200;
        screen[199 * 320 + 319] = 15;  // default white
        PortOut(kPortDacWriteIndex, 200);
        for (uint8_t c : {63, 32, 1}) PortOut(kPortDacData, c);  // widened (255,130,4)

        // Pixel (x, y) of screen memory lands at (x + 0.5) * sx, (y + 0.5) * sy.
        auto check = [&](const Screenshot& shot, const TGeometry& g, const TPictureRect& r) {
            auto at = [&](double x, double y) {
                return shot.At(g.X + r.X + static_cast<int>((x + 0.5) * r.Width / 320),
                               g.Y + r.Y + static_cast<int>((y + 0.5) * r.Height / 200));
            };
            EXPECT_EQ(at(0, 0), (TRgb{85, 85, 255}));
            EXPECT_EQ(at(159, 99), (TRgb{85, 85, 255}));
            EXPECT_EQ(at(160, 99), (TRgb{0, 0, 0}));
            EXPECT_EQ(at(200, 20), (TRgb{255, 130, 4}));
            EXPECT_EQ(at(200, 21), (TRgb{0, 0, 0}));
            EXPECT_EQ(at(319, 199), (TRgb{255, 255, 255}));
            EXPECT_EQ(at(318, 199), (TRgb{0, 0, 0}));
        };

        window.Run(0.3);
        TGeometry g = WindowGeometry(id);
        EXPECT_EQ(g.Width * 3, g.Height * 4);  // opens at a whole multiple of 320x240
        Screenshot shot;
        ASSERT_TRUE(shot.Valid());
        check(shot, g, {0, 0, g.Width, g.Height});

        Shell("xdotool windowsize " + id + " 1000 600");
        window.Run(0.3);
        g = WindowGeometry(id);
        ASSERT_EQ(g.Width, 1000);
        ASSERT_EQ(g.Height, 600);
        Screenshot resized;
        check(resized, g, {180, 60, 640, 480});
        for (TRgb bar : {resized.At(g.X + 179, g.Y + 300), resized.At(g.X + 820, g.Y + 300),
                         resized.At(g.X + 500, g.Y + 59), resized.At(g.X + 500, g.Y + 540)})
            EXPECT_EQ(bar, (TRgb{0, 0, 0}));
    });
}

TEST_F(WindowTest, LoneModifiersAreNoKeystrokeButCtrlCIsAndClosingCountsAsOne) {
    InChild([] {
        {
            InProcessWindow window;
            ASSERT_TRUE(window.Ok) << SDL_GetError();
            ASSERT_TRUE(WaitFor([] { return !VexaWindow().empty(); }, 5));
            const std::string id = VexaWindow();
            window.Run(0.1);
            Shell("xdotool key --window " + id +
                  " Shift_L Control_R Alt_L Super_L Caps_Lock Caps_Lock");
            EXPECT_FALSE(window.Run(0.3));
            Shell("xdotool key --window " + id + " ctrl+c");
            EXPECT_TRUE(window.Run(0.3));
        }
        EXPECT_TRUE(WaitFor([] { return VexaWindow().empty(); }, 5)) << "mode 3 closes the window";
        {
            InProcessWindow window;
            ASSERT_TRUE(window.Ok);
            EXPECT_FALSE(window.Run(0.1)) << "a new window starts with no key waiting";
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            EXPECT_TRUE(window.Run(0.1));
        }
    });
}

// The real vexa in the window: `key` is sent once the demo is drawing.
struct TWindowRun {
    TRunResult Result;
    Screenshot Shot;
    TGeometry Window;
};

// Pixels of the window `g` in `shot` that are not black.
int Drawn(const Screenshot& shot, const TGeometry& g) {
    int drawn = 0;
    for (int y = std::max(g.Y, 0); y < std::min(g.Y + g.Height, kXScreenHeight); ++y)
        for (int x = std::max(g.X, 0); x < std::min(g.X + g.Width, kXScreenWidth); ++x)
            drawn += shot.At(x, y) != TRgb{0, 0, 0};
    return drawn;
}

// The screenshot is taken once the window shows the demo drawing; `argv`
// is vexa's by default.
TWindowRun RunVexaInWindow(const std::string& dir, const std::string& key,
                           const std::vector<std::string>& argv = {}) {
    TWindowRun run;
    std::atomic<bool> ended = false;
    std::thread driver([&] {
        WaitFor(
            [&] {
                const std::string id = VexaWindow();
                if (ended || id.empty()) return ended.load();
                run.Window = WindowGeometry(id);
                run.Shot = Screenshot();
                return run.Shot.Valid() && Drawn(run.Shot, run.Window) > 100;
            },
            20);
        PressUntil(
            key, [&] { return ended.load(); }, 20);
    });
    run.Result = RunProgram(argv.empty() ? std::vector<std::string>{ProgramPath()} : argv, dir, 30);
    ended = true;
    driver.join();
    return run;
}

TEST_F(WindowTest, RealVexaShowsTheGreyPictureAndAnyKeyEndsItWithStatus0) {
    CopyShippedModel(Dir);
    const TWindowRun run = RunVexaInWindow(Dir, "space");
    EXPECT_EQ(run.Result.Status, 0);
    EXPECT_EQ(run.Result.Stdout, "");
    EXPECT_EQ(run.Result.Stderr, "");
    EXPECT_TRUE(VexaWindow().empty());
    ASSERT_TRUE(run.Shot.Valid());
    const TGeometry& g = run.Window;
    EXPECT_EQ(g.Width * 3, g.Height * 4);
    // The grey ramp: every pixel grey; and something drawn on the black.
    int drawn = 0;
    for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x) {
            const TRgb c = run.Shot.At(g.X + x, g.Y + y);
            ASSERT_TRUE(c.R == c.G && c.G == c.B) << x << "," << y << " " << c;
            drawn += c.R != 0;
        }
    EXPECT_GT(drawn, 100);
}

// The frame of `raw` (the frames of a run, 64,000 bytes each, through the
// grey ramp) that the window `g` in `shot` shows: its index, and the share
// of the picture's pixels that are as it draws them.
std::pair<int, double> FrameShown(const Screenshot& shot, const TGeometry& g,
                                  const std::string& raw) {
    const TPictureRect r = WindowPictureRect(g.Width, g.Height);
    const TPictureSize size = {r.Width, r.Height};
    std::vector<uint8_t> picture(static_cast<size_t>(r.Width) * r.Height);
    std::pair<int, double> best = {-1, 0.0};
    for (size_t f = 0; f + 64000 <= raw.size(); f += 64000) {
        EnlargePicture(reinterpret_cast<const uint8_t*>(raw.data() + f), size, picture.data());
        int same = 0;
        for (int y = 0; y < r.Height; ++y)
            for (int x = 0; x < r.Width; ++x) {
                const int grey = DacTo8(picture[static_cast<size_t>(y) * r.Width + x] / 4);
                same += shot.At(g.X + r.X + x, g.Y + r.Y + y) == TRgb{grey, grey, grey};
            }
        const double share = static_cast<double>(same) / (r.Width * r.Height);
        if (share > best.second) best = {static_cast<int>(f / 64000), share};
    }
    return best;
}

TEST_F(WindowTest, RecorderPlayShowsItsOwnFramesAtTheVirtualClocksPaceUntilAKey) {
    // At 10 frames a second two screenshots half a second apart show
    // frames a few apart, each the recorder's own frame as the window
    // draws it; the frames are those of a run without --play.
    if (kUnderEmulator)
        GTEST_SKIP() << "under an emulator the recorder falls behind 10 frames a second";
    CopyShippedModel(Dir);
    // Three pairs of screenshots, each pair half a second apart; on a
    // loaded machine one may catch the window between two presents or
    // moving, and the first pair whose both shots show a frame is taken.
    constexpr int kPairs = 3;
    struct TPair {
        Screenshot Shots[2];
        TGeometry Window[2];
    } pairs[kPairs];
    std::atomic<bool> ended = false;
    std::thread driver([&] {
        const bool drawing = WaitFor(
            [&] {
                const std::string id = VexaWindow();
                if (ended || id.empty()) return ended.load();
                const Screenshot shot;
                return shot.Valid() && Drawn(shot, WindowGeometry(id)) > 100;
            },
            20);
        // The window found first may be one SDL has since replaced: each
        // screenshot is taken of the window there now.
        for (int p = 0; drawing && p < kPairs; ++p)
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 200 : 500));
                pairs[p].Window[i] = WindowGeometry(VexaWindow());
                pairs[p].Shots[i] = Screenshot();
            }
        PressUntil(
            "space", [&] { return ended.load(); }, 20);
    });
    const TRunResult r =
        RunProgram({RecordPath(), "--play", "--fps", "10", "--raw", Dir + "/play.raw"}, Dir, 30);
    ended = true;
    driver.join();
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "");
    EXPECT_TRUE(VexaWindow().empty());
    const std::string played = ReadFile(Dir + "/play.raw");
    ASSERT_EQ(played.size() % 64000, 0u);
    const uint32_t frames = static_cast<uint32_t>(played.size() / 64000);
    ASSERT_GE(frames, 2u);

    int shown[2] = {-1, -1};
    std::string seen;
    for (const TPair& pair : pairs) {
        bool both = true;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pair.Shots[i].Valid()) << i;
            const auto [frame, share] = FrameShown(pair.Shots[i], pair.Window[i], played);
            seen += " " + std::to_string(frame) + " (" + std::to_string(share) + ")";
            both = both && share > 0.999;
            shown[i] = frame;
        }
        if (both) break;
        shown[0] = shown[1] = -1;
    }
    ASSERT_GE(shown[0], 0) << "no pair of screenshots shows two frames exactly; frames and shares:"
                           << seen;
    // Half a second and a screenshot's time at 10 frames a second: a few
    // frames (degrees of the turn) apart, where an unpaced run would have
    // drawn thousands.
    EXPECT_GE(shown[1] - shown[0], 2) << shown[0] << " then " << shown[1];
    EXPECT_LE(shown[1] - shown[0], 30) << shown[0] << " then " << shown[1];

    const TRunResult plain = RunProgram({RecordPath(), "--fps", "10", "--frames",
                                         std::to_string(frames), "--raw", Dir + "/plain.raw"},
                                        Dir, 30);
    ASSERT_EQ(plain.Status, 0) << plain.Stderr;
    EXPECT_TRUE(ReadFile(Dir + "/plain.raw") == played) << "--play changed the frames";
}

TEST_F(WindowTest, RecorderFrontEndWindowShowsTheRunUnpacedWithItsOwnFramesAndTheBenchLine) {
    CopyShippedModel(Dir);
    // So many frames, then the bench line; the frames of a run without it.
    const TRunResult r = RunProgram({RecordPath(), "--bench", "--frontend", "window", "--frames",
                                     "3000", "--raw", Dir + "/window.raw"},
                                    Dir, 60);
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(BenchLineFrames(r.Stderr), 3000) << r.Stderr;
    EXPECT_TRUE(VexaWindow().empty());
    const TRunResult plain =
        RunProgram({RecordPath(), "--frames", "3000", "--raw", Dir + "/plain.raw"}, Dir, 60);
    ASSERT_EQ(plain.Status, 0) << plain.Stderr;
    EXPECT_TRUE(ReadFile(Dir + "/window.raw") == ReadFile(Dir + "/plain.raw"))
        << "--frontend window changed the frames";

    // Frames without end: the window shows them, and a key ends the run
    // with the line of the frames drawn until then.
    const TWindowRun run = RunVexaInWindow(
        Dir, "space", {RecordPath(), "--bench", "--frontend", "window", "--frames", "4000000000"});
    EXPECT_EQ(run.Result.Status, 0) << run.Result.Stderr;
    EXPECT_EQ(run.Result.Stdout, "");
    const long long frames = BenchLineFrames(run.Result.Stderr);
    EXPECT_GT(frames, 0) << run.Result.Stderr;
    EXPECT_LT(frames, 4000000000LL);
    ASSERT_TRUE(run.Shot.Valid());
    EXPECT_GT(Drawn(run.Shot, run.Window), 100) << "the window showed no drawing";
    EXPECT_TRUE(VexaWindow().empty());
}

TEST_F(WindowTest, CtrlCIsAnOrdinaryKeyAndCtrlPauseIsTheBreakKey) {
    CopyShippedModel(Dir);
    const TWindowRun plain = RunVexaInWindow(Dir, "ctrl+c");
    EXPECT_EQ(plain.Result.Status, 0);
    EXPECT_EQ(plain.Result.Stdout, "");

    const TWindowRun broken = RunVexaInWindow(Dir, "ctrl+Pause");
    EXPECT_EQ(broken.Result.Status, 0);
    EXPECT_EQ(broken.Result.Stdout.rfind("Runtime error 0 at 0x", 0), 0u) << broken.Result.Stdout;
    EXPECT_EQ(broken.Result.Stderr, "");
}

int SignalToSend = 0;

// Sends SignalToSend to `pid` once its window is there and drawing.
void SignalOnceDrawing(int pid) {
    WaitFor([] { return !VexaWindow().empty(); }, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SignalToSend);
}

TEST_F(WindowTest, SignalsFaultsAndAFailedWriteEndAWindowRunAsTheyEndAHeadlessOne) {
    // Each ends promptly, with the status and the report it has without a
    // window, and takes the window with it.
    CopyShippedModel(Dir);
    const struct {
        int Signal;
        int Status;
        const char* Report;  // how standard output begins
    } cases[] = {
        {SIGTERM, 128 + SIGTERM, ""},
        {SIGHUP, 128 + SIGHUP, ""},
        {SIGINT, 0, "Runtime error 0 at 0x"},  // the break key
        {SIGSEGV, 216, "Runtime error 216 at 0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Signal);
        SignalToSend = c.Signal;
        const TRunResult r = RunProgram({ProgramPath()}, Dir, 30, SignalOnceDrawing);
        EXPECT_EQ(r.Status, c.Status) << r.Stderr;
        EXPECT_EQ(r.Stdout.rfind(c.Report, 0), 0u) << r.Stdout;
        if (!*c.Report) {
            EXPECT_EQ(r.Stdout, "");
        }
        EXPECT_EQ(r.Stderr, "");
        EXPECT_TRUE(WaitFor([] { return VexaWindow().empty(); }, 5));
    }
    // The recorder's failed write ends the process through its exit.
    for (int i = 0; i < 5; ++i) {
        const TRunResult r = RunProgram(
            {RecordPath(), "--frontend", "window", "--frames", "100", "--raw", "/dev/full"}, Dir,
            30);
        EXPECT_EQ(r.Status, 1) << i;
        EXPECT_EQ(r.Stderr, "vexa-record: cannot write /dev/full: No space left on device\n") << i;
        EXPECT_EQ(r.Stdout, "") << i;
    }
    EXPECT_TRUE(WaitFor([] { return VexaWindow().empty(); }, 5));
}

TEST_F(WindowTest, WithADisplayAndATerminalTheWindowIsChosen) {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "needs tmux";
    CopyShippedModel(Dir);
    const std::string tmux = "tmux -S '" + Dir + "/tmux.socket' ";
    WriteFile(Dir + "/run.sh", "cd '" + Dir + "'\nDISPLAY=" + Server.Display + " '" +
                                   ProgramPath() + "'\necho $? > status.txt\nsleep 60\n");
    Shell(tmux + "new-session -d -x 100 -y 40 'sh \"" + Dir + "/run.sh\"'");
    EXPECT_TRUE(WaitFor([] { return !VexaWindow().empty(); }, 20));
    EXPECT_EQ(Shell(tmux + "display -p '#{alternate_on}'"), "0\n") << "the terminal is left alone";
    EXPECT_TRUE(PressUntil(
        "space", [&] { return !ReadFile(Dir + "/status.txt").empty(); }, 20));
    EXPECT_EQ(ReadFile(Dir + "/status.txt"), "0\n");
    Shell(tmux + "kill-server 2>/dev/null");
}

TEST_F(WindowTest, WithoutADisplayOrTerminalVexaSaysWhyInOneLineAndExits1) {
    CopyShippedModel(Dir);
    // A display number nobody serves, then no display at all.
    for (bool set : {true, false}) {
        if (set)
            setenv("DISPLAY", ":987", 1);
        else
            unsetenv("DISPLAY");
        const TRunResult r = RunProgram({ProgramPath()}, Dir, 10);
        EXPECT_EQ(r.Status, 1) << set;
        EXPECT_EQ(r.Stdout, "");
        ASSERT_FALSE(r.Stderr.empty());
        EXPECT_EQ(r.Stderr.rfind("vexa: ", 0), 0u) << r.Stderr;
        EXPECT_EQ(r.Stderr.find('\n'), r.Stderr.size() - 1) << r.Stderr;
    }
}

}  // namespace
