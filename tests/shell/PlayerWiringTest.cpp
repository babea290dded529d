// The player through the program's own wiring: the shell's level load, its
// mechanics, its player slots and spawn, and the world pass as the main loop
// runs it. Keys held in the keyboard's default context, read through the
// controls' default bindings, walk the player from the terrace onto the
// trigger plate; the player's actor entering the plate's sector opens the
// door north of it. With the shipped tunings and character (MAX_VEL 32,
// JUMP_VEL 28), a jump peaks where gravity and JUMP_VEL put it.
#include <algorithm>
#include <cmath>

#include "devices/Control.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "platform/OsClock.h"
#include "shell/MainLoopPrivate.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"
#include "world/PhysTune.h"
#include "world/Sector.h"
#include "core/Task.h"

namespace {

using shelltest::printed;

// Keys of the default bindings (set-1 scan codes): Up walks forward, E jumps.
enum : uint32_t { KEY_UP = 0x48, KEY_E = 0x12 };

class PlayerWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartPlay());
        ASSERT_NO_FATAL_FAILURE(StartControls());
    }
    Sector* SectorById(int32_t id)
    {
        auto* level = static_cast<Level*>(Main_services.handleLock(Level_GetCurrent()));
        Sector* s = Sector_FindByID(level, id);
        Main_services.handleUnlock(Level_GetCurrent());
        return s;
    }
};

TEST_F(PlayerWiringTest, ThePlayerStepsOnThePlateAndTheDoorOpens)
{
    // A start on the terrace, facing north toward the plate.
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    Actor* actor = Main_status.player->pActor;
    EXPECT_STREQ(actor->logicFunc, "Player_InputFunc");
    EXPECT_EQ(Main_status.gameState, GAMESTATE_PLAY);
    Sector* plate = SectorById(0x18);
    Sector* door = SectorById(0x19);
    ASSERT_NE(plate, nullptr);
    ASSERT_NE(door, nullptr);
    Pass(4);
    EXPECT_FLOAT_EQ(door->ceilingHeight, door->floorHeight);   // closed
    PressKey(KEY_UP);
    for (int i = 0; i < 60 && actor->pSector != plate; ++i)
        Pass();
    ASSERT_EQ(actor->pSector, plate) << actor->pos[0] << " " << actor->pos[2];
    LetGoKey(KEY_UP);
    Pass(30);
    EXPECT_FLOAT_EQ(door->ceilingHeight, 30.0f) << printed();
}

TEST_F(PlayerWiringTest, TheShippedTuningsGiveTheJumpPeak)
{
    // The program's resource types (the tunings' "PHYS" among them) and
    // its archive, as the start-up has them.
    Main_RegisterResourceTypes();
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    // The hall, under its ceiling of 20.
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x10, 3.0f, 0.0f, 4.0f, 0.0f, 270.0f, 0.0f}));
    PlayerRecord* player = Main_status.player;
    Actor* actor = player->pActor;
    ASSERT_NE(player->hAirPhysics, 0) << "the shipped air tuning";
    PhysicsParams tuning{};
    Player_GetTuning(player, 0, &tuning);
    // The character's AIR_VEL_MAX over the air tuning, and its jump speed.
    EXPECT_FLOAT_EQ(tuning.maxVel, 32.0f);
    EXPECT_FLOAT_EQ(tuning.jumpVel, 28.0f);
    // Standing, one jump: the jump's step rises J dt, then gravity (60)
    // takes 60 dt from the speed each pass of 50 ms.
    Pass(20);
    ASSERT_FLOAT_EQ(actor->pos[1], 0.0f);
    TapKey(KEY_E);
    float peak = actor->pos[1];
    for (int i = 0; i < 40; ++i) {
        Pass();
        peak = std::max(peak, actor->pos[1]);
    }
    const float dt = 0.05f, J = tuning.jumpVel;
    EXPECT_NEAR(player->jumpPeak, J * J * 0.5f / 60.0f + J * dt, 0.001f);
    float y = J * dt, vy = J;
    while ((vy -= 60.0f * dt) > 0.0f)
        y += vy * dt;
    EXPECT_NEAR(peak, y, 0.001f);
    EXPECT_FLOAT_EQ(actor->pos[1], 0.0f) << "landed";
}

}  // namespace
