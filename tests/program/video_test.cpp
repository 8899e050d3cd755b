// vexa-record --video, the program run as a subprocess: the three formats
// as ffprobe (Debian's ffmpeg) sees them, the lossless one decoded back by
// ffmpeg and compared with the shown frames, the lossy ones decoded and
// grey in every pixel, and the videos that cannot be made, told before
// anything is written.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/dac_levels.h"
#include "tests/support/frontend_support.h"
#include "tests/support/test_support.h"

namespace {

// Makes videos with the recorder in a temporary folder and has ffprobe and ffmpeg read them back,
// so that the files are judged by another program than the one that wrote them. Record runs the
// program with the model in that folder, Probe returns the stream's properties as text, and Decode
// returns one frame as RGB bytes. The lossless format is checked pixel by pixel against the --raw
// output of the same run, while the lossy ones are held to properties that survive compression.
// Tests remove a video before the next case, because the folder's listing is part of what is
// checked.
class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if !VEXA_TEST_VIDEO
        // A skip in SetUp returns at once and keeps the test body from running, so a build without
        // video passes over the whole class.
        GTEST_SKIP() << "vexa-record is built without video";
#endif
        CopyShippedModel(Dir);
    }
    TRunResult Record(std::vector<std::string> args) {
        args.insert(args.begin(), RecordPath());
        return RunProgram(args, Dir, 120);
    }
    // ffprobe's view of the video stream: key=value lines.
    std::string Probe(const std::string& path) {
        // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames is what is
        // really there and not a number from the file's header.
        return Shell(
            "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
            "stream=codec_name,pix_fmt,width,height,r_frame_rate,avg_frame_rate,"
            "nb_read_frames -of default=noprint_wrappers=1 '" +
            path + "'");
    }
    // Frame `frame` of the video `file` in Dir, decoded by ffmpeg: R, G, B
    // bytes by rows.
    std::string Decode(const std::string& file, int frame) {
        // A comma separates filters in ffmpeg's graph, so the one inside eq() needs a backslash to
        // reach the expression. Frames count from 0.
        return Shell("ffmpeg -v error -i '" + Dir + "/" + file + "' -vf 'select=eq(n\\," +
                     std::to_string(frame) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    }
    TTempDir Temp;
    const std::string Dir = Temp.Path();
};

