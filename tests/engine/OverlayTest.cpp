// Wall and flat overlays, the rippled flat and the depth-strip picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/GameClock.h"
#include "devices/DisplayPalette.h"
#include "engine/StripView.h"
#include "engine/WallSeg.h"
#include "tests/engine/EngineFixture.h"

namespace {

using engine_test::EngineFixture;
using engine_test::kUnwritten;
using engine_test::Texture;

class OverlayTest : public EngineFixture {
protected:
    // Counts the pixels of the frame that differ from `base`, and those of
    // them outside the rectangle [x0, x1] x [y0, y1].
    static void Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& base, int w, int x0, int x1, int y0,
                     int y1, int* changed, int* outside)
    {
        *changed = *outside = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != base[i]) {
                const int x = int(i % size_t(w)), y = int(i / size_t(w));
                ++*changed;
                *outside += x < x0 || x > x1 || y < y0 || y > y1;
            }
    }
};

// From the room's centre looking north at its north wall (5 units ahead),
// a 16 x 16 texel overlay (2 x 2 units) 32 texels along the wall and 32
// texels over the floor covers columns 128..192 and rows 68..132 at 320 x 200.
TEST_F(OverlayTest, WallOverlayIsDrawnOnceWhereItsOffsetsPlaceIt)
{
    Level* level = Room();
    Sector* room = &level->sectors[0];
    Wall* north = &room->walls[WORLDBUILD_BOX_NORTH];
    View* v = MakeView(320, 200);
    const std::vector<uint8_t> plain = Render(v, room, 5, 5, 5, 0);

    Texture plate(16, 16, 4, 0);
    plate.Fill(250);
    north->textures[WALL_TEX_OVERLAY] = plate.Word();
    north->texU[WALL_TEX_OVERLAY] = 32.0f;
    north->texV[WALL_TEX_OVERLAY] = -32.0f;
    // Full bright: the plate's own colour.
    north->flags1 |= RWALL_OVERLAY_BRIGHT;
    const std::vector<uint8_t> bright = Render(v, room, 5, 5, 5, 0);
    int changed, outside;
    Diff(bright, plain, 320, 127, 193, 67, 133, &changed, &outside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, 60 * 60);
    EXPECT_EQ(bright[100 * 320 + 160], 250);
    EXPECT_EQ(bright[100 * 320 + 124], plain[100 * 320 + 124]);   // left of x = 4
    EXPECT_EQ(bright[100 * 320 + 196], plain[100 * 320 + 196]);   // right of x = 6
    EXPECT_EQ(bright[64 * 320 + 160], plain[64 * 320 + 160]);     // above 6 units
    EXPECT_EQ(bright[136 * 320 + 160], plain[136 * 320 + 160]);   // below 4 units

    // Lit like the wall: the same square, in the colour map's row.
    north->flags1 &= ~uint32_t(RWALL_OVERLAY_BRIGHT);
    const std::vector<uint8_t> lit = Render(v, room, 5, 5, 5, 0);
    Diff(lit, plain, 320, 127, 193, 67, 133, &changed, &outside);
    EXPECT_EQ(outside, 0);
    EXPECT_NE(lit[100 * 320 + 160], 250);
    EXPECT_LT(lit[100 * 320 + 160], 250);

    // Texel 0 leaves the wall: the left half of the plate is see-through.
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 16; ++r)
            plate.pixels[size_t(c) * 16 + r] = 0;
    plate.info.flags = 8;
    north->flags1 |= RWALL_OVERLAY_BRIGHT;
    const std::vector<uint8_t> holes = Render(v, room, 5, 5, 5, 0);
    Diff(holes, plain, 320, 159, 193, 67, 133, &changed, &outside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, 28 * 60);
    north->textures[WALL_TEX_OVERLAY] = 0;
    EXPECT_EQ(Render(v, room, 5, 5, 5, 0), plain);
}

// An overlay taller than the wall is cut at the wall's top, and one with
// see-through texels is read only inside its columns (no texel above its
// last row is read, which the sanitiser would see).
TEST_F(OverlayTest, TallOverlayIsCutToItsPart)
{
    Level* level = Room();
    Sector* room = &level->sectors[0];
    Wall* north = &room->walls[WORLDBUILD_BOX_NORTH];
    View* v = MakeView(320, 200);
    Texture mast(16, 256, 8, 0);
    mast.Fill(250);
    mast.pixels[0] = 0;
    mast.info.flags = 8;
    north->textures[WALL_TEX_OVERLAY] = mast.Word();
    north->texU[WALL_TEX_OVERLAY] = 32.0f;
    north->texV[WALL_TEX_OVERLAY] = -8.0f;
    north->flags1 |= RWALL_OVERLAY_BRIGHT;
    for (uint16_t pitch : {uint16_t(0), uint16_t(1500), uint16_t(16384 - 1500)}) {
        const std::vector<uint8_t> f = Render(v, room, 5, 5, 5, 0, pitch);
        int column = 0;
        for (int y = 0; y < 200; ++y)
            column += f[size_t(y) * 320 + 160] == 250;
        EXPECT_GT(column, 20) << pitch;
        EXPECT_EQ(std::count(f.begin(), f.end(), kUnwritten), 0);
    }
}

