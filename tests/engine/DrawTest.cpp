#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Shade.h"
#include "engine/View.h"

namespace {

// A column of eight rows in a buffer four pixels wide; every pixel starts
// at 200 + row so that untouched pixels are visible.
struct ColumnFixture {
    static constexpr int kPitch = 4;
    static constexpr int kRows = 8;
    uint8_t buf[kPitch * kRows];
    uint8_t tex[128];
    uint8_t shade[256];
    std::vector<uint8_t> effect;

    ColumnFixture() : effect(16 * 256)
    {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kPitch; ++c)
                buf[r * kPitch + c] = uint8_t(200 + r);
        for (int i = 0; i < 128; ++i)
            tex[i] = uint8_t(100 + i);
        for (int i = 0; i < 256; ++i)
            shade[i] = uint8_t(255 - i);
        for (int m = 0; m < 16; ++m)
            for (int p = 0; p < 256; ++p)
                effect[m * 256 + p] = uint8_t((m * 16 + p) & 0xFF);
        std::memset(&g_draw, 0, sizeof(g_draw));
        g_draw.pitch = kPitch;
        g_draw.columnTop = buf + 1;   // column 1, row 0
        g_draw.texColumn = tex;
        g_draw.shade = shade;
        g_draw.effect = effect.data();
        g_draw.vMask = 0xFFFFFFFFu;
    }
    // Column 1, rows top to bottom.
    std::vector<int> Column() const
    {
        std::vector<int> out;
        for (int r = 0; r < kRows; ++r)
            out.push_back(buf[r * kPitch + 1]);
        return out;
    }
};

