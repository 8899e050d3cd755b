// gif_encoder.cpp - a GIF89a encoder behind the giflib names of gif_lib.h,
// for the WebAssembly build: blocks, palettes and LZW compression of
// variable code width (up to 12 bits, a clear code when the table is full).
#include "gif_lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct GifEncoderState {
    OutputFunc Write;
    bool Gif89;
    // Set by a failed write and not cleared afterwards, so every later Put does nothing. Bad
    // arguments set only Error and leave the stream usable.
    bool Failed;
    int GlobalBits;   // bits per pixel of the global palette, 0 if none
    long PixelsLeft;  // of the image being written
    // LZW state.
    int MinCodeSize, ClearCode, FirstCode;
    int CodeSize, NextCode, CodesSinceClear;
    int Prefix;  // the string matched so far, -1 for none
    uint32_t Bits;
    int BitCount;
    GifByteType Block[255];
    int BlockLength;
    // Indexed as prefix * 256 + pixel. Zero can mean none because new codes start at FirstCode,
    // which is at least 6.
    uint16_t Child[4096 * 256];  // code of (prefix, pixel); 0 for none
};

namespace {

constexpr int kMaxCodes = 4096;

void Put(GifFileType* gif, const void* bytes, int count) {
    GifEncoderState* s = gif->Private;
    if (s->Failed || count == 0) return;
    // The callback has to take the whole count; a short write counts as failure.
    if (s->Write(gif, static_cast<const GifByteType*>(bytes), count) != count) {
        s->Failed = true;
        gif->Error = 2;  // write failed
    }
}

void PutByte(GifFileType* gif, int b) {
    const GifByteType byte = static_cast<GifByteType>(b);
    Put(gif, &byte, 1);
}

// Low byte first, as GIF stores its words.
void PutWord(GifFileType* gif, int w) {
    PutByte(gif, w & 0xFF);
    PutByte(gif, (w >> 8) & 0xFF);
}

int Result(GifFileType* gif) { return gif->Private->Failed ? GIF_ERROR : GIF_OK; }

void PutColorMap(GifFileType* gif, const ColorMapObject* map) {
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifByteType rgb[3] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
        Put(gif, rgb, 3);
    }
}

// Compressed bytes go out in data sub-blocks of at most 255 bytes.
void PutDataByte(GifFileType* gif, int b) {
    GifEncoderState* s = gif->Private;
    s->Block[s->BlockLength++] = static_cast<GifByteType>(b);
    if (s->BlockLength == 255) {
        PutByte(gif, 255);
        Put(gif, s->Block, 255);
        s->BlockLength = 0;
    }
}

// Packs codes from the lowest bit up. At most 7 bits wait between calls, so a 12-bit code fits
// easily. With 3-bit codes 4, 1 and 6, Bits grows to 4, 12 and 396 (0x18C); the third code makes 9
// bits, so byte 0x8C goes out and one bit stays.
void PutCode(GifFileType* gif, int code) {
    GifEncoderState* s = gif->Private;
    s->Bits |= static_cast<uint32_t>(code) << s->BitCount;
    s->BitCount += s->CodeSize;
    while (s->BitCount >= 8) {
        PutDataByte(gif, static_cast<int>(s->Bits & 0xFF));
        s->Bits >>= 8;
        s->BitCount -= 8;
    }
}

void ResetTable(GifEncoderState* s) {
    // Clears only the rows of codes handed out so far, so this must run before NextCode is set
    // back. For the first image NextCode is still 0 and the table is already zero from calloc.
    std::memset(s->Child, 0, sizeof(uint16_t) * 256 * static_cast<size_t>(s->NextCode));
    s->CodeSize = s->MinCodeSize + 1;
    s->NextCode = s->FirstCode;
    s->CodesSinceClear = 0;
}

// A string's code. The decoder adds a table entry for every code after the
// first since a clear and widens its codes when the table's next free code
// reaches the next power of two; the encoder, one entry ahead, widens after
// the same code.
void PutStringCode(GifFileType* gif, int code) {
    GifEncoderState* s = gif->Private;
    PutCode(gif, code);
    ++s->CodesSinceClear;
    // With MinCodeSize 2, FirstCode is 6 and codes start 3 bits wide. After the third code 6 - 1 +
    // 3 reaches 8, so the fourth is written with 4 bits. The width stops at 12.
    if (s->FirstCode - 1 + s->CodesSinceClear >= (1 << s->CodeSize) && s->CodeSize < 12)
        ++s->CodeSize;
}

