// The portraits of the level summary (mkcast portrait): a character of the
// cast as the summary shows him before and after the level's end, drawn
// from his costume's figure on a dusk sky with the level palette.
#include "tools/CastPortrait.h"

#include <cstring>

#include "tools/LevelCompiler.h"
#include "tools/MediaWriter.h"
#include "tools/WaxWriter.h"

namespace {

enum : int32_t { WIDTH = 640, HEIGHT = 480 };

// Level palette indexes (tools/LevelArt.cpp): 16 + ramp * 16 + shade.
enum : uint8_t { DUSK_RAMP = 11, SAND_RAMP = 2, METAL_RAMP = 8, RUST_RAMP = 12 };
uint8_t Shade(uint8_t ramp, int shade) { return uint8_t(16 + ramp * 16 + (shade < 0 ? 0 : shade > 15 ? 15 : shade)); }

// The figure of `shirt` scaled by `zoom` into the picture with its feet at
// (cx, feet); lying on his side when `lying`.
void DrawFigure(std::vector<uint8_t>* px, const std::string& shirt, int view, int32_t zoom, int32_t cx, int32_t feet,
                bool lying)
{
    const int32_t w = 40, h = 80;
    const std::vector<uint8_t> figure = WaxArt_Figure(w, h, view, 0, 4, shirt.c_str());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t c = figure[size_t(y * w + x)];
            if (!c)
                continue;
            for (int32_t dy = 0; dy < zoom; ++dy)
                for (int32_t dx = 0; dx < zoom; ++dx) {
                    // Lying: his head to the left, his feet on the ground line.
                    const int32_t sx = lying ? cx - (h * zoom) / 2 + y * zoom + dy : cx - (w * zoom) / 2 + x * zoom + dx;
                    const int32_t sy = lying ? feet - (w - x) * zoom + dx : feet - (h - y) * zoom + dy;
                    if (sx >= 0 && sy >= 0 && sx < WIDTH && sy < HEIGHT)
                        (*px)[size_t(sy * WIDTH + sx)] = c;
                }
        }
}

}  // namespace

bool CastPortrait_Write(const std::string& shirt, char outcome, const std::string& path)
{
    std::vector<uint8_t> px(size_t(WIDTH) * HEIGHT);
    // A dusk sky over a sandy ground.
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t x = 0; x < WIDTH; ++x)
            px[size_t(y * WIDTH + x)] = y < 380 ? Shade(DUSK_RAMP, 3 + y * 8 / 380) : Shade(SAND_RAMP, 9 - (y - 380) / 20);
    if (!shirt.empty()) {
        switch (outcome) {
        case 'c':   // caught: behind the bars of the jail's window
            DrawFigure(&px, shirt, 0, 4, WIDTH / 2, 400, false);
            for (int32_t x = 180; x < 460; x += 40)
                for (int32_t y = 40; y < 420; ++y)
                    for (int32_t t = 0; t < 8; ++t)
                        px[size_t(y * WIDTH + x + t)] = Shade(METAL_RAMP, 4 + t);
            break;
        case 'k':   // killed: lying in the dust
            DrawFigure(&px, shirt, 2, 4, WIDTH / 2, 420, true);
            for (int32_t x = 250; x < 390; ++x)
                for (int32_t y = 424; y < 432; ++y)
                    px[size_t(y * WIDTH + x)] = Shade(RUST_RAMP, 5);
            break;
        case 'e':   // escaped: riding off, small against the sky
            DrawFigure(&px, shirt, 4, 1, 470, 385, false);
            break;
        default:    // the portrait
            DrawFigure(&px, shirt, 0, 5, WIDTH / 2, 450, false);
            break;
        }
    }
    Palette palette = LevelArt_BuildPalette();
    // The summary's texts use entries 0 (shadow) and 255 (letters).
    palette.entries[0] = 0;
    palette.entries[255] = 0xFFFFFFu;
    for (uint8_t& c : px)
        if (c == 255)
            c = 254;
    return MediaWriter_WritePcx(path, px, WIDTH, HEIGHT, palette, nullptr);
}
