// The level compiler's art: the level palette, the colour maps built from it
// and procedurally drawn textures. Every texture tiles (the noise is periodic
// in the picture's size) and uses colours 16 to 255 only, except the holes of
// the grating and the see-through parts of the sign and the emblem (colour
// 0); the bottom row and the right column always hold a
// colour, so that loading crops nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "devices/DisplayPalette.h"
#include "tools/LevelCompiler.h"
#include "tools/MediaWriter.h"

namespace {

enum Ramp {
    RAMP_STONE, RAMP_BRICK, RAMP_SAND, RAMP_WOOD, RAMP_MESA, RAMP_WATER, RAMP_SKY, RAMP_CLOUD,
    RAMP_METAL, RAMP_ADOBE, RAMP_MOSS, RAMP_DUSK, RAMP_RUST, RAMP_LAMP, RAMP_SAGE,
};

// The brightest colour of each ramp (r, g, b).
const uint8_t rampColours[15][3] = {
    {200, 196, 188}, {196, 92, 64},  {236, 204, 150}, {170, 116, 66}, {228, 132, 70},
    {70, 140, 210},  {120, 176, 240}, {250, 246, 240}, {168, 180, 196}, {232, 210, 170},
    {120, 160, 80},  {150, 96, 120},  {190, 110, 60},  {255, 226, 140}, {160, 180, 130},
};

// The effect colours 1 to 15: distinct and easy to tell apart.
const uint32_t effectColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint32_t rgb(int r, int g, int b)
{
    return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255)) << 16;
}

uint8_t shade(Ramp ramp, float level)
{
    int s = int(std::lround(level));
    return uint8_t(16 + int(ramp) * 16 + std::clamp(s, 0, 15));
}

// Hash of a lattice point, periodic in (px, py).
float lattice(int x, int y, int px, int py, uint32_t seed)
{
    x = ((x % px) + px) % px;
    y = ((y % py) + py) % py;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFF) / 65535.0f;
}

// Smooth value noise in 0..1 with a lattice cell of `cell` pixels, tiling
// over width x height.
float noise(float x, float y, int cell, int width, int height, uint32_t seed)
{
    int px = std::max(1, width / cell), py = std::max(1, height / cell);
    float fx = x / float(cell), fy = y / float(cell);
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = lattice(ix, iy, px, py, seed), b = lattice(ix + 1, iy, px, py, seed);
    float c = lattice(ix, iy + 1, px, py, seed), d = lattice(ix + 1, iy + 1, px, py, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

float fractal(float x, float y, int cell, int width, int height, uint32_t seed)
{
    float sum = 0, weight = 0, amp = 1;
    for (int octave = 0; octave < 4 && cell >= 2; ++octave, cell /= 2, amp *= 0.5f) {
        sum += amp * noise(x, y, cell, width, height, seed + uint32_t(octave) * 31u);
        weight += amp;
    }
    return weight > 0 ? sum / weight : 0.5f;
}

using Pixels = std::vector<uint8_t>;

Pixels drawBrick(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    const int rowH = std::max(4, h / 8), brickW = std::max(8, w / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int row = y / rowH;
            int bx = x + (row % 2) * brickW / 2;
            int col = bx / brickW;
            bool mortar = (y % rowH) >= rowH - 2 || (bx % brickW) >= brickW - 2;
            float n = fractal(float(x), float(y), 8, w, h, 11);
            float v = mortar ? 7 + 3 * n : 5 + 6 * lattice(col, row, 1 << 12, 1 << 12, 5) + 4 * n;
            p[size_t(y) * w + x] = shade(mortar ? RAMP_STONE : RAMP_BRICK, v);
        }
    return p;
}

Pixels drawStone(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    const int cell = 16;
    const int cx = std::max(1, w / cell), cy = std::max(1, h / cell);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cobbles: the nearest and second nearest jittered centre.
            float best = 1e9f, second = 1e9f;
            int bestId = 0;
            int gx = x / cell, gy = y / cell;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int ix = gx + dx, iy = gy + dy;
                    float px = float(ix * cell) + cell * (0.2f + 0.6f * lattice(ix, iy, cx, cy, 3));
                    float py = float(iy * cell) + cell * (0.2f + 0.6f * lattice(ix, iy, cx, cy, 4));
                    float d = std::hypot(px - float(x), py - float(y));
                    if (d < best) {
                        second = best;
                        best = d;
                        bestId = ((ix % cx) + cx) % cx + (((iy % cy) + cy) % cy) * 64;
                    } else if (d < second) {
                        second = d;
                    }
                }
            float n = fractal(float(x), float(y), 8, w, h, 21);
            bool grout = second - best < 1.6f;
            float v = grout ? 3 + 2 * n : 7 + 5 * lattice(bestId, 0, 4096, 1, 9) + 3 * n - best * 0.08f;
            p[size_t(y) * w + x] = shade(RAMP_STONE, v);
        }
    return p;
}

