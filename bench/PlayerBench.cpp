// The player's control step walking a 50-room grid with keys held through
// the controls' default bindings (forward, strafe right and turn right), against the plain baseline of the generic
// physics step of a passive body through the same grid, measured in the same
// iterations. "ratio" is the cost of one control step in generic physics
// steps; "steps_per_second" counts control steps.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchWorld.h"
#include "devices/Control.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "tests/devices/KeyControls.h"
#include "world/Actor.h"
#include "world/Phys.h"

namespace {

using BenchClock = std::chrono::steady_clock;

void BM_PlayerControlStep(benchmark::State& state)
{
    benchworld::World world(benchworld::World::PHYSICS);
    Inv_SysInitialize(&world.services, nullptr);
    Inv_SysStartup();
    Player_SysInitialize(&world.services, nullptr);
    Player_SysStartup();
    Level* level = world.Grid(10, 5, 10);
    // Forward, strafe and turn held: the player wanders the grid.
    keycontrols::KeyControls keys;
    if (!keys.Start(&world.services)) {
        state.SkipWithError("the controls did not start");
        return;
    }
    for (uint32_t key : {keycontrols::KEY_UP, keycontrols::KEY_PERIOD, keycontrols::KEY_RIGHT})
        keys.Press(key);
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
        for (int i = 0; i < steps; ++i) {
            benchworld::gameTime += 33;   // the keys are read over a step's time
            Player_Control(actor);
        }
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
        benchworld::World::DropMessages();
        state.ResumeTiming();
    }
    Player_DetachActor(player);
    actor_Destroy(actor);
    actor_Destroy(body);
    Player_Free(player);
    keys.Stop();
    Player_SetCurrent(nullptr);
    Player_SysShutdown();
    Player_SysTerminate();
    Inv_SysShutdown();
    Inv_SysTerminate();
    const double n = double(state.iterations()) * steps;
    state.counters["steps_per_second"] = controlSeconds > 0 ? n / controlSeconds : 0;
    state.counters["control_ns"] = controlSeconds * 1e9 / n;
    state.counters["physics_ns"] = physicsSeconds * 1e9 / n;
    state.counters["ratio"] = physicsSeconds > 0 ? controlSeconds / physicsSeconds : 0;
}

}  // namespace

BENCHMARK(BM_PlayerControlStep)->UseManualTime();
