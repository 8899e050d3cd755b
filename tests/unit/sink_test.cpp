// sink_test.cpp - the recordings through their one interface
// (record/sink.h), driven as the recorder drives them: the ending of a run
// before its first frame, what each makes of the frames it is given, and a
// failure's message. The recorder's files themselves are tested in
// tests/program/recorder_files_test.cpp.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "record/sink.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_support.h"

namespace {

// The names in `dir`, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Five frames, frame i all of index i, through `sink` made on `path`
// with --every 2.
void Record(const TSink& sink, const std::string& path) {
    TRecording recording;
    recording.Path = path.c_str();
    recording.Every = 2;
    const std::vector<TDacEntry> dac = GreyRamp();
    ASSERT_TRUE(!sink.Begin || sink.Begin(recording));
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string screen(kScreenBytes, static_cast<char>(i));
        ASSERT_TRUE(sink.Add(i, reinterpret_cast<const uint8_t*>(screen.data()), dac.data())) << i;
    }
    ASSERT_TRUE(!sink.End || sink.End());
}

TEST(Sinks, EndWithoutAFrameSucceeds) {
    // A run that ends before its first frame: End is called, Begin never was.
    for (const TSink* sink : {&kRawSink, &kPngSink, &kGifSink, &kVideoSink, &kDigestSink})
        EXPECT_TRUE(!sink->End || sink->End());
}

TEST(Sinks, RawTakesEveryFrameAndThePicturesEveryKth) {
    const TTempDir temp;
    const std::string& dir = temp.Path();
    Record(kRawSink, dir + "/r.raw");
    std::string raw;
    for (char i = 0; i < 5; ++i) raw += std::string(kScreenBytes, i);
    EXPECT_TRUE(ReadFile(dir + "/r.raw") == raw);

    Record(kPngSink, dir + "/png/made");
    EXPECT_EQ(
        Names(dir + "/png/made"),
        (std::vector<std::string>{"frame_000000.png", "frame_000002.png", "frame_000004.png"}));

    Record(kGifSink, dir + "/a.gif");
    const TDecodedGif gif = DecodeGif(dir + "/a.gif");
    ASSERT_EQ(gif.Frames.size(), 3u);
    const std::vector<TDacEntry> dac = GreyRamp();
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(gif.Frames[k] ==
                    Rgb(std::string(kScreenBytes, static_cast<char>(2 * k)), dac.data()))
            << k;
}

TEST(Sinks, AFailureTellsWhatFailedOnWhichPathAndWhy) {
    const TTempDir temp;
    const std::string path = temp.Path() + "/missing/r.raw";
    TRecording recording;
    recording.Path = path.c_str();
    EXPECT_FALSE(kRawSink.Begin(recording));
    EXPECT_EQ(SinkFailure(), "cannot create " + path + ": No such file or directory");
}

}  // namespace