// A 32 x 32 floor overlay (stored in 32-texel columns, so drawn from a padded
// copy) at offsets x 7, z 3 lies on x in (3, 7], z in [3, 7) and shows once.
TEST_F(OverlayTest, FloorOverlayShowsOnceInItsSquare)
{
    Level* level = Room();
    Sector* room = &level->sectors[0];
    room->flags1 |= RSEC_FLOOR_UNLIT;   // the texels' own colours
    View* v = MakeView(320, 200);
    const std::vector<uint8_t> plain = Render(v, room, 5, 1.5f, 0.5f, 0);
    Texture decal(32, 32, 5, 0);
    decal.Fill(250);
    room->textures[SECTOR_TEX_FLOOR_OVERLAY] = decal.Word();
    room->texU[SECTOR_TEX_FLOOR_OVERLAY] = 7.0f;
    room->texV[SECTOR_TEX_FLOOR_OVERLAY] = 3.0f;
    const std::vector<uint8_t> f = Render(v, room, 5, 1.5f, 0.5f, 0);
    // Row of z = 5 (4.5 ahead, 1.5 under the eye): 100 + 160 x 1.5 / 4.5.
    EXPECT_EQ(f[153 * 320 + 160], 250);
    EXPECT_NE(f[153 * 320 + 20], 250);    // x = 1: left of the square
    EXPECT_NE(f[128 * 320 + 160], 250);   // z = 9: beyond it (not tiled)
    int changed = 0, aboveHorizon = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] != plain[i]) {
            ++changed;
            aboveHorizon += i < 100 * 320;
            EXPECT_EQ(f[i], 250);
        }
    EXPECT_GT(changed, 2000);
    EXPECT_EQ(aboveHorizon, 0);

    // A texel 0 shows the floor; a 128-wide overlay is read in place.
    decal.Fill(0);
    decal.info.flags = 8;
    EXPECT_EQ(Render(v, room, 5, 1.5f, 0.5f, 0), plain);
    Texture big(128, 128, 7, 0);
    big.Fill(250);
    room->textures[SECTOR_TEX_FLOOR_OVERLAY] = big.Word();
    const std::vector<uint8_t> g = Render(v, room, 5, 1.5f, 0.5f, 0);
    EXPECT_EQ(g[128 * 320 + 160], 250);   // z = 9 lies inside 16 units
    EXPECT_EQ(g[153 * 320 + 20], 250);    // so does x = 1: (7 - 16, 7]
}

// The ripple: row i moves sideways by trunc(sin(i x 256 + phase) x 4) and
// column j along by trunc(cos(j x 256 + phase) x 4), the phase being the
// game clock x 4 (16384 a turn). A source whose texel is its row number
// shows the column shifts, one whose texel is its column number the row
// shifts.
TEST_F(OverlayTest, RippleFollowsTheClock)
{
    std::vector<uint8_t> rows(64 * 64), cols(64 * 64);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            rows[size_t(i) * 64 + j] = uint8_t(i);
            cols[size_t(i) * 64 + j] = uint8_t(j);
        }
    auto ripple = [](const std::vector<uint8_t>& src, uint32_t clock, float amplitude = 4.0f) {
        GameClock_Set(clock);
        std::vector<uint8_t> out(64 * 64, 0xEE);
        render_RippleTexture(src.data(), 64, 64, out.data(), amplitude, 4.0f, 0);
        return out;
    };
    GameClock_Pause(1);
    // Phase 0: column 0 moves along by cos 0 x 4 = 4, row 0 not at all.
    std::vector<uint8_t> r0 = ripple(rows, 0), c0 = ripple(cols, 0);
    EXPECT_EQ(r0[0], 4);
    EXPECT_EQ(c0[0], 0);
    // A quarter turn later (1024 ms): row 0 moves by sin 90 x 4 = 4, column 0 by 0.
    std::vector<uint8_t> r1 = ripple(rows, 1024), c1 = ripple(cols, 1024);
    EXPECT_EQ(r1[0], 0);
    EXPECT_EQ(c1[0], 4);
    EXPECT_NE(r0, r1);
    // Every shift stays within the amplitude.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const int dr = ((r1[size_t(i) * 64 + j] - i + 64 + 32) & 63) - 32;
            const int dc = ((c1[size_t(i) * 64 + j] - j + 64 + 32) & 63) - 32;
            ASSERT_LE(std::abs(dr), 4);
            ASSERT_LE(std::abs(dc), 4);
        }
    // A whole turn (4096 ms), and 16384 ms (the phase wraps at 16 bits), repeat phase 0.
    EXPECT_EQ(ripple(rows, 4096), r0);
    EXPECT_EQ(ripple(cols, 16384), c0);
    // No amplitude: a copy. Another mode: the target is left alone.
    EXPECT_EQ(ripple(rows, 777, 0.0f), rows);
    std::vector<uint8_t> untouched(64 * 64, 0xEE);
    render_RippleTexture(rows.data(), 64, 64, untouched.data(), 4.0f, 4.0f, 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64 * 64, 0xEE));
    GameClock_Pause(0);
    GameClock_Reset();
}

