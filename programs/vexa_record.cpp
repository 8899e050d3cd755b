// vexa_record.cpp - vexa-record: the system on the headless front end,
// writing the frames it shows.
//
//   vexa-record [--frames N] [--fps F] [--start HH:MM:SS.hh] [--raw FILE]
//               [--png DIR] [--gif FILE] [--every K] [--scale N] [--bench]
//               [--font FILE] [--dump-font FILE]
//
// The model, the error report, the exit status and standard output are
// those of vexa itself; the options only choose the virtual clock, the
// number of frames and the outputs.
#include <getopt.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/frontends/headless.h"
#include "platform/host.h"
#include "platform/pc/rom_font.h"
#include "platform/pc/vga.h"
#include "record/gif_writer.h"
#include "record/png_writer.h"

namespace {

constexpr int kUsageStatus = 64;

const char kUsage[] =
    "usage: vexa-record [--frames N] [--fps F] [--start HH:MM:SS.hh] [--raw FILE]\n"
    "                   [--png DIR] [--gif FILE] [--every K] [--scale N] [--bench]\n"
    "                   [--font FILE] [--dump-font FILE]\n"
    "  --frames N   frames to draw and show before a key waits (default 1)\n"
    "  --fps F      frames per second of the virtual clock, to 1/100 (default 70)\n"
    "  --start T    the virtual clock's start time (default 12:00:00.00)\n"
    "  --raw FILE   append the 64,000 bytes of screen memory of every shown frame\n"
    "  --png DIR    write DIR/frame_NNNNNN.png of shown frames through the palette\n"
    "  --gif FILE   write the shown frames as one animated GIF; each frame lasts\n"
    "               until the next, in whole 1/100 s as GIF requires (50 fps gives\n"
    "               exact 2/100 s frames; at other rates the delays vary by 1/100 s\n"
    "               so that the total time stays right)\n"
    "  --every K    with --png and --gif: every K-th frame only (default 1)\n"
    "  --scale N    with --png: each pixel N times across and down (default 1)\n"
    "  --bench      print frames, wall time and frames per second to standard error\n"
    "  --font FILE  draw text with the 8x8 font in FILE (exactly 1,024 bytes: glyphs\n"
    "               0..127, 8 bytes each, one per row, bit 7 the leftmost column)\n"
    "  --dump-font FILE  write the 1,024 bytes of the font in use to FILE and exit\n"
    "               without running the demo\n";

struct TOptions {
    THeadlessConfig Headless;
    const char* Raw = nullptr;
    const char* PngDir = nullptr;
    const char* Gif = nullptr;
    uint32_t Every = 1;
    int Scale = 1;
    bool Bench = false;
    const char* Font = nullptr;
    const char* DumpFont = nullptr;
};

TOptions Options;
FILE* RawFile = nullptr;
std::chrono::steady_clock::time_point BenchStart;

[[noreturn]] void Usage(const char* problem, const char* value) {
    if (problem)
        std::fprintf(stderr, "vexa-record: %s%s%s\n", problem, value ? ": " : "",
                     value ? value : "");
    std::fputs(kUsage, stderr);
    std::exit(kUsageStatus);
}

bool ParseCount(const char* text, uint64_t max, uint64_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || *end || text[0] == '-' || v > max) return false;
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

bool ParseStart(const char* text, TClock& clock) {
    unsigned h, m, s, hs;
    char tail;
    if (std::sscanf(text, "%2u:%2u:%2u.%2u%c", &h, &m, &s, &hs, &tail) != 4) return false;
    if (std::strlen(text) != 11 || h > 23 || m > 59 || s > 59 || hs > 99) return false;
    clock = {static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s),
             static_cast<uint16_t>(hs)};
    return true;
}