// Extends the current string while the table knows it, otherwise writes its code and starts again
// from this pixel. For pixels 1, 1, 1 with MinCodeSize 2, the second writes code 1 and stores (1,
// 1) as 6; the third finds 6, which stays in Prefix until FinishImage writes it.
void Compress(GifFileType* gif, int pixel) {
    GifEncoderState* s = gif->Private;
    if (s->Prefix < 0) {
        s->Prefix = pixel;
        return;
    }
    uint16_t& child = s->Child[s->Prefix * 256 + pixel];
    if (child != 0) {
        s->Prefix = child;
        return;
    }
    PutStringCode(gif, s->Prefix);
    if (s->NextCode < kMaxCodes) child = static_cast<uint16_t>(s->NextCode++);
    if (s->NextCode == kMaxCodes) {
        // The clear code must go out before the reset, while CodeSize is still the width the
        // decoder expects.
        PutCode(gif, s->ClearCode);
        ResetTable(s);
    }
    s->Prefix = pixel;
}

void FinishImage(GifFileType* gif) {
    GifEncoderState* s = gif->Private;
    // The last string is still pending here. Its code may widen CodeSize, and the end code then
    // uses the new width.
    if (s->Prefix >= 0) PutStringCode(gif, s->Prefix);
    PutCode(gif, s->ClearCode + 1);  // end of information
    // The unused high bits of the last byte are zero.
    if (s->BitCount > 0) PutDataByte(gif, static_cast<int>(s->Bits & 0xFF));
    // An empty block must be skipped, since its zero length would end the image data early.
    if (s->BlockLength > 0) {
        PutByte(gif, s->BlockLength);
        Put(gif, s->Block, s->BlockLength);
    }
    PutByte(gif, 0);  // block terminator
}

int BitsFor(int colorCount) {
    int bits = 1;
    while ((1 << bits) < colorCount) ++bits;
    return bits;
}

}  // namespace

// The zeroed state matters: there is no global palette, and ResetTable finds NextCode at 0. The
// caller releases the result with EGifCloseFile.
GifFileType* EGifOpen(void* userPtr, OutputFunc writeFunc, int* error) {
    auto* gif = static_cast<GifFileType*>(std::calloc(1, sizeof(GifFileType)));
    auto* s = static_cast<GifEncoderState*>(std::calloc(1, sizeof(GifEncoderState)));
    if (!gif || !s) {
        std::free(gif);
        std::free(s);
        if (error) *error = 7;  // not enough memory
        return nullptr;
    }
    s->Write = writeFunc;
    gif->UserData = userPtr;
    gif->Private = s;
    if (error) *error = 0;
    return gif;
}

// Takes effect only before EGifPutScreenDesc, which writes the signature. Without this call it is
// GIF87a.
void EGifSetGifVersion(GifFileType* gif, bool gif89) { gif->Private->Gif89 = gif89; }

int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colorRes, int backGround,
                      const ColorMapObject* colorMap) {
    gif->SWidth = width;
    gif->SHeight = height;
    Put(gif, gif->Private->Gif89 ? "GIF89a" : "GIF87a", 6);
    PutWord(gif, width);
    PutWord(gif, height);
    // Sizes are stored less one: colorRes 8 gives 0x70, and a 256-colour palette makes the byte
    // 0xF7.
    int packed = ((colorRes - 1) & 7) << 4;
    if (colorMap) {
        // Kept for images that bring no palette of their own.
        gif->Private->GlobalBits = colorMap->BitsPerPixel;
        packed |= 0x80 | (colorMap->BitsPerPixel - 1);
    }
    PutByte(gif, packed);
    PutByte(gif, backGround);
    PutByte(gif, gif->AspectByte);
    if (colorMap) PutColorMap(gif, colorMap);
    return Result(gif);
}

int EGifPutExtension(GifFileType* gif, int extCode, int extLen, const void* extension) {
    EGifPutExtensionLeader(gif, extCode);
    EGifPutExtensionBlock(gif, extLen, extension);
    // The last result covers all three steps, because a write failure sticks.
    return EGifPutExtensionTrailer(gif);
}

int EGifPutExtensionLeader(GifFileType* gif, int extCode) {
    PutByte(gif, 0x21);
    PutByte(gif, extCode);
    return Result(gif);
}

int EGifPutExtensionBlock(GifFileType* gif, int extLen, const void* extension) {
    // The length is a single byte, so a block holds at most 255 bytes.
    PutByte(gif, extLen);
    Put(gif, extension, extLen);
    return Result(gif);
}

int EGifPutExtensionTrailer(GifFileType* gif) {
    PutByte(gif, 0);
    return Result(gif);
}

