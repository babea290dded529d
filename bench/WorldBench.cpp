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

#include "bench/BenchWorld.h"
#include "core/Math.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Sector.h"

namespace {

constexpr int kActors = 500;
constexpr int kCols = 20, kRows = 10;
constexpr float kSize = 10.0f;

using benchworld::Seconds;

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

// A grid of box rooms with the actors scattered through it, each moved by
// the named logic "Mover".
struct World {
    benchworld::World world{benchworld::World::BASIC, 4 << 20};
    Level* level = nullptr;
    std::vector<Actor*> actors;

    World()
    {
        CmmEng_AddFunc("Mover", Mover, 0);
        level = world.Grid(kCols, kRows, kSize);
        Math_SetRandomState(12345);
        for (int i = 0; i < kActors; ++i) {
            Actor* a = Actor_New();
            float x = 0.5f + Math_RandomFloat(kCols * kSize - 1.0f);
            float z = 0.5f + Math_RandomFloat(kRows * kSize - 1.0f);
            Sector* s = Sector_FindFor2DPoint(level, x, z);
            Actor_SetPosition(a, x, 0, z, s);
            a->vel[0] = Math_RandomFloat(20.0f) - 10.0f;
            a->vel[2] = Math_RandomFloat(20.0f) - 10.0f;
            Actor_SetLogic(a, "Mover", nullptr);
            actors.push_back(a);
        }
    }
};

void BM_ActorProcessAll(benchmark::State& state)
{
    World world;
    World* w = &world;
    double worldTime = 0, plainTime = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        benchworld::gameTime += 40;
        auto t0 = std::chrono::steady_clock::now();
        Actor_ProcessAll();
        worldTime += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (Actor* a : w->actors) {
            intptr_t words[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_TICK, intptr_t(benchworld::gameTime)};
            Mover(3, words);
        }
        plainTime += Seconds(t0);
        ++frames;
    }
    double ticks = double(frames) * kActors;
    state.counters["ticks_per_s"] = ticks / worldTime;
    state.counters["plain_ticks_per_s"] = ticks / plainTime;
    state.counters["processall_vs_plain"] = plainTime / worldTime;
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
    World world;
    World* w = &world;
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
}
BENCHMARK(BM_PointInSector)->MinTime(2.0);

}  // namespace
