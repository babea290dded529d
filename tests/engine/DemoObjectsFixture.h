// The compiled demo level loaded as the game loads it, with the objects its
// object file places recorded instead of created, for frame tests that put
// the level's things (the rider, the crates) into the renderer's view.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "engine/Shade.h"
#include "tests/content/LevelTestFixture.h"
#include "world/Actor.h"

namespace demo_objects {

inline uint64_t Fnv1a(const std::vector<uint8_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

// An object the level's object file placed.
struct Placed {
    std::string name;
    Sector* sector;
    float x, y, z;
    int16_t yaw;
};
inline std::vector<Placed>& placed()
{
    static std::vector<Placed> list;
    return list;
}

// Writes a frame with the level palette as a PPM when MR_WRITE_FRAMES is
// set (for looking at the frames; the tests never need it).
inline void MaybeWrite(const std::string& name, const std::vector<uint8_t>& frame, int w, int h)
{
    if (!std::getenv("MR_WRITE_FRAMES"))
        return;
    const Palette palette = LevelArt_BuildPalette();
    FILE* f = std::fopen((name + ".ppm").c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6 %d %d 255\n", w, h);
    for (uint8_t p : frame) {
        const uint32_t c = palette.entries[p];
        const uint8_t rgb[3] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

class DemoObjectsTest : public content_test::LevelTest {
protected:
    // The level, its palette, colour map, depth map and objects, the world
    // modules and the wide drawers.
    void SetUp() override
    {
        LevelTest::SetUp();
        Math_BuildTables();
        Level_hooks.slopeFinish = Slope_FinishPlane;
        placed().clear();
        Level_hooks.createObject = [](const char* name, Sector* sector, float x, float y, float z, int, uint32_t,
                                      uint32_t, int16_t, int16_t yaw, int16_t) {
            placed().push_back(Placed{name, sector, x, y, z, yaw});
        };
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
        objects = Res_Alloc(ResType("OBTF"), "demo1.obt");
        ASSERT_NE(objects, 0) << content_test::printed();
        World_SysStartup();
        Draw_SetWide(1);
    }
    void TearDown() override
    {
        for (View* v : views)
            View_Destroy(v);
        Render_UseLevel(nullptr, nullptr);
        World_SysShutdown();
        if (objects)
            Res_Free(objects);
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
    // The first object of that name the object file placed, 0 when none.
    static const Placed* Find(const std::string& name)
    {
        for (const Placed& p : placed())
            if (p.name == name)
                return &p;
        return nullptr;
    }

    MHANDLE h = nullptr;
    Level* level = nullptr;
    intptr_t objects = 0;
    std::vector<View*> views;
};

}  // namespace demo_objects
