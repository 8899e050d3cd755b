// The files vexa-record reads and writes, the program run as a subprocess:
// the model file's load failures and their report, the font options
// (--font, --dump-font), and the recordings (--gif decoded with giflib,
// --png read back with libpng).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/machine/machine.h"
#include "pc/rom_font.h"
#include "tests/support/dac_levels.h"
#include "tests/support/model_text.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_support.h"

namespace {

// ---------------------------------------------------------------- the model

// True for 8 uppercase hexadecimal digits and CR LF at `at`.
bool IsAddressLine(const std::string& s, size_t at) {
    // Eight digits and two line-end characters make the 10. The test comes first because compare()
    // throws when its start lies past the end of the string.
    if (s.size() < at + 10) return false;
    // Lowercase digits fail here too, so the case of the printed address is part of what is
    // checked. The cast keeps isdigit() from being given a negative char.
    for (size_t i = at; i < at + 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(s[i] >= 'A' && s[i] <= 'F'))
            return false;
    return s.compare(at + 8, 2, "\r\n") == 0;
}

// The report of a run that failed with `error`: the first two lines carry
// the same code address, then the chain, then an empty line.
void ExpectReport(const TRunResult& r, int error, const std::string& name) {
    // The error number is expected twice, as the exit status and in the text, and the whole report
    // is expected on standard output.
    EXPECT_EQ(r.Status, error) << name;
    EXPECT_EQ(r.Stderr, "") << name;
    const std::string& s = r.Stdout;
    const std::string head = "Runtime error " + std::to_string(error) + " at 0x";
    // From here `ok` guards the later steps: once it is false, no further compare() runs, so a
    // short or empty output fails the expectation at the end instead of throwing.
    bool ok = s.compare(0, head.size(), head) == 0 && IsAddressLine(s, head.size());
    // Just past the first line: its 8 digits and CR LF.
    size_t p = head.size() + 10;
    // Four characters of lead-in, then the 8 digits compared with those of the first line in the
    // same string.
    ok = ok && s.compare(p, 4, "  0x") == 0 && s.compare(p + 4, 8, s, head.size(), 8) == 0 &&
         IsAddressLine(s, p + 4);
    // A chain line is 4 + 8 + 2 = 14 characters long. The first step of 14 passes the line that
    // repeats the address; the loop then takes any number of callers, none included, and stops at
    // the first line that does not begin like one.
    for (p += 14; ok && s.compare(p, 4, "  0x") == 0; p += 14) ok = IsAddressLine(s, p + 4);
    // The remainder has to be exactly one CR LF, so text after the empty line fails as well.
    EXPECT_TRUE(ok && s.compare(p, std::string::npos, "\r\n") == 0) << name << ": " << s;
}

// Each case prepares a folder with one thing wrong and runs the recorder there for one frame;
// ExpectReport then checks the status and the text.
TEST(LoaderTest, RecorderReportsLoadFailuresWithTheErrorNumber) {
    const struct {
        const char* Name;
        std::function<void(const std::string& dir)> Prepare;
        int Error;
    } kCases[] = {
        {"no model file", [](const std::string&) {}, 2},
        {"a folder in place of the model file",
         [](const std::string& dir) { mkdir((dir + "/vexa.dmo").c_str(), 0755); }, 5},
        {"a model ending early",
         [](const std::string& dir) {
             // Only 300 face lines are kept, so the text stops while faces are still due.
             TModelText t;
             t.FaceLines.resize(300);
             WriteFile(dir + "/vexa.dmo", t.Text());
         },
         106},
        {"a coordinate beyond a double",
         [](const std::string& dir) {
             TModelText t;
             // The largest double is about 1.8e308, so this number is already too large when it is
             // read.
             t.VertexLines[100] = "100 0 0 -1e400";
             WriteFile(dir + "/vexa.dmo", t.Text());
         },
         205},
        {"a coordinate beyond single range",
         [](const std::string& dir) {
             TModelText t;
             // 1e39 fits a double but exceeds the largest single, about 3.4e38. It must end with
             // the same error as the number that is too large for a double.
             t.VertexLines[100] = "100 1e39 0 0";
             WriteFile(dir + "/vexa.dmo", t.Text());
         },
         205},
        {"a face corner out of range",
         [](const std::string& dir) {
             TModelText t;
             // A model has 270 vertices counted from 0, so 269 is the last valid corner and 270
             // the first one outside.
             t.FaceLines[17] = "1 2 270 0 0 0";
             WriteFile(dir + "/vexa.dmo", t.Text());
         },
         201},
    };
    for (const auto& c : kCases) {
        // A new folder for each case, so that the model file of one cannot be found by the next.
        const TTempDir temp;
        const std::string& dir = temp.Path();
        c.Prepare(dir);
        ExpectReport(RunProgram({RecordPath(), "--frames", "1"}, dir), c.Error, c.Name);
    }
    // The fixture itself runs to the normal end.
    const TTempDir temp;
    const std::string& dir = temp.Path();
    // Without this run, a fixture that is itself unreadable could pass for the failures that the
    // single edits above are meant to cause.
    WriteFile(dir + "/vexa.dmo", TModelText().Text());
    const auto r = RunProgram({RecordPath(), "--frames", "3"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Stdout, "");
}

// ---------------------------------------------------------------- the font

// The font in use in a fresh process, the one the recorder draws with when
// it is given none.
class TextTest : public ::testing::Test {
  protected:
    // Taken before the test body runs, as the bytes that the recorder's own dump is compared with.
    void SetUp() override { std::memcpy(Saved, RomFont(), sizeof Saved); }
    uint8_t Saved[kRomFontBytes];
};

TEST_F(TextTest, RecorderDumpsTheFontAndDrawsWithAGivenOne) {
    const TTempDir temp;
    const std::string& dir = temp.Path();
    // --dump-font runs nothing: no model is needed and nothing is shown.
    auto r = RunProgram({RecordPath(), "--dump-font", dir + "/own.bin"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Stdout, "");
    // The length is given because the font is binary: a string made from the pointer alone would
    // end at the first zero byte.
    EXPECT_EQ(ReadFile(dir + "/own.bin"),
              std::string(reinterpret_cast<const char*>(Saved), kRomFontBytes));

    // A given font is the one drawn and the one dumped.
    std::string solid(kRomFontBytes, '\xFF');
    // With every bit set, each character is drawn as a full block, so the screen check below does
    // not depend on the shapes of the letters.
    WriteFile(dir + "/solid.bin", solid);
    // The folder still holds no model, so a dump with a given font has to work without one too.
    r = RunProgram({RecordPath(), "--font", dir + "/solid.bin", "--dump-font", dir + "/again.bin"},
                   dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(ReadFile(dir + "/again.bin"), solid);

    // Needed from here on, as the next run draws a frame.
    CopyShippedModel(dir);
    r = RunProgram({RecordPath(), "--font", dir + "/solid.bin", "--raw", dir + "/frame.raw"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    const std::string screen = ReadFile(dir + "/frame.raw");
    // One frame of 320 x 200 pixels, one byte each; the run is given no --frames and must record
    // just one.
    ASSERT_EQ(screen.size(), 64000u);
    // First frame: "v_" as two solid cells at (1, 2) in colour 90.
    for (int y = 2; y <= 9; ++y)
        for (int x = 1; x <= 16; ++x) ASSERT_EQ(uint8_t(screen[y * 320 + x]), 90) << x << "," << y;

    // Anything but exactly 1,024 bytes is a usage error, before anything runs.
    for (size_t size : {size_t(0), size_t(1023), size_t(1025)}) {
        // The sizes are an empty file and one byte to either side of the right length.
        WriteFile(dir + "/bad.bin", std::string(size, '\x55'));
        r = RunProgram({RecordPath(), "--font", dir + "/bad.bin", "--raw", dir + "/never.raw"},
                       dir);
        EXPECT_EQ(r.Status, 64) << size;
        EXPECT_NE(r.Stderr.find("Try 'vexa-record --help' for the options."), std::string::npos);
        // The raw file must have received no frame bytes.
        EXPECT_TRUE(ReadFile(dir + "/never.raw").empty()) << size;
    }
    // A font file that does not exist ends with the same status as one of the wrong size.
    r = RunProgram({RecordPath(), "--font", dir + "/missing.bin"}, dir);
    EXPECT_EQ(r.Status, 64);
}

// ---------------------------------------------------------------- the recordings

class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override { CopyShippedModel(Dir); }
    // Takes the arguments by value to put the program's path in front of them, and runs in the
    // folder where SetUp() has placed the model.
    TRunResult Record(std::vector<std::string> args) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, 120);
    }
    // Temp has to stay declared before Dir: members are initialised in the order of declaration,
    // and Dir is read from Temp.
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};

// The raw recording of the same run is the reference: the pictures decoded from the GIF are
// compared with its frames, coloured through the grey ramp.
TEST_F(RecordingTest, GifHoldsTheShownFramesWithTheirDelaysAndTheDac) {
    struct {
        int Frames;
        const char* Fps;
        int Every;
    } const cases[] = {{60, "50", 1}, {45, "70", 1}, {50, "30", 4}};
    for (const auto& c : cases) {
        const std::string gif = Dir + "/out.gif", raw = Dir + "/out.raw";
        const auto r = Record({"--frames", std::to_string(c.Frames), "--fps", c.Fps, "--every",
                               std::to_string(c.Every), "--gif", gif, "--raw", raw});
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
        EXPECT_EQ(r.Stderr, "");
        const std::string shown = ReadFile(raw);
        // The raw file holds all the frames, also those that --every leaves out of the GIF.
        ASSERT_EQ(shown.size(), 64000u * c.Frames);
        const TDecodedGif g = DecodeGif(gif);
        // Rounded up, since frame 0 is taken and then each Every-th one: 50 frames with --every 4
        // give 53 / 4 = 13 pictures, frames 0, 4, ... 48.
        const size_t expected = (c.Frames + c.Every - 1) / c.Every;
        ASSERT_EQ(g.Frames.size(), expected) << c.Fps;
        const double fps = std::atof(c.Fps);
        int total = 0;
        for (size_t i = 0; i < expected; ++i) {
            EXPECT_TRUE(g.Frames[i] ==
                        Rgb(shown.substr(i * c.Every * 64000, 64000), GreyRamp().data()))
                << c.Fps << " frame " << i;
            // GIF delays are whole hundredths of a second, so the running total is checked, not
            // the single delay; rounding must not add up. At 70 frames per second the totals are
            // 1, 2, 4, which makes delays of 1, 1, 2. At 30 with --every 4 they are 13, 26, 40, so
            // 13, 13, 14.
            total += g.Delays[i];
            EXPECT_EQ(total, static_cast<int>(std::floor((i + 1) * c.Every * 100 / fps)))
                << c.Fps << " " << i;
            EXPECT_TRUE(SamePalette(g.Palettes[i], Widened(GreyRamp().data())))
                << c.Fps << " frame " << i;
        }
        // 100 / 50 is exactly 2, so at this rate there is nothing to round and the delays must all
        // be equal.
        if (std::string(c.Fps) == "50") {
            for (int d : g.Delays) EXPECT_EQ(d, 2);
        }
    }
}

TEST_F(RecordingTest, AGifThatCannotBeWrittenEndsTheRunWithStatus1) {
    // A file that cannot be created fails before anything runs; a full
    // disk at the first frame.
    const struct {
        std::string Path;
        const char* Message;
    } cases[] = {{Dir + "/missing/dir/out.gif", "cannot create"}, {"/dev/full", "cannot write"}};
    // On Linux /dev/full can be opened, but writes to it fail for lack of space; so the second
    // case gets past the creation of the file and fails at the writing.
    for (const auto& c : cases) {
        const auto r = Record({"--gif", c.Path, "--frames", "2"});
        EXPECT_EQ(r.Status, 1) << c.Path;
        EXPECT_NE(r.Stderr.find(c.Message), std::string::npos) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
}

// Reads a PNG's header, palette, pHYs chunk and pixels with libpng.
struct TPng {
    uint32_t Width = 0, Height = 0;
    // -1 here and in PhysUnit is no value that a PNG can hold, so a file that could not be read
    // does not match the checks by accident.
    int ColorType = -1, BitDepth = 0;
    std::vector<png_color> Palette;
    bool HasPhys = false;
    png_uint_32 PhysX = 0, PhysY = 0;
    int PhysUnit = -1;
    std::string Pixels;
};

// On failure this records a test failure and returns what was read so far, so callers check the
// sizes before they index the pixels.
TPng ReadPng(const std::string& path) {
    TPng out;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero result, so it must be
    // set before the reading calls. The jump runs no destructors: objects that need one belong
    // above this line, as `out` is.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed on " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return out;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.Width = png_get_image_width(png, info);
    out.Height = png_get_image_height(png, info);
    out.ColorType = png_get_color_type(png, info);
    out.BitDepth = png_get_bit_depth(png, info);
    png_colorp pal = nullptr;
    int n = 0;
    // Copied because `pal` points into memory that libpng owns and frees with `info`. Without a
    // palette chunk the vector stays empty.
    if (png_get_PLTE(png, info, &pal, &n)) out.Palette.assign(pal, pal + n);
    out.HasPhys = png_get_pHYs(png, info, &out.PhysX, &out.PhysY, &out.PhysUnit) != 0;
    // One byte a pixel, which fits the 8-bit palette pictures that the tests expect.
    out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height);
    for (uint32_t y = 0; y < out.Height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&out.Pixels[y * out.Width]), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

TEST_F(RecordingTest, PngFramesArePalettedWithTheDacAndThe4To3AspectChunk) {
    for (int scale : {1, 3}) {
        const std::string dir = Dir + "/png" + std::to_string(scale);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        // Of frames 0, 1 and 2, --every 2 keeps 0 and 2.
        const auto r = Record({"--frames", "3", "--png", dir, "--every", "2", "--scale",
                               std::to_string(scale), "--raw", Dir + "/out.raw"});
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        const std::string shown = ReadFile(Dir + "/out.raw");
        EXPECT_TRUE(ReadFile(dir + "/frame_000001.png").empty());  // --every 2
        // The file name carries the number of the frame, not of the picture: the second picture is
        // frame_000002.png.
        for (int frame : {0, 2}) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
            const TPng p = ReadPng(dir + name);
            ASSERT_EQ(p.Width, 320u * scale);
            ASSERT_EQ(p.Height, 200u * scale);
            EXPECT_EQ(p.ColorType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(p.BitDepth, 8);
            ASSERT_EQ(p.Palette.size(), 256u);
            for (int i = 0; i < 256; ++i) {
                // The 256 palette entries share 64 levels, four to each: entries 0 to 3 have level
                // 0, entries 252 to 255 level 63.
                const uint8_t grey = kDacLevels[i / 4];
                EXPECT_TRUE(p.Palette[i].red == grey && p.Palette[i].green == grey &&
                            p.Palette[i].blue == grey)
                    << i;
            }
            // Pixels 5 wide and 6 tall, no unit: 320x200 shows as 4:3.
            EXPECT_TRUE(p.HasPhys);
            EXPECT_EQ(p.PhysUnit, PNG_RESOLUTION_UNKNOWN);
            // The chunk holds pixels per unit, the inverse of their size, so the ratio is 6 across
            // to 5 down. The picture is then 320 * 5 = 1600 by 200 * 6 = 1200.
            EXPECT_EQ(p.PhysX * 5, p.PhysY * 6);
            const std::string want = shown.substr(frame * 64000, 64000);
            // Also the condition of both loops, so that the comparison stops at the first pixel
            // that differs. Dividing by the scale repeats each shown pixel: at scale 3, columns 0
            // to 2 all show column 0.
            bool same = true;
            for (uint32_t y = 0; y < p.Height && same; ++y)
                for (uint32_t x = 0; x < p.Width && same; ++x)
                    same = p.Pixels[y * p.Width + x] == want[(y / scale) * 320 + x / scale];
            EXPECT_TRUE(same) << "frame " << frame << " scale " << scale;
        }
    }
}

}  // namespace

// The row of screen memory that row `y` of a picture `height` rows high
// shows: the one under the row's centre, as the window's nearest-neighbour
// stretch shows it (the same for columns).
int ShownRow(int y, int height) { return static_cast<int>(std::floor((y + 0.5) * 200 / height)); }
// The half keeps the result within the screen: at width 640, columns 0 and 1 show column 0, and
// column 639 gives 319.75, so 319.
int ShownColumn(int x, int width) { return static_cast<int>(std::floor((x + 0.5) * 320 / width)); }

// The expected pictures are built from the raw frames with ShownRow() and ShownColumn(), then both
// the PNG and the GIF of the same run are held against them.
TEST_F(RecordingTest, AspectAndScaleEnlargeThePngAndGifPicturesFromTheShownFrames) {
    const struct {
        std::vector<std::string> Args;
        int Width, Height;
        bool Square;  // the 4:3 picture with square pixels
    } cases[] = {
        {{"--aspect"}, 640, 480, true},
        {{"--aspect", "--scale", "2"}, 1280, 960, true},
        {{"--scale", "3"}, 960, 600, false},  // the GIF takes --scale too
    };
    for (const auto& c : cases) {
        const std::string what = c.Args.back();
        // The picture folder is not made here, so the recorder has to create it.
        const std::string png = Dir + "/png", gif = Dir + "/out.gif", raw = Dir + "/out.raw";
        std::vector<std::string> args = {"--frames", "2", "--png", png, "--gif", gif, "--raw", raw};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = Record(args);
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        const std::string shown = ReadFile(raw);
        ASSERT_EQ(shown.size(), 128000u);
        // What each frame must be at the size: indices, and their colours.
        std::vector<std::string> want(2);
        // Palette indices, row by row; Rgb() turns them into colours for the GIF, while the PNG is
        // compared as indices.
        for (int f = 0; f < 2; ++f)
            for (int y = 0; y < c.Height; ++y)
                for (int x = 0; x < c.Width; ++x)
                    want[f] +=
                        shown[f * 64000 + ShownRow(y, c.Height) * 320 + ShownColumn(x, c.Width)];

        const TPng p = ReadPng(png + "/frame_000001.png");
        ASSERT_EQ(p.Width, static_cast<uint32_t>(c.Width)) << what;
        ASSERT_EQ(p.Height, static_cast<uint32_t>(c.Height)) << what;
        EXPECT_TRUE(p.Pixels == want[1]) << what;
        EXPECT_TRUE(p.HasPhys);
        // With --aspect the pixels themselves are stretched, so the chunk must say square;
        // otherwise it must still carry the 6 to 5 ratio.
        if (c.Square)
            EXPECT_EQ(p.PhysX, p.PhysY) << what;
        else
            EXPECT_EQ(p.PhysX * 5, p.PhysY * 6) << what;

        const TDecodedGif g = DecodeGif(gif, c.Width, c.Height);
        ASSERT_EQ(g.Frames.size(), 2u) << what;
        for (int f = 0; f < 2; ++f)
            EXPECT_TRUE(g.Frames[f] == Rgb(want[f], GreyRamp().data())) << what << " frame " << f;
        // GIF codes the width of a pixel over its height as (n + 15) / 64. For 5 / 6 the nearest n
        // is 38: 53 / 64 is about 0.828.
        EXPECT_EQ(g.Aspect, c.Square ? 0 : 38) << what;  // 0: square pixels
        // Cleared so that a picture left by this case cannot be read in place of one that the next
        // case fails to write.
        std::system(("rm -rf " + png).c_str());
    }
    // At 640x480 the 200 rows are 2 and 3 rows high by turns, 12 rows for 5.
    std::vector<int> heights(200, 0);
    // This checks the helper the expectations rest on. A screen row covers 2.4 picture rows:
    // picture rows 0 and 1 show row 0, rows 2 to 4 row 1, 5 and 6 row 2, 7 to 9 row 3, 10 and 11
    // row 4, and then the pattern repeats.
    for (int y = 0; y < 480; ++y) ++heights[ShownRow(y, 480)];
    for (int i = 0; i < 200; ++i) EXPECT_EQ(heights[i], i % 5 == 1 || i % 5 == 3 ? 3 : 2) << i;
}
