// Walls drawn from textures of any size and from any offset, the sky's rows
// at every display size, windows of odd widths, and a camera standing
// exactly on a wall's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/Render.h"
#include "engine/View.h"
#include "tests/engine/EngineFixture.h"

namespace {

using engine_test::EngineFixture;
using engine_test::kUnwritten;

// A texture made here with its columns packed as the texture loader packs
// them (column j at j x height, each bottom first), every texel telling its
// column (first + column) or its row (first + row).
struct CodedTexture {
    std::vector<uint8_t> pixels;
    RenderTexture info{};
    CodedTexture(int w, int h, bool byRow, int first = 16)
    {
        pixels.resize(size_t(w) * size_t(h));
        for (int c = 0; c < w; ++c)
            for (int r = 0; r < h; ++r)
                pixels[size_t(c) * size_t(h) + size_t(r)] = uint8_t(first + (byRow ? r : c));
        info.pixels = pixels.data();
        info.width = w;
        info.height = h;
        while (!((h >> info.heightShift) & 1))
            ++info.heightShift;
        info.size = int32_t(pixels.size());
    }
    WorldTexture Word() const { return WorldTexture(reinterpret_cast<intptr_t>(&info)); }
};

class WallTexels : public EngineFixture {
protected:
    // A box room 40 x 40 units and 20 high, lit full bright (texels drawn
    // unchanged), its four walls showing `wall`.
    Sector* BigRoom(const CodedTexture& wall, float offsetX = 0.0f)
    {
        WorldBuild* b = WorldBuild_New(1);
        WorldBuild_AddBox(b, 0, 0, 40, 40, 0, 20);
        WorldBuild_Finish(b);
        Level* level = Keep(b);
        Sector* room = &level->sectors[0];
        room->light = 31;
        for (int w = 0; w < room->wallCount; ++w) {
            room->walls[w].textures[WALL_TEX_MIDDLE] = wall.Word();
            room->walls[w].texU[WALL_TEX_MIDDLE] = offsetX;
        }
        return room;
    }
    // The codes (first .. first + 99) seen on the walls from the room's
    // centre, turning round in eight steps.
    std::set<int> CodesSeen(View* v, Sector* room, int first = 16)
    {
        std::set<int> seen;
        for (uint16_t yaw = 0; yaw < 16384; yaw += 2048)
            for (uint8_t p : Render(v, room, 20, 10, 20, yaw))
                if (p >= first && p < first + 100)
                    seen.insert(p - first);
        return seen;
    }
};

std::set<int> Range(int n)
{
    std::set<int> all;
    for (int i = 0; i < n; ++i)
        all.insert(i);
    return all;
}

// Widths and heights that are not powers of two show every column and
// every row: the texel column is addressed by the texture's height and u
// and v wrap by its size.
TEST_F(WallTexels, TexturesOfAnySizeDrawWhole)
{
    struct Case {
        int w, h;
    };
    const Case cases[] = {{64, 64}, {96, 64}, {100, 64}, {64, 48}, {64, 60}, {48, 40}, {100, 100}, {1, 1}};
    View* v = MakeView(320, 200);
    for (const Case& c : cases) {
        CodedTexture columns(c.w, c.h, false), rows(c.w, c.h, true);
        EXPECT_EQ(CodesSeen(v, BigRoom(columns)), Range(c.w)) << c.w << " x " << c.h << " columns";
        EXPECT_EQ(CodesSeen(v, BigRoom(rows)), Range(c.h)) << c.w << " x " << c.h << " rows";
    }
}

// A masked middle texture of odd size over an opening: every column and
// every row shows, the clear columns excepted.
TEST_F(WallTexels, MaskedWallsOfAnySizeDrawWhole)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    Level* level = Keep(b);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    a->light = 31;
    level->sectors[WORLDBUILD_ROOM_B].light = 31;
    Wall* door = &a->walls[WORLDBUILD_BOX_EAST];
    door->partHeight[WALL_PART_MIDDLE] = 80.0f;   // the opening's 10 units, as a level load sets it
    View* v = MakeView(320, 200);
    for (bool byRow : {false, true}) {
        CodedTexture grille(48, 40, byRow, 200);
        for (int c = 0; c < 48; c += 6)   // every sixth column clear
            for (int r = 0; r < 40; ++r)
                grille.pixels[size_t(c) * 40 + size_t(r)] = 0;
        grille.info.flags = 8;
        door->textures[WALL_TEX_MIDDLE] = grille.Word();
        door->flags1 |= RWALL_MASKED;
        std::set<int> seen;
        const std::vector<uint8_t> f = Render(v, a, 2, 5, 5, 4096);
        for (uint8_t p : f)
            if (p >= 200 && p < 248)
                seen.insert(p - 200);
        std::set<int> want = Range(byRow ? 40 : 48);
        if (!byRow)
            for (int c = 0; c < 48; c += 6)
                want.erase(c);
        EXPECT_EQ(seen, want) << (byRow ? "rows" : "columns");
        EXPECT_EQ(std::count(f.begin(), f.end(), kUnwritten), 0);
    }
    door->flags1 &= ~uint32_t(RWALL_MASKED);
}

