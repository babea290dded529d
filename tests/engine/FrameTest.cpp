#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Services.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "tests/engine/CheckerTexture.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// Errors the renderer reports, kept for the limit tests.
std::vector<std::string> g_errors;
int RecordError(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_errors.emplace_back(buf);
    return 0;
}

int Count(const std::string& text)
{
    int n = 0;
    for (const std::string& e : g_errors)
        n += e.find(text) != std::string::npos;
    return n;
}

uint64_t Fnv1a(const std::vector<uint8_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

// Textures made here (CheckerTexture.h).
using Texture = CheckerTexture;

// The screen is filled with this before each frame; no texture or colour
// map ever produces it, so any pixel left with it was not drawn.
constexpr uint8_t kUnwritten = 255;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Math_BuildTables();
        Services_FillDefaults(&services);
        services.errorPrint = RecordError;
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        ASSERT_EQ(Tarn_SysInitialize(&services, &desc), 0);
        heapData = Memory_Alloc(1 << 20);
        ASSERT_NE(heapData, nullptr);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 1024));
        World_SysStartup();
        Draw_SetWide(1);
        g_errors.clear();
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
    View* MakeView(int w, int h)
    {
        View* v = View_Create(w, h, 8, 4096);
        EXPECT_NE(v, nullptr);
        Render_SetColorMaps(v, colourMap.data(), falloff);
        views.push_back(v);
        return v;
    }
    void Dress(Level* level)
    {
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            s->textures[SECTOR_TEX_FLOOR] = floorTex.Word();
            s->textures[SECTOR_TEX_CEILING] = ceilTex.Word();
            s->light = 20 + i % 8;
            for (int w = 0; w < s->wallCount; ++w) {
                Wall* wall = &s->walls[w];
                wall->textures[WALL_TEX_TOP] = topTex.Word();
                wall->textures[WALL_TEX_MIDDLE] = wallTex.Word();
                wall->textures[WALL_TEX_BOTTOM] = lowTex.Word();
            }
        }
    }
    std::vector<uint8_t> Render(View* v, Sector* s, float x, float y, float z, uint16_t yaw, uint16_t pitch = 0)
    {
        std::vector<uint8_t> frame(size_t(v->width) * v->height, kUnwritten);
        View_RenderAt(v, frame.data(), x, y, z, yaw, pitch, s);
        return frame;
    }
    static int Unwritten(const std::vector<uint8_t>& f)
    {
        int n = 0;
        for (uint8_t p : f)
            n += p == kUnwritten;
        return n;
    }

    ModuleServices services{};
    void* heapData = nullptr;
    std::vector<View*> views;
    std::vector<WorldBuild*> builds;
    std::vector<uint8_t> colourMap;
    uint8_t falloff[128];
    Texture wallTex{64, 64, 6, 32};
    Texture topTex{64, 128, 7, 64};
    Texture lowTex{32, 32, 5, 96};
    Texture floorTex{64, 64, 6, 128};
    Texture ceilTex{64, 64, 6, 160};
    Texture skyTex{256, 128, 7, 192};
};

// Standard fixture: room A, room B, a step and a slope, in a row along +x.
TEST_F(FrameTest, ClosedRoomsFillTheWholeWindow)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    struct Pose {
        float x, y, z;
        uint16_t yaw, pitch;
    };
    const Pose poses[] = {
        {5, 5, 5, 4096, 0},        // along the rooms toward the step and the slope
        {2, 5, 2, 2048, 0},        // diagonal
        {5, 5, 5, 12288, 0},       // at the west wall
        {9, 3, 5, 4096, 300},      // close to the opening, looking down
        {5, 8, 5, 4096, 16000},    // looking up a little
        {1, 5, 9, 6000, 0},
    };
    for (int size = 0; size < 3; ++size) {
        const int w = size == 0 ? 320 : size == 1 ? 640 : 400;
        const int h = size == 0 ? 200 : size == 1 ? 480 : 300;
        View* v = MakeView(w, h);
        for (const Pose& p : poses) {  // each pose
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " pose " << p.x << "," << p.z << " yaw " << p.yaw);
            const std::vector<uint8_t> f = Render(v, a, p.x, p.y, p.z, p.yaw, p.pitch);
            EXPECT_EQ(Unwritten(f), 0);
        }
    }
    EXPECT_EQ(g_errors.size(), 0u);
}

