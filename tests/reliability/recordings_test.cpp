// Recordings on disk stay readable whatever ends the run: the break key and
// SIGTERM at random moments, a full disk, a file size limit, a model that
// does not load. Every file left is read back by a real decoder (libpng,
// giflib, ffprobe for --video) or, for --raw, must hold a whole number of
// 64,000-byte frames.
#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frontend_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr size_t kFrameBytes = 64000;

enum class TKind { Png, Gif, Raw, Video };

const char* KindName(TKind kind) {
    switch (kind) {
        case TKind::Png: return "Png";
        case TKind::Gif: return "Gif";
        case TKind::Raw: return "Raw";
        case TKind::Video: return "Video";
    }
    return "";
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Decodes the whole PNG with libpng: true when it is a complete 320x200
// (times the scale) picture.
bool PngDecodes(const std::string& path, std::string& why) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = "cannot open";
        return false;
    }
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, &why,
        [](png_structp p, png_const_charp message) {
            *static_cast<std::string*>(png_get_error_ptr(p)) = message;
            png_longjmp(p, 1);
        },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        if (width % 320 == 0 && height % 200 == 0 && width / 320 == height / 200) {
            pixels.resize(static_cast<size_t>(png_get_rowbytes(png, info)) * height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows.push_back(pixels.data() + y * png_get_rowbytes(png, info));
            png_read_image(png, rows.data());
            png_read_end(png, end);
            ok = true;
        } else {
            why = "size " + std::to_string(width) + "x" + std::to_string(height);
        }
    }
    png_destroy_read_struct(&png, &info, &end);
    std::fclose(f);
    return ok;
}

// Decodes the whole GIF with giflib: the number of frames, or -1 when it is
// not a complete GIF (giflib reads up to the trailer).
int GifFrames(const std::string& path, std::string& why) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        why = GifErrorString(error);
        return -1;
    }
    int frames = -1;
    if (DGifSlurp(gif) == GIF_OK && gif->SWidth == 320 && gif->SHeight == 200)
        frames = gif->ImageCount;
    else
        why = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    const std::string bytes = ReadFile(path);
    if (frames >= 0 && (bytes.empty() || bytes.back() != ';')) {
        why = "no trailer at the end";
        frames = -1;
    }
    return frames;
}

// What a recording left in `dir`: every frame it holds must read back.
struct TReadBack {
    int Frames = 0;       // complete frames found
    std::string Problem;  // empty when everything left is readable
};

// --png: DIR holds frame_000000.png on, each complete, and nothing else.
TReadBack ReadPngDir(const std::string& dir) {
    TReadBack r;
    const std::vector<std::string> names = ListDir(dir);
    for (size_t i = 0; i < names.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "frame_%06zu.png", i);
        if (names[i] != expected) {
            r.Problem = "unexpected file " + names[i];
            return r;
        }
        std::string why;
        if (!PngDecodes(dir + "/" + names[i], why)) {
            r.Problem = names[i] + " does not decode (" + why + ", " +
                        std::to_string(ReadFile(dir + "/" + names[i]).size()) + " bytes)";
            return r;
        }
        ++r.Frames;
    }
    return r;
}

// --gif and --raw: `name` in `dir` is absent or readable, and nothing else
// is there beside it.
TReadBack ReadFileIn(TKind kind, const std::string& dir, const std::string& name) {
    TReadBack r;
    for (const std::string& n : ListDir(dir))
        if (n != name) {
            r.Problem = "unexpected file " + n;
            return r;
        }
    const std::string path = dir + "/" + name;
    if (!Exists(path)) return r;
    if (kind == TKind::Video) {
        const std::string frames = Shell(
            "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
            "stream=nb_read_frames -of csv=p=0 '" +
            path + "'");
        r.Frames = std::atoi(frames.c_str());
        if (r.Frames < 1) r.Problem = "the video does not decode (" + frames + ")";
    } else if (kind == TKind::Gif) {
        std::string why;
        r.Frames = GifFrames(path, why);
        if (r.Frames < 1)
            r.Problem = "the GIF does not decode (" + why + ", " +
                        std::to_string(ReadFile(path).size()) + " bytes)";
    } else {
        struct stat st;
        const size_t size = stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
        r.Frames = static_cast<int>(size / kFrameBytes);
        if (size % kFrameBytes != 0 || size == 0)
            r.Problem = "the raw file holds " + std::to_string(size) + " bytes";
    }
    return r;
}

