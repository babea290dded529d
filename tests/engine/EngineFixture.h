// A small renderer fixture for the unit-level scenes of the overlay, ripple,
// strip-view, camera-actor and scope tests: the engine module initialised on
// a services table that records errors and status lines, the World, a grey
// colour map, textures made in the test and levels built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Services.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "tests/engine/CheckerTexture.h"
#include "tools/WorldBuild.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace engine_test {

inline std::vector<std::string>& Printed()
{
    static std::vector<std::string> lines;
    return lines;
}

inline int RecordLine(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    Printed().emplace_back(buf);
    return 0;
}

// A texture made here (CheckerTexture.h).
using Texture = CheckerTexture;

// The screen is filled with this before each frame; no texture or colour
// map of the fixture produces it.
constexpr uint8_t kUnwritten = 255;

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        Services_FillDefaults(&services);
        services.errorPrint = RecordLine;
        services.statusPrint = RecordLine;
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        ASSERT_EQ(Tarn_SysInitialize(&services, &desc), 0);
        heapData = Memory_Alloc(1 << 20);
        ASSERT_NE(heapData, nullptr);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 1024));
        World_SysStartup();
        Draw_SetWide(1);
        Printed().clear();
        colourMap.resize(32 * 256);
        for (int r = 0; r < 32; ++r)
            for (int i = 0; i < 256; ++i)
                colourMap[r * 256 + i] = uint8_t((i * (40 - r)) / 40);
        Render_BuildFalloffTable(falloff);
        Render_SetFixedLight(0);
    }
    void TearDown() override
    {
        for (View* v : views)
            View_Destroy(v);
        for (WorldBuild* b : builds)
            WorldBuild_Free(b);
        World_SysShutdown();
        Tarn_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heapData);
    }
    View* MakeView(int w, int h, uint16_t fov = 4096)
    {
        View* v = View_Create(w, h, 8, fov);
        EXPECT_NE(v, nullptr);
        Render_SetColorMaps(v, colourMap.data(), falloff);
        views.push_back(v);
        return v;
    }
    // One finished level; every plane and wall dressed with the fixture's textures.
    Level* Keep(WorldBuild* b)
    {
        builds.push_back(b);
        Level* level = WorldBuild_GetLevel(b);
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            s->textures[SECTOR_TEX_FLOOR] = floorTex.Word();
            s->textures[SECTOR_TEX_CEILING] = ceilTex.Word();
            s->light = 20;
            for (int w = 0; w < s->wallCount; ++w) {
                Wall* wall = &s->walls[w];
                wall->textures[WALL_TEX_TOP] = wallTex.Word();
                wall->textures[WALL_TEX_MIDDLE] = wallTex.Word();
                wall->textures[WALL_TEX_BOTTOM] = wallTex.Word();
            }
        }
        return level;
    }
    // A closed box room 0..10 x 0..10, floor 0, ceiling 10.
    Level* Room()
    {
        WorldBuild* b = WorldBuild_New(1);
        WorldBuild_AddBox(b, 0, 0, 10, 10, 0, 10);
        WorldBuild_Finish(b);
        return Keep(b);
    }
    std::vector<uint8_t> Render(View* v, Sector* s, float x, float y, float z, uint16_t yaw, uint16_t pitch = 0)
    {
        std::vector<uint8_t> frame(size_t(v->width) * v->height, kUnwritten);
        View_RenderAt(v, frame.data(), x, y, z, yaw, pitch, s);
        return frame;
    }
    static int Count(const std::string& text)
    {
        int n = 0;
        for (const std::string& e : Printed())
            n += e.find(text) != std::string::npos;
        return n;
    }

    ModuleServices services{};
    void* heapData = nullptr;
    std::vector<View*> views;
    std::vector<WorldBuild*> builds;
    std::vector<uint8_t> colourMap;
    uint8_t falloff[128];
    Texture wallTex{64, 64, 6, 32};
    Texture floorTex{64, 64, 6, 128};
    Texture ceilTex{64, 64, 6, 160};
};

}   // namespace engine_test