// Recorded frames: a change of pixels must be deliberate.
TEST_F(FrameTest, FrameHashesAtFixedPoses)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    Sector* slopeSector = &level->sectors[WORLDBUILD_SLOPE];
    Slope_SetHingeHeight(slopeSector->floorSlope, slopeSector->floorHeight);
    Slope_CalcPlane(slopeSector->floorSlope);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    struct Case {
        int w, h;
        float x, y, z;
        uint16_t yaw, pitch;
        uint64_t hash;
    };
    const Case cases[] = {
        {320, 200, 5, 5, 5, 4096, 0, 0xa85aee8ddb32fa1bull},
        {320, 200, 2, 5, 2, 2048, 0, 0x4f8b45a2f0bce555ull},
        {320, 200, 9, 3, 5, 4096, 300, 0xa286b5d45a16ada4ull},
        {640, 480, 5, 5, 5, 4096, 0, 0xec0a72a337ec9271ull},
        {640, 480, 1, 5, 9, 6000, 0, 0x8ff2300607f54482ull},
        {400, 300, 5, 5, 5, 4096, 0, 0x091ce102e7e37c3aull},
        {400, 300, 5, 8, 5, 3000, 16000, 0xa4e16ac8f802ececull},
    };
    for (const Case& c : cases) {
        View* v = MakeView(c.w, c.h);
        const std::vector<uint8_t> fr = Render(v, a, c.x, c.y, c.z, c.yaw, c.pitch);
        const uint64_t h = Fnv1a(fr);
        EXPECT_EQ(h, c.hash) << std::hex << h << std::dec << " at " << c.w << "x" << c.h << " yaw " << c.yaw;
    }
}

TEST_F(FrameTest, PortalsOffDrawsOnlyTheCameraSector)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    View* v = MakeView(320, 200);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    const std::vector<uint8_t> with = Render(v, a, 5, 5, 5, 4096);
    EXPECT_EQ(Unwritten(with), 0);
    int32_t stats[9];
    Render_GetStats(stats);
    Render_TogglePortals();
    const std::vector<uint8_t> without = Render(v, a, 5, 5, 5, 4096);
    Render_TogglePortals();
    // The opening to room B stays empty; everything else is the same.
    const int empty = Unwritten(without);
    EXPECT_GT(empty, 1000);
    int differ = 0;
    for (size_t i = 0; i < with.size(); ++i)
        differ += with[i] != without[i];
    EXPECT_EQ(differ, empty);
    // One sector visited (the count is of the previous frame).
    Render(v, a, 5, 5, 5, 4096);
    Render_GetStats(stats);
    EXPECT_EQ(stats[8], 1);
    EXPECT_EQ(stats[1], 140);
    EXPECT_EQ(stats[3], 1384);
    EXPECT_EQ(stats[5], 1128);
    EXPECT_EQ(stats[7], 60);
}

