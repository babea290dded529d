// The enemy update: ticks of 50 enemies fighting a player across a 50-room
// grid (looking, deciding, moving, shooting), against the plain baseline of
// one line-of-sight query from each enemy to the player, measured in the same
// iterations. "ratio" is the cost of one enemy tick in sight queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "game/Enemy.h"
#include "game/Logic.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/Router.h"
#include "world/Symbol.h"

namespace {

using BenchClock = std::chrono::steady_clock;

int quiet(const char*, ...) { return 0; }
void dropPacket(void*, const uint8_t*, uint32_t, const uint8_t*, int) {}
uint32_t enemyClock = 1000;
uint32_t EnemyTime(void) { return enemyClock; }

Level* enemy_World(void)
{
    static ModuleServices services;
    static Level* level;
    if (level)
        return level;
    Services_FillDefaults(&services);
    services.statusPrint = services.messagePrint = services.warningPrint = quiet;
    services.errorPrint = services.debugPrint = quiet;
    services.getTime = EnemyTime;
    Math_BuildTables();
    static void* heapData = Memory_Alloc(8 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 8 << 20, 4096));
    List_SysInitialize(&services, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(&services, nullptr);
    Symbol_SysStartup();
    CmmEng_SetRootTable(Symbol_NewTable());
    Router_SysInitialize(&services, nullptr);
    Router_SysStartup();
    RouterNetDriver driver{nullptr, nullptr, dropPacket, nullptr, nullptr};
    Router_SetNetDriver(&driver);
    DB_SysInitialize(&services, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    Collide_SysInitialize(&services, nullptr);
    Collide_SysStartup();
    Logic_SysInitialize(&services, nullptr);
    Enemy_SysInitialize(&services, nullptr);
    Logic_RegisterLogics();
    Logic_hooks = LogicHooks{};   // no sounds, no shots: the logic alone
    level = WorldBuild_GetLevel(WorldBuild_MakeGrid(10, 5, 20));
    DB_SetLevel(level);
    return level;
}

void BM_EnemyTick50(benchmark::State& state)
{
    Level* level = enemy_World();
    static EnemyKind kind = BGYStatic;
    Actor* player = Actor_New();
    Actor_SetPosition(player, 100.0f, 0.0f, 50.0f, &level->sectors[25]);
    player->height = 6.0f;
    player->radius = 1.5f;
    player->logicClass = LC_PLAYER;
    Actor_AddPlayer(player);
    Logic_hooks.localPlayerActor = [] { return Actor_GetFirstPlayer(); };
    const int count = 50;
    Actor* enemies[count];
    EnemyLogic logics[count];
    Math_SetRandomState(MATH_RANDOM_SEED);
    for (int i = 0; i < count; ++i) {
        Actor* a = Actor_New();
        a->height = 6.0f;
        a->radius = 1.0f;
        Sector* s = &level->sectors[i];
        Actor_SetPosition(a, s->minX + 10.0f, 0.0f, s->minZ + 10.0f, s);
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
        enemyClock += 20;
        auto t0 = BenchClock::now();
        for (int i = 0; i < count; ++i) {
            intptr_t words[3] = {reinterpret_cast<intptr_t>(enemies[i]), LOGIC_MSG_TICK, 0};
            benchmark::DoNotOptimize(Logic_UpdateEnemy(3, words, &logics[i]));
        }
        auto t1 = BenchClock::now();
        int seen = 0;
        for (int i = 0; i < count; ++i)
            seen += Collide_LineOfSight(enemies[i], player);
        benchmark::DoNotOptimize(seen);
        auto t2 = BenchClock::now();
        enemyNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        sightNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ticks += count;
    }
    state.counters["ratio"] = sightNs > 0 ? enemyNs / sightNs : 0.0;
    state.counters["ns_per_tick"] = ticks ? enemyNs / double(ticks) : 0.0;
    for (int i = 0; i < count; ++i) {
        Actor_ClearLogic(enemies[i]);
        Logic_FreeStateStack(&logics[i]);
        Actor_Delete(enemies[i]);
    }
    Actor_Delete(player);
}
BENCHMARK(BM_EnemyTick50);

}  // namespace
