// The sixel picture in a real terminal: xterm as a VT340 under a virtual X
// server started by the test runs vexa, which finds sixel in the answer to
// DA1 and draws screen memory pixel for pixel. The screenshot shows the
// picture fitted at 4:3, every screen pixel a solid block, the grey ramp's
// many levels, the caption and the frame-rate readout as text; a key sent
// to xterm ends vexa with status 0, and killing xterm leaves no vexa
// running.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/vga.h"
#include "tests/support/frontend_support.h"
#include "tests/support/x_server.h"

namespace {

XServer Server;

// xterm's size in cells.
constexpr int kColumns = 160, kRows = 60;
// The DAC entries the demo writes its caption and readout with.
constexpr int kCaptionColour = 90, kReadoutColour = 100;

// True when the process `pid` exists and has not ended (a zombie has).
bool Running(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The greys the demo's grey ramp gives: entry i is i / 4 in all three
// components, widened to 8 bits.
std::set<int> RampGreys() {
    TDacEntry ramp[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i / 4);
        ramp[i] = {grey, grey, grey};
    }
    TRgb rgb[256];
    DacToRgb(ramp, rgb);
    std::set<int> greys;
    for (const TRgb& c : rgb) greys.insert(c.Red);
    return greys;
}

bool Grey(const TScreenPixel& c) { return c.R == c.G && c.G == c.B; }

// Where the picture is in `shot`: the rows of the window `g` that are
// mostly grey, and the columns that are mostly grey on those rows. The
// terminal's own colours are not grey, so nothing else in the window is.
TGeometry FindPicture(const Screenshot& shot, const TGeometry& g) {
    TGeometry p;
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = g.Y; y < g.Y + g.Height && y < kXScreenHeight; ++y) {
        int grey = 0;
        for (int x = g.X; x < g.X + g.Width && x < kXScreenWidth; ++x) grey += Grey(shot.At(x, y));
        if (grey * 10 < g.Width * 9) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return p;
    for (int x = g.X; x < g.X + g.Width && x < kXScreenWidth; ++x) {
        int grey = 0;
        for (int y = top; y <= bottom; ++y) grey += Grey(shot.At(x, y));
        if (grey * 10 < (bottom - top + 1) * 9) continue;
        if (left < 0) left = x;
        right = x;
    }
    if (left < 0) return p;
    return {left, top, right - left + 1, bottom - top + 1};
}

// The distinct greys of the picture `p`.
std::set<int> GreysOf(const Screenshot& shot, const TGeometry& p) {
    std::set<int> greys;
    for (int y = p.Y; y < p.Y + p.Height; ++y)
        for (int x = p.X; x < p.X + p.Width; ++x) greys.insert(shot.At(x, y).R);
    return greys;
}

// What the picture `p` shows of the screen's columns x0..x1 and rows
// y0..y1 (exclusive ends) where text goes: the greys its lit pixels take,
// and the runs of columns with lit pixels (glyphs, gaps between them).
struct TTextArea {
    std::set<int> Greys;
    int Runs = 0;
};
TTextArea TextAt(const Screenshot& shot, const TGeometry& p, int x0, int x1, int y0, int y1) {
    TTextArea text;
    bool lit = false;
    for (int x = p.X + x0 * p.Width / 320; x < p.X + x1 * p.Width / 320; ++x) {
        bool column = false;
        for (int y = p.Y + y0 * p.Height / 200; y < p.Y + y1 * p.Height / 200; ++y) {
            const int grey = shot.At(x, y).R;
            if (grey < 40) continue;
            column = true;
            text.Greys.insert(grey);
        }
        text.Runs += column && !lit;
        lit = column;
    }
    return text;
}
TTextArea Caption(const Screenshot& shot, const TGeometry& p) {
    return TextAt(shot, p, 0, 48, 0, 12);  // "vexa_" and the first letters of the others
}
TTextArea Readout(const Screenshot& shot, const TGeometry& p) {
    return TextAt(shot, p, 250, 320, 178, 196);  // "NNNN fps" from (255, 182)
}

// True when the picture shows the demo running: many greys, and text in
// the caption's and the readout's places.
bool ShowsTheDemo(const Screenshot& shot, const TGeometry& p) {
    return p.Width >= 320 && GreysOf(shot, p).size() >= 16 && Caption(shot, p).Runs >= 3 &&
           Readout(shot, p).Runs >= 3;
}

// The shortest distance between two changes along the picture: between
// columns of each row (`across`), else between whole rows. A picture
// scaled up nearest-neighbour changes no closer than its whole scale.
int ShortestRun(const Screenshot& shot, const TGeometry& p, bool across) {
    int shortest = 1 << 30;
    if (across) {
        for (int y = p.Y; y < p.Y + p.Height; ++y) {
            int last = p.X;
            for (int x = p.X + 1; x < p.X + p.Width; ++x) {
                if (shot.At(x, y) == shot.At(x - 1, y)) continue;
                if (last != p.X) shortest = std::min(shortest, x - last);
                last = x;
            }
        }
        return shortest;
    }
    int last = p.Y;
    for (int y = p.Y + 1; y < p.Y + p.Height; ++y) {
        bool same = true;
        for (int x = p.X; same && x < p.X + p.Width; ++x) same = shot.At(x, y) == shot.At(x, y - 1);
        if (same) continue;
        if (last != p.Y) shortest = std::min(shortest, y - last);
        last = y;
    }
    return shortest;
}

std::atomic<int> XtermPid{-1};

// xterm as a VT340 running vexa in `dir` (without $DISPLAY, so that it
// takes the terminal): 160x60 cells of the X server's built-in 6x13 font
// at the screen's top left, no border, and colours that are not grey. With
// `sendEvents` it takes the keys xdotool sends.
class XtermRun {
  public:
    XtermRun(const std::string& dir, bool sendEvents) : Dir(dir) {
        WriteFile(dir + "/run.sh",
                  "cd '" + dir + "'\nunset DISPLAY\n" +
                      "sh -c 'echo $$ > vexa.new && mv vexa.new vexa.pid && exec \"$0\"' '" +
                      ProgramPath() + "'\necho $? > status.new\nmv status.new status.txt\n");
        std::vector<std::string> argv = {
            Xterm(),
            "-ti",
            "vt340",
            "-geometry",
            std::to_string(kColumns) + "x" + std::to_string(kRows) + "+0+0",
            "-fn",
            "fixed",
            "-b",
            "0",
            "-bw",
            "0",
            "-bg",
            "#203040",
            "-fg",
            "#40c060",
            "-cr",
            "#c04060"};
        if (sendEvents) argv.insert(argv.end(), {"-xrm", "XTerm*allowSendEvents: true"});
        argv.insert(argv.end(), {"-e", "sh", dir + "/run.sh"});
        XtermPid = -1;
        Runner = std::thread([this, argv] {
            Result = RunProgram(argv, Dir, 90, [](int pid) { XtermPid = pid; });
            Ended = true;
        });
    }
    ~XtermRun() {
        if (!Ended && XtermPid > 0) kill(XtermPid, SIGKILL);
        Runner.join();
    }
    // xterm's window, once it has one.
    std::string Window() const {
        if (XtermPid <= 0) return "";
        std::string id = Shell("xdotool search --pid " + std::to_string(XtermPid.load()) +
                               " 2>/dev/null | head -n 1");
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    // vexa's process id, once it has started; -1 before.
    int VexaPid() const {
        const std::string pid = ReadFile(Dir + "/vexa.pid");
        return pid.empty() ? -1 : std::atoi(pid.c_str());
    }
    // Waits for xterm to end, for at most `seconds`; its result.
    bool WaitForEnd(double seconds) {
        return WaitFor([&] { return Ended.load(); }, seconds);
    }
    static std::string Xterm() {
        std::string path = Shell("command -v xterm");
        while (!path.empty() && path.back() == '\n') path.pop_back();
        return path;
    }

    const std::string Dir;
    std::thread Runner;
    std::atomic<bool> Ended{false};
    TRunResult Result;  // once Ended
};

// A screenshot of the picture, once xterm's window shows the demo running,
// for at most `seconds`; Found is false when it never did.
struct TShown {
    Screenshot Shot;
    TGeometry Window, Picture;
    bool Found = false;
};
TShown WaitForPicture(const XtermRun& run, double seconds) {
    TShown shown;
    shown.Found = WaitFor(
        [&] {
            const std::string id = run.Window();
            if (id.empty() || run.Ended) return false;
            shown.Window = WindowGeometry(id);
            shown.Shot = Screenshot();
            if (!shown.Shot.Valid()) return false;
            shown.Picture = FindPicture(shown.Shot, shown.Window);
            return ShowsTheDemo(shown.Shot, shown.Picture);
        },
        seconds);
    return shown;
}

class XtermSixelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Available = HaveProgram("Xvfb") && HaveProgram("xterm") && HaveProgram("xdotool") &&
                    HaveProgram("import");
        if (Available) Started = Server.Start();
    }
    static void TearDownTestSuite() { Server.Stop(); }
    void SetUp() override {
#if !defined(VEXA_TEST_CHAFA)
        GTEST_SKIP() << "vexa is built without chafa (VEXA_CHAFA, libchafa-dev): its terminal "
                        "draws half blocks, no sixel picture";
#endif
        if (!Available) GTEST_SKIP() << "needs Xvfb, xterm, xdotool and ImageMagick's import";
        ASSERT_TRUE(Started) << "Xvfb did not start serving a display";
        setenv("DISPLAY", Server.Display.c_str(), 1);
        CopyShippedModel(Dir);
    }
    void TearDown() override { unsetenv("DISPLAY"); }
    static bool Available, Started;
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};
bool XtermSixelTest::Available = false;
bool XtermSixelTest::Started = false;

