// terminal_chafa.cpp - the terminal's picture through chafa: symbols that
// follow the picture within each cell, sixel and kitty pictures.
#include "frontends/terminal_chafa.h"

#include <chafa.h>

#include <vector>

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

// The symbols: the half blocks both ways, the quadrants and braille (two
// columns of four dots): two picture columns a cell, so at 160 columns
// every column of the 320 shows. Sextants are left out: many terminal
// fonts lack them, and braille with the quadrants resolves more. The work
// factor keeps a 160x60 redraw at a few milliseconds.
constexpr float kWorkFactor = 0.3f;

struct TChafa {
    ChafaCanvas* Canvas = nullptr;
    ChafaTermInfo* Info = nullptr;
    TTerminalEncoding Encoding{};
    int Columns = 0, Rows = 0;
} Chafa;

std::vector<uint8_t> ChafaPixels;  // the picture for chafa, 3 bytes (RGB) a pixel
GString* Picture = nullptr;        // the last sixel or kitty picture

ChafaCanvasMode ChafaMode(TTerminalColours colours) {
    switch (colours) {
        case TTerminalColours::Indexed256: return CHAFA_CANVAS_MODE_INDEXED_240;
        case TTerminalColours::Indexed16: return CHAFA_CANVAS_MODE_INDEXED_16;
        default: return CHAFA_CANVAS_MODE_TRUECOLOR;
    }
}

// A canvas of `columns` x `rows` cells for `encoding`, made anew when
// either changed.
ChafaCanvas* ChafaCanvasFor(int columns, int rows, const TTerminalEncoding& encoding) {
    if (Chafa.Canvas && Chafa.Columns == columns && Chafa.Rows == rows &&
        Chafa.Encoding == encoding)
        return Chafa.Canvas;
    if (Chafa.Canvas) chafa_canvas_unref(Chafa.Canvas);
    if (!Chafa.Info) Chafa.Info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    if (IsPixelPicture(encoding.Picture)) {
        chafa_canvas_config_set_pixel_mode(config, encoding.Picture == TTerminalPicture::Sixel
                                                       ? CHAFA_PIXEL_MODE_SIXELS
                                                       : CHAFA_PIXEL_MODE_KITTY);
        chafa_canvas_config_set_cell_geometry(config, encoding.CellWidth, encoding.CellHeight);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    } else {
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                  CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD |
                                                  CHAFA_SYMBOL_TAG_BRAILLE));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        chafa_canvas_config_set_canvas_mode(config, ChafaMode(encoding.Colours));
        chafa_canvas_config_set_work_factor(config, kWorkFactor);
    }
    // The demo's own colours, undithered and unstretched.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    Chafa.Canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    Chafa.Encoding = encoding;
    Chafa.Columns = columns;
    Chafa.Rows = rows;
    return Chafa.Canvas;
}

// Screen memory through the DAC, scaled nearest-neighbour to `width` x
// `height`, into ChafaPixels.
void ScalePicture(const uint8_t* screen, const uint32_t* colour, int width, int height) {
    ChafaPixels.resize(static_cast<size_t>(width) * height * 3);
    uint8_t* p = ChafaPixels.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = screen + (y * kHeight / height) * kWidth;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour[row[x * kWidth / width]];
            *p++ = static_cast<uint8_t>(c >> 16);
            *p++ = static_cast<uint8_t>(c >> 8);
            *p++ = static_cast<uint8_t>(c);
        }
    }
}

}  // namespace

void ChafaCells(const uint8_t* screen, const uint32_t* colour, const TCellRect& r,
                const TTerminalEncoding& encoding, TTerminalCell* cells) {
    constexpr uint32_t kSpace = TTerminalCell::kSpace, kFullBlock = TTerminalCell::kFullBlock;
    ChafaCanvas* canvas = ChafaCanvasFor(r.Columns, r.Rows, encoding);
    ScalePicture(screen, colour, kWidth, kHeight);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, ChafaPixels.data(), kWidth, kHeight,
                                 kWidth * 3);
    const bool trueColour = encoding.Colours == TTerminalColours::TrueColour;
    for (int cy = 0; cy < r.Rows; ++cy)
        for (int cx = 0; cx < r.Columns; ++cx) {
            int fg = -1, bg = -1;
            chafa_canvas_get_raw_colors_at(canvas, cx, cy, &fg, &bg);
            if (trueColour) {
                fg = fg < 0 ? -1 : fg & 0xFFFFFF;
                bg = bg < 0 ? -1 : bg & 0xFFFFFF;
            }
            uint32_t symbol = chafa_canvas_get_char_at(canvas, cx, cy);
            if (bg < 0) bg = fg < 0 ? 0 : fg;
            if (fg < 0) fg = bg;
            if (symbol == kSpace || fg == bg) symbol = kSpace, fg = bg;
            if (symbol == kFullBlock) bg = fg;
            cells[cy * r.Columns + cx] = {symbol, fg, bg};
        }
}

// A sixel picture is whole bands of 6 rows: chafa cuts the cells' height
// down to that, and would resample a taller picture, blending rows.
std::string_view ChafaPixelPicture(const uint8_t* screen, const uint32_t* colour,
                                   const TCellRect& r, const TTerminalEncoding& encoding) {
    ChafaCanvas* canvas = ChafaCanvasFor(r.Columns, r.Rows, encoding);
    const int width = r.Columns * encoding.CellWidth;
    int height = r.Rows * encoding.CellHeight;
    if (encoding.Picture == TTerminalPicture::Sixel && height >= 6) height -= height % 6;
    ScalePicture(screen, colour, width, height);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, ChafaPixels.data(), width, height,
                                 width * 3);
    if (Picture) g_string_free(Picture, TRUE);
    Picture = chafa_canvas_print(canvas, Chafa.Info);
    return {Picture->str, Picture->len};
}
