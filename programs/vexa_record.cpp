// vexa_record.cpp - vexa-record: the system on the headless front end,
// writing the frames it shows.
//
//   vexa-record [--frames N] [--fps F] [--start HH:MM:SS.hh] [--play]
//               [--frontend NAME] [--raw FILE] [--png DIR] [--gif FILE]
//               [--video FILE] [--digest] [--every K] [--scale N] [--aspect]
//               [--bench] [--font FILE] [--dump-font FILE] [-h | --help]
//               [--version]
//
// The model, the error report, the exit status and standard output are
// those of vexa itself; the options only choose the virtual clock, the
// number of frames, the outputs and where the run is shown (nowhere, by
// default). A long option may be shortened to any prefix that names one
// option alone, and may take its value after "=".
//
// The outputs are opened at the first frame shown, so a run that ends
// before it (a model that does not load, a bad option) creates and empties
// nothing. After that every output on disk stays readable whatever ends
// the run (record/output_file.h): each PNG is complete or absent, the GIF
// complete after every frame, the raw file a whole number of frames. A
// write that fails ends the run with status 1 and a message naming the file
// and the reason. Each format is a sink of its own (record/sink.h), listed
// in Outputs.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>

#include "frontends/headless.h"
#if VEXA_RECORD_PLAY
#include "frontends/choice.h"
#include "frontends/paced.h"
#endif
#include "hosts/host.h"
#include "pc/rom_font.h"
#include "pc/vga.h"
#include "record/output_file.h"
#include "record/sink.h"
#include "record/video_writer.h"

#ifndef VEXA_VERSION
#error "VEXA_VERSION: the project's version, from CMake"
#endif

