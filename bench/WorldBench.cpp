// The actors' frame and point-in-sector queries in a built level of 200 box
// rooms (20 x 10) with 500 actors, each against a plain loop over the same
// records doing the same arithmetic.
//
// Frame: Actor_ProcessAll ticks every actor's logic (found by name in the
// registry); the logic moves its actor along its velocity and keeps it in
// the sector that holds it. The baseline calls the same logic function
// directly for every record of a plain array. Reported: actor ticks per
// second and the ratio baseline time / ProcessAll time (1.0 = as fast).
//
// Points: Sector_Which2D of every actor's position in its sector, against a
// plain even-odd ray test over the same vertex arrays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

namespace {

constexpr int kActors = 500;
constexpr int kCols = 20, kRows = 10;
constexpr float kSize = 10.0f;

int Quiet(const char*, ...) { return 0; }
uint32_t benchTime;
uint32_t BenchTime(void) { return benchTime; }

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Moves the actor along its velocity for 40 ms, bouncing off the level's
// edges, and keeps it in the sector that holds its new position.
int32_t Mover(int32_t, intptr_t* words)
{
    auto* a = reinterpret_cast<Actor*>(words[0]);
    for (int axis : {0, 2}) {
        float limit = axis == 0 ? kCols * kSize : kRows * kSize;
        float p = a->pos[axis] + a->vel[axis] * 0.04f;
        if (p < 0.5f || p > limit - 0.5f) {
            a->vel[axis] = -a->vel[axis];
            p = a->pos[axis];
        }
        a->pos[axis] = p;
    }
    if (a->pSector) {
        float area;
        if (!Sector_Which2D(a->pSector, a->pos[0], a->pos[2], &area)) {
            Sector* s = Sector_FindNearPoint(a->pSector, a->pos[0], a->pos[1], a->pos[2]);
            if (s)
                Actor_SetSector(a, s);
        }
    }
    return 0;
}

struct World {
    ModuleServices services;
    void* heapData;
    HandleHeap* heap;
    WorldBuild* build;
    Level* level;
    std::vector<Actor*> actors;
};

World* StartWorld()
{
    auto* w = new World{};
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
    CmmEng_AddFunc("Mover", Mover, 0);
    Router_SysInitialize(&w->services, nullptr);
    Router_SysStartup();
    Router_ResetSessionTable();
    WorldHooks_Set(nullptr);
    DB_SysInitialize(&w->services, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    w->build = WorldBuild_MakeGrid(kCols, kRows, kSize);
    w->level = WorldBuild_GetLevel(w->build);
    DB_SetLevel(w->level);
    Math_SetRandomState(12345);
    for (int i = 0; i < kActors; ++i) {
        Actor* a = Actor_New();
        float x = 0.5f + Math_RandomFloat(kCols * kSize - 1.0f);
        float z = 0.5f + Math_RandomFloat(kRows * kSize - 1.0f);
        Sector* s = Sector_FindFor2DPoint(w->level, x, z);
        Actor_SetPosition(a, x, 0, z, s);
        a->vel[0] = Math_RandomFloat(20.0f) - 10.0f;
        a->vel[2] = Math_RandomFloat(20.0f) - 10.0f;
        Actor_SetLogic(a, "Mover", nullptr);
        w->actors.push_back(a);
    }
    return w;
}

void StopWorld(World* w)
{
    Actor_SysClose();
    WorldBuild_Free(w->build);
    DB_SetLevel(nullptr);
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

void BM_ActorProcessAll(benchmark::State& state)
{
    World* w = StartWorld();
    double worldTime = 0, plainTime = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        benchTime += 40;
        auto t0 = std::chrono::steady_clock::now();
        Actor_ProcessAll();
        worldTime += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (Actor* a : w->actors) {
            intptr_t words[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_TICK, intptr_t(benchTime)};
            Mover(3, words);
        }
        plainTime += Seconds(t0);
        ++frames;
    }
    double ticks = double(frames) * kActors;
    state.counters["ticks_per_s"] = ticks / worldTime;
    state.counters["plain_ticks_per_s"] = ticks / plainTime;
    state.counters["processall_vs_plain"] = plainTime / worldTime;
    StopWorld(w);
}
BENCHMARK(BM_ActorProcessAll)->MinTime(2.0);

// The classic even-odd test over a vertex array.
bool PlainInside(const float* v, int n, float x, float z)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        float xi = v[2 * i], zi = v[2 * i + 1], xj = v[2 * j], zj = v[2 * j + 1];
        if ((zi > z) != (zj > z) && x < (xj - xi) * (z - zi) / (zj - zi) + xi)
            inside = !inside;
    }
    return inside;
}

void BM_PointInSector(benchmark::State& state)
{
    World* w = StartWorld();
    std::vector<float> points;
    for (Actor* a : w->actors) {
        points.push_back(a->pos[0]);
        points.push_back(a->pos[2]);
    }
    double worldTime = 0, plainTime = 0;
    int64_t rounds = 0;
    int hits = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < w->actors.size(); ++i) {
            float area;
            hits += Sector_Which2D(w->actors[i]->pSector, points[2 * i], points[2 * i + 1], &area);
        }
        worldTime += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < w->actors.size(); ++i) {
            const Sector* s = w->actors[i]->pSector;
            hits += PlainInside(s->vertices, s->vertexCount, points[2 * i], points[2 * i + 1]);
        }
        plainTime += Seconds(t0);
        ++rounds;
    }
    benchmark::DoNotOptimize(hits);
    double queries = double(rounds) * kActors;
    state.counters["queries_per_s"] = queries / worldTime;
    state.counters["plain_queries_per_s"] = queries / plainTime;
    state.counters["which2d_vs_plain"] = plainTime / worldTime;
    StopWorld(w);
}
BENCHMARK(BM_PointInSector)->MinTime(2.0);

}  // namespace