Pixels drawPlanks(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    const int plank = std::max(8, w / 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = x / plank;
            bool gap = x % plank == plank - 1;
            float grain = std::sin(float(x) * 0.9f + 6.0f * fractal(float(x), float(y), 32, w, h, 31 + i));
            float v = gap ? 2 : 7 + 2.5f * grain + 3 * lattice(i, 0, 4096, 1, 7);
            p[size_t(y) * w + x] = shade(RAMP_WOOD, v);
        }
    return p;
}

Pixels drawRock(int w, int h)
{
    // Mesa strata: bands that wander with the noise, alternating two ramps.
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float n = fractal(float(x), float(y), 32, w, h, 41);
            float band = float(y) / 24.0f + 1.5f * n;
            int b = int(std::floor(band));
            Ramp ramp = (b % 3 == 2) ? RAMP_DUSK : RAMP_MESA;
            float v = 5 + 6 * (band - float(b)) + 4 * fractal(float(x), float(y), 8, w, h, 43);
            p[size_t(y) * w + x] = shade(ramp, v);
        }
    return p;
}

Pixels drawSand(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float ripple = std::sin((float(y) + 4 * fractal(float(x), float(y), 32, w, h, 51)) * 6.2831853f * 4 / h);
            float v = 8 + 2 * ripple + 4 * lattice(x, y, w, h, 53) - 1;
            p[size_t(y) * w + x] = shade(RAMP_SAND, v);
        }
    return p;
}

Pixels drawWater(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    const float k = 6.2831853f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float wave = std::sin(k * (2 * float(x) / w + float(y) / h)) + std::sin(k * (3 * float(y) / h - float(x) / w));
            float v = 8 + 2.5f * wave + 2 * fractal(float(x), float(y), 16, w, h, 61);
            p[size_t(y) * w + x] = shade(RAMP_WATER, v);
        }
    return p;
}

Pixels drawGrating(int w, int h)
{
    // Bars every 16 pixels, 4 wide, placed so that the last row and column
    // are bars; the holes are colour 0 (see-through).
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool barX = ((x + 4) % 16) < 4 || x == w - 1, barY = ((y + 4) % 16) < 4 || y == h - 1;
            if (!barX && !barY) {
                p[size_t(y) * w + x] = 0;
                continue;
            }
            int edge = barX ? (x + 4) % 16 : (y + 4) % 16;
            p[size_t(y) * w + x] = shade(RAMP_RUST, 6 + edge * 2 + 2 * lattice(x, y, w, h, 71));
        }
    return p;
}