namespace {

constexpr int kUsageStatus = 64;

const char kUsage[] =
    "usage: vexa-record [--frames N] [--fps F] [--start HH:MM:SS.hh] [--play]\n"
    "                   [--frontend NAME] [--raw FILE] [--png DIR] [--gif FILE]\n"
    "                   [--video FILE] [--digest] [--every K] [--scale N] [--aspect]\n"
    "                   [--bench] [--font FILE] [--dump-font FILE] [-h | --help]\n"
    "                   [--version]\n"
    "  --frames N   frames to draw and show before a key waits, 1 to 4294967295\n"
    "               (default 1; with --play, until a key is pressed)\n"
    "  --fps F      frames per second of the virtual clock, 0.01 to 1000000 with at\n"
    "               most two decimals (default 70)\n"
    "  --start T    the virtual clock's start time (default 12:00:00.00)\n"
    "  --play       show the run as it is recorded, in the window or else the\n"
    "               terminal, frame k at k/F seconds from the start; a key ends it\n"
    "  --frontend NAME  where the frames are shown as they are drawn: headless\n"
    "               (nowhere, the default), window or terminal; unpaced, as fast as\n"
    "               the machine draws them, unless with --play; the frames and the\n"
    "               files are the same; a key in the window or terminal ends the run\n"
    "  --raw FILE   write the 64,000 bytes of screen memory of every shown frame to\n"
    "               FILE, which is replaced\n"
    "  --png DIR    write DIR/frame_NNNNNN.png of shown frames through the palette;\n"
    "               DIR and its missing parents are made at the first frame\n"
    "  --gif FILE   write the shown frames as one animated GIF; each frame lasts\n"
    "               until the next, in whole 1/100 s as GIF requires (50 fps gives\n"
    "               exact 2/100 s frames; at other rates the delays vary by 1/100 s\n"
    "               so that the total time stays right)\n"
    "  --video FILE  write the shown frames as a video at the virtual clock's\n"
    "               exact rate, 4:3: FILE.mp4 (H.264), FILE.mkv (FFV1, lossless) or\n"
    "               FILE.webm (VP9); 1600x1200 (each pixel 5x6), or 640x480 times\n"
    "               --scale with --aspect or --scale\n"
    "  --digest     at the end of the run, print the line \"frames N sha256 HEX\" to\n"
    "               standard output: the number of shown frames and the SHA-256 of\n"
    "               their screen memory, 64,000 bytes each, in order\n"
    "  --every K    with --png, --gif and --video: every K-th frame only, 1 to\n"
    "               4294967295 (default 1)\n"
    "  --scale N    with --png, --gif and --video: each pixel N times across and\n"
    "               down, 1 to 16 (default 1)\n"
    "  --aspect     with --png and --gif: the picture at 4:3 as a VGA monitor showed\n"
    "               it, 640x480 (times --scale) with square pixels, each row of\n"
    "               screen memory 2 or 3 rows high by turns\n"
    "  --bench      print frames, wall time and frames per second to standard error,\n"
    "               timed from the mode set of 13h to the last frame\n"
    "  --font FILE  draw text with the 8x8 font in FILE (exactly 1,024 bytes: glyphs\n"
    "               0..127, 8 bytes each, one per row, bit 7 the leftmost column)\n"
    "  --dump-font FILE  write the 1,024 bytes of the font in use to FILE and exit\n"
    "               without running the demo\n"
    "  -h, --help   print this and exit\n"
    "  --version    print the version and exit\n"
    "The outputs are made at the first frame shown; a run that ends sooner\n"
    "leaves files as they were.\n";

// Where the run is shown as it goes.
enum class TShownOn { Headless, Window, Terminal };

struct TOptions {
    THeadlessConfig Headless;
    bool FramesGiven = false;
    bool Play = false;
    TShownOn ShownOn = TShownOn::Headless;
    bool ShownOnGiven = false;
    TRecording Recording;  // --every, --scale, --aspect (RecordingOf adds the rest)
    bool Bench = false;
    const char* Font = nullptr;
    const char* DumpFont = nullptr;
};

TOptions Options;

// The outputs, in the order each frame is written to them: the option that
// names the file (its Id in kLong) and the sink (record/sink.h) that writes it.
struct TOutput {
    char Id;
    const TSink& Sink;
    const char* Path = nullptr;  // null when the run does not write it
};
TOutput Outputs[] = {
    {'r', kRawSink}, {'p', kPngSink}, {'g', kGifSink}, {'V', kVideoSink}, {'d', kDigestSink}};

// The path the run writes with `sink`, or null.
const char* PathOf(const TSink& sink) {
    for (const TOutput& o : Outputs)
        if (&o.Sink == &sink) return o.Path;
    return nullptr;
}

bool ProgressWanted = false;
bool ProgressShown = false;
int64_t NextProgressNs = 0;
std::chrono::steady_clock::time_point BenchStart, BenchEnd;
// The window's or the terminal's front end the run is shown on, if any.
const TFrontEnd* Presenting = nullptr;
bool BenchEnded = false;

// The problem on one line, then where the usage is; status 64.
[[noreturn]] __attribute__((format(printf, 1, 2))) void Usage(const char* format, ...) {
    std::fputs("vexa-record: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputs("\nTry 'vexa-record --help' for the options.\n", stderr);
    std::exit(kUsageStatus);
}

// A failed output: the message, after the terminal is given back (with
// --play or --frontend) and what can be finished is; status 1. A run shown
// in the window or the terminal ends as vexa ends, without the exit's
// clean-up: the window system's libraries keep their allocations and
// threads to the end.
[[noreturn]] void FailWith(const std::string& message) {
    RestoreFrontEnd();
    if (ProgressShown) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "vexa-record: %s\n", message.c_str());
    if (Presenting) {
        std::fflush(nullptr);
        _exit(1);
    }
    std::exit(1);
}

// A failed output: the file and the reason; status 1.
[[noreturn]] void Fail(const char* what, const char* path) {
    FailWith(std::string(what) + " " + path + ": " + OutputErrorText(errno));
}

// A whole number in decimal digits alone, at most `max`.
bool ParseCount(const char* text, uint64_t max, uint64_t& out) {
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > max) return false;
    }
    if (!*text) return false;
    out = v;
    return true;
}