TEST(DrawColumn, DrawsBottomUpAndWraps)
{
    struct Case {
        const char* name;
        DrawFunc fn;
        int count;
        int32_t v, vStep;
        uint32_t vMask;
        std::vector<uint8_t> texPatch;   // pairs (index, value)
        std::vector<int> expect;         // rows 0..7, top to bottom
    };
    const int32_t one = 65536;
    const Case cases[] = {
        // One pixel: the top pixel gets texel row v >> 16.
        {"run of one", Draw_ColumnUnlit, 1, 5 * one + 0xFFFF, one, 127, {}, {200, 201, 202, 203, 204, 205, 206, 105}},
        {"empty run", Draw_ColumnUnlit, 0, 0, one, 127, {}, {200, 201, 202, 203, 204, 205, 206, 207}},
        {"negative run", Draw_ColumnLit, -3, 0, one, 127, {}, {200, 201, 202, 203, 204, 205, 206, 207}},
        // Bottom pixel first: rows 7, 6, 5 get texels 0, 1, 2.
        {"three unlit", Draw_ColumnUnlit, 3, 0, one, 127, {}, {200, 201, 202, 203, 204, 102, 101, 100}},
        {"half steps", Draw_ColumnUnlit, 4, one / 2, one / 2, 127, {}, {200, 201, 202, 203, 102, 101, 101, 100}},
        {"lit", Draw_ColumnLit, 2, 3 * one, one, 127, {}, {200, 201, 202, 203, 204, 205, 255 - 104, 255 - 103}},
        // v reaches 64.0 under mask 63: row 0 again.
        {"wrap at 64", Draw_ColumnUnlit, 3, 63 * one, one, 63, {}, {200, 201, 202, 203, 204, 101, 100, 163}},
        {"negative v wraps", Draw_ColumnUnlit, 2, -one, one, 63, {}, {200, 201, 202, 203, 204, 205, 100, 163}},
        // Colour 0 keeps the pixel behind.
        {"masked", Draw_ColumnMasked, 3, 0, one, 127, {1, 0}, {200, 201, 202, 203, 204, 102, 206, 100}},
        {"masked lit", Draw_ColumnMaskedLit, 3, 0, one, 127, {0, 0}, {200, 201, 202, 203, 204, 255 - 102, 255 - 101, 207}},
        // Effect colours 1..15 read effect[t * 256 + pixel]; 16 is a colour.
        {"effect 15", Draw_ColumnMaskedEffect, 2, 0, one, 127, {0, 15, 1, 16},
         {200, 201, 202, 203, 204, 205, 16, (15 * 16 + 207) & 0xFF}},
        {"effect lit", Draw_ColumnEffectLit, 2, 0, one, 127, {0, 3, 1, 16},
         {200, 201, 202, 203, 204, 205, 255 - 16, (3 * 16 + 207) & 0xFF}},
        {"effect", Draw_ColumnEffect, 2, 0, one, 127, {0, 0, 1, 2},
         {200, 201, 202, 203, 204, 205, (2 * 16 + 206) & 0xFF, 207}},
        // Tints: colours 16.. become effect map 1 or 5 over the pixel behind.
        {"tint 1", Draw_ColumnTint1, 3, 0, one, 127, {0, 40, 1, 2, 2, 0},
         {200, 201, 202, 203, 204, 205, (2 * 16 + 206) & 0xFF, (16 + 207) & 0xFF}},
        {"tint 5", Draw_ColumnTint5, 1, 0, one, 127, {0, 40}, {200, 201, 202, 203, 204, 205, 206, (5 * 16 + 207) & 0xFF}},
        // Sprites skip the pixels whose v is still negative, then read
        // without wrapping: -1.5 with step 1.0 skips two pixels.
        {"sprite skips", Draw_ColumnSprite, 4, -one - one / 2, one, 0xFFFFFFFFu, {},
         {200, 201, 202, 203, 101, 100, 206, 207}},
        {"sprite lit skips all", Draw_ColumnSpriteLit, 2, -5 * one, one, 0xFFFFFFFFu, {},
         {200, 201, 202, 203, 204, 205, 206, 207}},
        {"sprite lit", Draw_ColumnSpriteLit, 2, 0, one, 0xFFFFFFFFu, {1, 0},
         {200, 201, 202, 203, 204, 205, 206, 255 - 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnFixture f;
        for (size_t i = 0; i + 1 < c.texPatch.size(); i += 2)
            f.tex[c.texPatch[i]] = c.texPatch[i + 1];
        // Runs end at the bottom row of the column.
        const int count = c.count > 0 ? c.count : 0;
        g_draw.columnTop = f.buf + (ColumnFixture::kRows - count) * ColumnFixture::kPitch + 1;
        if (c.count <= 0)
            g_draw.columnTop = f.buf + 1;
        g_draw.count = c.count;
        g_draw.v = c.v;
        g_draw.vStep = c.vStep;
        g_draw.vMask = c.vMask;
        c.fn();
        EXPECT_EQ(f.Column(), c.expect);
        // Neighbouring columns are never touched.
        for (int r = 0; r < ColumnFixture::kRows; ++r) {
            EXPECT_EQ(f.buf[r * 4 + 0], 200 + r);
            EXPECT_EQ(f.buf[r * 4 + 2], 200 + r);
        }
    }
}

// Every variant of the twelve slots gives the pixels of its reference kind,
// for the three pitch kinds and random registers (wrapping steps included).
TEST(DrawColumn, SlotVariantsMatchReference)
{
    struct Ref {
        int slot;
        DrawFunc reference;
        uint32_t mask;
    };
    const Ref refs[] = {
        {DRAW_COLUMN_LIT, Draw_ColumnLit, 0}, {DRAW_COLUMN_LIT512, Draw_ColumnLit, 511},
        {DRAW_COLUMN_LIT256, Draw_ColumnLit, 255}, {DRAW_COLUMN_LIT128, Draw_ColumnLit, 127},
        {DRAW_COLUMN_LIT64, Draw_ColumnLit, 63}, {DRAW_COLUMN_UNLIT, Draw_ColumnUnlit, 0},
        {DRAW_COLUMN_UNLIT512, Draw_ColumnUnlit, 511}, {DRAW_COLUMN_UNLIT256, Draw_ColumnUnlit, 255},
        {DRAW_COLUMN_UNLIT128, Draw_ColumnUnlit, 127}, {DRAW_COLUMN_UNLIT64, Draw_ColumnUnlit, 63},
        {DRAW_COLUMN_MASKED_LIT, Draw_ColumnMaskedLit, 0}, {DRAW_COLUMN_SPRITE_LIT, Draw_ColumnSpriteLit, 0},
    };
    std::mt19937 rng(7);
    std::vector<uint8_t> tex(512), shade(256);
    for (auto& t : tex)
        t = uint8_t(rng() % 8 == 0 ? 0 : rng());
    for (auto& s : shade)
        s = uint8_t(rng());
    const int widths[3] = {333, 320, 640};
    for (int kind = 0; kind < 3; ++kind) {
        const int w = widths[kind];
        const int h = 40;
        for (const Ref& r : refs) {
            DrawFunc variant = Draw_SlotVariant(kind, r.slot);
            ASSERT_NE(variant, nullptr);
            for (int trial = 0; trial < 40; ++trial) {
                SCOPED_TRACE(::testing::Message() << "width " << w << " slot " << r.slot << " trial " << trial);
                std::vector<uint8_t> a(size_t(w) * h, 7), b(size_t(w) * h, 7);
                std::memset(&g_draw, 0, sizeof(g_draw));
                g_draw.pitch = w;
                g_draw.count = int32_t(rng() % (h + 1));
                const int col = int(rng() % w);
                const uint32_t mask = r.mask ? r.mask : (r.slot == DRAW_COLUMN_SPRITE_LIT ? 0xFFFFFFFFu : 31u);
                g_draw.vMask = mask;
                if (r.slot == DRAW_COLUMN_SPRITE_LIT) {
                    g_draw.v = int32_t(rng() % (8 << 16)) - (4 << 16);
                    g_draw.vStep = int32_t(rng() % (2 << 16));
                } else {
                    g_draw.v = int32_t(rng());
                    g_draw.vStep = int32_t(rng()) >> 8;
                }
                g_draw.texColumn = tex.data();
                g_draw.shade = shade.data();
                g_draw.columnTop = a.data() + col;
                r.reference();
                g_draw.columnTop = b.data() + col;
                g_draw.pitch = kind == 0 ? w : 12345;   // built-in pitches ignore the register
                variant();
                ASSERT_EQ(a, b);
            }
        }
    }
}

TEST(DrawColumn, SelectForWidthFillsSlotsAndPitch)
{
    const struct {
        int32_t width;
        int kind;
    } cases[] = {{640, 2}, {320, 1}, {400, 0}, {1920, 0}};
    for (const auto& c : cases) {
        Draw_SelectWidth(c.width);
        EXPECT_EQ(g_draw.pitch, c.width);
        for (int s = 1; s < DRAW_SLOT_COUNT; ++s)
            EXPECT_EQ(g_drawSlots[s], Draw_SlotVariant(c.kind, s)) << c.width << " slot " << s;
    }
    const struct {
        uint32_t mask;
        bool lit;
        int slot;
    } slots[] = {{511, true, 2}, {255, true, 3}, {127, true, 4}, {63, true, 5}, {31, true, 1},
                 {511, false, 7}, {255, false, 8}, {127, false, 9}, {63, false, 10}, {1023, false, 6}};
    for (const auto& s : slots)
        EXPECT_EQ(Draw_OpaqueSlot(s.mask, s.lit), s.slot) << s.mask << " " << s.lit;
}

TEST(DrawPolyColumn, TexturedAndGouraud)
{
    ColumnFixture f;
    // A texture of 4 columns of 8 texels: texel (c, r) = 10 c + r.
    uint8_t tex[32];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r)
            tex[c * 8 + r] = uint8_t(10 * c + r);
    std::vector<uint8_t> map(32 * 256);
    for (int l = 0; l < 32; ++l)
        for (int i = 0; i < 256; ++i)
            map[l * 256 + i] = uint8_t(l * 7 + i);
    g_draw.texColumn = tex;
    g_draw.texRowShift = 3;
    g_draw.count = 3;
    g_draw.columnTop = f.buf + 5 * 4 + 1;
    g_draw.u = 1 << 16;
    g_draw.uStep = 1 << 16;
    g_draw.v = 2 << 16;
    g_draw.vStep = 1 << 16;
    Draw_PolyColumn();
    // Bottom up: (1,2), (2,3), (3,4).
    EXPECT_EQ(f.Column(), (std::vector<int>{200, 201, 202, 203, 204, 34, 23, 12}));
    Draw_PolyColumnLit();
    EXPECT_EQ(f.Column(), (std::vector<int>{200, 201, 202, 203, 204, 255 - 34, 255 - 23, 255 - 12}));

    // Gouraud with dither: the phase starts all ones, so the bottom pixel
    // uses light - dither (level 3), the next the light (6), then 5, 8.
    g_draw.colourMap = map.data();
    g_draw.flatColour = 9;
    g_draw.light = 5 << 16;
    g_draw.lightStep = 1 << 16;
    g_draw.ditherAmount = 2 << 16;
    g_draw.ditherPhase = 0xFFFFFFFFu;
    g_draw.count = 4;
    g_draw.columnTop = f.buf + 4 * 4 + 1;
    Draw_PolyColumnGouraud();
    auto lv = [&](int l, int c) { return int(uint8_t(l * 7 + c)); };
    EXPECT_EQ(f.Column(), (std::vector<int>{200, 201, 202, 203, lv(8, 9), lv(5, 9), lv(6, 9), lv(3, 9)}));
    // A dither that would go below 0 leaves the light as it is.
    g_draw.light = 1 << 16;
    g_draw.lightStep = 0;
    g_draw.ditherAmount = 2 << 16;
    g_draw.ditherPhase = 0xFFFFFFFFu;
    g_draw.count = 1;
    g_draw.columnTop = f.buf + 1;
    Draw_PolyColumnTexGouraud();
    EXPECT_EQ(f.buf[1], lv(1, tex[1 * 8 + 2]));
    g_draw.flatColour = 77;
    g_draw.count = 2;
    Draw_PolyColumnFlat();
    EXPECT_EQ(f.buf[1], 77);
    EXPECT_EQ(f.buf[5], 77);
}

// A 64 x 64 texture whose texel (row v, column u) is (v * 3 + u) & 0xFF,
// row-major.
struct SpanFixture {
    std::vector<uint8_t> tex = std::vector<uint8_t>(64 * 64);
    uint8_t shade[256];
    uint8_t row[80];
    SpanFixture()
    {
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u)
                tex[v * 64 + u] = uint8_t((v * 3 + u) & 0xFF);
        for (int i = 0; i < 256; ++i)
            shade[i] = uint8_t(i ^ 0x5A);
        std::memset(row, 1, sizeof(row));
        std::memset(&g_draw, 0, sizeof(g_draw));
        g_draw.spanTexture = tex.data();
        g_draw.spanShade = shade;
        g_draw.spanLeft = row + 8;
    }
    int Texel(int32_t u, int32_t v) const { return tex[((v >> 16) & 63) * 64 + ((u >> 16) & 63)]; }
};

