// The effect update: 400 bubble particles of the FX module rising and
// wobbling in a built level of 200 box rooms, ticked by the actor module
// (Actor_ProcessAll finds "fx_BubbleLogic" by name for each), against a
// plain loop over the same records doing the same rise, ceiling test, wobble
// and physics step inline. Reported: particle ticks per second and the ratio
// plain time / effect time (1.0 = as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/BenchWorld.h"
#include "core/Math.h"
#include "game/FX.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/Phys.h"
#include "world/Sector.h"

namespace {

constexpr int kParticles = 400;
constexpr int kCols = 20, kRows = 10;
constexpr float kSize = 10.0f;

using benchworld::Seconds;

// The FX module in a world of box rooms as tall as the bubbles may rise, and
// the bubbles spawned in it.
struct FxWorld {
    benchworld::World world{benchworld::World::PHYSICS, 4 << 20};
    std::vector<Actor*> bubbles;

    FxWorld()
    {
        FX_SysInitialize(&world.services, nullptr);
        FX_SysStartup();
        WorldBuild* build = WorldBuild_New(kCols * kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                WorldBuild_AddBox(build, c * kSize, r * kSize, (c + 1) * kSize, (r + 1) * kSize, 0.0f, 1.0e5f);
        WorldBuild_JoinAll(build);
        WorldBuild_Finish(build);
        Level* level = world.Use(build);
        Math_SetRandomState(4242);
        for (int i = 0; i < kParticles; ++i) {
            const float at[3] = {1.0f + Math_RandomFloat(kCols * kSize - 2.0f), 1.0f,
                                 1.0f + Math_RandomFloat(kRows * kSize - 2.0f)};
            FX_SpawnBubble(Sector_FindFor2DPoint(level, at[0], at[2]), at);
        }
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            bubbles.push_back(a);
    }
    ~FxWorld()
    {
        world.CloseActors();
        FX_SysShutdown();
        FX_SysTerminate();
    }
};

// The bubble's step written out: rise, the ceiling, the wobble, physics.
void PlainBubble(Actor* a, float t, uint32_t now)
{
    const float speed = (2.0f - a->repScale[0]) * 10.0f;
    const float y = a->pos[1] + speed * t;
    if (y + a->height > Sector_CeilingAt(a->pSector, a->pos[0], a->pos[2]))
        return;
    a->pos[1] = y;
    const int32_t angle = int32_t(std::lround(double(now) * double(speed))) & 0x3FFF;
    a->vel[0] += speed * 0.1f * Math_Sin(angle);
    a->vel[2] += speed * 0.1f * Math_Cos(angle);
    Physics_StepActor(a, 0, 0);
}

void BM_BubbleUpdate(benchmark::State& state)
{
    FxWorld fx;
    FxWorld* w = &fx;
    double fxTime = 0, plainTime = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        benchworld::gameTime += 1;
        auto t0 = std::chrono::steady_clock::now();
        Actor_ProcessAll();
        fxTime += Seconds(t0);
        const float t = Actor_GetFrameTime();
        t0 = std::chrono::steady_clock::now();
        for (Actor* a : w->bubbles)
            PlainBubble(a, t, benchworld::gameTime);
        plainTime += Seconds(t0);
        ++frames;
    }
    const double ticks = double(frames) * kParticles;
    state.counters["ticks_per_s"] = ticks / fxTime;
    state.counters["plain_ticks_per_s"] = ticks / plainTime;
    state.counters["fx_vs_plain"] = plainTime / fxTime;
}
BENCHMARK(BM_BubbleUpdate)->MinTime(2.0);

}  // namespace
