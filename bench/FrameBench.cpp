// Whole frames of the renderer, headless, single thread.
// BM_RenderFrame/W/H: a level of 8 x 8 joined rooms with steps and varied
//   ceilings, drawn along a fixed camera path of 64 poses (one frame per
//   pose, in turn). Reports frames per second, TSC cycles per window pixel,
//   the overdraw factor (pixels handed to the drawers / window area), and,
//   measured in the same run, a block copy of the frame: the floor of any
//   frame, every pixel written once ("ratio" = frame / copy).
// BM_RenderFrame/W/H/1: the same path with overlays: a 128 x 128 decal (a
//   third of its texels see-through) over every floor and a 32 x 32 plate
//   with see-through corners on one wall of every room.
// The peer figures (another engine's -timedemo under Xvfb) come from
// bench/peer.sh, which `make bench` runs after this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/BenchKit.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "engine/Block.h"
#include "engine/Tarn.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "tools/WorldBuild.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

using BenchClock = std::chrono::steady_clock;

using benchkit::Ticks;

using benchkit::Texture;

struct Scene {
    void* heapData = nullptr;
    WorldBuild* build = nullptr;
    Level* level = nullptr;
    Texture wall{64, 64, 6, 32}, top{64, 128, 7, 64}, low{32, 32, 5, 96}, floor{64, 64, 6, 128}, ceil{64, 64, 6, 160};
    Texture decal{128, 128, 7, 192}, plate{32, 32, 5, 224};
    std::vector<uint8_t> colourMap = std::vector<uint8_t>(32 * 256);
    uint8_t falloff[128];
    static constexpr int kCols = 8, kRows = 8;
    static constexpr float kSize = 10.0f;

    Scene()
    {
        Math_BuildTables();
        heapData = Memory_Alloc(1 << 20);
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 1 << 20, 1024));
        World_SysStartup();
        Tarn_DetectMMX();
        build = WorldBuild_New(kCols * kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                WorldBuild_AddBox(build, c * kSize, r * kSize, (c + 1) * kSize, (r + 1) * kSize,
                                  float((r + c) % 3) * 0.5f, 10.0f + float((r * c) % 4));
        WorldBuild_JoinAll(build);
        level = WorldBuild_Finish(build);
        for (int r = 0; r < 32; ++r)
            for (int i = 0; i < 256; ++i)
                colourMap[size_t(r) * 256 + i] = uint8_t((i * (40 - r)) / 40);
        Render_BuildFalloffTable(falloff);
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            s->textures[SECTOR_TEX_FLOOR] = floor.Word();
            s->textures[SECTOR_TEX_CEILING] = ceil.Word();
            s->light = 18 + i % 10;
            for (int w = 0; w < s->wallCount; ++w) {
                s->walls[w].textures[WALL_TEX_TOP] = top.Word();
                s->walls[w].textures[WALL_TEX_MIDDLE] = wall.Word();
                s->walls[w].textures[WALL_TEX_BOTTOM] = low.Word();
            }
        }
    }
    // Overlays on every floor (covering its room) and on each room's first wall.
    void AddOverlays()
    {
        for (int c = 0; c < 128; ++c)
            for (int r = 0; r < 128; ++r)
                if ((c + r) % 3 == 0)
                    decal.pixels[size_t(c) * 128 + r] = 0;
        decal.info.flags = 8;
        for (int i = 0; i < 4; ++i) {
            plate.pixels[size_t(i)] = 0;
            plate.pixels[size_t(31 * 32 + 31 - i)] = 0;
        }
        plate.info.flags = 8;
        for (int i = 0; i < level->sectorCount; ++i) {
            Sector* s = &level->sectors[i];
            const int c = i % kCols, r = i / kCols;
            s->textures[SECTOR_TEX_FLOOR_OVERLAY] = decal.Word();
            s->texU[SECTOR_TEX_FLOOR_OVERLAY] = float(c + 1) * kSize;
            s->texV[SECTOR_TEX_FLOOR_OVERLAY] = float(r) * kSize;
            s->walls[0].textures[WALL_TEX_OVERLAY] = plate.Word();
            s->walls[0].texU[WALL_TEX_OVERLAY] = 24.0f;
            s->walls[0].texV[WALL_TEX_OVERLAY] = -16.0f;
        }
    }
    ~Scene()
    {
        WorldBuild_Free(build);
        World_SysShutdown();
        Memory_SetGlobalHeap(nullptr);
        Memory_Free(heapData);
    }
    // Pose i of the path: a circle through the grid, looking ahead and a
    // little inward.
    void Pose(int i, float* x, float* z, uint16_t* yaw) const
    {
        const float a = float(i) * (6.2831853f / 64.0f);
        const float cx = kCols * kSize * 0.5f, cz = kRows * kSize * 0.5f, radius = 25.0f;
        *x = cx + radius * std::sin(a);
        *z = cz + radius * std::cos(a);
        *yaw = uint16_t((i * 256 + 4096 + 1024) & 0x3FFF);
    }
    Sector* SectorAt(float x, float z) const
    {
        int c = int(x / kSize), r = int(z / kSize);
        c = c < 0 ? 0 : c >= kCols ? kCols - 1 : c;
        r = r < 0 ? 0 : r >= kRows ? kRows - 1 : r;
        return &level->sectors[r * kCols + c];
    }
};

void BM_RenderFrame(benchmark::State& state)
{
    Scene scene;
    const int w = int(state.range(0)), h = int(state.range(1));
    if (state.range(2))
        scene.AddOverlays();
    View* view = View_Create(w, h, 8, 4096);
    Render_SetColorMaps(view, scene.colourMap.data(), scene.falloff);
    std::vector<uint8_t> frame(size_t(w) * h), copy(frame.size());
    double seconds = 0, copySeconds = 0;
    uint64_t cycles = 0, pixels = 0, frames = 0;
    int pose = 0;
    for (auto _ : state) {
        float x, z;
        uint16_t yaw;
        scene.Pose(pose, &x, &z, &yaw);
        pose = (pose + 1) % 64;
        const uint64_t p0 = g_drawPixels;
        auto t0 = BenchClock::now();
        const uint64_t c0 = Ticks();
        View_RenderAt(view, frame.data(), x, 5.0f, z, yaw, 0, scene.SectorAt(x, z));
        const uint64_t c1 = Ticks();
        auto t1 = BenchClock::now();
        Tarn_BlockCopy(copy.data(), frame.data(), int32_t(frame.size()));
        auto t2 = BenchClock::now();
        benchmark::DoNotOptimize(copy.data());
        pixels += g_drawPixels - p0;
        cycles += c1 - c0;
        ++frames;
        seconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double area = double(w) * h * double(frames);
    state.counters["fps"] = double(frames) / seconds;
    state.counters["Mpixels_per_s"] = area / seconds * 1e-6;
    state.counters["cycles_per_pixel"] = double(cycles) / area;
    state.counters["overdraw"] = double(pixels) / area;
    state.counters["copy_us_per_frame"] = copySeconds * 1e6 / double(frames);
    state.counters["ratio"] = copySeconds > 0 ? seconds / copySeconds : 0;
    View_Destroy(view);
}

}   // namespace

BENCHMARK(BM_RenderFrame)
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Args({320, 200, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->UseManualTime();