TEST(DrawSpan, Span64RightToLeft)
{
    const int32_t one = 65536;
    SpanFixture f;
    g_draw.spanLength = 3;
    g_draw.spanU = 10 * one;
    g_draw.spanDu = one;
    g_draw.spanV = 2 * one;
    g_draw.spanDv = -one;
    Draw_Span64();
    // Rightmost pixel (10 + 2 = row 8 + 2) takes (u 10, v 2).
    EXPECT_EQ(f.row[10], f.Texel(10 * one, 2 * one));
    EXPECT_EQ(f.row[9], f.Texel(11 * one, 1 * one));
    EXPECT_EQ(f.row[8], f.Texel(12 * one, 0));
    EXPECT_EQ(f.row[7], 1);
    EXPECT_EQ(f.row[11], 1);
    // u and v wrap at 64 and below 0.
    g_draw.spanLength = 2;
    g_draw.spanU = 63 * one;
    g_draw.spanV = 0;
    Draw_Span64Lit();
    EXPECT_EQ(f.row[9], f.shade[f.Texel(63 * one, 0)]);
    EXPECT_EQ(f.row[8], f.shade[f.Texel(0, 63 * one)]);
    g_draw.spanFill = 42;
    g_draw.spanLength = 5;
    Draw_SpanFill();
    EXPECT_EQ(std::string(f.row + 7, f.row + 14), std::string("\x01\x2a\x2a\x2a\x2a\x2a\x01"));
    g_draw.spanLength = 0;
    g_draw.spanFill = 99;
    Draw_SpanFill();
    EXPECT_EQ(f.row[8], 42);
}

