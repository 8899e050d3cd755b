// picture_size.cpp - recorded picture sizes and the nearest-neighbour
// enlargement into them.
#include "record/picture_size.h"

#include <cstring>

namespace {

// The row (column) of screen memory that output row `y` (column `x`) of a
// picture `height` rows high (`width` columns wide) shows: the one under
// the centre of the output pixel, as a nearest-neighbour stretch samples.
int SourceRow(int y, int height) {
    return static_cast<int>((2 * static_cast<int64_t>(y) + 1) * kScreenHeight / (2 * height));
}
int SourceColumn(int x, int width) {
    return static_cast<int>((2 * static_cast<int64_t>(x) + 1) * kScreenWidth / (2 * width));
}

}  // namespace

TPictureSize GridPicture(int scale) { return {kScreenWidth * scale, kScreenHeight * scale}; }

TPictureSize MonitorPicture(int scale) { return {640 * scale, 480 * scale}; }

void EnlargePicture(const uint8_t* screen, const TPictureSize& size, uint8_t* out) {
    const auto width = static_cast<size_t>(size.Width);
    int previous = -1;
    for (int y = 0; y < size.Height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * width;
        const int source = SourceRow(y, size.Height);
        if (source == previous) {
            std::memcpy(row, row - width, width);  // the row above shows the same one
            continue;
        }
        previous = source;
        const uint8_t* from = screen + source * kScreenWidth;
        for (int x = 0; x < size.Width; ++x) row[x] = from[SourceColumn(x, size.Width)];
    }
}
