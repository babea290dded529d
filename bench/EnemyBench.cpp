// The enemy update: ticks of 50 enemies fighting a player across a 50-room
// grid (looking, deciding, moving, shooting), against the plain baseline of
// one line-of-sight query from each enemy to the player, measured in the same
// iterations. "ratio" is the cost of one enemy tick in sight queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/BenchWorld.h"
#include "core/Math.h"
#include "game/Enemy.h"
#include "game/Logic.h"
#include "world/Actor.h"
#include "world/Collide.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// The world is declared first, so it is destroyed last, after the logic modules at the end of the
// function have been terminated.
void BM_EnemyTick50(benchmark::State& state)
{
    benchworld::World world(benchworld::World::COLLIDE);
    Logic_SysInitialize(&world.services, nullptr);
    Enemy_SysInitialize(&world.services, nullptr);
    Logic_RegisterLogics();
    Logic_hooks = LogicHooks{};   // no sounds, no shots: the logic alone
    Level* level = world.Grid(10, 5, 20);
    // One kind record is shared by all the enemies, which hold its address.
    static EnemyKind kind = BGYStatic;
    Actor* player = Actor_New();
    Actor_SetPosition(player, 100.0f, 0.0f, 50.0f, &level->sectors[25]);
    player->height = 6.0f;
    player->radius = 1.5f;
    player->logicClass = LC_PLAYER;
    Actor_AddPlayer(player);
    // Must follow the clearing of Logic_hooks above, which would wipe it.
    Logic_hooks.localPlayerActor = [] { return Actor_GetFirstPlayer(); };
    const int count = 50;
    Actor* enemies[count];
    EnemyLogic logics[count];
    // A fixed seed starts the random sequence at the same point in every run.
    Math_SetRandomState(MATH_RANDOM_SEED);
    for (int i = 0; i < count; ++i) {
        Actor* a = Actor_New();
        a->height = 6.0f;
        a->radius = 1.0f;
        Sector* s = &level->sectors[i];
        // Rooms are 20 wide, so 10 from the low corner is the centre: minX 40 gives 50.
        Actor_SetPosition(a, s->minX + 10.0f, 0.0f, s->minZ + 10.0f, s);
        // Clearing comes first, since it would erase the kind set next.
        memset(&logics[i], 0, sizeof logics[i]);
        logics[i].kind = &kind;
        Logic_ResetEnemy(a, &logics[i]);
        Actor_SetLogic(a, "BGY_New", &logics[i]);
        a->logicClass = LC_LOGIC | LC_BADGUY;
        enemies[i] = a;
    }
    double enemyNs = 0, sightNs = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        // Moves the clock 20 ms per iteration, before the timing starts.
        benchworld::gameTime += 20;
        auto t0 = BenchClock::now();
        for (int i = 0; i < count; ++i) {
            // The update is called directly with its message words, so the actor module's dispatch
            // is not measured.
            intptr_t words[3] = {reinterpret_cast<intptr_t>(enemies[i]), LOGIC_MSG_TICK, 0};
            benchmark::DoNotOptimize(Logic_UpdateEnemy(3, words, &logics[i]));
        }
        auto t1 = BenchClock::now();
        // The sum is handed to DoNotOptimize so that the queries' results count as used.
        int seen = 0;
        for (int i = 0; i < count; ++i)
            seen += Collide_LineOfSight(enemies[i], player);
        benchmark::DoNotOptimize(seen);
        auto t2 = BenchClock::now();
        enemyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        sightNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ticks += count;
    }
    // Both times cover 50 calls per iteration, so the totals compare directly: 100000 ns against
    // 25000 ns gives 4.
    state.counters["ratio"] = sightNs > 0 ? enemyNs / sightNs : 0.0;
    state.counters["ns_per_tick"] = ticks ? enemyNs / double(ticks) : 0.0;
    // The logics live on this function's stack, so each actor is detached from its record before
    // the record's state stack is freed and the actor deleted.
    for (int i = 0; i < count; ++i) {
        Actor_ClearLogic(enemies[i]);
        Logic_FreeStateStack(&logics[i]);
        Actor_Delete(enemies[i]);
    }
    Actor_Delete(player);
    // The hooks are global and would otherwise outlast this benchmark.
    Logic_hooks = LogicHooks{};
    Enemy_SysTerminate();
    Logic_SysTerminate();
}
// Without manual time, the library's own figure includes the sight queries; ns_per_tick leaves
// them out.
BENCHMARK(BM_EnemyTick50);

}  // namespace
