// gif_writer.cpp - animated GIF through giflib, one changed rectangle per frame.
#include "record/gif_writer.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "record/output_file.h"

namespace {

TPictureSize Size;

TRecordingFile File;
GifFileType* Gif = nullptr;
std::vector<uint8_t> Pending;  // what giflib wrote since the last frame
int Error = 0;                 // the reason of the first failure (an errno value), or 0
bool HaveFrame = false;
std::vector<uint8_t> Previous;
TDacEntry GlobalDac[256];
std::vector<uint8_t> Picture;   // the frame, each pixel the lowest index of its colour
std::vector<uint8_t> Plain;     // the rectangle to store, as it is
std::vector<uint8_t> Masked;    // the same with unchanged pixels transparent
std::vector<uint8_t> Enlarged;  // the picture at Size, when it is not 320x200

// giflib's output: into memory, for the file to take a frame at a time.
int Write(GifFileType*, const GifByteType* bytes, int count) {
    try {
        Pending.insert(Pending.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        if (!Error) Error = ENOMEM;
        return 0;
    }
    return count;
}

int Count(GifFileType* gif, const GifByteType*, int count) {
    *static_cast<size_t*>(gif->UserData) += static_cast<size_t>(count);
    return count;
}

// The bytes that `pixels` take as a GIF image: what a choice between two
// ways of storing the same rectangle is made on.
size_t EncodedBytes(const uint8_t* pixels, int width, int height) {
    size_t bytes = 0;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Count, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    bool ok = gif && map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(pixels + y * width), width) == GIF_OK;
    if (gif) EGifCloseFile(gif, &error);
    if (map) GifFreeMapObject(map);
    return ok ? bytes : static_cast<size_t>(-1);
}

void FillMap(ColorMapObject* map, const TDacEntry* dac) {
    TRgb rgb[256];
    DacToRgb(dac, rgb);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {rgb[i].Red, rgb[i].Green, rgb[i].Blue};
}

// Writes the screen descriptor with `dac` as the global palette, and the
// application extension that makes viewers loop the animation forever.
bool PutHeader(const TDacEntry* dac) {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return false;
    FillMap(map, dac);
    EGifSetGifVersion(Gif, true);
    // Pixel aspect (width / height) = (AspectByte + 15) / 64: 5:6 pixels
    // make the 320x200 grid a 4:3 picture; 0 is square pixels.
    Gif->AspectByte = Size.Square() ? 0 : 38;
    const bool ok = EGifPutScreenDesc(Gif, Size.Width, Size.Height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return false;
    static const GifByteType kLoop[] = {1, 0, 0};  // sub-block 1, loop count 0 = forever
    return EGifPutExtensionLeader(Gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(Gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(Gif, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(Gif) == GIF_OK;
}

// Writes what giflib made of a frame, with the trailer after it in a regular
// file: the frame takes the place of the old trailer, so the file is a
// complete GIF before and after, whatever ends the run (a pipe gets the
// trailer at the end only). False with errno set; the file as it was.
bool Commit(bool withTrailer) {
    if (!Error) {
        if (withTrailer && File.Regular()) Pending.push_back(';');
        if (!File.Append(Pending.data(), Pending.size(), HaveFrame && File.Regular()))
            Error = errno;
    }
    Pending.clear();
    errno = Error;
    return Error == 0;
}

// Marks a failure of giflib's own (it only fails when memory runs out).
bool EncodingFailed() {
    if (!Error) Error = ENOMEM;
    errno = Error;
    return false;
}

}  // namespace

bool GifBegin(const char* path, const TPictureSize& size) {
    GifEnd();
    try {
        const size_t pixels = static_cast<size_t>(size.Width) * static_cast<size_t>(size.Height);
        for (std::vector<uint8_t>* v : {&Previous, &Picture, &Plain, &Masked}) v->resize(pixels);
        Enlarged.resize(size.Width == kScreenWidth && size.Height == kScreenHeight ? 0 : pixels);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    Size = size;
    if (!File.Create(path)) return false;
    Error = 0;
    HaveFrame = false;
    Pending.clear();
    int error = 0;
    Gif = EGifOpen(nullptr, Write, &error);
    if (!Gif) {
        File.Close();
        return EncodingFailed();
    }
    return true;
}

bool GifAddFrame(const uint8_t* screen, const TDacEntry* dac, uint16_t delay) {
    if (!Gif || Error) {
        errno = Gif ? Error : EBADF;
        return false;
    }
    const bool ownPalette = HaveFrame && std::memcmp(dac, GlobalDac, sizeof GlobalDac) != 0;
    if (!HaveFrame) {
        std::memcpy(GlobalDac, dac, sizeof GlobalDac);
        if (!PutHeader(dac)) return EncodingFailed();
    }

    // Every pixel as the lowest index of its colour: the same picture, with
    // fewer distinct values for the compressor (the grey ramp has four
    // indices for each grey).
    uint8_t canonical[256];
    for (int i = 0; i < 256; ++i) {
        int j = 0;
        while (std::memcmp(&dac[j], &dac[i], sizeof dac[i]) != 0) ++j;
        canonical[i] = static_cast<uint8_t>(j);
    }
    const uint8_t* pixels = screen;
    if (!Enlarged.empty()) {
        EnlargePicture(screen, Size, Enlarged.data());
        pixels = Enlarged.data();
    }
    for (size_t i = 0; i < Picture.size(); ++i) Picture[i] = canonical[pixels[i]];

    // The rectangle to store: the whole picture first and whenever the
    // palette changes, else the bounding box of the changed pixels.
    int left = 0, top = 0, right = Size.Width - 1, bottom = Size.Height - 1;
    bool diff = HaveFrame && !ownPalette;
    if (diff) {
        left = Size.Width, top = Size.Height, right = -1, bottom = -1;
        for (int y = 0; y < Size.Height; ++y) {
            const uint8_t* a = Picture.data() + static_cast<size_t>(y) * Size.Width;
            const uint8_t* b = Previous.data() + static_cast<size_t>(y) * Size.Width;
            if (std::memcmp(a, b, Size.Width) == 0) continue;
            if (top == Size.Height) top = y;
            bottom = y;
            int x0 = 0, x1 = Size.Width - 1;
            while (a[x0] == b[x0]) ++x0;
            while (a[x1] == b[x1]) --x1;
            if (x0 < left) left = x0;
            if (x1 > right) right = x1;
        }
        if (bottom < 0) {
            // Nothing changed: one pixel, stored as it is.
            left = top = right = bottom = 0;
            diff = false;
        }
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    for (int y = 0; y < height; ++y)
        std::memcpy(Plain.data() + static_cast<size_t>(y) * width,
                    Picture.data() + static_cast<size_t>(top + y) * Size.Width + left,
                    static_cast<size_t>(width));

    // The same rectangle with the unchanged pixels as an index that no
    // changed pixel uses, made transparent so the previous frame shows
    // through. Whichever of the two compresses better is stored.
    int transparent = NO_TRANSPARENT_COLOR;
    const uint8_t* rect = Plain.data();
    if (diff) {
        bool used[256] = {};
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const size_t i = static_cast<size_t>(y) * Size.Width + x;
                if (Picture[i] != Previous[i]) used[Picture[i]] = true;
            }
        int free = 0;
        while (free < 256 && used[free]) ++free;
        if (free < 256) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const size_t i = static_cast<size_t>(top + y) * Size.Width + left + x;
                    Masked[static_cast<size_t>(y) * width + x] =
                        Picture[i] == Previous[i] ? static_cast<uint8_t>(free) : Picture[i];
                }
            if (EncodedBytes(Masked.data(), width, height) <
                EncodedBytes(Plain.data(), width, height)) {
                transparent = free;
                rect = Masked.data();
            }
        }
    }

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t extLength = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLength), ext) != GIF_OK)
        return EncodingFailed();

    ColorMapObject* local = nullptr;
    if (ownPalette) {
        local = GifMakeMapObject(256, nullptr);
        if (!local) return EncodingFailed();
        FillMap(local, dac);
    }
    bool ok = EGifPutImageDesc(Gif, left, top, width, height, false, local) == GIF_OK;
    if (local) GifFreeMapObject(local);
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(Gif, const_cast<GifPixelType*>(rect + y * width), width) == GIF_OK;
    if (!ok) return EncodingFailed();
    if (!Commit(true)) return false;

    Previous.swap(Picture);  // Picture is made anew from the next frame
    HaveFrame = true;
    return true;
}

bool GifEnd() {
    if (!Gif) return true;
    // A file without frames still gets a screen descriptor, so it is a GIF.
    TDacEntry black[256] = {};
    if (!HaveFrame && !Error && !PutHeader(black)) EncodingFailed();
    // giflib adds the trailer, which a regular file with frames has already.
    int error = 0;
    if (EGifCloseFile(Gif, &error) != GIF_OK) EncodingFailed();
    Gif = nullptr;
    if (HaveFrame && File.Regular()) Pending.clear();
    bool ok = Commit(false);
    if (!File.Close() && ok) ok = false;
    return ok;
}
