// Generated status-display art: simple shapes in the level palette's ramps.
#include "tools/HudArt.h"

#include <cmath>
#include <cstdint>

#include "content/Wax.h"

namespace {

// Ramps of the level palette (tools/LevelArt.cpp): 16 + ramp * 16 + shade.
enum Ramp { STONE, BRICK, SAND, WOOD, MESA, WATER, SKY, CLOUD, METAL, ADOBE, MOSS, DUSK, RUST, LAMP, SAGE };

// The shade is clamped to 0..15 so that a too dark or too bright request stays inside its own
// ramp. C(WOOD, 4) gives 16 + 48 + 4 = 68. The result runs from 16 to 255, so it is never 0, the
// colour that Pic and Heart treat as blank.
uint8_t C(Ramp r, int shade)
{
    return uint8_t(16 + int(r) * 16 + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

// An 8-bit picture, stored row by row from the top without padding. It starts out blank unless a
// fill colour is given.
struct Pic {
    int32_t w, h;
    std::vector<uint8_t> px;
    Pic(int32_t w_, int32_t h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
    void Put(int32_t x, int32_t y, uint8_t c)
    {
        // Clipping here lets Fill and Frame take rectangles that overrun the picture; a width or
        // height of zero or less draws nothing.
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void Fill(int32_t x0, int32_t y0, int32_t ww, int32_t hh, uint8_t c)
    {
        for (int32_t y = y0; y < y0 + hh; ++y)
            for (int32_t x = x0; x < x0 + ww; ++x)
                Put(x, y, c);
    }
    void Frame(int32_t x0, int32_t y0, int32_t ww, int32_t hh, uint8_t c)
    {
        Fill(x0, y0, ww, 1, c);
        Fill(x0, y0 + hh - 1, ww, 1, c);
        Fill(x0, y0, 1, hh, c);
        Fill(x0 + ww - 1, y0, 1, hh, c);
    }
};

// Adds one cel as its own frame and a one-frame chor at the given index.
void AddCel(WaxDesc* d, const Pic& p, int32_t rawX, int32_t rawY, uint32_t flags, uint32_t chor)
{
    // Both indices are read before their push_back, so they name the entries about to be added.
    const uint32_t cell = uint32_t(d->cells.size());
    d->cells.push_back(WaxWriter_CelCell(p.px.data(), p.w, p.h, flags));
    const uint16_t frame = uint16_t(d->frames.size());
    d->frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{cell, rawX, rawY, 0}}});
    // Chors may arrive with gaps or out of order. The filler entries name frame 0 until a later
    // call replaces them: Interface adds chor 2 before chor 1.
    if (d->chors.size() <= chor)
        d->chors.resize(chor + 1, WaxChorDesc{1, 1, 3, {0, CHOR_OP_END, 0}});
    d->chors[chor] = WaxChorDesc{1, 1, 3, {frame, CHOR_OP_END, 0}};
}

// A figure in seven segments (bit 0 top, 1 upper right, 2 lower right,
// 3 bottom, 4 lower left, 5 upper left, 6 middle).
void Figure(Pic* p, int digit, uint8_t c)
{
    static const uint8_t segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = segments[digit % 10];
    // For a 12 x 16 figure t is 2 and mid is 8. The right strokes cover columns 9 and 10, so
    // column 11 stays blank and keeps neighbouring figures apart.
    const int32_t w = p->w, h = p->h, t = w / 5 > 1 ? w / 5 : 1, mid = h / 2;
    if (s & 0x01) p->Fill(1, 0, w - 2, t, c);
    if (s & 0x02) p->Fill(w - 1 - t, 1, t, mid - 1, c);
    if (s & 0x04) p->Fill(w - 1 - t, mid, t, h - mid - 1, c);
    if (s & 0x08) p->Fill(1, h - t, w - 2, t, c);
    if (s & 0x10) p->Fill(0, mid, t, h - mid - 1, c);
    if (s & 0x20) p->Fill(0, 1, t, mid - 1, c);
    if (s & 0x40) p->Fill(1, mid - t / 2, w - 2, t, c);
}

// Draws in two passes, first the solid shape, then its rim. Both colours must be nonzero, because
// 0 marks the outside.
Pic Heart(int32_t w, int32_t h, uint8_t fill, uint8_t edge)
{
    Pic p(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Two lobes over a point.
            const float u = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f, v = (float(y) + 0.5f) / float(h);
            // The lobes are centred at u = -0.5 and u = 0.5, both at v = 0.3.
            const float l = (u + 0.5f) * (u + 0.5f) + (v - 0.3f) * (v - 0.3f) * 1.8f;
            const float r = (u - 0.5f) * (u - 0.5f) + (v - 0.3f) * (v - 0.3f) * 1.8f;
            // The third test is the point: its half width shrinks from 0.91 at v = 0.3 to 0 at the
            // bottom.
            const bool inside = l < 0.26f || r < 0.26f || (v > 0.3f && std::fabs(u) < (1.0f - v) * 1.3f);
            if (inside)
                p.Put(x, y, fill);
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t c = p.px[size_t(y) * size_t(w) + size_t(x)];
            if (!c)
                continue;
            // Pixels on the picture's edge count as border at once, which also keeps the neighbour
            // reads below inside the picture.
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            for (int k = 0; k < 4 && !border; ++k) {
                const int32_t nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                border = p.px[size_t(ny) * size_t(w) + size_t(nx)] == 0;
            }
            // Recolouring in place is harmless: a rim pixel is still nonzero, so the pixels after
            // it don't take it for outside.
            if (border)
                p.Put(x, y, edge);
        }
    return p;
}

// Recolours the badge while keeping its shading. A pixel of 156 has shade (156 - 16) % 16 = 12 and
// becomes 236 in LAMP. Zero pixels stay blank, and METAL keeps the badge's own colours.
Pic Star(int32_t size, Ramp ramp)
{
    std::vector<uint8_t> px = WaxArt_Badge(size, size, false);
    Pic p(size, size);
    for (size_t i = 0; i < px.size(); ++i)
        if (px[i])
            p.px[i] = ramp == METAL ? px[i] : C(ramp, (px[i] - 16) % 16);
    return p;
}

// Sizes and offsets are integer divisions by k, so k = 2 gives a 320 x 20 bar. The pictures here
// have no blank pixels and are added without the transparent flag.
void Interface(WaxDesc* d, int32_t k)   // k = 1 full size, 2 half size
{
    const int32_t w = 640 / k, h = 40 / k;
    Pic bar(w, h, C(WOOD, 4));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x / (8 / k) + y / (4 / k)) % 2 == 0)
                bar.Put(x, y, C(WOOD, 5));
    bar.Fill(0, 0, w, 1, C(SAND, 12));
    bar.Fill(0, 1, w, 1, C(WOOD, 9));
    bar.Frame(0, 0, w, h, C(WOOD, 1));
    // This offset puts the middle of the bar's bottom edge at the insertion point.
    AddCel(d, bar, -w / 2, -h, 0, 0);
    // The gauge frame on the left of the bar, and the two bars inside it.
    const int32_t fx = -300 / k, fy = -34 / k, fw = 140 / k, fh = 26 / k;
    Pic frame(fw, fh, C(STONE, 1));
    frame.Frame(0, 0, fw, fh, C(METAL, 12));
    frame.Frame(1, 1, fw - 2, fh - 2, C(METAL, 6));
    AddCel(d, frame, fx, fy, 0, 2);
    // At full size this is 134 x 20, inset by 3 on each side. At half size 3 / 2 rounds down to 1,
    // giving 67 x 10 with 1 pixel left over at the left and 2 at the right.
    Pic percent(fw - 6 / k, fh - 6 / k, C(MOSS, 10));
    percent.Fill(0, 0, percent.w, 2 / k > 0 ? 2 / k : 1, C(MOSS, 14));
    AddCel(d, percent, fx + 3 / k, fy + 3 / k, 0, 1);
    // Same size and place as the percentage bar, so either fits the gauge frame.
    Pic timer(fw - 6 / k, fh - 6 / k, C(RUST, 11));
    timer.Fill(0, 0, timer.w, 2 / k > 0 ? 2 / k : 1, C(LAMP, 14));
    AddCel(d, timer, fx + 3 / k, fy + 3 / k, 0, 3);
}

}  // namespace