// A rate such as 70, 29.97 or 0.01, read exactly as hundredths of a frame
// per second.
bool ParseFps(const char* text, uint32_t& hundredths) {
    uint64_t v = 0;
    int decimals = -1;  // digits after the point; -1 before it
    bool digits = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else if (*p >= '0' && *p <= '9' && decimals < 2) {
            v = v * 10 + static_cast<uint64_t>(*p - '0');
            if (v > kMaxFpsHundredths) return false;
            digits = true;
            if (decimals >= 0) ++decimals;
        } else {
            return false;
        }
    }
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) v *= 10;
    if (!digits || v < kMinFpsHundredths || v > kMaxFpsHundredths) return false;
    hundredths = static_cast<uint32_t>(v);
    return true;
}

// HH:MM:SS.hh, digits where the pattern has them.
bool ParseStart(const char* text, TClock& clock) {
    const char kPattern[] = "00:00:00.00";
    if (std::strlen(text) != sizeof kPattern - 1) return false;
    for (size_t i = 0; kPattern[i]; ++i)
        if (kPattern[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != kPattern[i])
            return false;
    const auto two = [&](int at) {
        return static_cast<uint16_t>((text[at] - '0') * 10 + text[at + 1] - '0');
    };
    clock = {two(0), two(3), two(6), two(9)};
    return clock.Hour <= 23 && clock.Minute <= 59 && clock.Second <= 59;
}

struct TLongOption {
    const char* Name;
    bool TakesValue;
    char Id;
};

const TLongOption kLong[] = {
    {"frames", true, 'n'},   {"fps", true, 'f'},     {"start", true, 's'},     {"raw", true, 'r'},
    {"png", true, 'p'},      {"gif", true, 'g'},     {"every", true, 'e'},     {"scale", true, 'x'},
    {"bench", false, 'b'},   {"font", true, 'F'},    {"dump-font", true, 'D'}, {"help", false, 'h'},
    {"version", false, 'v'}, {"aspect", false, 'a'}, {"play", false, 'P'},     {"video", true, 'V'},
    {"frontend", true, 'E'}, {"digest", false, 'd'}};

// The option that `name` (the word after "--", up to any "=") names: the
// one it spells, or else the only one it begins.
const TLongOption& FindLong(const std::string& name, const char* word) {
    const TLongOption* found = nullptr;
    int matches = 0;
    for (const TLongOption& o : kLong) {
        if (name == o.Name) return o;
        if (std::strncmp(o.Name, name.c_str(), name.size()) == 0) {
            found = &o;
            ++matches;
        }
    }
    if (matches == 0 || name.empty()) Usage("unknown option: %s", word);
    if (matches > 1) {
        std::string all;
        for (const TLongOption& o : kLong)
            if (std::strncmp(o.Name, name.c_str(), name.size()) == 0)
                all += (all.empty() ? "--" : ", --") + std::string(o.Name);
        Usage("--%s is ambiguous: %s", name.c_str(), all.c_str());
    }
    return *found;
}

void TakeOption(char id, const char* value) {
    uint64_t v = 0;
    switch (id) {
        case 'n':
            if (!ParseCount(value, 0xFFFFFFFFu, v) || v == 0)
                Usage("--frames needs a whole number from 1 to 4294967295: %s", value);
            Options.Headless.Frames = static_cast<uint32_t>(v);
            Options.FramesGiven = true;
            break;
        case 'f':
            if (!ParseFps(value, Options.Headless.FpsHundredths))
                Usage("--fps needs a number from 0.01 to 1000000 with at most two decimals: %s",
                      value);
            break;
        case 's':
            if (!ParseStart(value, Options.Headless.Start))
                Usage("--start needs HH:MM:SS.hh: %s", value);
            break;
        case 'e':
            if (!ParseCount(value, 0xFFFFFFFFu, v) || v == 0)
                Usage("--every needs a whole number from 1 to 4294967295: %s", value);
            Options.Recording.Every = static_cast<uint32_t>(v);
            break;
        case 'x':
            if (!ParseCount(value, 16, v) || v == 0)
                Usage("--scale needs a whole number from 1 to 16: %s", value);
            Options.Recording.Scale = static_cast<int>(v);
            Options.Recording.ScaleGiven = true;
            break;
        case 'a': Options.Recording.Aspect = true; break;
        case 'P': Options.Play = true; break;
        case 'E':
            if (std::strcmp(value, "headless") == 0)
                Options.ShownOn = TShownOn::Headless;
            else if (std::strcmp(value, "window") == 0)
                Options.ShownOn = TShownOn::Window;
            else if (std::strcmp(value, "terminal") == 0)
                Options.ShownOn = TShownOn::Terminal;
            else
                Usage("--frontend needs headless, window or terminal: %s", value);
            Options.ShownOnGiven = true;
            break;
        case 'b': Options.Bench = true; break;
        case 'F': Options.Font = value; break;
        case 'D': Options.DumpFont = value; break;
        case 'h': std::fputs(kUsage, stdout); std::exit(0);
        case 'v': std::puts("vexa-record " VEXA_VERSION); std::exit(0);
        default:
            // An output without a file (--digest) writes to standard output.
            for (TOutput& o : Outputs)
                if (o.Id == id) o.Path = value ? value : "standard output";
    }
}

// A video this build, or these options, cannot make is told before
// anything runs: its name, the encoder, the frame rate.
void CheckVideo(const char* path) {
    if (!VideoNameKnown(path))
        Usage("--video needs a name ending in .mp4, .mkv or .webm: %s", path);
    std::string why;
    if (!VideoCanWrite(path, why)) {
        std::fprintf(stderr, "vexa-record: --video %s: %s\n", path, why.c_str());
        std::exit(1);
    }
    // A frame every 100 * every / fps seconds, in lowest terms, must fit
    // the 31 bits of a video's time base.
    const uint32_t every = Options.Recording.Every;
    const uint64_t num = 100ULL * every, den = Options.Headless.FpsHundredths;
    const uint64_t g = std::gcd(num, den);
    if (num / g > 0x7FFFFFFF || den / g > 0x7FFFFFFF)
        Usage(
            "--every %u with --video: a frame every %llu/%llu s is more than a video's time "
            "base holds",
            every, static_cast<unsigned long long>(num / g),
            static_cast<unsigned long long>(den / g));
}

// Two outputs onto one file are refused before anything is made: the same
// file (through links and "..", as FileIdentity compares them), or a file
// of --png's folder that it would write as a frame.
void CheckOutputsApart() {
    struct TNamed {
        const char* Option;
        const char* Path;
    } named[] = {{"--raw", PathOf(kRawSink)},
                 {"--png", PathOf(kPngSink)},
                 {"--gif", PathOf(kGifSink)},
                 {"--video", PathOf(kVideoSink)},
                 {"--dump-font", Options.DumpFont}};
    const char* png = PathOf(kPngSink);
    const std::string pngFolder = png ? FileIdentity(png) : std::string();
    for (size_t i = 0; i < std::size(named); ++i) {
        if (!named[i].Path) continue;
        const std::string identity = FileIdentity(named[i].Path);
        for (size_t j = i + 1; j < std::size(named); ++j)
            if (named[j].Path && FileIdentity(named[j].Path) == identity)
                Usage("%s and %s name the same file: %s, %s", named[i].Option, named[j].Option,
                      named[i].Path, named[j].Path);
        if (!png || named[i].Path == png) continue;
        const std::string resolved = ResolvedPath(named[i].Path);
        const size_t slash = resolved.rfind('/');
        if (slash == std::string::npos || !IsPngFrameName(resolved.c_str() + slash + 1)) continue;
        const std::string folder = slash == 0 ? "/" : resolved.substr(0, slash);
        if (FileIdentity(folder.c_str()) == pngFolder)
            Usage("%s names a frame that --png writes in %s: %s", named[i].Option, png,
                  named[i].Path);
    }
}

// The options, in any order; the value of an option is the next word, or
// what follows its "=".
void ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "-h") == 0) TakeOption('h', nullptr);
        if (std::strcmp(word, "--") == 0) {
            if (i + 1 < argc) Usage("unexpected argument: %s", argv[i + 1]);
            break;
        }
        if (std::strncmp(word, "--", 2) != 0) {
            if (word[0] == '-' && word[1]) Usage("unknown option: %s", word);
            Usage("unexpected argument: %s", word);
        }
        const char* equals = std::strchr(word, '=');
        const std::string name = equals ? std::string(word + 2, equals) : std::string(word + 2);
        const TLongOption& o = FindLong(name, word);
        const char* value = nullptr;
        if (o.TakesValue) {
            if (equals)
                value = equals + 1;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                Usage("--%s needs a value", o.Name);
        } else if (equals) {
            Usage("--%s takes no value", o.Name);
        }
        TakeOption(o.Id, value);
    }
    if (Options.Play && Options.ShownOn == TShownOn::Headless && Options.ShownOnGiven)
        Usage("--play needs a front end that shows the run: --frontend headless");
    CheckOutputsApart();
    if (const char* video = PathOf(kVideoSink)) CheckVideo(video);
    // Every frame name, and the new file beside it, must fit in a path.
    const char* png = PathOf(kPngSink);
    if (png && std::strlen(png) + kPngNameBytes + kBesideNameBytes > PATH_MAX - 1)
        Usage("--png needs a folder whose frame names fit in %d bytes: %s", PATH_MAX - 1, png);
}

