#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/GameClock.h"
#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "engine/Shade.h"
#include "tests/content/LevelTestFixture.h"

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

// The demo level compiled from the sources and loaded through the level
// module, drawn by the renderer with its own textures and colour map.
class DemoLevelFrames : public content_test::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The slopes' tangents come from the math tables, built before the load.
        Math_BuildTables();
        // Sloped planes are finished by the renderer's slope code, as in the game.
        Level_hooks.slopeFinish = Slope_FinishPlane;
        std::string error;
        ASSERT_TRUE(compile(demoDescription(), &error)) << error;
        h = loadLevel("demo1.lvt");
        ASSERT_NE(h, nullptr) << content_test::printed();
        Level_SetCurrent(h);
        ASSERT_EQ(Level_ChangePalette(h, 0, 1), 0);
        Level_ChangeCMap(h, 0);
        // The program's builder of the default depth map, for this one.
        Texture_SetFalloffBuilder(Render_BuildFalloffTable);
        Texture_CreateDefaultDepthMap("defdmp.pcx");
        Texture_SetFalloffBuilder(nullptr);
        level = lock(h);
        level->hDepthMap = Res_Alloc(ResType("DMPF"), "defdmp.pcx");
        Math_BuildTables();
        World_SysStartup();
        Draw_SetWide(1);
        // The water ripples with the game clock: frames are taken at a fixed time.
        GameClock_Pause(1);
        GameClock_Set(0);
    }
    void TearDown() override
    {
        GameClock_Pause(0);
        GameClock_Reset();
        for (View* v : views)
            View_Destroy(v);
        Render_UseLevel(nullptr, nullptr);
        World_SysShutdown();
        if (h) {
            unlock(h);
            freeLevel(h);
        }
        LevelTest::TearDown();
    }
    View* MakeView(int w, int hgt)
    {
        View* v = View_Create(w, hgt, 8, 4096);
        views.push_back(v);
        Render_UseLevel(level, v);
        return v;
    }
    // The centre of a sector's corners, at the eye height over its floor.
    void Centre(const Sector* s, float* x, float* y, float* z) const
    {
        float sx = 0, sz = 0;
        for (int32_t i = 0; i < s->vertexCount; ++i) {
            sx += s->vertices[2 * i];
            sz += s->vertices[2 * i + 1];
        }
        *x = sx / float(s->vertexCount);
        *z = sz / float(s->vertexCount);
        *y = s->floorHeight + 5.8f;
    }

    Sector* Named(const char* name) const
    {
        for (int32_t i = 0; i < level->sectorCount; ++i)
            if (level->sectors[i].id == int32_t(std::strtol(name, nullptr, 16)))
                return &level->sectors[i];
        return nullptr;
    }
    std::vector<uint8_t> Frame(View* v, Sector* s, float x, float y, float z, uint16_t yaw, uint16_t pitch = 0)
    {
        std::vector<uint8_t> frame(size_t(v->width) * v->height, 0);
        View_RenderAt(v, frame.data(), x, y, z, yaw, pitch, s);
        return frame;
    }

    MHANDLE h = nullptr;
    Level* level = nullptr;
    std::vector<View*> views;
};

TEST_F(DemoLevelFrames, FramesFromEverySectorFillTheWindow)
{
    ASSERT_GT(level->sectorCount, 1);
    EXPECT_NE(level->hCMap, 0);
    View* v = MakeView(320, 200);
    EXPECT_EQ(v->colourMapsValid, 1);
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        Sector* s = &level->sectors[i];
        float x, y, z;
        Centre(s, &x, &y, &z);
        if (y > s->ceilingHeight)
            y = (s->floorHeight + s->ceilingHeight) * 0.5f;
        for (uint16_t yaw = 0; yaw < 16384; yaw += 2048) {
            std::vector<uint8_t> frame(320 * 200, 0);
            View_RenderAt(v, frame.data(), x, y, z, yaw, 0, s);
            int drawn = 0;
            for (uint8_t p : frame)
                drawn += p != 0;
            // Most of the window shows the level's textures (colour 0 is
            // black in its palette, so a few dark texels may remain).
            EXPECT_GT(drawn, 320 * 200 / 2) << "sector " << i << " yaw " << yaw;
        }
    }
}