// The sky wraps in both directions when it is drawn: once round the turn
// (the width) and, looking up past its top row, from the top back to the
// bottom. Read from the top down: the sky from the zenith (row 0) to the
// horizon, which a level view shows at row 100; distant mesas standing on
// the horizon; then, below the mesas' feet, the sky above the zenith again,
// which is what a view looking up sees above row 0. Every feature is
// periodic in the width, so the sky tiles round the turn without a seam.
Pixels drawSky(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    const float horizon = std::min(100.0f, float(h) * 0.39f);
    const float feet = std::min(float(h) - 1.0f, horizon + 12.0f);
    const float twoPi = 6.2831853f;
    for (int x = 0; x < w; ++x) {
        // Four mesas round the turn: flat tops with steep flanks, their
        // outline roughened by periodic noise.
        const float n = fractal(float(x), 0, 128, w, 1, 83);
        const float wave = 0.5f + 0.5f * std::sin(twoPi * 4.0f * float(x) / float(w));
        float top = (wave * 0.75f + n * 0.25f - 0.45f) / 0.2f;
        top = std::clamp(top, 0.0f, 1.0f);
        top = top * top * (3 - 2 * top);
        const float ridge = horizon - (6.0f + 24.0f * top + 5.0f * n) * horizon / 100.0f;
        for (int y = 0; y < h; ++y) {
            // Rows above the horizon, counting on past the zenith below the feet.
            const float above = float(y) < feet ? horizon - float(y) : horizon + float(h - y);
            const float t = std::clamp(above / horizon, 0.0f, 1.0f);
            uint8_t colour = shade(RAMP_SKY, 15 - 11 * t);
            const float cloud = fractal(float(x), float(y) * 2, 128, w, h * 2, 81);
            if (cloud > 0.58f && above > horizon * 0.25f)
                colour = shade(RAMP_CLOUD, 6 + 20 * (cloud - 0.58f) + 3 * (1 - t));
            if (float(y) >= ridge && float(y) < feet)
                colour = shade(RAMP_DUSK, 3 + 4 * (float(y) - ridge) / (feet - ridge + 1));
            p[size_t(y) * w + x] = colour;
        }
    }
    return p;
}

Pixels drawMetal(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int rx = x % 16, ry = y % 16;
            bool rivet = (rx - 8) * (rx - 8) + (ry - 8) * (ry - 8) <= 3;
            float v = rivet ? 14 : 6 + 3 * fractal(float(x), float(y), 16, w, h, 91) + (ry == 0 ? -3 : 0);
            p[size_t(y) * w + x] = shade(RAMP_METAL, v);
        }
    return p;
}

Pixels drawSign(int w, int h)
{
    // A riveted switch plate with rounded corners (colour 0, see-through),
    // a dark slot and a lamp-coloured lever; the corners are cut from the
    // edges' ends only, so the bottom row and the right column keep colours.
    Pixels p(size_t(w) * size_t(h));
    const int r = std::max(2, std::min(w, h) / 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = x < r ? r - x : x >= w - r ? x - (w - 1 - r) : 0;
            int cy = y < r ? r - y : y >= h - r ? y - (h - 1 - r) : 0;
            uint8_t c;
            if (cx * cx + cy * cy > r * r)
                c = 0;
            else if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                c = shade(RAMP_METAL, 4);
            else if (std::abs(x - w / 2) <= std::max(1, w / 16) && y > h / 5 && y < h - h / 5)
                c = std::abs(y - h / 3) <= std::max(1, h / 12) ? shade(RAMP_LAMP, 15) : shade(RAMP_METAL, 1);
            else
                c = shade(RAMP_METAL, 9 + 3 * fractal(float(x), float(y), 8, w, h, 131));
            p[size_t(y) * w + x] = c;
        }
    return p;
}

Pixels drawEmblem(int w, int h)
{
    // A round mosaic for a floor: a sun of sage and dusk rings with eight
    // rays, colour 0 outside the disc. The disc reaches the last row and
    // the last column, so loading crops nothing.
    Pixels p(size_t(w) * size_t(h));
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f, R = std::min(cx, cy);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy) / R;
            uint8_t c;
            if (d > 1.0f)
                c = 0;
            else if (d > 0.9f)
                c = shade(RAMP_DUSK, 6);
            else if (d < 0.3f)
                c = shade(RAMP_LAMP, 12 + 3 * (0.3f - d) / 0.3f);
            else {
                float a = std::atan2(dy, dx) * 4.0f / 3.14159265f;   // eight rays
                bool ray = std::fabs(a - std::round(a)) < 0.18f * (1.0f - d);
                c = ray ? shade(RAMP_MESA, 12) : shade(RAMP_SAGE, 7 + 3 * fractal(float(x), float(y), 8, w, h, 137));
            }
            p[size_t(y) * w + x] = c;
        }
    return p;
}

