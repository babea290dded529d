// The player's control step walking a 50-room grid with the controls held
// (forward, strafe and turn), against the plain baseline of the generic
// physics step of a passive body through the same grid, measured in the same
// iterations. "ratio" is the cost of one control step in generic physics
// steps; "steps_per_second" counts control steps.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "devices/Control.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Symbol.h"

namespace {

using BenchClock = std::chrono::steady_clock;

int quiet(const char*, ...)
{
    return 0;
}
void dropPacket(void*, const uint8_t*, uint32_t, const uint8_t*, int) {}
uint32_t benchTime = 1000;
uint32_t benchClock(void)
{
    return benchTime;
}

// Forward, a little strafe and a slow turn: the player wanders the grid.
void heldControls(CONTROLLER_STATE* s)
{
    s->channel[CTL_MOVE].value = 5120;
    s->channel[CTL_STRAFE].value = 1200;
    s->channel[CTL_TURN].value = 900;
    s->channel[CTL_SPEED].value = 100;
    s->channel[CTL_SPEED].flags = CONTROLLER_FLAG_UNSCALED;
}

// The world modules (started once for the run, shared with the other
// benchmarks of the program when they started them first), a grid level
// of our own and the player module.
Level* player_World(void)
{
    static ModuleServices services;
    static Level* level;
    if (level)
        return level;
    Services_FillDefaults(&services);
    services.statusPrint = services.messagePrint = services.warningPrint = quiet;
    services.errorPrint = services.debugPrint = quiet;
    services.getTime = benchClock;
    Math_BuildTables();
    if (!CmmEng_GetRootTable()) {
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
        Physics_SysInitialize(&services, nullptr);
        Physics_SysStartup();
    }
    Inv_SysInitialize(&services, nullptr);
    Inv_SysStartup();
    Player_SysInitialize(&services, nullptr);
    Player_SysStartup();
    level = WorldBuild_GetLevel(WorldBuild_MakeGrid(10, 5, 10));
    return level;
}

void BM_PlayerControlStep(benchmark::State& state)
{
    Level* level = player_World();
    DB_SetLevel(level);
    Player_readController = heldControls;
    PlayerRecord* player = Main_StartPlayer("", 'B');
    Player_SetCurrent(player);
    Actor* actor = Actor_New();
    Actor_SetPosition(actor, 5, 0, 5, &level->sectors[0]);
    actor->flags |= ACTOR_ISEYE;
    Player_AttachActor(player, actor);
    Actor* body = Actor_New();
    body->height = 6;
    body->radius = 1.5f;
    Actor_SetPosition(body, 15, 0, 5, &level->sectors[1]);
    const int steps = 200;
    frameTime = 1.0f / 30.0f;
    double controlSeconds = 0, physicsSeconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        for (int i = 0; i < steps; ++i)
            Player_Control(actor);
        auto t1 = BenchClock::now();
        for (int i = 0; i < steps; ++i) {
            // A passive body in the same grid, kept moving.
            if (body->vel[0] == 0.0f && body->vel[2] == 0.0f) {
                body->vel[0] = 18.0f;
                body->vel[2] = 11.0f;
            }
            Physics_StepActor(body, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL, 0);
        }
        auto t2 = BenchClock::now();
        double controlTime = std::chrono::duration<double>(t1 - t0).count();
        controlSeconds += controlTime;
        physicsSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(controlTime);
        state.PauseTiming();
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
        state.ResumeTiming();
    }
    Player_DetachActor(player);
    actor_Destroy(actor);
    actor_Destroy(body);
    Player_Free(player);
    Player_readController = nullptr;
    const double n = double(state.iterations()) * steps;
    state.counters["steps_per_second"] = controlSeconds > 0 ? n / controlSeconds : 0;
    state.counters["control_ns"] = controlSeconds * 1e9 / n;
    state.counters["physics_ns"] = physicsSeconds * 1e9 / n;
    state.counters["ratio"] = physicsSeconds > 0 ? controlSeconds / physicsSeconds : 0;
}

}  // namespace

BENCHMARK(BM_PlayerControlStep)->UseManualTime();
