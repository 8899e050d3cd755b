// video_writer.cpp - videos through libavformat, libavcodec and libswscale:
// H.264 in MP4, FFV1 in Matroska, VP9 in WebM. Built as the module
// vexa-record-video.so, which video_writer_loader.cpp loads.
#include "record/video_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "record/output_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace {

// What each extension is written as, in the order of VideoExtensionOf.
struct TVideoKind {
    const char* Muxer;
    const char* Encoder;
    AVPixelFormat Pixels;  // what the encoder takes
    const char* What;      // for the messages
};
const TVideoKind kKinds[] = {
    {"mp4", "libx264", AV_PIX_FMT_YUV420P, "H.264"},    // .mp4
    {"matroska", "ffv1", AV_PIX_FMT_0RGB32, "FFV1"},    // .mkv
    {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "VP9"},  // .webm
};

const TVideoKind* KindOf(const char* path) {
    const int i = VideoExtensionOf(path);
    return i < 0 ? nullptr : &kKinds[i];
}

std::string Error;
std::string Path;                // the video's, for the messages
std::string FinalPath, NewPath;  // NewPath empty: written in place
bool InPlace = false;
TPictureSize Size;
AVFormatContext* Format = nullptr;
AVCodecContext* Codec = nullptr;
AVStream* Stream = nullptr;
SwsContext* Scaler = nullptr;
AVFrame* Rgb = nullptr;    // the enlarged picture in 0RGB32
AVFrame* Coded = nullptr;  // what the encoder takes
AVPacket* Packet = nullptr;
int64_t Next = 0;  // the next frame's time stamp
std::vector<uint8_t> Picture;
// Set while the writer works: an ending then cannot finish the file.
std::atomic<bool> Busy{false};
// Busy for the life of the object.
struct TBusy {
    TBusy() { Busy.store(true); }
    ~TBusy() { Busy.store(false); }
};

// The failure: what could not be done to the file, and why.
bool Failed(const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    Error = std::string(what) + " " + Path + ": " + reason;
    return false;
}

void Free() {
    if (Scaler) sws_freeContext(Scaler);
    Scaler = nullptr;
    av_frame_free(&Rgb);
    av_frame_free(&Coded);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
    if (Format) {
        if (Format->pb) avio_closep(&Format->pb);
        avformat_free_context(Format);
    }
    Format = nullptr;
    Stream = nullptr;
}

// Takes the unfinished file away.
void Abandon() {
    Free();
    if (!InPlace && !NewPath.empty()) unlink(NewPath.c_str());
    NewPath.clear();
    FinalPath.clear();
}

bool GiveUp(const char* what, int code) {
    Failed(what, code);
    Abandon();
    return false;
}

// Sends `frame` (null: the end) to the encoder and writes what comes out.
bool Encode(AVFrame* frame) {
    int r = avcodec_send_frame(Codec, frame);
    if (r < 0) return Failed("cannot encode", r);
    for (;;) {
        r = avcodec_receive_packet(Codec, Packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return Failed("cannot encode", r);
        av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
        Packet->stream_index = Stream->index;
        r = av_interleaved_write_frame(Format, Packet);
        if (r < 0) return Failed("cannot write", r);
    }
}

// The trailer, the close and the rename.
bool Finish() {
    bool ok = Encode(nullptr);
    int r = ok ? av_write_trailer(Format) : 0;
    if (r < 0) ok = Failed("cannot write", r);
    r = avio_closep(&Format->pb);
    if (r < 0 && ok) ok = Failed("cannot write", r);
    Free();
    if (ok && !InPlace && rename(NewPath.c_str(), FinalPath.c_str()) != 0)
        ok = Failed("cannot write", AVERROR(errno));
    if (!ok) Abandon();
    NewPath.clear();
    FinalPath.clear();
    return ok;
}

}  // namespace

bool VideoCanWrite(const char* path, std::string& why) {
    const TVideoKind* kind = KindOf(path);
    if (!kind) {
        why = "a video needs a name ending in .mp4, .mkv or .webm";
        return false;
    }
    if (!avcodec_find_encoder_by_name(kind->Encoder)) {
        why = std::string("this libavcodec has no ") + kind->What + " encoder (" + kind->Encoder +
              ")";
        return false;
    }
    if (!av_guess_format(kind->Muxer, nullptr, nullptr)) {
        why = std::string("this libavformat cannot write ") + kind->Muxer;
        return false;
    }
    return true;
}