// Installs the font of --font; anything but a regular file of exactly
// 1,024 bytes is a usage error, told at once (the file is opened without
// waiting, so a FIFO or a device never holds the run).
void LoadFont(const char* path) {
    const auto bad = [path](const char* why) {
        Usage("--font needs a file of exactly 1,024 bytes: %s: %s", path, why);
    };
    uint8_t bytes[kRomFontBytes + 1];
    size_t got = 0;
    if (const char* why = ReadRegularFile(path, bytes, sizeof bytes, got)) bad(why);
    if (got != kRomFontBytes) bad((std::to_string(got) + " bytes").c_str());
    SetRomFont(bytes);
}

// Writes the font in use for --dump-font, whole or not at all; status 0,
// or 1 when it cannot.
int DumpFont(const char* path) {
    if (!WriteWholeFile(path, RomFont(), kRomFontBytes)) Fail("cannot write", path);
    return 0;
}

// True when the run writes any output of frames: a file, or the digest.
bool WritesFrames() {
    for (const TOutput& o : Outputs)
        if (o.Path) return true;
    return false;
}

// What the output is made with.
TRecording RecordingOf(const TOutput& output) {
    TRecording recording = Options.Recording;
    recording.Path = output.Path;
    recording.FpsHundredths = Options.Headless.FpsHundredths;
    return recording;
}