// A sector with a vertical adjoin, or with bit 0x800, ripples its floor; a
// water sector (0x80) under its vertical adjoin ripples its ceiling; any
// other draws its flats as they are.
TEST_F(OverlayTest, RippledFlatOfWhichPlane)
{
    WorldBuild* b = WorldBuild_New(2);
    WorldBuild_AddBox(b, 0, 0, 10, 10, 0, 10);
    WorldBuild_AddBox(b, 20, 0, 30, 10, 0, 10);
    WorldBuild_Finish(b);
    Level* level = Keep(b);
    Sector* s = &level->sectors[0];
    int ceiling = -1;
    EXPECT_EQ(Flat_BuildRipple(s, &ceiling), nullptr);
    s->flags1 |= 0x800;
    EXPECT_NE(Flat_BuildRipple(s, &ceiling), nullptr);
    EXPECT_EQ(ceiling, 0);
    s->flags1 = 0x80;
    EXPECT_EQ(Flat_BuildRipple(s, &ceiling), nullptr);   // water without a vertical adjoin
    s->vadjoin = &level->sectors[1];
    EXPECT_NE(Flat_BuildRipple(s, &ceiling), nullptr);
    EXPECT_EQ(ceiling, 1);
    s->textures[SECTOR_TEX_CEILING] = 0;   // no texture: nothing to ripple
    EXPECT_EQ(Flat_BuildRipple(s, &ceiling), nullptr);
    s->flags1 = 0;
    EXPECT_NE(Flat_BuildRipple(s, &ceiling), nullptr);   // the vertical adjoin alone: the floor
    EXPECT_EQ(ceiling, 0);
    s->vadjoin = nullptr;
}

// The strip picture of two joined rooms seen through their opening: the
// centre column holds room A's strip (5 units: depth 80) and room B's far
// wall (15 units: depth 240), each over the whole column.
TEST_F(OverlayTest, StripViewDrawsEachColumnsStrips)
{
    WorldBuild* b = WorldBuild_New(2);
    WorldBuild_AddBox(b, 0, 0, 10, 10, 0, 10);
    WorldBuild_AddBox(b, 10, 0, 20, 10, 0, 10);
    WorldBuild_JoinAll(b);
    WorldBuild_Finish(b);
    Level* level = Keep(b);
    View* v = MakeView(320, 200);
    // A grey palette: colour i is grey i, so the grey of depth d is 255 - d.
    Palette greys{};
    for (uint32_t i = 0; i < 256; ++i)
        greys.entries[i] = i | i << 8 | i << 16;
    Palette saved{};
    Display_GetPaletteRange(&saved, 0, 256);
    Display_SetPaletteRange(&greys, 0, 256);
    const uint32_t flags = Services_debugFlags;
    struct Case {
        uint32_t flags;
        uint8_t centre;
    };
    const Case cases[] = {
        {0x100, 15},           // mode 1, farthest first: B in colour 1, then A in 15
        {0x100 | 0x400, 15},   // nearest first: A in 1, then B in 15
        {0x200, 255 - 80},     // mode 2, farthest first: A's grey last
        {0x200 | 0x400, 255 - 240},
    };
    for (const Case& c : cases) {
        Services_debugFlags = c.flags;
        const std::vector<uint8_t> f = Render(v, &level->sectors[0], 5, 5, 5, 4096);
        EXPECT_EQ(f[100 * 320 + 160], c.centre) << std::hex << c.flags;
        if (c.flags & 0x100) {
            for (uint8_t p : f) {
                ASSERT_TRUE(p == 1 || p == 4 || p == 15) << int(p);
            }
        }
        // The strips' rows are cleared afterwards.
        for (int i = 0; i < 320 * VIEW_STRIPS_PER_COLUMN; ++i)
            ASSERT_TRUE(v->strips[i].top == 0 && v->strips[i].bottom == 0) << i;
    }
    // A column without strips shows the colour-4 line alone.
    Services_debugFlags = 0;
    Render(v, &level->sectors[0], 5, 5, 5, 4096);
    v->stripCounts[7] = 0;
    std::vector<uint8_t> f(320 * 200, kUnwritten);
    v->pixels = f.data();
    render_DrawStripView(v, 1);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(f[size_t(y) * 320 + 7], 4);
    Services_debugFlags = flags;
    Display_SetPaletteRange(&saved, 0, 256);
}

}   // namespace