bool VideoBegin(const char* path, const TPictureSize& size, uint32_t fpsHundredths,
                uint32_t every) {
    VideoEnd();
    TBusy busy;
    TEndingsHeld held;
    const TVideoKind* kind = KindOf(path);
    Path = path;
    std::string why;
    if (!VideoCanWrite(path, why)) {
        Error = "cannot create " + Path + ": " + why;
        return false;
    }
    Size = size;
    FinalPath = path;
    struct stat st;
    InPlace = lstat(path, &st) == 0 && !S_ISREG(st.st_mode);
    NewPath = InPlace ? path : FinalPath + ".tmp" + std::to_string(getpid());

    // The libraries' own messages stay off standard error: each failure
    // is told once, as the recorder tells it.
    av_log_set_level(AV_LOG_QUIET);
    int r = avformat_alloc_output_context2(&Format, nullptr, kind->Muxer, NewPath.c_str());
    if (r < 0) return GiveUp("cannot create", r);
    const AVCodec* encoder = avcodec_find_encoder_by_name(kind->Encoder);
    Codec = avcodec_alloc_context3(encoder);
    Stream = avformat_new_stream(Format, nullptr);
    Rgb = av_frame_alloc();
    Coded = av_frame_alloc();
    Packet = av_packet_alloc();
    if (!Codec || !Stream || !Rgb || !Coded || !Packet)
        return GiveUp("cannot create", AVERROR(ENOMEM));

    // The virtual clock's rate exactly: a frame every 100 * every /
    // fpsHundredths seconds (the recorder has checked that it fits).
    AVRational frame;
    av_reduce(&frame.num, &frame.den, 100LL * every, fpsHundredths, INT32_MAX);
    Codec->time_base = frame;
    Codec->framerate = av_inv_q(frame);
    Codec->width = size.Width;
    Codec->height = size.Height;
    Codec->sample_aspect_ratio = {1, 1};
    Codec->pix_fmt = kind->Pixels;
    if (kind->Pixels == AV_PIX_FMT_YUV420P) {
        Codec->color_range = AVCOL_RANGE_MPEG;
        Codec->colorspace = AVCOL_SPC_SMPTE170M;  // what swscale's conversion uses
        Codec->color_primaries = AVCOL_PRI_BT709;
        Codec->color_trc = AVCOL_TRC_IEC61966_2_1;  // sRGB, as the DAC's colours are
    }
    if (Format->oformat->flags & AVFMT_GLOBALHEADER) Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::strcmp(kind->Encoder, "libx264") == 0) {
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "crf", "18", 0);  // sharp edges, few artefacts
    } else if (std::strcmp(kind->Encoder, "libvpx-vp9") == 0) {
        av_dict_set(&options, "crf", "20", 0);
        av_dict_set(&options, "b", "0", 0);  // constant quality
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "deadline", "good", 0);
    } else {
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
    }
    r = avcodec_open2(Codec, encoder, &options);
    av_dict_free(&options);
    if (r < 0) return GiveUp("cannot create", r);
    r = avcodec_parameters_from_context(Stream->codecpar, Codec);
    if (r < 0) return GiveUp("cannot create", r);
    Stream->time_base = Codec->time_base;
    Stream->avg_frame_rate = Codec->framerate;
    Stream->r_frame_rate = Codec->framerate;

    Rgb->format = AV_PIX_FMT_0RGB32;
    Rgb->width = Coded->width = size.Width;
    Rgb->height = Coded->height = size.Height;
    Coded->format = kind->Pixels;
    Coded->color_range = Codec->color_range;
    Coded->colorspace = Codec->colorspace;
    if ((r = av_frame_get_buffer(Rgb, 0)) < 0 || (r = av_frame_get_buffer(Coded, 0)) < 0)
        return GiveUp("cannot create", r);
    if (kind->Pixels != AV_PIX_FMT_0RGB32) {
        Scaler = sws_getContext(size.Width, size.Height, AV_PIX_FMT_0RGB32, size.Width, size.Height,
                                kind->Pixels, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                nullptr, nullptr);
        if (!Scaler) return GiveUp("cannot create", AVERROR(ENOMEM));
    }
    Picture.resize(static_cast<size_t>(size.Width) * size.Height);

    r = avio_open(&Format->pb, NewPath.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        InPlace = true;  // nothing made: nothing to take away
        return GiveUp("cannot create", r);
    }
    // An MP4 with its index first plays while it loads.
    AVDictionary* muxing = nullptr;
    if (std::strcmp(kind->Muxer, "mp4") == 0) av_dict_set(&muxing, "movflags", "+faststart", 0);
    r = avformat_write_header(Format, &muxing);
    av_dict_free(&muxing);
    if (r < 0) return GiveUp("cannot write", r);
    Next = 0;
    return true;
}

bool VideoAddFrame(const uint8_t* screen, const TDacEntry* dac) {
    if (!Format) {
        if (Error.empty()) Error = "no video started";
        return false;
    }
    TBusy busy;
    TEndingsHeld held;
    // Each colour the word 0x00RRGGBB in the machine's own byte order, as
    // 0RGB32 is: B, G, R, 0 in memory on a little-endian machine, 0, R, G,
    // B on a big-endian one (the only order FFV1 takes there).
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = uint32_t{DacTo8(dac[i].Red)} << 16 | uint32_t{DacTo8(dac[i].Green)} << 8 |
                    DacTo8(dac[i].Blue);
    EnlargePicture(screen, Size, Picture.data());
    int r = av_frame_make_writable(Rgb);
    if (r < 0) return GiveUp("cannot encode", r);
    for (int y = 0; y < Size.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Rgb->data[0] + y * Rgb->linesize[0]);
        const uint8_t* from = &Picture[static_cast<size_t>(y) * Size.Width];
        for (int x = 0; x < Size.Width; ++x) row[x] = colour[from[x]];
    }
    AVFrame* frame = Rgb;
    if (Scaler) {
        if ((r = av_frame_make_writable(Coded)) < 0) return GiveUp("cannot encode", r);
        sws_scale(Scaler, Rgb->data, Rgb->linesize, 0, Size.Height, Coded->data, Coded->linesize);
        frame = Coded;
    }
    frame->pts = Next++;
    if (!Encode(frame)) {
        Abandon();
        return false;
    }
    return true;
}

bool VideoEnd() {
    if (!Format) return true;
    TBusy busy;
    TEndingsHeld held;
    return Finish();
}

void VideoFinishAtEnding() {
    if (!Format) return;
    if (Busy.exchange(true)) {
        // Inside the writer's own work: the file cannot be finished.
        if (!InPlace && !NewPath.empty()) unlink(NewPath.c_str());
        return;
    }
    Finish();
}

const char* VideoError() { return Error.c_str(); }

extern "C" __attribute__((visibility("default"))) const TVideoApi* VexaVideoApi() {
    static const TVideoApi kApi = {VideoCanWrite, VideoBegin,          VideoAddFrame,
                                   VideoEnd,      VideoFinishAtEnding, VideoError};
    return &kApi;
}
