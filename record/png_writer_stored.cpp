// png_writer_stored.cpp - paletted PNG frames for the WebAssembly build,
// which has no libpng: the same chunks as the native writer (IHDR, PLTE
// with the DAC, pHYs with the 4:3 pixel aspect, IDAT, IEND), with the image
// data in stored (uncompressed) deflate blocks. The pictures are the same;
// the files are larger.
#include "record/png_writer.h"

#include <vector>

#include "record/output_file.h"

namespace {

uint32_t CrcTable[256];

void MakeCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        CrcTable[n] = c;
    }
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends a chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = CrcTable[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    PutBig32(out, crc ^ 0xFFFFFFFFu);
}

// A zlib stream of `raw` in stored deflate blocks (at most 65,535 bytes each).
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);  // the last block, stored
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);
    return z;
}

}  // namespace

bool WritePng(const char* path, const uint8_t* screen, const TDacEntry* dac,
              const TPictureSize& size) {
    if (CrcTable[1] == 0) MakeCrcTable();
    const auto width = static_cast<uint32_t>(size.Width);
    const auto height = static_cast<uint32_t>(size.Height);
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height);
    EnlargePicture(screen, size, picture.data());
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(),
                  {8, 3, 0, 0, 0});  // 8 bits, paletted, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);

    std::vector<uint8_t> palette;
    TRgb rgb[256];
    DacToRgb(dac, rgb);
    for (const TRgb& c : rgb) palette.insert(palette.end(), {c.Red, c.Green, c.Blue});
    PutChunk(png, "PLTE", palette);

    // The 320x200 grid: a pixel 5 units wide and 6 tall, so that it fills
    // a 4:3 picture. The 4:3 picture: square pixels.
    std::vector<uint8_t> phys;
    PutBig32(phys, size.Square() ? 1 : 6);
    PutBig32(phys, size.Square() ? 1 : 5);
    phys.push_back(0);  // unit unknown: only the aspect
    PutChunk(png, "pHYs", phys);

    std::vector<uint8_t> raw;
    raw.reserve((width + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = &picture[static_cast<size_t>(y) * width];
        raw.insert(raw.end(), row, row + width);
    }
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});

    return WriteWholeFile(path, png.data(), png.size());
}