// The Restore hook, on every ending of the process: each output finishes
// what it can (async-signal-safe).
void FinishOutputs() {
    for (const TOutput& o : Outputs)
        if (o.Path && o.Sink.Finish) o.Sink.Finish();
}

// A line on standard error, when it is a terminal, for a recording that
// takes more than a second: frames done and to do.
void ShowProgress(uint32_t index) {
    const int64_t now = MonotonicNs();
    if (NextProgressNs == 0) NextProgressNs = now + 1000000000;
    if (now < NextProgressNs) return;
    NextProgressNs = now + 250000000;
    const uint32_t frames = Options.Headless.Frames;
    std::fprintf(stderr, "\rvexa-record: frame %u of %u (%u%%)", index + 1, frames,
                 static_cast<unsigned>((index + 1) * 100ULL / frames));
    ProgressShown = true;
}

void FrameShown(uint32_t index) {
    // No ending cuts into the work on a frame: one that comes meanwhile is
    // taken after it, when every output is whole and a video can be
    // finished. A run without outputs holds nothing back.
    std::optional<TEndingsHeld> held;
    if (WritesFrames()) held.emplace();
    for (const TOutput& o : Outputs) {
        if (!o.Path) continue;
        if (index == 0 && o.Sink.Begin && !o.Sink.Begin(RecordingOf(o))) FailWith(SinkFailure());
        if (!o.Sink.Add(index, VgaScreen(), VgaDac())) FailWith(SinkFailure());
    }
    if (ProgressWanted) ShowProgress(index);
    if (Options.Bench && index + 1 == Options.Headless.Frames) {
        BenchEnd = std::chrono::steady_clock::now();
        BenchEnded = true;
    }
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13 && Options.Bench) BenchStart = std::chrono::steady_clock::now();
    if (mode == 3 && Options.Bench) {
        // Ended by a key before the last frame: timed to the end of the run.
        if (!BenchEnded) BenchEnd = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(BenchEnd - BenchStart).count();
        const uint32_t frames = HeadlessFramesShown();
        std::fprintf(stderr, "frames %u  wall %.3f s  %.1f frames/s  %.2f us/frame\n", frames,
                     seconds, frames / seconds, seconds * 1e6 / frames);
    }
