// The automap, against a plain baseline measured in the same run:
// BM_AutomapDraw: one frame of the fixed automap over a 24 x 24 grid of joined
//   rooms (2304 walls, all seen) on a 640 x 440 view at zoom 1.0, with the
//   player's markers, against a plain loop that draws the same walls with
//   the same line drawer from end points already in screen pixels. "ratio" =
//   map frame / baseline: the price of the map's frame, its transform and
//   its clipping against the extents.
// Times are the thread's processor time (CLOCK_THREAD_CPUTIME_ID).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "core/Math.h"
#include "core/Memory.h"
#include "devices/Graph.h"
#include "engine/View.h"
#include "tools/WorldBuild.h"
#include "ui/Map.h"
#include "world/Actor.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

double MapClock(void)
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Line {
    int32_t x0, y0, x1, y1;
};

__attribute__((noinline)) void BaselineLines(Bitmap* bitmap, const ClipRect* clip, const std::vector<Line>& lines)
{
    for (const Line& l : lines)
        Graph_DrawLine(bitmap, clip, l.x0, l.y0, l.x1, l.y1, 15);
}

void BM_AutomapDraw(benchmark::State& state)
{
    Math_BuildTables();
    void* data = Memory_Alloc(8 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(data, 8 << 20, 4096));
    WorldBuild* build = WorldBuild_MakeGrid(24, 24, 20.0f);
    Level* level = WorldBuild_GetLevel(build);
    size_t walls = 0;
    for (int32_t s = 0; s < level->sectorCount; ++s)
        for (int32_t w = 0; w < level->sectors[s].wallCount; ++w, ++walls)
            level->sectors[s].walls[w].flags2 |= 0x40000000;
    constexpr int W = 640, H = 480;
    std::vector<uint8_t> pixels(size_t(W) * H);
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = W;
    bitmap.height = H;
    bitmap.bytesPerPixel = 1;
    int marker = 0;
    Actor actor{};
    actor.pos[0] = 240.0f;
    actor.pos[2] = 240.0f;
    actor.pSector = &level->sectors[0];
    actor.logicData = &marker;
    View view{};
    view.cameraActor = &actor;
    view.winWidth = W;
    view.winHeight = 440;
    const ClipRect rect{0, 0, W, 440};
    Map_ResetState();
    Map_GetState()->zoom = 1.0f;
    Map_GetState()->keysCaptured = 1;   // no first-frame message
    // The baseline's lines: the same walls, already in screen pixels.
    Map_Draw(&view, level, &bitmap, &rect);
    std::vector<Line> lines;
    for (int32_t s = 0; s < level->sectorCount; ++s)
        for (int32_t w = 0; w < level->sectors[s].wallCount; ++w) {
            const Wall& wall = level->sectors[s].walls[w];
            float x0 = wall.pV1[0], z0 = wall.pV1[1], x1 = wall.pV2[0], z1 = wall.pV2[1];
            map_WorldToScreen(&x0, &z0);
            map_WorldToScreen(&x1, &z1);
            lines.push_back(Line{int32_t(std::lrint(x0)), int32_t(std::lrint(z0)), int32_t(std::lrint(x1)),
                                 int32_t(std::lrint(z1))});
        }
    double seconds = 0, base = 0;
    for (auto _ : state) {
        const double t0 = MapClock();
        Map_Draw(&view, level, &bitmap, &rect);
        const double t1 = MapClock();
        BaselineLines(&bitmap, &rect, lines);
        const double t2 = MapClock();
        benchmark::DoNotOptimize(pixels.data());
        seconds += t1 - t0;
        base += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = double(state.iterations());
    state.counters["walls"] = double(walls);
    state.counters["us_per_frame"] = seconds * 1e6 / n;
    state.counters["baseline_us"] = base * 1e6 / n;
    state.counters["ratio"] = base > 0 ? seconds / base : 0;
    Map_ResetState();
    WorldBuild_Free(build);
    Memory_SetGlobalHeap(nullptr);
    Memory_Free(data);
}

}  // namespace

BENCHMARK(BM_AutomapDraw)->UseManualTime();
