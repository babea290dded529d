#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Slope.h"
#include "engine/View.h"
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
        Texture_CreateDefaultDepthMap("defdmp.pcx");
        level = lock(h);
        level->hDepthMap = Res_Alloc(ResType("DMPF"), "defdmp.pcx");
        Math_BuildTables();
        World_SysStartup();
        Draw_SetWide(1);
    }
    void TearDown() override
    {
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
        {320, 200, 0, 0, 0, 0x545e8f6b825442b6ull},
        {320, 200, 0, 4096, 0, 0xdc1ab4a3e19c3b9bull},
        {320, 200, 1, 8192, 0, 0x00b5b3f574dd9c36ull},
        {640, 480, 0, 4096, 0, 0x4a80fe7858edaf49ull},
        {640, 480, 2, 12288, 200, 0x9930a9689747843aull},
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