#if VEXA_RECORD_PLAY
    if (mode == 3 && Options.Play) {
        const TPacedLateness late = PacedLateness();
        if (late.Late > 0)
            std::fprintf(stderr, "vexa-record: %u of %u frames were late, by up to %lld ms\n",
                         late.Late, late.Frames,
                         static_cast<long long>((late.MostLateNs + 999999) / 1000000));
    }
#endif
    for (const TOutput& o : Outputs)
        if (mode == 3 && o.Path && o.Sink.End && !o.Sink.End()) FailWith(SinkFailure());
    if (mode == 3 && ProgressShown) {
        std::fputs("\r\x1b[K", stderr);
        ProgressShown = false;
    }
}

// The front end the run is shown on: the one --frontend names, or with
// --play alone the one vexa would choose, the window or else the terminal
// (frontends/choice.h); null when there is none.
const TFrontEnd* Presenter() {
#if VEXA_RECORD_PLAY
    switch (Options.ShownOn) {
        case TShownOn::Window: return ChooseFrontEnd(TFrontEndChoice::Window);
        case TShownOn::Terminal: return ChooseFrontEnd(TFrontEndChoice::Terminal);
        case TShownOn::Headless: break;
    }
    return ChooseFrontEnd(TFrontEndChoice::Either);
#else
    return nullptr;
#endif
}

// --play and --frontend window or terminal: the run shown as it goes, paced
// by the virtual clock with --play (lasting until a key unless --frames is
// given), else as fast as the machine draws it.
[[noreturn]] void Show() {
    const TFrontEnd* presenter = Presenter();
    Presenting = presenter;
    if (!presenter) {
#if VEXA_RECORD_PLAY
        if (Options.ShownOn == TShownOn::Window)
            std::fputs("vexa-record: --frontend window: no window system found\n", stderr);
        else if (Options.ShownOn == TShownOn::Terminal)
            std::fputs(
                "vexa-record: --frontend terminal: standard input and output are not both "
                "terminals\n",
                stderr);
        else
            std::fputs(
                "vexa-record: --play: nothing to show the run on: no window system found, and "
                "standard input and output are not both terminals\n",
                stderr);
#else
        std::fprintf(stderr,
                     "vexa-record: %s: this vexa-record has no window or terminal to show the run "
                     "on (built for WebAssembly)\n",
                     Options.Play ? "--play" : "--frontend");
#endif
        std::exit(1);
    }
#if VEXA_RECORD_PLAY
    const TFrontEnd* headless = HeadlessFrontEnd(Options.Headless);
    if (Options.Play) RunSystem(PacedFrontEnd(headless, presenter, Options.Headless.FpsHundredths));
    RunSystem(PresentedFrontEnd(headless, presenter));
#else
    std::exit(1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    HostOpenStandardFiles();  // before any file of the recording is opened
    ParseOptions(argc, argv);
    if (Options.Font) LoadFont(Options.Font);
    if (Options.DumpFont) return DumpFont(Options.DumpFont);
    Options.Headless.FrameShown = FrameShown;
    Options.Headless.ModeSet = ModeSet;
    // Every ending of the process finishes what each output can.
    Options.Headless.Restore = FinishOutputs;
    if (Options.Play && !Options.FramesGiven) Options.Headless.Frames = 0xFFFFFFFFu;
    const bool shown = Options.Play || Options.ShownOn != TShownOn::Headless;
    // The progress line only where nothing else is shown.
    ProgressWanted = !shown && isatty(2) && Options.Headless.Frames > 1 && WritesFrames();
    if (!shown) RunSystem(HeadlessFrontEnd(Options.Headless));
    Show();
}
