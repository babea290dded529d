// Bullets across a 50-room grid: a shotgun blast of seven pellets, each a
// full shot (trace, hit record or wall impact, the frame's hit step), against
// the plain baseline of the bare segment traces of the same pellets measured
// in the same iterations. "ratio" is the cost of one shot in bare traces.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchWorld.h"
#include "core/Math.h"
#include "game/Shot.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/Sector.h"

namespace {

using BenchClock = std::chrono::steady_clock;

void BM_ShotgunBlasts(benchmark::State& state)
{
    benchworld::World world(benchworld::World::COLLIDE);
    // Initialise, start up and open run in this order, and the end of the function undoes them in
    // reverse.
    Shot_SysInitialize(&world.services, nullptr);
    Shot_SysStartup();
    Shot_SysOpen();
    Level* level = world.Grid(10, 5, 10);
    // Twenty targets scattered through the grid.
    Actor* targets[20];
    // A fixed random state puts the targets in the same places in every run, so timings can be
    // compared.
    Math_SetRandomState(MATH_RANDOM_SEED);
    for (int i = 0; i < 20; ++i) {
        // Seven shares no factor with 50, so in a 50-room grid the 20 targets stand in 20
        // different rooms: 0, 7, 14 and so on to 49, then 6.
        Sector* s = &level->sectors[(i * 7) % level->sectorCount];
        Actor* a = Actor_NewWithNID(0);
        Actor_SetPosition(a, s->minX + 2 + Math_RandomFloat(6), 0, s->minZ + 2 + Math_RandomFloat(6), s);
        a->height = 5;
        a->radius = 1;
        a->logicClass = LC_BADGUY;
        targets[i] = a;
    }
    Sector* start = &level->sectors[0];
    // One iteration fires 16 * 7 = 112 shots. The requests are built once, outside the timed part.
    const int pellets = 7, blasts = 16;
    ShotRequest requests[blasts * pellets];
    for (int b = 0; b < blasts; ++b)
        for (int p = 0; p < pellets; ++p) {
            ShotRequest& r = requests[b * pellets + p];
            r = ShotRequest{};
            r.kind = SHOT_BULLET;
            r.effects = 1;
            r.damage = 1.5f;
            r.mass = 1;
            r.rate = 15;
            r.range = 120;
            r.origin[0] = 2, r.origin[1] = 2.5f, r.origin[2] = 2;
            // Blasts are 256 yaw steps apart and pellets 20, so yaw runs from 0 to 15 * 256 + 6 *
            // 20 = 3960, just under a quarter of the 16384-step circle.
            r.yaw = uint16_t((b * 256 + p * 20) & 0x3FFF);
            // The product is taken before the mask. Pellet 0 gives -60, which wraps to 16324, and
            // pellet 3 gives 0, so the fan is even about the level.
            r.pitch = uint16_t((p - 3) * 20 & 0x3FFF);
            r.sector = start;
        }
    double shotSeconds = 0, traceSeconds = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        for (ShotRequest& r : requests)
            hits += Shot_ThrowProjectile(&r, nullptr, 1);
        // Kept inside the timed span, so the hit step's cost is shared among the shots.
        Shot_Process();
        auto t1 = BenchClock::now();
        for (const ShotRequest& r : requests) {
            // The vector starts at the muzzle and Math_AddPolar moves it by range, pitch and yaw,
            // so afterwards it holds the far end of the segment.
            PolarVector v{r.origin[0], r.origin[1], r.origin[2], r.range, r.pitch, r.yaw};
            Math_AddPolar(&v);
            CollideSegment seg{r.origin[0], v.x, r.origin[1], v.y, r.origin[2], v.z, 0, 0, 0};
            Collide_MakeSegment(&seg);
            CollideResult res;
            // Each pellet gets a freshly reset result, so one trace's outcome does not carry over
            // into the next.
            Collide_ResetResult(&res);
            hits += Collide_TraceSegment(&seg, start, &res);
        }
        auto t2 = BenchClock::now();
        double shotTime = std::chrono::duration<double>(t1 - t0).count();
        shotSeconds += shotTime;
        traceSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(shotTime);
        // Messages are dropped after each iteration, so the queue does not grow with the iteration
        // count and slow later shots.
        state.PauseTiming();
        benchworld::World::DropMessages();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    for (Actor* a : targets)
        actor_Destroy(a);
    Shot_SysClose();
    Shot_SysShutdown();
    Shot_SysTerminate();
    const double shots = double(state.iterations()) * blasts * pellets;
    state.counters["shots_per_second"] = shotSeconds > 0 ? shots / shotSeconds : 0;
    state.counters["shot_ns"] = shotSeconds * 1e9 / shots;
    state.counters["trace_ns"] = traceSeconds * 1e9 / shots;
    state.counters["ratio"] = traceSeconds > 0 ? shotSeconds / traceSeconds : 0;
}

}  // namespace

BENCHMARK(BM_ShotgunBlasts)->UseManualTime();