// The interlace argument only sets the flag; lines are compressed in the order given, so the
// caller must supply them interlaced.
int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colorMap) {
    GifEncoderState* s = gif->Private;
    const int bits = colorMap ? colorMap->BitsPerPixel : s->GlobalBits;
    // Checked before anything is written, so a refused image leaves no bytes in the stream.
    if (bits == 0 || width <= 0 || height <= 0) {
        gif->Error = 5;  // no palette
        return GIF_ERROR;
    }
    PutByte(gif, 0x2C);
    PutWord(gif, left);
    PutWord(gif, top);
    PutWord(gif, width);
    PutWord(gif, height);
    PutByte(gif, (colorMap ? 0x80 | (colorMap->BitsPerPixel - 1) : 0) | (interlace ? 0x40 : 0));
    if (colorMap) PutColorMap(gif, colorMap);
    // GIF allows no code size below 2, even for a two-colour palette.
    s->MinCodeSize = bits < 2 ? 2 : bits;
    PutByte(gif, s->MinCodeSize);
    s->ClearCode = 1 << s->MinCodeSize;
    s->FirstCode = s->ClearCode + 2;
    // Needs MinCodeSize and FirstCode of this image, but NextCode of the previous one.
    ResetTable(s);
    s->Prefix = -1;
    s->Bits = 0;
    s->BitCount = 0;
    s->BlockLength = 0;
    s->PixelsLeft = static_cast<long>(width) * height;
    PutCode(gif, s->ClearCode);
    return Result(gif);
}

int EGifPutLine(GifFileType* gif, GifPixelType* line, int length) {
    GifEncoderState* s = gif->Private;
    if (length > s->PixelsLeft) {
        gif->Error = 6;  // more pixels than the image holds
        return GIF_ERROR;
    }
    // Keeps pixels below ClearCode: with 16 colours the mask is 15, and 17 becomes 1.
    const int mask = (1 << s->MinCodeSize) - 1;
    for (int i = 0; i < length; ++i) Compress(gif, line[i] & mask);
    s->PixelsLeft -= length;
    // The last pixel ends the image data, so there is no separate call for it. A string may run on
    // across lines.
    if (s->PixelsLeft == 0) FinishImage(gif);
    return Result(gif);
}

int EGifCloseFile(GifFileType* gif, int* errorCode) {
    if (!gif) return GIF_ERROR;
    PutByte(gif, 0x3B);  // trailer
    const int result = Result(gif);
    // Error must be read before gif is freed. Both blocks are freed even after a failed write;
    // UserData is left to the caller.
    if (errorCode) *errorCode = gif->Error;
    std::free(gif->Private);
    std::free(gif);
    return result;
}

// Fills four bytes. Disposal 1, delay 10 and transparent colour 3 give 5, 10, 0, 3.
size_t EGifGCBToExtension(const GraphicsControlBlock* gcb, GifByteType* extension) {
    extension[0] =
        static_cast<GifByteType>(((gcb->DisposalMode & 7) << 2) | (gcb->UserInputFlag ? 2 : 0) |
                                 (gcb->TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0));
    extension[1] = static_cast<GifByteType>(gcb->DelayTime & 0xFF);
    extension[2] = static_cast<GifByteType>((gcb->DelayTime >> 8) & 0xFF);
    extension[3] = static_cast<GifByteType>(
        gcb->TransparentColor != NO_TRANSPARENT_COLOR ? gcb->TransparentColor : 0);
    return 4;
}

ColorMapObject* GifMakeMapObject(int colorCount, const GifColorType* colorMap) {
    // GIF stores a palette's size as a power of two, so 3 colours are refused and 4 accepted.
    if (colorCount < 2 || colorCount > 256 || (colorCount & (colorCount - 1)) != 0) return nullptr;
    auto* map = static_cast<ColorMapObject*>(std::calloc(1, sizeof(ColorMapObject)));
    auto* colors = static_cast<GifColorType*>(
        std::calloc(static_cast<size_t>(colorCount), sizeof(GifColorType)));
    if (!map || !colors) {
        std::free(map);
        std::free(colors);
        return nullptr;
    }
    map->ColorCount = colorCount;
    map->BitsPerPixel = BitsFor(colorCount);
    map->Colors = colors;
    // The colours are copied, so the caller keeps its array. Without one the palette stays all
    // zero, which is black.
    if (colorMap)
        std::memcpy(colors, colorMap, sizeof(GifColorType) * static_cast<size_t>(colorCount));
    return map;
}

void GifFreeMapObject(ColorMapObject* object) {
    if (!object) return;
    std::free(object->Colors);
    std::free(object);
}
