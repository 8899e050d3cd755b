// gif_lib.h - the part of giflib's encoding interface that
// record/gif_writer.cpp uses, for the WebAssembly build, which has no
// giflib. The same names and meanings, implemented in gif_encoder.cpp, so
// that the recorder writes the same GIFs (the same pictures and timing;
// the compressed bytes may differ) without a second writer.
#pragma once

#include <cstddef>

#define GIF_ERROR 0
#define GIF_OK 1
#define NO_TRANSPARENT_COLOR -1
#define DISPOSE_DO_NOT 1
#define GRAPHICS_EXT_FUNC_CODE 0xf9
#define APPLICATION_EXT_FUNC_CODE 0xff

typedef unsigned char GifByteType;
typedef unsigned char GifPixelType;

// One palette entry, 8 bits a component.
typedef struct GifColorType {
    GifByteType Red, Green, Blue;
} GifColorType;

// A palette of ColorCount (a power of two, 2..256) entries.
typedef struct ColorMapObject {
    int ColorCount;
    int BitsPerPixel;
    bool SortFlag;
    GifColorType* Colors;
} ColorMapObject;

// How a frame is shown: disposal, delay in hundredths, transparent index.
typedef struct GraphicsControlBlock {
    int DisposalMode;
    bool UserInputFlag;
    int DelayTime;
    int TransparentColor;
} GraphicsControlBlock;

struct GifEncoderState;

// An open GIF being written through an output function.
typedef struct GifFileType {
    int SWidth, SHeight;
    GifByteType AspectByte;  // pixel aspect (width / height) = (AspectByte + 15) / 64
    void* UserData;          // the userPtr given to EGifOpen
    int Error;
    GifEncoderState* Private;
} GifFileType;

// Receives `count` bytes of the file; returns how many were taken.
typedef int (*OutputFunc)(GifFileType*, const GifByteType*, int);

// Starts a GIF written through `writeFunc`; null on failure.
GifFileType* EGifOpen(void* userPtr, OutputFunc writeFunc, int* error);
// Chooses the GIF89a header (needed for extensions) before the screen descriptor.
void EGifSetGifVersion(GifFileType* gif, bool gif89);
// Writes the header and the logical screen with an optional global palette.
int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colorRes, int backGround,
                      const ColorMapObject* colorMap);
// Writes an extension in one piece: introducer, code, one data block, terminator.
int EGifPutExtension(GifFileType* gif, int extCode, int extLen, const void* extension);
// Starts an extension of several data blocks.
int EGifPutExtensionLeader(GifFileType* gif, int extCode);
// Writes one data block of an extension started by EGifPutExtensionLeader.
int EGifPutExtensionBlock(GifFileType* gif, int extLen, const void* extension);
// Ends an extension started by EGifPutExtensionLeader.
int EGifPutExtensionTrailer(GifFileType* gif);
// Starts an image of width x height at (left, top) with an optional own palette.
int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colorMap);
// Adds `length` pixels of the current image; its last line finishes the image.
int EGifPutLine(GifFileType* gif, GifPixelType* line, int length);
// Writes the trailer and frees `gif`.
int EGifCloseFile(GifFileType* gif, int* errorCode);
// The four bytes of a graphic control extension for `gcb`; returns 4.
size_t EGifGCBToExtension(const GraphicsControlBlock* gcb, GifByteType* extension);
// A palette of `colorCount` entries, copied from `colorMap` or all black.
ColorMapObject* GifMakeMapObject(int colorCount, const GifColorType* colorMap);
// Frees a palette made by GifMakeMapObject.
void GifFreeMapObject(ColorMapObject* object);