// A masked wall is drawn after the sectors seen through it, with the light
// of its own sector: a grille in a full-bright room shows its texels as they
// are, however dark the rooms behind it.
TEST_F(WallTexels, MaskedWallTakesItsOwnSectorsLight)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    Level* level = Keep(b);
    for (int i = 0; i < level->sectorCount; ++i)
        level->sectors[i].light = i == WORLDBUILD_ROOM_A ? 31 : 0;
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    Wall* door = &a->walls[WORLDBUILD_BOX_EAST];
    CodedTexture grille(32, 64, false, 200);
    for (int c = 0; c < 32; c += 2)
        for (int r = 0; r < 64; ++r)
            grille.pixels[size_t(c) * 64 + size_t(r)] = 0;
    grille.info.flags = 8;
    door->textures[WALL_TEX_MIDDLE] = grille.Word();
    door->flags1 |= RWALL_MASKED;
    View* v = MakeView(320, 200);
    const std::vector<uint8_t> f = Render(v, a, 2, 5, 5, 4096);
    // Every odd texel column shows unchanged: codes 200 + 1, 3, ..., 31.
    std::set<int> seen;
    for (uint8_t p : f)
        if (p >= 200 && p < 232)
            seen.insert(p - 200);
    std::set<int> odd;
    for (int c = 1; c < 32; c += 2)
        odd.insert(c);
    EXPECT_EQ(seen, odd);
    door->flags1 &= ~uint32_t(RWALL_MASKED);
}

// The texture position wraps before it is converted: a wall far along a
// long run, or with a large offset, shows all its columns, not one.
TEST_F(WallTexels, LargeOffsetsKeepEveryColumn)
{
    View* v = MakeView(320, 200);
    CodedTexture columns(64, 64, false);
    for (float offset : {0.0f, 32768.5f, 320000.0f, -320000.0f, 4.0e6f, -7.5e7f}) {
        Sector* room = BigRoom(columns, offset);
        EXPECT_EQ(CodesSeen(v, room), Range(64)) << "offset " << offset;
    }
}

// Looking level, the top row of the view shows the sky texture's top row at
// every display size, as at 320 x 200 (the next one down where the row step
// is not a whole fraction); the rows below step by 320 / width texels, so at
// 320 x 200 the row above the centre shows row height - 100.
TEST_F(WallTexels, SkyTopRowAtEverySize)
{
    const int H = 128;
    CodedTexture sky(256, H, true, 100);
    struct Case {
        int w, h;
    };
    const Case cases[] = {{320, 200}, {640, 480}, {640, 400}, {800, 600}, {1024, 768}, {400, 300}};
    for (const Case& c : cases) {
        Level* level = Room();
        Sector* room = &level->sectors[0];
        room->flags1 |= RSEC_EXTERIOR_CEILING | RSEC_SKY_HORIZON;
        room->textures[SECTOR_TEX_CEILING] = sky.Word();
        View* v = MakeView(c.w, c.h);
        const std::vector<uint8_t> f = Render(v, room, 5, 5, 5, 0);
        for (int x = 0; x < c.w; ++x) {
            ASSERT_LE(f[size_t(x)], 100 + H - 1) << c.w << " x " << c.h << " column " << x;
            ASSERT_GE(f[size_t(x)], 100 + H - 2) << c.w << " x " << c.h << " column " << x;
        }
        if (c.w == 320) {
            EXPECT_EQ(f[160], 100 + H - 1);
            EXPECT_EQ(f[size_t(99) * 320 + 160], 100 + H - 100);
        }
    }
}