// A corridor of boxes one unit long: every opening is one more active window.
TEST_F(FrameTest, CorridorOfOpeningsReachesTheWindowLimit)
{
    for (int boxes : {140, 160}) {
        SCOPED_TRACE(boxes);
        g_errors.clear();
        WorldBuild* b = WorldBuild_New(boxes);
        builds.push_back(b);
        for (int i = 0; i < boxes; ++i)
            WorldBuild_AddBox(b, float(i), 0, float(i + 1), 10, 0, 10);
        WorldBuild_JoinAll(b);
        Level* level = WorldBuild_Finish(b);
        Dress(level);
        View* v = MakeView(320, 200);
        const std::vector<uint8_t> f = Render(v, &level->sectors[0], 0.5f, 5, 5, 4096);
        int32_t stats[9];
        Render_GetStats(stats);
        EXPECT_EQ(stats[0], boxes >= 140 ? 140 : boxes);
        // 139 openings are walked to the far wall; past them the corridor
        // is left undrawn.
        EXPECT_EQ(Unwritten(f) > 0, boxes > 140);
        EXPECT_EQ(g_frame.activeCount, 1);
    }
    // The stack itself refuses the 141st window with its message.
    WallEdge window;
    WallEdge_Init(&window, 0, 0, 0, 10, 10, 0, 0, 5, 0);
    for (int i = 1; i < 140; ++i)
        ASSERT_EQ(Render_AddActiveWindow(&window), 1);
    EXPECT_EQ(Render_AddActiveWindow(&window), 0);
    EXPECT_EQ(Count("Render_AddActiveWindow:  exceeded MAX_ACTIVEWINDOWS"), 1);
    for (int i = 1; i < 140; ++i)
        Render_PopActiveWindow();
    EXPECT_EQ(g_frame.activeCount, 1);
}

// One sector with 70 openings on its north side, each into a small room.
TEST_F(FrameTest, SixtyOpeningsInOneSector)
{
    const int openings = 70;
    WorldBuild* b = WorldBuild_New(openings + 1);
    builds.push_back(b);
    std::vector<float> xz;
    // West side up, the north side in 70 openings one unit wide with a
    // solid half unit between them, east side down, south.
    xz.insert(xz.end(), {0.0f, -50.0f, 0.0f, 10.0f});
    for (int i = 0; i < openings; ++i)
        xz.insert(xz.end(), {1.5f * float(i) + 1.0f, 10.0f, 1.5f * float(i) + 1.5f, 10.0f});
    xz.insert(xz.end(), {1.5f * float(openings), -60.0f});
    WorldBuild_AddSector(b, xz.data(), int(xz.size() / 2), 0, 10);
    for (int i = 0; i < openings; ++i)
        WorldBuild_AddBox(b, 1.5f * float(i), 10, 1.5f * float(i) + 1.0f, 12, 0, 10);
    EXPECT_EQ(WorldBuild_JoinAll(b), openings);
    Level* level = WorldBuild_Finish(b);
    Dress(level);
    View* v = MakeView(640, 480);
    const std::vector<uint8_t> f = Render(v, &level->sectors[0], 52, 5, -55, 0);
    int32_t stats[9];
    Render_GetStats(stats);
    EXPECT_EQ(stats[6], 60);
    EXPECT_EQ(Count("Render_AddWallWindow:  exceeded MAX_ADJOINING_SECTORS"), openings - 60);
    // The refused openings stay empty; the first 60 were walked.
    EXPECT_GT(Unwritten(f), 0);
    Render(v, &level->sectors[0], 52, 5, -55, 0);
    Render_GetStats(stats);
    EXPECT_EQ(stats[8], 61);
}

TEST_F(FrameTest, ExteriorCeilingShowsTheSky)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    a->flags1 |= RSEC_EXTERIOR_CEILING;
    a->textures[SECTOR_TEX_CEILING] = skyTex.Word();
    View* v = MakeView(320, 200);
    // Looking up at the west wall: the top rows show the sky, unlit.
    const std::vector<uint8_t> f = Render(v, a, 5, 5, 5, 12288, 1500);
    EXPECT_EQ(Unwritten(f), 0);
    for (int x = 0; x < 320; x += 40) {
        EXPECT_GE(f[size_t(x)], 192) << x;
        EXPECT_LT(f[size_t(x)], 192 + 32) << x;
    }
    // Turning moves the sky sideways.
    const std::vector<uint8_t> g = Render(v, a, 5, 5, 5, 12288 + 512, 1500);
    EXPECT_NE(std::vector<uint8_t>(f.begin(), f.begin() + 320), std::vector<uint8_t>(g.begin(), g.begin() + 320));
}

