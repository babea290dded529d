// The world fixture with the level mechanics running: timed tasks, triggers
// and elevators open for the level, their save, restore and free entries in
// the world hooks, and the sector free callbacks. Sounds are recorded.
#pragma once

#include <string>
#include <vector>

#include "core/Task.h"
#include "tests/world/WorldFixture.h"
#include "world/Elevator.h"
#include "world/MechHooks.h"
#include "world/Trigger.h"

namespace mechtest {

// The sector and the two int arguments before the flags are not kept, so a test can't check them
// here.
struct Played {
    WorldSound sound;
    int flags;
    float x = 0.0f, y = 0.0f, z = 0.0f;   // where it plays
};
inline std::vector<Played> played;
inline std::vector<intptr_t> stopped;
// Stands in for the sound hook and returns a handle a test can trace back: the first sound gets 1,
// the second 2, so handle n is played[n - 1] and 0 is not handed out.
inline intptr_t PlayAt(WorldSound sound, Sector*, float x, float y, float z, int, int, int flags)
{
    played.push_back({sound, flags, x, y, z});
    return intptr_t(played.size());
}
inline void StopSound(intptr_t entry) { stopped.push_back(entry); }

class MechFixture : public worldtest::WorldFixture {
protected:
    void SetUp() override
    {
        // The base runs first because the code below builds on its services and its world hooks.
        worldtest::WorldFixture::SetUp();
        played.clear();
        stopped.clear();
        Mech_hooks = MechHooks{};
        Mech_hooks.playSoundAtPosition = PlayAt;
        Mech_hooks.stopSound = StopSound;
        ASSERT_EQ(Task_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Task_SysStartup(), 0);
        ASSERT_EQ(Trigger_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Trigger_SysStartup(), 0);
        ASSERT_EQ(Trigger_SysOpen(), 0);
        ASSERT_EQ(Elevator_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Elevator_SysStartup(), 0);
        ASSERT_EQ(Elevator_SysOpen(), 0);
        // Starts from a copy of the current table, so the hooks the base has set survive and six
        // entries change.
        WorldHooks hooks = *WorldHooks_Get();
        hooks.triggerSave = Trigger_Save;
        hooks.elevatorSave = Elevator_SaveElevator;
        hooks.triggerRestore = Trigger_RestoreTrigger;
        hooks.elevatorRestore = Elevator_RestoreElevator;
        hooks.triggerFree = [](void* t) { Trigger_Free(static_cast<Trigger*>(t)); };
        hooks.elevatorFree = [](void* e) { Elevator_Free(static_cast<Elevator*>(e)); };
        WorldHooks_Set(&hooks);
        Sector_AddDeleteCallback(Trigger_OnSectorFree);
        Sector_AddDeleteCallback(Elevator_OnSectorFree);
        Wall_AddDeleteCallback(Trigger_OnWallFree);
        frameTime = 0.25f;
    }
    // Takes the systems down in the reverse of their start order, elevators, then triggers, then
    // tasks, and leaves the base for last.
    void TearDown() override
    {
        Elevator_SysClose();
        Elevator_SysShutdown();
        Elevator_SysTerminate();
        Trigger_SysShutdown();
        Trigger_SysTerminate();
        Task_SysShutdown();
        Task_SysTerminate();
        Mech_hooks = MechHooks{};
        worldtest::WorldFixture::TearDown();
    }
    // Advances the game clock and runs the elevator task once.
    int32_t Run(uint32_t ms = 0)
    {
        // The clock moves before the task runs, so the task sees the new time. frameTime stays at
        // 0.25 whatever ms is.
        worldtest::gameTime += ms;
        return Elevator_Task(0);
    }
    // logicData must point to an Elevator, as the cast is unchecked. Unused words go out as 0.
    static void Send(void* logicData, uint32_t code, uint32_t w0 = 0, uint32_t w1 = 0, uint32_t w2 = 0)
    {
        const uint32_t words[3] = {w0, w1, w2};
        auto* e = static_cast<Elevator*>(logicData);
        Elevator_HandleMessage(e, code, words);
    }
};

}  // namespace mechtest
