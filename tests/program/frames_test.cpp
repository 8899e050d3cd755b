// Whole frames of the shipped model against golden pictures.
//
// vexa-record runs the demo for 400 frames at the default 70 fps from
// 12:00:00.00 and its raw screen memory is compared, pixel for pixel, with
// the golden frames in tests/data/golden (paletted PNGs of the same screen
// memory, looked at and judged right when they were taken). The frames:
//   0    the model unrotated, faces in file order (nothing sorted yet),
//        caption "v_", readout "0 fps"
//   1    the first frame drawn in sorted order, one degree about each axis
//   2    the draw order now lags the geometry by one frame
//   90   a quarter turn: the far parts of the knot dark
//   180  half a turn about each axis, which is the unrotated geometry
//        again, drawn in the order the sort left
//   150  the last frame of "vexa": the whole handle with the cursor
//   151  the switch: "F_" of "Flat shading"; readout 151 / 2 s = 75.5,
//        rounded to the even 76
//   359  the last frame of the first full turn
//   360  every angle back to 0 (the wrap), drawn in the sorted order
//   399  the complete "Flat shading" with its cursor; 399 / 5 s = 80 fps
// A differing frame is written to golden-failures/ in the build folder as
// frame_NNNNNN.actual.png (the golden files' form) and frame_NNNNNN.diff.png
// (differing pixels white, the rest dimmed, twice the size), and the test
// names them, the golden file and the command that rewrites the golden
// frames: this test run with VEXA_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "record/png_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kFrames = 400;
constexpr int kChecked[] = {0, 1, 2, 90, 150, 151, 180, 359, 360, 399};
constexpr size_t kFrameBytes = 64000;

// "frame_NNNNNN".
std::string FrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d", frame);
    return name;
}

std::string GoldenPath(int frame) {
    return std::string(VEXA_TEST_DATA_DIR) + "/golden/" + FrameName(frame) + ".png";
}

// Where the pictures of differing frames go; emptied at the start of a run,
// so that it holds only the last run's.
std::string FailuresDir() { return std::string(VEXA_BINARY_DIR) + "/golden-failures"; }

// The command that runs this test again, rewriting the golden frames.
std::string UpdateCommand() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("VEXA_UPDATE_GOLDEN=1 ") + VEXA_TEST_BINARY + " --gtest_filter='" +
           test->test_suite_name() + "." + test->name() + "'";
}

// The palette indices of a 320x200 paletted PNG; empty if it cannot be read.
std::vector<uint8_t> ReadIndices(const std::string& path) {
    std::vector<uint8_t> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        if (png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200 &&
            png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_bit_depth(png, info) == 8) {
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < 200; ++y) pixels.insert(pixels.end(), rows[y], rows[y] + 320);
        }
    } else {
        pixels.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels;
}

TDacEntry GreyRamp[256];
TDacEntry DiffPalette[256];

void MakePalettes() {
    for (int i = 0; i < 256; ++i) {
        const uint8_t g = static_cast<uint8_t>(i / 4);
        GreyRamp[i] = {g, g, g};
        DiffPalette[i] = {static_cast<uint8_t>(g / 3), static_cast<uint8_t>(g / 3),
                          static_cast<uint8_t>(g / 3)};
    }
    DiffPalette[255] = {63, 63, 63};
}

TEST(Frames, ShippedModelMatchesTheGoldenFrames) {
    MakePalettes();
    const TTempDir temp;
    const std::string& dir = temp.Path();
    CopyShippedModel(dir);
    const auto run = RunProgram(
        {RecordPath(), "--frames", std::to_string(kFrames), "--raw", dir + "/run.raw"}, dir);
    ASSERT_EQ(run.Status, 0) << run.Stdout << run.Stderr;
    const std::string raw = ReadFile(dir + "/run.raw");
    ASSERT_EQ(raw.size(), kFrameBytes * kFrames);

    const bool update = std::getenv("VEXA_UPDATE_GOLDEN") != nullptr;
    std::filesystem::remove_all(FailuresDir());
    for (int frame : kChecked) {
        const auto* actual = reinterpret_cast<const uint8_t*>(raw.data()) + frame * kFrameBytes;
        if (update) {
            ASSERT_TRUE(WritePng(GoldenPath(frame).c_str(), actual, GreyRamp, 1));
            continue;
        }
        const std::vector<uint8_t> golden = ReadIndices(GoldenPath(frame));
        ASSERT_EQ(golden.size(), kFrameBytes)
            << "cannot read " << GoldenPath(frame) << "; to write it: " << UpdateCommand();
        int differing = 0;
        std::vector<uint8_t> diff(kFrameBytes);
        for (size_t i = 0; i < kFrameBytes; ++i) {
            const bool same = golden[i] == actual[i];
            differing += same ? 0 : 1;
            diff[i] = same ? std::min<uint8_t>(golden[i], 254) : 255;  // only a difference white
        }
        if (differing != 0) {
            std::filesystem::create_directories(FailuresDir());
            const std::string stem = FailuresDir() + "/" + FrameName(frame);
            EXPECT_TRUE(WritePng((stem + ".actual.png").c_str(), actual, GreyRamp, 1));
            EXPECT_TRUE(WritePng((stem + ".diff.png").c_str(), diff.data(), DiffPalette, 2));
            ADD_FAILURE() << "frame " << frame << ": " << differing << " pixels differ from "
                          << GoldenPath(frame) << "\n  actual: " << stem << ".actual.png"
                          << "\n  diff:   " << stem << ".diff.png"
                          << "\n  if the new frame is right, rewrite the golden frames with\n  "
                          << UpdateCommand();
        }
    }
}

}  // namespace