// The plain and the wide flat spans give the same pixels for every length
// (the single pixel keeps u and v unchanged) and for wrapping coordinates.
TEST(DrawSpan, WidePathMatchesPlain)
{
    std::mt19937 rng(11);
    SpanFixture f;
    for (auto& t : f.tex)
        t = uint8_t(rng());
    const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 70};
    for (int lit = 0; lit < 2; ++lit) {
        for (int len : lengths) {
            for (int trial = 0; trial < 20; ++trial) {
                SCOPED_TRACE(::testing::Message() << "lit " << lit << " length " << len << " trial " << trial);
                g_draw.spanLength = len;
                g_draw.spanU = int32_t(rng());
                g_draw.spanV = int32_t(rng());
                g_draw.spanDu = int32_t(rng()) >> (trial % 2 ? 4 : 12);
                g_draw.spanDv = int32_t(rng()) >> (trial % 2 ? 4 : 12);
                uint8_t a[80], b[80];
                std::memset(a, 3, sizeof(a));
                std::memset(b, 3, sizeof(b));
                g_draw.spanLeft = a + 4;
                lit ? Draw_Span64LitPlain() : Draw_Span64Plain();
                g_draw.spanLeft = b + 4;
                Draw_SetWide(1);
                lit ? Draw_Span64Lit() : Draw_Span64();
                ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
                if (len == 1) {
                    const int t = f.Texel(g_draw.spanU, g_draw.spanV);
                    EXPECT_EQ(a[4], lit ? f.shade[t] : t);
                }
            }
        }
    }
    EXPECT_EQ(Draw_SetWide(0), 0);
    EXPECT_EQ(Draw_GetWide(), 0);
    EXPECT_EQ(Draw_SetWide(9), Draw_SetWide(1));
}