Pixels drawAdobe(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float n = fractal(float(x), float(y), 16, w, h, 101);
            float crack = fractal(float(x), float(y), 32, w, h, 103);
            float v = std::fabs(crack - 0.5f) < 0.015f ? 4 : 8 + 5 * n;
            p[size_t(y) * w + x] = shade(RAMP_ADOBE, v);
        }
    return p;
}

Pixels drawBeams(int w, int h)
{
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int rx = x % 32;
            bool beam = rx < 12;
            float grain = std::sin(float(y) * 0.7f + 4 * fractal(float(x), float(y), 16, w, h, 111));
            float v = beam ? 6 + 2 * grain : 2 + fractal(float(x), float(y), 8, w, h, 113) * 2;
            p[size_t(y) * w + x] = shade(beam ? RAMP_WOOD : RAMP_DUSK, v);
        }
    return p;
}

}  // namespace

Palette LevelArt_BuildPalette(void)
{
    Palette palette{};
    for (int i = 0; i < 16; ++i) {
        uint32_t c = effectColours[i];
        palette.entries[i] = rgb(int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF));
    }
    for (int r = 0; r < 15; ++r)
        for (int s = 0; s < 16; ++s) {
            float t = 0.10f + 0.90f * float(s) / 15.0f;
            palette.entries[16 + r * 16 + s] =
                rgb(int(rampColours[r][0] * t), int(rampColours[r][1] * t), int(rampColours[r][2] * t));
        }
    return palette;
}

std::vector<uint8_t> LevelArt_BuildColorMaps(const Palette& palette)
{
    std::vector<uint8_t> maps(256 * 128);
    auto channel = [&](int index, int shift) { return int((palette.entries[index] >> shift) & 0xFF); };
    for (int row = 0; row < 32; ++row) {
        for (int c = 0; c < 256; ++c) {
            uint8_t out = uint8_t(c);
            if (c >= 16 && row > 0) {
                // The colour at light level 31 - row, nearest among 16 .. 255.
                float f = float(32 - row) / 32.0f;
                int r = int(channel(c, 0) * f), g = int(channel(c, 8) * f), b = int(channel(c, 16) * f);
                int best = 1 << 30;
                for (int k = 16; k < 256; ++k) {
                    int dr = channel(k, 0) - r, dg = channel(k, 8) - g, db = channel(k, 16) - b;
                    int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
                    if (d < best) {
                        best = d;
                        out = uint8_t(k);
                    }
                }
            }
            maps[size_t(row) * 256 + size_t(c)] = out;
        }
    }
    // The three alternate maps start as copies of the main one.
    for (int m = 1; m < 4; ++m)
        std::copy(maps.begin(), maps.begin() + 32 * 256, maps.begin() + m * 32 * 256);
    return maps;
}

std::vector<uint8_t> LevelArt_DrawTexture(const std::string& kind, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        return {};
    struct Kind { const char* name; Pixels (*draw)(int, int); };
    static const Kind kinds[] = {
        {"brick", drawBrick}, {"stone", drawStone}, {"planks", drawPlanks}, {"rock", drawRock},
        {"sand", drawSand},   {"water", drawWater}, {"grating", drawGrating}, {"sky", drawSky},
        {"metal", drawMetal}, {"adobe", drawAdobe}, {"beams", drawBeams}, {"sign", drawSign},
        {"emblem", drawEmblem},
    };
    for (const Kind& k : kinds)
        if (kind == k.name)
            return k.draw(width, height);
    return {};
}