TEST_F(VideoTest, EachFormatHoldsEveryFrameAtTheVirtualClocksExactRateAt4By3) {
    if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe (Debian's ffmpeg)";
    const struct {
        std::vector<std::string> Args;
        const char* Codec;
        const char* Pixels;
        int Width, Height;
        // The rate in lowest terms: 29.97 is exactly 2997/100, and 12.5 with every second frame
        // kept is 6.25, or 25/4.
        const char* Rate;
    } cases[] = {
        {{"--video", "out.mp4"}, "h264", "yuv420p", 1600, 1200, "70/1"},
        {{"--video", "out.mkv", "--fps", "29.97"}, "ffv1", "bgr0", 1600, 1200, "2997/100"},
        {{"--video", "out.webm", "--aspect"}, "vp9", "yuv420p", 640, 480, "70/1"},
        {{"--video", "out.mp4", "--scale", "2", "--fps", "12.5", "--every", "2"},
         "h264",
         "yuv420p",
         1280,
         960,
         "25/4"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--frames", "24"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = Record(args);
        // Rows must begin with --video and the file's name, because the name is taken from the
        // second place.
        const std::string& file = c.Args[1];
        ASSERT_EQ(r.Status, 0) << file << ": " << r.Stderr;
        EXPECT_EQ(r.Stderr, "") << file;
        EXPECT_EQ(r.Stdout, "") << file;
        // Looks at the last argument alone, so a row with --every 2 must end with it, and no other
        // row may end in "2".
        const bool halved = c.Args.back() == "2";  // --every 2
        // The lines stand in ffprobe's own order, with pix_fmt after the height, and not in the
        // order in which Probe asks for them.
        const std::string want = std::string("codec_name=") + c.Codec +
                                 "\nwidth=" + std::to_string(c.Width) +
                                 "\nheight=" + std::to_string(c.Height) + "\npix_fmt=" + c.Pixels +
                                 "\nr_frame_rate=" + c.Rate + "\navg_frame_rate=" + c.Rate +
                                 "\nnb_read_frames=" + (halved ? "12" : "24") + "\n";
        EXPECT_EQ(Probe(Dir + "/" + file), want) << file;
        // Only the video: the new file beside it is gone.
        EXPECT_EQ(Shell("cd '" + Dir + "' && ls"), file + "\nvexa.dmo\n") << file;
        // Two of the cases write out.mp4, and the listing above expects a single video beside the
        // model.
        std::remove((Dir + "/" + file).c_str());
    }
}

TEST_F(VideoTest, TheLosslessVideoDecodesToTheShownFramesEnlargedAt4By3) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    // 1600x1200: each pixel exactly 5 across and 6 down; 640x480: each
    // column twice, the rows under the centres of the output rows.
    const struct {
        std::vector<std::string> Args;
        int Width, Height;
    } cases[] = {{{}, 1600, 1200}, {{"--aspect"}, 640, 480}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--frames", "9", "--video", "out.mkv", "--raw", "out.raw"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = Record(args);
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        const std::string shown = ReadFile(Dir + "/out.raw");
        ASSERT_EQ(shown.size(), 9u * 64000);
        // The first and the last of the nine frames, so a video that starts late or repeats an
        // early frame is noticed if the picture has changed.
        for (int frame : {0, 8}) {
            const std::string decoded = Decode("out.mkv", frame);
            // Fatal, because the loops below index the whole picture: 5,760,000 bytes at
            // 1600x1200.
            ASSERT_EQ(decoded.size(), 3u * c.Width * c.Height) << c.Width << " frame " << frame;
            bool same = true;
            for (int y = 0; y < c.Height && same; ++y)
                for (int x = 0; x < c.Width && same; ++x) {
                    // Takes the source row under the middle of the output row. At a height of 480,
                    // rows 0 and 1 give 0.2 and 0.6, so source row 0; rows 2, 3 and 4 give 1.04,
                    // 1.46 and 1.88, so source row 1. Source rows are thus shown two or three
                    // times.
                    const int row = static_cast<int>(std::floor((y + 0.5) * 200 / c.Height));
                    const int column = static_cast<int>(std::floor((x + 0.5) * 320 / c.Width));
                    // char may be signed, and a pixel of 128 or more would then become a negative
                    // index.
                    const auto index =
                        static_cast<uint8_t>(shown[frame * 64000 + row * 320 + column]);
                    // Dividing by 4 takes 0 to 255 down to 0 to 63, so four neighbouring values
                    // share one grey: 200 to 203 all use entry 50.
                    const char grey = static_cast<char>(kDacLevels[index / 4]);
                    const size_t at = 3 * (static_cast<size_t>(y) * c.Width + x);
                    same =
                        decoded[at] == grey && decoded[at + 1] == grey && decoded[at + 2] == grey;
                    // One failure is enough: same also ends both loops, and the position tells
                    // where the pictures part.
                    if (!same)
                        ADD_FAILURE() << c.Width << " frame " << frame << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(VideoTest, TheLossyVideosAreGreyInEveryPixel) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    // The grey ramp shows in grey: the colours reach the encoder in the
    // order of the frame's declared pixel format, on any byte order.
    for (const char* file : {"out.mp4", "out.webm"}) {
        const auto r = Record({"--frames", "9", "--video", file, "--aspect"});
        ASSERT_EQ(r.Status, 0) << file << ": " << r.Stderr;
        for (int frame : {0, 8}) {
            const std::string decoded = Decode(file, frame);
            ASSERT_EQ(decoded.size(), 3u * 640 * 480) << file << " frame " << frame;
            // Two counts, because a wholly black picture is grey in every pixel too and would pass
            // on the first alone.
            size_t coloured = 0, lit = 0;
            for (size_t at = 0; at < decoded.size(); at += 3) {
                if (decoded[at] != decoded[at + 1] || decoded[at + 1] != decoded[at + 2])
                    ++coloured;
                if (decoded[at] != 0) ++lit;
            }
            EXPECT_EQ(coloured, 0u) << file << " frame " << frame << ": pixels not grey";
            // About 3 in 100 of the frame's 307,200 pixels.
            EXPECT_GT(lit, 10000u) << file << " frame " << frame << ": the model is missing";
        }
        std::remove((Dir + "/" + file).c_str());
    }
}

TEST_F(VideoTest, AVideoThatCannotBeMadeIsToldBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> Args;
        int Status;
        // In the third case the time between frames is 4294967295 / 0.03 s, which is 4294967295 *
        // 100 / 3 = 143165576500 s exactly.
        std::string Message;
    } cases[] = {
        {{"--video", "out.avi"},
         64,
         "vexa-record: --video needs a name ending in .mp4, .mkv or .webm: out.avi"},
        {{"--video", "mp4"},
         64,
         "vexa-record: --video needs a name ending in .mp4, .mkv or .webm: mp4"},
        {{"--video", "out.mkv", "--every", "4294967295", "--fps", "0.03"},
         64,
         "vexa-record: --every 4294967295 with --video: a frame every 143165576500/1 s is more "
         "than a video's time base holds"},
        {{"--video", "missing/out.mkv"},
         1,
         "vexa-record: cannot create missing/out.mkv: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--raw", "out.raw", "--frames", "3"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = Record(args);
        EXPECT_EQ(r.Status, c.Status) << c.Message;
        // Only the first line is compared, since a usage error may be followed by a hint about
        // --help.
        EXPECT_EQ(r.Stderr.substr(0, r.Stderr.find('\n')), c.Message);
        // The usage errors come before the run: no raw frames either.
        if (c.Status == 64) {
            EXPECT_TRUE(ReadFile(Dir + "/out.raw").empty()) << c.Message;
        }
        // Anything besides the raw frames and the model is a leftover, be it the video or a file
        // made on the way to it. out.raw is let through because the case with status 1 makes no
        // claim about it.
        EXPECT_EQ(Shell("cd '" + Dir + "' && ls | grep -v -e '^out.raw$' -e '^vexa.dmo$'"), "")
            << c.Message;
        std::remove((Dir + "/out.raw").c_str());
    }
}

TEST_F(VideoTest, ARunThatEndsBeforeTheFirstFrameCreatesNoVideo) {
    std::remove((Dir + "/vexa.dmo").c_str());  // the model does not load: report 2
    const auto r = Record({"--video", "out.mp4", "--frames", "3"});
    EXPECT_EQ(r.Status, 2);
    // With the model removed the folder started empty, so this also catches an unfinished video
    // under another name.
    EXPECT_EQ(Shell("cd '" + Dir + "' && ls"), "");
}

}  // namespace