TEST_F(DemoLevelFrames, RecordedHashesAtFixedPoses)
{
    struct Case {
        int w, hgt;
        int sector;
        uint16_t yaw, pitch;
        uint64_t hash;
    };
    const Case cases[] = {
        {320, 200, 0, 0, 0, 0x41077f2aab882f2cull},
        {320, 200, 0, 4096, 0, 0x5cea748801ba04bdull},
        {320, 200, 1, 8192, 0, 0xed691c83ddba8b01ull},
        {640, 480, 0, 4096, 0, 0x1747425319fbf601ull},
        {640, 480, 2, 12288, 200, 0x61b0062aec1e2e45ull},
        {400, 300, 0, 2048, 0, 0xf281683a577771f1ull},
        {400, 300, 3, 0, 16200, 0x42c5695a425b7c12ull},   // sees the yard north of the terrace
    };
    for (const Case& c : cases) {
        View* v = MakeView(c.w, c.hgt);
        const int si = c.sector < level->sectorCount ? c.sector : 0;
        Sector* s = &level->sectors[si];
        float x, y, z;
        Centre(s, &x, &y, &z);
        std::vector<uint8_t> frame(size_t(c.w) * c.hgt, 0);
        View_RenderAt(v, frame.data(), x, y, z, c.yaw, c.pitch, s);
        const uint64_t hash = Fnv1a(frame);
        EXPECT_EQ(hash, c.hash) << std::hex << hash << std::dec << " at " << c.w << "x" << c.hgt << " sector "
                                << c.sector << " yaw " << c.yaw;
    }
}

}   // namespace