void ParseOptions(int argc, char** argv) {
    static const option kLong[] = {{"frames", required_argument, nullptr, 'n'},
                                   {"fps", required_argument, nullptr, 'f'},
                                   {"start", required_argument, nullptr, 's'},
                                   {"raw", required_argument, nullptr, 'r'},
                                   {"png", required_argument, nullptr, 'p'},
                                   {"gif", required_argument, nullptr, 'g'},
                                   {"every", required_argument, nullptr, 'e'},
                                   {"scale", required_argument, nullptr, 'x'},
                                   {"bench", no_argument, nullptr, 'b'},
                                   {"font", required_argument, nullptr, 'F'},
                                   {"dump-font", required_argument, nullptr, 'D'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", kLong, nullptr)) != -1) {
        uint64_t v = 0;
        switch (c) {
            case 'n':
                if (!ParseCount(optarg, 0xFFFFFFFFu, v) || v == 0)
                    Usage("--frames needs a whole number from 1", optarg);
                Options.Headless.Frames = static_cast<uint32_t>(v);
                break;
            case 'f':
                if (!ParseFps(optarg, Options.Headless.FpsHundredths))
                    Usage("--fps needs a number from 0.01 to 1000000 with at most two decimals",
                          optarg);
                break;
            case 's':
                if (!ParseStart(optarg, Options.Headless.Start))
                    Usage("--start needs HH:MM:SS.hh", optarg);
                break;
            case 'r': Options.Raw = optarg; break;
            case 'p': Options.PngDir = optarg; break;
            case 'g': Options.Gif = optarg; break;
            case 'e':
                if (!ParseCount(optarg, 0xFFFFFFFFu, v) || v == 0)
                    Usage("--every needs a whole number from 1", optarg);
                Options.Every = static_cast<uint32_t>(v);
                break;
            case 'x':
                if (!ParseCount(optarg, 16, v) || v == 0)
                    Usage("--scale needs a whole number from 1 to 16", optarg);
                Options.Scale = static_cast<int>(v);
                break;
            case 'b': Options.Bench = true; break;
            case 'F': Options.Font = optarg; break;
            case 'D': Options.DumpFont = optarg; break;
            case 'h': std::fputs(kUsage, stdout); std::exit(0);
            default: Usage("unknown option", argv[optind - 1]);
        }
    }
    if (optind < argc) Usage("unexpected argument", argv[optind]);
}

// Installs the font of --font; anything but a readable file of exactly
// 1,024 bytes is a usage error.
void LoadFont(const char* path) {
    uint8_t bytes[kRomFontBytes + 1];
    FILE* f = std::fopen(path, "rb");
    const size_t got = f ? std::fread(bytes, 1, sizeof bytes, f) : 0;
    if (f) std::fclose(f);
    if (!f || got != kRomFontBytes) Usage("--font needs a file of exactly 1,024 bytes", path);
    SetRomFont(bytes);
}

// Writes the font in use for --dump-font; status 0, or 1 when it cannot.
int DumpFont(const char* path) {
    FILE* f = std::fopen(path, "wb");
    const bool written = f && std::fwrite(RomFont(), 1, kRomFontBytes, f) == kRomFontBytes;
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "vexa-record: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

void FrameShown(uint32_t index) {
    const uint8_t* screen = VgaScreen();
    if (RawFile && std::fwrite(screen, 1, kScreenBytes, RawFile) != kScreenBytes) {
        std::fprintf(stderr, "vexa-record: cannot write %s\n", Options.Raw);
        std::exit(1);
    }
    if (Options.PngDir && index % Options.Every == 0) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/frame_%06u.png", Options.PngDir, index);
        if (!WritePng(path, screen, VgaDac(), Options.Scale)) {
            std::fprintf(stderr, "vexa-record: cannot write %s\n", path);
            std::exit(1);
        }
    }
    if (Options.Gif && index % Options.Every == 0 &&
        !GifAddFrame(screen, VgaDac(),
                     GifFrameDelay(index, Options.Every, Options.Headless.FpsHundredths))) {
        std::fprintf(stderr, "vexa-record: cannot write %s\n", Options.Gif);
        std::exit(1);
    }
}

void ModeSet(uint8_t mode) {
    if (mode == 0x13 && Options.Bench) BenchStart = std::chrono::steady_clock::now();
    if (mode == 3 && Options.Bench) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - BenchStart).count();
        const uint32_t frames = HeadlessFramesShown();
        std::fprintf(stderr, "frames %u  wall %.3f s  %.1f frames/s  %.2f us/frame\n", frames,
                     seconds, frames / seconds, seconds * 1e6 / frames);
    }
    if (mode == 3 && RawFile) {
        std::fflush(RawFile);
    }
    if (mode == 3 && Options.Gif && !GifEnd()) {
        std::fprintf(stderr, "vexa-record: cannot write %s\n", Options.Gif);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    HostOpenStandardFiles();  // before any file of the recording is opened
    ParseOptions(argc, argv);
    if (Options.Font) LoadFont(Options.Font);
    if (Options.DumpFont) return DumpFont(Options.DumpFont);
    if (Options.Raw) {
        RawFile = std::fopen(Options.Raw, "wb");
        if (!RawFile) {
            std::fprintf(stderr, "vexa-record: cannot create %s: %s\n", Options.Raw,
                         std::strerror(errno));
            return 1;
        }
        // Frames must reach the file even when a fault ends the run.
        std::setvbuf(RawFile, nullptr, _IONBF, 0);
    }
    if (Options.Gif && !GifBegin(Options.Gif)) {
        std::fprintf(stderr, "vexa-record: cannot create %s: %s\n", Options.Gif,
                     std::strerror(errno));
        return 1;
    }
    Options.Headless.FrameShown = FrameShown;
    Options.Headless.ModeSet = ModeSet;
    RunSystem(HeadlessFrontEnd(Options.Headless));
}