// The options that record `kind` into `out` (a folder for --png, a file else).
std::vector<std::string> OutputArgs(TKind kind, const std::string& out) {
    switch (kind) {
        case TKind::Png: return {"--png", out};
        case TKind::Gif: return {"--gif", out};
        case TKind::Raw: return {"--raw", out};
        case TKind::Video: return {"--video", out, "--aspect"};
    }
    return {};
}

// ---------------------------------------------------------------------------
// The break key and SIGTERM at random moments of a recording.

struct TInterrupt {
    TKind Kind;
    int Signal;
};

std::string CaseName(const TInterrupt& c) {
    return std::string(KindName(c.Kind)) + (c.Signal == SIGINT ? "BreakKey" : "Sigterm");
}
void PrintTo(const TInterrupt& c, std::ostream* os) { *os << CaseName(c); }

// What the child is sent, and when: once the first frame is on disk (the
// run is recording), after a random delay.
std::string WatchPath;
int SignalToSend = 0;
int DelayMicroseconds = 0;

bool RecordingStarted() {
    struct stat st;
    if (stat(WatchPath.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) ? !ListDir(WatchPath).empty() : st.st_size > 0;
}

void InterruptLater(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!RecordingStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::microseconds(DelayMicroseconds));
    kill(pid, SignalToSend);
}

class InterruptedRecording : public ::testing::TestWithParam<TInterrupt> {};