namespace {

// The switch plate on the hall's east wall (4 x 4 units, 3 units along the
// wall from z = 10 toward z = 0 and 3 units over the floor) and the sun
// mosaic on its floor (a disc of 16 units round the hall's centre).
TEST_F(DemoLevelFrames, HallOverlaysAreDrawn)
{
    View* v = MakeView(640, 400);
    Sector* hall = Named("10");
    ASSERT_NE(hall, nullptr);
    Wall* plateWall = nullptr;
    for (int32_t i = 0; i < hall->wallCount; ++i)
        if (hall->walls[i].textures[WALL_TEX_OVERLAY])
            plateWall = &hall->walls[i];
    ASSERT_NE(plateWall, nullptr);
    ASSERT_NE(hall->textures[SECTOR_TEX_FLOOR_OVERLAY], 0);
    EXPECT_EQ(plateWall->texU[WALL_TEX_OVERLAY], 24.0f);   // 3 units along the wall
    EXPECT_EQ(plateWall->texV[WALL_TEX_OVERLAY], -24.0f);  // 3 units over the floor
    EXPECT_EQ(hall->texU[SECTOR_TEX_FLOOR_OVERLAY], 24.0f);
    EXPECT_EQ(hall->texV[SECTOR_TEX_FLOOR_OVERLAY], 8.0f);

    // From the hall's centre looking east (x 32 is 16 units ahead): the
    // plate spans columns 500..580 and rows 176..256.
    const std::vector<uint8_t> with = Frame(v, hall, 16, 5.8f, 16, 4096);
    const WorldTexture plate = plateWall->textures[WALL_TEX_OVERLAY];
    plateWall->textures[WALL_TEX_OVERLAY] = 0;
    const std::vector<uint8_t> without = Frame(v, hall, 16, 5.8f, 16, 4096);
    plateWall->textures[WALL_TEX_OVERLAY] = plate;
    int changed = 0, outside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (with[size_t(y) * 640 + x] != without[size_t(y) * 640 + x]) {
                ++changed;
                outside += x < 498 || x > 582 || y < 174 || y > 258;
            }
    EXPECT_GT(changed, 4000);
    EXPECT_EQ(outside, 0);
    // The plate's middle shows its slot, not brick.
    EXPECT_NE(with[size_t(216) * 640 + 540], without[size_t(216) * 640 + 540]);

    // Looking down from the south of the hall: the mosaic covers much of the
    // floor ahead, and the walls above it are unchanged.
    const std::vector<uint8_t> floorWith = Frame(v, hall, 16, 5.8f, 4, 0, 15400);
    const WorldTexture mosaic = hall->textures[SECTOR_TEX_FLOOR_OVERLAY];
    hall->textures[SECTOR_TEX_FLOOR_OVERLAY] = 0;
    const std::vector<uint8_t> floorWithout = Frame(v, hall, 16, 5.8f, 4, 0, 15400);
    hall->textures[SECTOR_TEX_FLOOR_OVERLAY] = mosaic;
    int floorChanged = 0, aboveChanged = 0;
    for (size_t i = 0; i < floorWith.size(); ++i)
        if (floorWith[i] != floorWithout[i]) {
            ++floorChanged;
            aboveChanged += i < 100 * 640;
        }
    EXPECT_GT(floorChanged, 60000);
    EXPECT_EQ(aboveChanged, 0);
}

// The pool's surface seen from the terrace ripples with the game clock: the
// phase is clock x 4 in 16384 units a turn, so 1024 ms on it is a quarter
// turn (a different picture) and 4096 ms a whole turn (the same picture).
TEST_F(DemoLevelFrames, PoolSurfaceRipplesWithTheClock)
{
    View* v = MakeView(320, 200);
    Sector* terrace = Named("15");
    ASSERT_NE(terrace, nullptr);
    const std::vector<uint8_t> t0 = Frame(v, terrace, 60, 16, 70, 4096, 15800);
    GameClock_Set(1024);
    const std::vector<uint8_t> quarter = Frame(v, terrace, 60, 16, 70, 4096, 15800);
    GameClock_Set(4096);
    const std::vector<uint8_t> turn = Frame(v, terrace, 60, 16, 70, 4096, 15800);
    EXPECT_NE(t0, quarter);
    EXPECT_EQ(t0, turn);
    // Only the water changes: the sky and the cliffs above the horizon keep
    // their pixels.
    for (size_t i = 0; i < 80 * 320; ++i)
        ASSERT_EQ(t0[i], quarter[i]) << i;
}

}   // namespace

namespace {

// Looking up as far as the player can from the yard (only the sky above),
// at display sizes other than 320 x 200: a row of the display shows the sky
// texel row that 320 x 200 shows at the same height of the display (within
// a row's rounding). The top of the display shows the sky's top, as at 320
// x 200, whatever the display's height.
TEST_F(DemoLevelFrames, TheSkyAtOtherSizesShowsWhat320x200Shows)
{
    Sector* yard = Named("16");
    ASSERT_NE(yard, nullptr);
    const std::vector<uint8_t> small = Frame(MakeView(320, 200), yard, 80, 15.8f, 64, 12288, 2275);
    for (int k = 0; k < 100; ++k)
        ASSERT_TRUE((small[size_t(k) * 320 + 160] >> 4) == 7 || (small[size_t(k) * 320 + 160] >> 4) == 8) << k;
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{640, 480}, Size{640, 400}, Size{800, 600}, Size{1024, 768}}) {
        const std::vector<uint8_t> f = Frame(MakeView(size.w, size.h), yard, 80, 15.8f, 64, 12288, 2275);
        for (int k = 1; k < 99; k += 7) {
            const int y = k * size.w / 320;
            const uint8_t p = f[size_t(y) * size_t(size.w) + size_t(size.w / 2)];
            const uint8_t* column = small.data() + 160;
            EXPECT_TRUE(p == column[(k - 1) * 320] || p == column[k * 320] || p == column[(k + 1) * 320])
                << size.w << " x " << size.h << " row " << y << " shows " << int(p) << ", 320 x 200 row " << k
                << " shows " << int(column[k * 320]);
        }
    }
}

}   // namespace
