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

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "game/FX.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace {

constexpr int kParticles = 400;
constexpr int kCols = 20, kRows = 10;
constexpr float kSize = 10.0f;

int Quiet(const char*, ...) { return 0; }
uint32_t benchTime;
uint32_t BenchTime(void) { return benchTime; }

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct FxWorld {
    ModuleServices services;
    void* heapData;
    HandleHeap* heap;
    WorldBuild* build;
    std::vector<Actor*> bubbles;
};

FxWorld* Start()
{
    auto* w = new FxWorld{};
    Math_BuildTables();
    Services_FillDefaults(&w->services);
    w->services.statusPrint = w->services.errorPrint = w->services.warningPrint = w->services.messagePrint = Quiet;
    w->services.getTime = BenchTime;
    w->heapData = Memory_Alloc(4 << 20);
    w->heap = Memory_CreateHeap(w->heapData, 4 << 20, 4096);
    Memory_SetGlobalHeap(w->heap);
    List_SysInitialize(&w->services, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(&w->services, nullptr);
    Symbol_SysStartup();
    CmmEng_SetRootTable(Symbol_NewTable());
    CmmEng_SetServices(&w->services);
    Router_SysInitialize(&w->services, nullptr);
    Router_SysStartup();
    Router_ResetSessionTable();
    WorldHooks_Set(nullptr);
    DB_SysInitialize(&w->services, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    Collide_SysInitialize(&w->services, nullptr);
    Collide_SysStartup();
    Physics_SysInitialize(&w->services, nullptr);
    Physics_SysStartup();
    FX_SysInitialize(&w->services, nullptr);
    FX_SysStartup();
    w->build = WorldBuild_New(kCols * kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            WorldBuild_AddBox(w->build, c * kSize, r * kSize, (c + 1) * kSize, (r + 1) * kSize, 0.0f, 1.0e5f);
    WorldBuild_JoinAll(w->build);
    Level* level = WorldBuild_Finish(w->build);
    DB_SetLevel(level);
    Math_SetRandomState(4242);
    for (int i = 0; i < kParticles; ++i) {
        const float at[3] = {1.0f + Math_RandomFloat(kCols * kSize - 2.0f), 1.0f,
                             1.0f + Math_RandomFloat(kRows * kSize - 2.0f)};
        FX_SpawnBubble(Sector_FindFor2DPoint(level, at[0], at[2]), at);
    }
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
        w->bubbles.push_back(a);
    return w;
}

void Stop(FxWorld* w)
{
    Actor_SysClose();
    DB_SetLevel(nullptr);
    WorldBuild_Free(w->build);
    FX_SysShutdown();
    FX_SysTerminate();
    Physics_SysShutdown();
    Physics_SysTerminate();
    Collide_SysShutdown();
    Collide_SysTerminate();
    DB_SysClose();
    DB_SysShutdown();
    DB_SysTerminate();
    Router_SysShutdown();
    Router_SysTerminate();
    Symbol_SysShutdown();
    Symbol_SysTerminate();
    CmmEng_SetRootTable(nullptr);
    CmmEng_SetServices(nullptr);
    List_SysShutdown();
    List_SysTerminate();
    Memory_SetGlobalHeap(nullptr);
    Memory_DestroyHeap(w->heap);
    Memory_Free(w->heapData);
    delete w;
}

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
    FxWorld* w = Start();
    double fxTime = 0, plainTime = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        benchTime += 1;
        auto t0 = std::chrono::steady_clock::now();
        Actor_ProcessAll();
        fxTime += Seconds(t0);
        const float t = Actor_GetFrameTime();
        t0 = std::chrono::steady_clock::now();
        for (Actor* a : w->bubbles)
            PlainBubble(a, t, benchTime);
        plainTime += Seconds(t0);
        ++frames;
    }
    const double ticks = double(frames) * kParticles;
    state.counters["ticks_per_s"] = ticks / fxTime;
    state.counters["plain_ticks_per_s"] = ticks / plainTime;
    state.counters["fx_vs_plain"] = plainTime / fxTime;
    Stop(w);
}
BENCHMARK(BM_BubbleUpdate)->MinTime(2.0);

}  // namespace
