// png_writer.cpp - paletted PNG frames through libpng.
#include "record/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <vector>

#include "record/output_file.h"

namespace {

// libpng's output: into memory, written as a whole file at the end.
void PutBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng fails only when memory runs out; the failure is reported by the
// caller, not printed.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void NoWarning(png_structp, png_const_charp) {}

// The whole PNG in memory; false when libpng fails.
bool Encode(const uint8_t* screen, const TDacEntry* dac, const TPictureSize& size,
            std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, NoWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const auto width = static_cast<uint32_t>(size.Width);
    const auto height = static_cast<uint32_t>(size.Height);
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height);
    EnlargePicture(screen, size, picture.data());
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PutBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    TRgb rgb[256];
    DacToRgb(dac, rgb);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {rgb[i].Red, rgb[i].Green, rgb[i].Blue};
    png_set_PLTE(png, info, palette, 256);
    // The 320x200 grid: a pixel 5 units wide and 6 tall, so that it fills
    // a 4:3 picture. The 4:3 picture: square pixels.
    if (size.Square())
        png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
    else
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, &picture[static_cast<size_t>(y) * width]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const char* path, const uint8_t* screen, const TDacEntry* dac,
              const TPictureSize& size) {
    std::vector<uint8_t> bytes;
    if (!Encode(screen, dac, size, bytes)) {
        errno = ENOMEM;
        return false;
    }
    return WriteWholeFile(path, bytes.data(), bytes.size());
}