TEST(DrawSpan, MaskedAndOverlay)
{
    const int32_t one = 65536;
    SpanFixture f;
    // Masked: index (u >> 16) & (mask & 63) + (v >> 10) & (mask & ~63).
    f.tex[5 * 64 + 7] = 0;
    g_draw.spanIndexMask = 0xFFF;
    g_draw.spanLength = 2;
    g_draw.spanU = 6 * one;
    g_draw.spanDu = one;
    g_draw.spanV = 5 * one;
    g_draw.spanDv = 0;
    Draw_SpanMasked();
    EXPECT_EQ(f.row[9], f.tex[5 * 64 + 6]);
    EXPECT_EQ(f.row[8], 1);   // texel 0 keeps the pixel
    // A narrower mask folds u into 0..7 and v into rows 0..7.
    g_draw.spanIndexMask = (7 << 6) | 7;
    g_draw.spanLength = 1;
    g_draw.spanU = 13 * one;
    g_draw.spanV = 12 * one;
    Draw_SpanMaskedLit();
    EXPECT_EQ(f.row[8], f.shade[f.tex[4 * 64 + 5]]);

    // Overlay: drawn only inside 0 <= u, v < size, texel (v, u) of 128 x 128.
    std::vector<uint8_t> ov(128 * 128);
    for (int i = 0; i < 128 * 128; ++i)
        ov[i] = uint8_t(i % 251 + 1);
    ov[3 * 128 + 2] = 0;
    std::memset(f.row, 1, sizeof(f.row));
    g_draw.overlayTexture = ov.data();
    g_draw.overlaySize = 4;
    g_draw.spanLength = 6;
    g_draw.overlayU = 5 * one;   // right end outside the square
    g_draw.overlayDu = -one;
    g_draw.overlayV = 3 * one;
    g_draw.overlayDv = 0;
    Draw_SpanOverlay();
    // Pixels right to left have u = 5, 4, 3, 2, 1, 0.
    EXPECT_EQ(f.row[13], 1);
    EXPECT_EQ(f.row[12], 1);
    EXPECT_EQ(f.row[11], ov[3 * 128 + 3]);
    EXPECT_EQ(f.row[10], 1);   // texel 0
    EXPECT_EQ(f.row[9], ov[3 * 128 + 1]);
    EXPECT_EQ(f.row[8], ov[3 * 128 + 0]);
    g_draw.overlayV = -1;   // just above the square
    std::memset(f.row, 1, sizeof(f.row));
    Draw_SpanOverlayLit();
    for (int i = 8; i < 14; ++i)
        EXPECT_EQ(f.row[i], 1);
    g_draw.overlayV = 0;
    g_draw.spanLength = 1;
    g_draw.overlayU = 1 * one;
    Draw_SpanOverlayLit();
    EXPECT_EQ(f.row[8], f.shade[ov[1]]);
}

