// The player through the program's own wiring: the shell's level load, its
// mechanics, its player slots and spawn, and the world pass as the main loop
// runs it. A scripted controller walks the player from the terrace onto the
// trigger plate; the player's actor entering the plate's sector opens the
// door north of it.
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
#include "world/Sector.h"
#include "core/Task.h"

namespace {

using shelltest::printed;

void WalkForward(CONTROLLER_STATE* s)
{
    s->channel[CTL_MOVE].value = int16_t(CONTROL_FULL_MOVE);
    s->channel[CTL_SPEED].value = 100;
    s->channel[CTL_SPEED].flags = CONTROLLER_FLAG_UNSCALED;
}

class PlayerWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartPlay());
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
    Player_readController = WalkForward;
    for (int i = 0; i < 60 && actor->pSector != plate; ++i)
        Pass();
    ASSERT_EQ(actor->pSector, plate) << actor->pos[0] << " " << actor->pos[2];
    Player_readController = [](CONTROLLER_STATE*) {};
    Pass(30);
    EXPECT_FLOAT_EQ(door->ceilingHeight, 30.0f) << printed();
}

}  // namespace