// Windows of every kind of width in a 400 x 300 display, placed as the
// view boxes place them, and a view of one pixel: every pixel of the
// window is drawn, none outside it.
TEST_F(WallTexels, OddWindowsDrawEveryColumn)
{
    Level* level = Room();
    Sector* room = &level->sectors[0];
    struct Case {
        int left, top, w, h;
    };
    const Case cases[] = {{112, 84, 175, 131}, {88, 66, 225, 169}, {62, 47, 275, 206}, {0, 0, 400, 300},
                          {199, 149, 1, 1},    {198, 148, 3, 3},   {113, 84, 175, 131}, {1, 0, 399, 300}};
    View* v = MakeView(400, 300);
    View_SetDisplaySize(400, 300);
    for (const Case& c : cases) {
        View_SetWindow(v, c.left, c.top, c.w, c.h);
        for (uint16_t yaw : {0, 1000, 4096, 9000}) {
            const std::vector<uint8_t> f = Render(v, room, 5, 5, 5, yaw);
            int inside = 0, outside = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    const bool in = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
                    const bool unwritten = f[size_t(y) * 400 + size_t(x)] == kUnwritten;
                    inside += in && unwritten;
                    outside += !in && !unwritten;
                }
            EXPECT_EQ(inside, 0) << c.left << "+" << c.w << " yaw " << yaw;
            EXPECT_EQ(outside, 0) << c.left << "+" << c.w << " yaw " << yaw;
        }
    }
    View_SetDisplaySize(0, 0);
    View* one = MakeView(1, 1);
    EXPECT_GT(one->focal, 0.0f);
    for (uint16_t yaw : {0, 4096})
        EXPECT_NE(Render(one, room, 5, 5, 5, yaw)[0], kUnwritten) << yaw;
}

// The eye exactly on the line of a wall (noclip, the kick's moved eye, the
// editor link): on a solid wall, at a corner and on an opening, looking
// every way. Nothing overflows (the sanitizer build stops on any overflow);
// looking into the eye's own room the frame is drawn whole. (Looking out of
// the room there is nothing to draw; an opening seen from a point on its own
// line covers no columns, so the room behind it may stay undrawn.)
TEST_F(WallTexels, CameraOnAWallLineDraws)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    Level* level = Keep(b);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    Sector* roomB = &level->sectors[WORLDBUILD_ROOM_B];
    struct Case {
        Sector* sector;
        float x, z;
        const char* what;
        std::vector<uint16_t> whole;   // the yaws that see only what is drawn
    };
    const Case cases[] = {
        {a, 5, 0, "south wall", {14336, 15360, 0, 1024, 2048}},
        {a, 0, 5, "west wall", {2048, 3072, 4096, 5120, 6144}},
        {a, 0, 0, "corner", {2048}},
        {a, 5, 10, "north wall", {6144, 7168, 8192, 9216, 10240}},
        {a, 10, 5, "opening", {11264, 12288, 13312}},
        {roomB, 10, 5, "opening from B", {3072, 4096, 5120}},
        {a, 10, 0, "opening's end", {14336}},
        {a, 10, 10, "opening's other end", {10240}},
    };
    View* v = MakeView(320, 200);
    for (const Case& c : cases)
        for (uint16_t yaw = 0; yaw < 16384; yaw += 1024)
            for (uint16_t pitch : {0, 1500, 15000}) {
                const std::vector<uint8_t> f = Render(v, c.sector, c.x, 5, c.z, yaw, pitch);
                if (std::find(c.whole.begin(), c.whole.end(), yaw) != c.whole.end()) {
                    EXPECT_EQ(std::count(f.begin(), f.end(), kUnwritten), 0)
                        << c.what << " yaw " << yaw << " pitch " << pitch;
                }
            }
}

}   // namespace