TEST_F(FrameTest, DepthStripsAndTheirLimit)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    View* v = MakeView(320, 200);
    Render(v, &level->sectors[WORLDBUILD_ROOM_A], 5, 5, 5, 4096);
    // Every column got at least one strip (the far wall or an opening).
    for (int x = 0; x < 320; ++x)
        ASSERT_GE(v->stripCounts[x], 1) << x;
    // The strips of the centre column span the window rows they cover.
    const ZStrip& s = v->strips[160 * VIEW_STRIPS_PER_COLUMN];
    EXPECT_LE(s.top, s.bottom);
    EXPECT_GT(s.depth, 0);
    // A corridor deeper than 30 openings overflows the strips of the centre column.
    g_errors.clear();
    WorldBuild* c = WorldBuild_New(40);
    builds.push_back(c);
    for (int i = 0; i < 40; ++i)
        WorldBuild_AddBox(c, float(i), 0, float(i + 1), 10, 0, 10);
    WorldBuild_JoinAll(c);
    Level* corridor = WorldBuild_Finish(c);
    Dress(corridor);
    Render(v, &corridor->sectors[0], 0.5f, 5, 5, 4096);
    EXPECT_EQ(v->stripCounts[160], 30);
    EXPECT_GT(Count("wall_FillZBuffer:  out of strip space in column 160"), 0);
}

// A masked middle texture over the opening from room A to room B.
TEST_F(FrameTest, MaskedWallPaintsOverTheOpening)
{
    WorldBuild* b = WorldBuild_MakeStandard();
    builds.push_back(b);
    Level* level = WorldBuild_GetLevel(b);
    Dress(level);
    View* v = MakeView(320, 200);
    Sector* a = &level->sectors[WORLDBUILD_ROOM_A];
    Wall* door = &a->walls[WORLDBUILD_BOX_EAST];
    ASSERT_EQ(door->pAdjoin, &level->sectors[WORLDBUILD_ROOM_B]);
    const std::vector<uint8_t> open = Render(v, a, 5, 5, 5, 4096);
    // A grille: every other texel column transparent.
    Texture grille(64, 64, 6, 200);
    for (int c = 0; c < 64; c += 2)
        for (int r = 0; r < 64; ++r)
            grille.pixels[size_t(c) * 64 + r] = 0;
    grille.info.flags = 8;
    door->textures[WALL_TEX_MIDDLE] = grille.Word();
    door->flags1 |= RWALL_MASKED;
    const std::vector<uint8_t> masked = Render(v, a, 5, 5, 5, 4096);
    EXPECT_EQ(Unwritten(masked), 0);
    int changed = 0, kept = 0;
    for (size_t i = 0; i < open.size(); ++i) {
        changed += masked[i] != open[i];
        kept += masked[i] == open[i];
    }
    // Part of the opening is covered, and room B still shows through the gaps.
    EXPECT_GT(changed, 5000);
    EXPECT_GT(kept, 20000);
    // A fully transparent texture leaves the frame as it was.
    for (auto& p : grille.pixels)
        p = 0;
    EXPECT_EQ(Render(v, a, 5, 5, 5, 4096), open);
    // Without texel 0 the opaque drawers hide room B in the opening.
    Texture solid(64, 64, 6, 200);
    door->textures[WALL_TEX_MIDDLE] = solid.Word();
    const std::vector<uint8_t> covered = Render(v, a, 5, 5, 5, 4096);
    int grilleColours = 0;
    for (size_t i = 0; i < covered.size(); ++i)
        grilleColours += covered[i] != open[i];
    EXPECT_GT(grilleColours, changed);
    door->flags1 &= ~uint32_t(RWALL_MASKED);
}

}   // namespace