// The output is cleared first, so an unknown kind returns false and leaves an empty description.
bool HudArt_Build(const std::string& kind, WaxDesc* out)
{
    *out = WaxDesc{};
    const uint32_t T = CELL_TRANSPARENT;
    if (kind == "interfac") {
        Interface(out, 1);
    } else if (kind == "interflr") {
        Interface(out, 2);
    } else if (kind == "intheart") {
        AddCel(out, Heart(16, 14, C(RUST, 6), C(RUST, 13)), -8, -14, T, 0);
        AddCel(out, Heart(16, 14, C(RUST, 12), C(BRICK, 3)), -8, -14, T, 1);
        AddCel(out, Heart(16, 14, C(STONE, 5), C(STONE, 11)), -8, -14, T, 2);
    } else if (kind == "numbers") {
        // An empty picture, so a leading zero shows nothing.
        AddCel(out, Pic(12, 16), -6, -16, T, 0);
        for (int d = 1; d <= 9; ++d) {
            Pic p(12, 16);
            Figure(&p, d, C(LAMP, 15));
            AddCel(out, p, -6, -16, T, uint32_t(d));
        }
        for (int d = 0; d <= 9; ++d) {
            Pic p(12, 16);
            // A shade darker than the leading figures; figure 7 becomes chor 17.
            Figure(&p, d, C(LAMP, 12));
            AddCel(out, p, -6, -16, T, uint32_t(10 + d));
        }
    } else if (kind == "hbadge") {
        AddCel(out, Star(32, METAL), 0, 0, T, 0);
    } else if (kind == "sheriff") {
        const Ramp ramps[4] = {WOOD, METAL, LAMP, SKY};
        for (uint32_t i = 0; i < 4; ++i)
            AddCel(out, Star(28, ramps[i]), 0, 0, T, i);
    } else if (kind == "croshair") {
        // Each arm is 4 pixels long, leaving a gap around the centre pixel (5, 5), which the
        // offset of -5 puts on the insertion point.
        Pic p(11, 11);
        p.Fill(5, 0, 1, 4, C(LAMP, 15));
        p.Fill(5, 7, 1, 4, C(LAMP, 15));
        p.Fill(0, 5, 4, 1, C(LAMP, 15));
        p.Fill(7, 5, 4, 1, C(LAMP, 15));
        AddCel(out, p, -5, -5, T, 0);
    } else if (kind == "cursor") {
        // The pointer: an arrow of 11 x 16 pixels, its tip at the hot spot,
        // white (255) with a dark rim (1).
        static const char* const arrow[16] = {
            "1..........", "11.........", "1F1........", "1FF1.......", "1FFF1......", "1FFFF1.....",
            "1FFFFF1....", "1FFFFFF1...", "1FFFFFFF1..", "1FFFFFFFF1.", "1FFFFF11111", "1FF1FF1....",
            "1F1.1FF1...", "11..1FF1...", "1....1FF1..", ".....1111..",
        };
        Pic p(11, 16);
        // Each arrow string must hold 11 characters, since x runs to 10.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 11; ++x)
                p.Put(x, y, arrow[y][x] == '1' ? 1 : arrow[y][x] == 'F' ? 255 : 0);
        AddCel(out, p, 0, 0, T, 0);
    } else if (kind == "weapon") {
        // A long gun seen from behind, rising from the bottom of the view.
        Pic gun(96, 120);
        for (int32_t y = 0; y < 120; ++y) {
            // The gun widens from 12 pixels at the top to 50 at the bottom, within the 96
            // available.
            const int32_t half = 6 + y / 6;
            gun.Fill(48 - half, y, 2 * half, 1, C(METAL, 4 + y / 20));
        }
        // Drawn after the body, which would otherwise cover it.
        gun.Fill(44, 0, 8, 30, C(METAL, 10));
        AddCel(out, gun, -48, -120, T, 0);
        Pic unlit(6, 12, C(METAL, 5));
        Pic lit(6, 12, C(LAMP, 13));
        // Going from chor 0 to 11 makes AddCel fill chors 1 to 10 with frame 0, the gun itself.
        AddCel(out, unlit, -3, -12, T, 11);
        AddCel(out, lit, -3, -12, T, 12);
    } else if (kind == "item") {
        Pic icon(24, 20, C(SKY, 9));
        icon.Frame(0, 0, 24, 20, C(SKY, 14));
        AddCel(out, icon, -12, -20, T, 0);
        AddCel(out, icon, 0, -20, T, 1);
        for (uint32_t chor : {2u, 3u, 4u}) {
            Pic slot(28, 24, C(SKY, chor == 2 ? 11 : 6));
            slot.Frame(0, 0, 28, 24, C(LAMP, chor == 2 ? 15 : 8));
            // The slots are 28 wide, so these offsets span -46..-19, -14..13 and 18..45, with 4
            // pixels between neighbours.
            const int32_t dx = chor == 2 ? -14 : chor == 3 ? -46 : 18;
            AddCel(out, slot, dx, -24, T, chor);
        }
    } else {
        return false;
    }
    return true;
}