TEST_F(XtermSixelTest, ShowsThePicturePixelForPixelInGreysAndAKeyEndsVexaWithStatus0) {
    XtermRun run(Dir, true);
    const TShown shown = WaitForPicture(run, 60);
    ASSERT_TRUE(shown.Found) << "no picture with many greys, caption and readout in xterm's window";
    const Screenshot& shot = shown.Shot;
    const TGeometry& g = shown.Window;
    const TGeometry& p = shown.Picture;

    // The picture spans the 160 columns and is 4:3 to within a cell's height.
    ASSERT_EQ(g.Width % kColumns, 0) << g.Width;
    ASSERT_EQ(g.Height % kRows, 0) << g.Height;
    const int cellHeight = g.Height / kRows;
    EXPECT_EQ(p.X, g.X);
    EXPECT_EQ(p.Width, g.Width);
    EXPECT_LE(std::abs(p.Height * 4 - p.Width * 3), cellHeight * 4) << p.Width << "x" << p.Height;
    EXPECT_GE(p.Y, g.Y + cellHeight) << "centred between the first row and the last";

    // Every pixel is grey, and each pixel of screen memory is a solid block
    // of the picture's scale (3 wide, 3 or 4 tall): no smoothing, no symbols.
    for (int y = p.Y; y < p.Y + p.Height; ++y)
        for (int x = p.X; x < p.X + p.Width; ++x)
            ASSERT_TRUE(Grey(shot.At(x, y))) << x << "," << y << " " << shot.At(x, y);
    // xterm paints a sixel picture band by band, so a screenshot can catch
    // the new frame's upper bands over the old frame's lower ones, a seam
    // one pixel from a block's edge. A seam is rare; smoothing or symbols
    // would be in every shot, so one shot in ten without a seam will do.
    int across = ShortestRun(shot, p, true), down = ShortestRun(shot, p, false);
    for (int i = 1; i < 10 && (across < p.Width / 320 || down < p.Height / 200); ++i) {
        const TShown again = WaitForPicture(run, 10);
        if (!again.Found || again.Picture.Width != p.Width || again.Picture.Height != p.Height)
            continue;
        across = ShortestRun(again.Shot, again.Picture, true);
        down = ShortestRun(again.Shot, again.Picture, false);
    }
    EXPECT_GE(across, p.Width / 320);
    EXPECT_GE(down, p.Height / 200);

    // Many greys, no more than the ramp has; black as it is. The others
    // come through chafa's palette for the picture and sixel's percentages,
    // near the ramp's but not on it.
    const std::set<int> greys = GreysOf(shot, p), ramp = RampGreys();
    EXPECT_GE(greys.size(), 16u);
    EXPECT_LE(greys.size(), ramp.size());
    EXPECT_EQ(greys.count(0), 1u);

    // The caption and the readout: letters apart, each in the one grey of
    // its DAC entry, within 3 of the ramp's steps of it.
    const TTextArea caption = Caption(shot, p), readout = Readout(shot, p);
    EXPECT_GE(caption.Runs, 3);
    EXPECT_GE(readout.Runs, 3);
    ASSERT_EQ(caption.Greys.size(), 1u);
    ASSERT_EQ(readout.Greys.size(), 1u);
    const int captionGrey = *caption.Greys.begin(), readoutGrey = *readout.Greys.begin();
    EXPECT_NEAR(captionGrey, DacTo8(kCaptionColour / 4), 12);
    EXPECT_NEAR(readoutGrey, DacTo8(kReadoutColour / 4), 12);
    EXPECT_LT(captionGrey, readoutGrey);

    const int vexa = run.VexaPid();
    ASSERT_GT(vexa, 0);
    // The key goes again after each second without effect: xterm may still
    // be taking the picture in.
    EXPECT_TRUE(WaitFor(
        [&] {
            if (!ReadFile(Dir + "/status.txt").empty()) return true;
            Shell("xdotool key --window " + run.Window() + " space 2>/dev/null");
            return WaitFor([&] { return !ReadFile(Dir + "/status.txt").empty(); }, 1);
        },
        20));
    EXPECT_EQ(ReadFile(Dir + "/status.txt"), "0\n");
    EXPECT_TRUE(run.WaitForEnd(20)) << "xterm stays after vexa ended";
    EXPECT_FALSE(Running(vexa));
}

TEST_F(XtermSixelTest, KillingXtermLeavesNoVexaRunning) {
    XtermRun run(Dir, false);
    ASSERT_TRUE(WaitForPicture(run, 60).Found) << "no picture in xterm's window";
    const int vexa = run.VexaPid();
    ASSERT_GT(vexa, 0);
    ASSERT_TRUE(Running(vexa));
    kill(XtermPid, SIGKILL);
    EXPECT_TRUE(run.WaitForEnd(10));
    EXPECT_TRUE(WaitFor([&] { return !Running(vexa); }, 10)) << "vexa runs on without a terminal";
}

}  // namespace