TEST_P(InterruptedRecording, LeavesOnlyReadableFiles) {
    const TInterrupt c = GetParam();
    if (c.Kind == TKind::Video) {
#if !VEXA_TEST_VIDEO
        GTEST_SKIP() << "vexa-record is built without video";
#endif
        if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe (Debian's ffmpeg)";
    }
    constexpr int kRuns = 20;
    std::random_device seed;
    std::mt19937 random(seed());
    // Up to 150 ms: a few hundred PNG or GIF frames; the raw frames come
    // faster and larger (some 1,000 MB/s), so up to 20 ms of them.
    std::uniform_int_distribution<int> delay(0, c.Kind == TKind::Raw ? 20000 : 150000);
    int framesReadBack = 0;
    for (int run = 0; run < kRuns; ++run) {
        TTempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        CopyShippedModel(dir.Path());
        const std::string outDir = dir.Path() + "/out";
        ASSERT_EQ(mkdir(outDir.c_str(), 0755), 0);
        const std::string name = c.Kind == TKind::Gif     ? "out.gif"
                                 : c.Kind == TKind::Video ? "out.mkv"
                                                          : "out.raw";
        const std::string out = c.Kind == TKind::Png ? outDir : outDir + "/" + name;
        // A video is made beside its name and renamed at the end.
        WatchPath = c.Kind == TKind::Video ? outDir : out;
        SignalToSend = c.Signal;
        DelayMicroseconds = delay(random);
        std::vector<std::string> args = {RecordPath(), "--frames", "4000000000"};
        for (const std::string& a : OutputArgs(c.Kind, out)) args.push_back(a);
        const TRunResult r = RunProgram(args, dir.Path(), 60, InterruptLater);
        const std::string what = std::string(strsignal(c.Signal)) + " after " +
                                 std::to_string(DelayMicroseconds) + " us, run " +
                                 std::to_string(run);
        if (c.Signal == SIGINT) {
            EXPECT_EQ(r.Status, 0) << what << ": " << r.Stderr;
            EXPECT_EQ(r.Stdout.rfind("Runtime error 0 at 0x", 0), 0u) << what << ": " << r.Stdout;
        } else {
            EXPECT_EQ(r.Status, 128 + c.Signal) << what << ": " << r.Stderr;
        }
        EXPECT_EQ(r.Stderr, "") << what;
        const TReadBack back =
            c.Kind == TKind::Png ? ReadPngDir(outDir) : ReadFileIn(c.Kind, outDir, name);
        EXPECT_EQ(back.Problem, "") << what;
        EXPECT_GE(back.Frames, 1) << what;
        framesReadBack += back.Frames;
    }
    RecordProperty("FramesReadBack", framesReadBack);
}

INSTANTIATE_TEST_SUITE_P(
    BreakKeyAndSigterm, InterruptedRecording,
    ::testing::Values(TInterrupt{TKind::Png, SIGINT}, TInterrupt{TKind::Png, SIGTERM},
                      TInterrupt{TKind::Gif, SIGINT}, TInterrupt{TKind::Gif, SIGTERM},
                      TInterrupt{TKind::Raw, SIGINT}, TInterrupt{TKind::Raw, SIGTERM},
                      TInterrupt{TKind::Video, SIGINT}, TInterrupt{TKind::Video, SIGTERM}),
    [](const auto& info) { return CaseName(info.param); });

// ---------------------------------------------------------------------------
// A disk that fills up and a file size limit: the run ends with status 1 and
// a message with the file and the reason, and what is on disk reads back.

enum class TLimit { FullDisk, FileSize };

struct TFull {
    TKind Kind;
    TLimit Limit;
};

std::string CaseName(const TFull& c) {
    return std::string(KindName(c.Kind)) +
           (c.Limit == TLimit::FullDisk ? "FullDisk" : "FileSizeLimit");
}
void PrintTo(const TFull& c, std::ostream* os) { *os << CaseName(c); }

// A 64 KiB tmpfs, mounted in a mount namespace of its own (unshare -m) at
// $1; the command after $2 runs with it, then what it wrote is copied to $2
// (the mount goes with the namespace). Status 200: no tmpfs could be mounted.
const char kOnFullDisk[] =
    "mnt=$1; copy=$2; shift 2\n"
    "mount -t tmpfs -o size=64k vexa-full \"$mnt\" 2>/dev/null || exit 200\n"
    "\"$@\"; status=$?\n"
    "cp -a \"$mnt\"/. \"$copy\"/ || exit 201\n"
    "exit $status\n";

bool CanMountTmpfs(const std::string& dir) {
    static const bool can = [&] {
        const std::string mnt = dir + "/probe", copy = dir + "/probe-copy";
        mkdir(mnt.c_str(), 0755);
        mkdir(copy.c_str(), 0755);
        const TRunResult r = RunProgram({"/usr/bin/env", "unshare", "-m", "/bin/sh", "-c",
                                         kOnFullDisk, "sh", mnt, copy, "/bin/true"},
                                        dir, 30);
        rmdir(mnt.c_str());
        rmdir(copy.c_str());
        return r.Status == 0;
    }();
    return can;
}

class FullRecording : public ::testing::TestWithParam<TFull> {};

TEST_P(FullRecording, EndsWithStatus1TheReasonAndReadableFiles) {
    const TFull c = GetParam();
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CopyShippedModel(dir.Path());
    const std::string disk = dir.Path() + "/disk", copy = dir.Path() + "/copy";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(copy.c_str(), 0755), 0);
    const std::string name = c.Kind == TKind::Gif ? "out.gif" : "out.raw";
    const std::string out = c.Kind == TKind::Png ? disk : disk + "/" + name;
    std::vector<std::string> args;
    std::string reason;
    if (c.Limit == TLimit::FullDisk) {
        if (!CanMountTmpfs(dir.Path())) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
        args = {"/usr/bin/env", "unshare", "-m", "/bin/sh", "-c", kOnFullDisk, "sh", disk, copy};
        reason = "No space left on device";
    } else {
        // Each PNG frame is about 8 KB: a limit of 4 KiB stops the first.
        args = {"/usr/bin/env", "prlimit", c.Kind == TKind::Png ? "--fsize=4096" : "--fsize=200000",
                "--"};
        reason = "File too large";
    }
    args.push_back(RecordPath());
    args.push_back("--frames");
    args.push_back("500");
    for (const std::string& a : OutputArgs(c.Kind, out)) args.push_back(a);
    const TRunResult r = RunProgram(args, dir.Path(), 120);
    EXPECT_EQ(r.Status, 1) << r.Stderr;
    EXPECT_EQ(r.Stdout, "");
    const std::string start = "vexa-record: cannot write " + out;
    const std::string end = ": " + reason + "\n";
    EXPECT_EQ(r.Stderr.rfind(start, 0), 0u) << r.Stderr;
    EXPECT_TRUE(r.Stderr.size() > end.size() &&
                r.Stderr.compare(r.Stderr.size() - end.size(), end.size(), end) == 0)
        << r.Stderr;
    EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 1) << r.Stderr;

    const std::string left = c.Limit == TLimit::FullDisk ? copy : disk;
    const TReadBack back = c.Kind == TKind::Png ? ReadPngDir(left) : ReadFileIn(c.Kind, left, name);
    EXPECT_EQ(back.Problem, "");
    // A full disk leaves the frames that fitted; the file size limit of the
    // GIF and the raw file too (the PNG limit stops the first frame).
    if (!(c.Kind == TKind::Png && c.Limit == TLimit::FileSize)) {
        EXPECT_GE(back.Frames, 1);
    }
    RecordProperty("FramesReadBack", back.Frames);
}