// Sloped spans evaluate the plane exactly at the first pixel of every chunk
// of 16 and step linearly in between.
TEST(DrawSpan, SlopedChunks)
{
    SpanFixture f;
    for (int u = 0; u < 64; ++u)
        f.tex[u] = uint8_t(u);   // row 0: texel = u
    uint8_t row[80];
    std::memset(row, 0xEE, sizeof(row));
    // u = E nu / w - Cu with w growing: the division makes u non-linear, so
    // a chunk start re-evaluated exactly differs from the linear guess.
    g_draw.spanLeft = row;
    g_draw.spanLength = 40;
    g_draw.slopeW = 1.0f;
    g_draw.slopeGxc = 0.05f;
    g_draw.slopeNu = 0.0f;
    g_draw.slopeD1x = 1.0f;
    g_draw.slopeNv = 0.0f;
    g_draw.slopeD2x = 0.0f;
    g_draw.slopeE = 1.0f;
    g_draw.slopeCu = 0.0f;
    g_draw.slopeCv = 0.0f;
    g_draw.chunkSize = 16;
    Draw_SpanSloped();
    for (int start : {0, 16, 32}) {
        // w and nu at the chunk start are sums of 16-pixel steps.
        float w = 1.0f, nu = 0.0f;
        for (int k = 0; k < start / 16; ++k) {
            w += 0.05f * 16.0f;
            nu += 1.0f * 16.0f;
        }
        const int32_t u = Math_FloatToInt((1.0f * nu * (1.0f / w) - 0.0f) * 65536.0f);
        EXPECT_EQ(row[start], (u >> 16) & 63) << start;
    }
    EXPECT_EQ(row[40], 0xEE);
    // Nothing for an empty span.
    g_draw.spanLength = 0;
    row[0] = 0xEE;
    Draw_SpanSloped();
    EXPECT_EQ(row[0], 0xEE);
}

TEST(RLE, DecodeLine)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> src;
        int32_t count;
        std::vector<uint8_t> expect;
        int32_t read;
    };
    const Case cases[] = {
        {"run of three", {0x05, 0x07}, 3, {7, 7, 7}, 2},
        {"copy of three", {0x04, 1, 2, 3}, 3, {1, 2, 3}, 4},
        {"run cut to two", {0x05, 0x07}, 2, {7, 7}, 2},
        {"copy then run", {0x02, 9, 8, 0x03, 5}, 4, {9, 8, 5, 5}, 5},
        {"longest run", {0xFF, 4}, 128, std::vector<uint8_t>(128, 4), 2},
        // A source that ends early leaves the rest of the line 0.
        {"truncated copy", {0x06, 1, 2}, 5, {1, 2, 0, 0, 0}, 3},
        {"truncated run", {0x05}, 3, {0, 0, 0}, 1},
        {"empty source", {}, 2, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dst(size_t(c.count) + 2, 0xAB);
        const int32_t read = RLE_DecodeLine(dst.data(), c.src.data(), c.count, int32_t(c.src.size()));
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + c.count), c.expect);
        EXPECT_EQ(dst[size_t(c.count)], 0xAB);
    }
}

}   // namespace
