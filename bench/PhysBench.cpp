// Physics steps of 200 bodies gliding and bouncing through a 50-room grid,
// against the plain baseline of point-in-sector queries (Sector_Which2D)
// measured in the same iterations. "ratio" is the cost of one actor step in
// point-in-sector queries; "steps_per_second" counts actor steps.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchWorld.h"
#include "core/Math.h"
#include "world/Actor.h"
#include "world/Phys.h"
#include "world/Sector.h"

namespace {

using BenchClock = std::chrono::steady_clock;

void BM_PhysicsStep200Actors(benchmark::State& state)
{
    benchworld::World world(benchworld::World::PHYSICS);
    Level* level = world.Grid(10, 5, 10);
    const int count = 200;
    Actor* actors[count];
    Math_SetRandomState(MATH_RANDOM_SEED);
    for (int i = 0; i < count; ++i) {
        Actor* a = Actor_New();
        a->height = 2;
        a->radius = 0.5f;
        Sector* s = &level->sectors[i % level->sectorCount];
        Actor_SetPosition(a, s->minX + 1 + Math_RandomFloat(8), 0, s->minZ + 1 + Math_RandomFloat(8), s);
        a->vel[0] = Math_RandomFloat(40) - 20;
        a->vel[2] = Math_RandomFloat(40) - 20;
        actors[i] = a;
    }
    frameTime = 1.0f / 30.0f;
    double stepSeconds = 0, querySeconds = 0;
    int64_t inside = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        for (Actor* a : actors)
            Physics_StepActor(a, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL, 0);
        auto t1 = BenchClock::now();
        for (Actor* a : actors) {
            float area;
            inside += Sector_Which2D(a->pSector, a->pos[0], a->pos[2], &area);
        }
        auto t2 = BenchClock::now();
        double stepTime = std::chrono::duration<double>(t1 - t0).count();
        stepSeconds += stepTime;
        querySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(stepTime);
        // The crossing events of the walls go nowhere in this run.
        state.PauseTiming();
        benchworld::World::DropMessages();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(inside);
    for (Actor* a : actors)
        actor_Destroy(a);
    const double steps = double(state.iterations()) * count;
    state.counters["steps_per_second"] = stepSeconds > 0 ? steps / stepSeconds : 0;
    state.counters["step_ns"] = stepSeconds * 1e9 / steps;
    state.counters["which2d_ns"] = querySeconds * 1e9 / steps;
    state.counters["ratio"] = querySeconds > 0 ? stepSeconds / querySeconds : 0;
}

}  // namespace

BENCHMARK(BM_PhysicsStep200Actors)->UseManualTime();