INSTANTIATE_TEST_SUITE_P(
    DiskAndSizeLimit, FullRecording,
    ::testing::Values(TFull{TKind::Png, TLimit::FullDisk}, TFull{TKind::Gif, TLimit::FullDisk},
                      TFull{TKind::Raw, TLimit::FullDisk}, TFull{TKind::Png, TLimit::FileSize},
                      TFull{TKind::Gif, TLimit::FileSize}, TFull{TKind::Raw, TLimit::FileSize}),
    [](const auto& info) { return CaseName(info.param); });

// ---------------------------------------------------------------------------
// A model that does not load ends the run before the first frame: no
// recording is created, and one that is there stays as it was.

TEST(ModelThatFailsToLoad, LeavesOutputsUntouchedAndCreatesNone) {
    const struct {
        const char* Model;  // the contents of vexa.dmo; null: no model file
        int Error;
    } models[] = {{nullptr, 2}, {"not a model", 106}};
    for (const auto& m : models)
        for (TKind kind : {TKind::Png, TKind::Gif, TKind::Raw})
            for (bool existing : {false, true}) {
                TTempDir dir;
                ASSERT_FALSE(dir.Path().empty());
                if (m.Model) WriteFile(dir.Path() + "/vexa.dmo", m.Model);
                const std::string out = dir.Path() + (kind == TKind::Png   ? "/frames"
                                                      : kind == TKind::Gif ? "/out.gif"
                                                                           : "/out.raw");
                const std::string kept = out + (kind == TKind::Png ? "/frame_000000.png" : "");
                const std::string before = "an earlier recording\n";
                if (existing) {
                    if (kind == TKind::Png) {
                        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
                    }
                    WriteFile(kept, before);
                }
                std::vector<std::string> args = {RecordPath(), "--frames", "3"};
                for (const std::string& a : OutputArgs(kind, out)) args.push_back(a);
                const TRunResult r = RunProgram(args, dir.Path(), 60);
                const std::string what = std::string(KindName(kind)) +
                                         (existing ? " existing" : " absent") + ", error " +
                                         std::to_string(m.Error);
                EXPECT_EQ(r.Status, m.Error) << what << ": " << r.Stderr;
                EXPECT_EQ(r.Stdout.rfind("Runtime error " + std::to_string(m.Error) + " at 0x", 0),
                          0u)
                    << what << ": " << r.Stdout;
                if (existing) {
                    EXPECT_EQ(ReadFile(kept), before) << what;
                    if (kind == TKind::Png) {
                        EXPECT_EQ(ListDir(out).size(), 1u) << what;
                    }
                } else {
                    EXPECT_FALSE(Exists(out)) << what;
                }
            }
}

}  // namespace
