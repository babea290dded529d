// The weapons lying in the demo level, through the program's own wiring: the
// shell loads the demo level with its objects from the demo archive, spawns
// the player at the level's start in the hall, and a scripted controller
// walks the player forward over the six-shooter lying there. The ground
// pickup gives the pistol and its cartridges, the pistol loads from them;
// the controller selects it and fires at the hall's wall: rounds are spent,
// shots counted, and the wall keeps bullet holes. Also the team-damage
// switch of the game info as the shots read it.
#include <string>

#include "content/Wax.h"
#include "core/Res.h"
#include "core/Task.h"
#include "devices/Control.h"
#include "devices/Sound.h"
#include "game/FX.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "platform/OsClock.h"
#include "shell/MainLoopPrivate.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"

namespace {

using shelltest::printed;

// What the scripted controller does this pass.
struct Script {
    bool forward = false;
    int turn = 0;          // CTL_TURN value
    int selectWeapon = 0;  // a one-pass press of weapon N
    bool fire = false;
} script;

void Controller(CONTROLLER_STATE* s)
{
    static bool wasFiring;
    s->channel[CTL_SPEED].value = 100;
    s->channel[CTL_SPEED].flags = CONTROLLER_FLAG_UNSCALED;
    if (script.forward)
        s->channel[CTL_MOVE].value = int16_t(CONTROL_FULL_MOVE);
    s->channel[CTL_TURN].value = int16_t(script.turn);
    if (script.selectWeapon) {
        s->channel[CTL_WEAPON].value = int16_t(script.selectWeapon);
        s->channel[CTL_WEAPON].flags |= CONTROLLER_FLAG_ACTIVE | CONTROLLER_FLAG_ABSOLUTE;
        script.selectWeapon = 0;
    }
    if (script.fire && !wasFiring)
        s->channel[CTL_FIRE_SMALL].flags |= CONTROLLER_FLAG_ACTIVE;
    if (!script.fire && wasFiring)
        s->channel[CTL_FIRE_SMALL].flags |= CONTROLLER_FLAG_RELEASED;
    wasFiring = script.fire;
}

class ArmsRunTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // The demo archive: item files, costumes and sounds.
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
        script = Script{};
    }
    // The weapon sprite on the weapons' own stand-in panel, the demo level
    // and the player spawned at `start`: the player.
    PlayerRecord* StartInTheHall(const StartPosition& start)
    {
        Weapon_UsePanelStandIn();
        StartLevel(start);
        return HasFatalFailure() ? nullptr : Main_status.player;
    }
    static int Holes()
    {
        int n = 0;
        for (int32_t i = 0; i < 32; ++i)
            n += FX_GetBulletHole(i) != nullptr;
        return n;
    }
};

TEST_F(ArmsRunTest, ThePlayerWalksOverTheSixShooterInTheHallLoadsItAndFires)
{
    // The level's own start in the hall.
    PlayerRecord* player = StartInTheHall(StartPosition{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 45.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    Actor* actor = player->pActor;
    EXPECT_EQ(Player_FindItem(player, "ipistol"), 0);
    Player_readController = Controller;
    Pass(2);

    // Forward until the pistol is taken (it lies a few steps ahead).
    script.forward = true;
    int32_t slot = 0;
    for (int i = 0; i < 60 && !(slot = Player_FindItem(player, "ipistol")); ++i)
        Pass();
    script.forward = false;
    ASSERT_GE(slot, 1) << actor->pos[0] << " " << actor->pos[2] << "\n" << printed();
    ASSERT_LE(slot, 9);
    auto* w = static_cast<WeaponItem*>(*player->slots[slot]);
    EXPECT_STREQ(w->handlerName, "Weapon_PistolHandler");
    // Its ammunition is the bandits' cartridges: six of the twelve loaded.
    EXPECT_STRCASEEQ(w->ammo, "iammo");
    const int32_t ammoSlot = Player_FindItem(player, "iammo");
    ASSERT_GE(ammoSlot, 1);
    EXPECT_EQ(w->loadedShots, 6);
    EXPECT_EQ(Player_GetItemCount(player, ammoSlot), 6);
    Pass(4);

    // Select it and turn toward the hall's south-west corner.
    script.selectWeapon = slot;
    Pass(4);
    EXPECT_EQ(player->currentWeapon, slot);
    script.turn = -5120;
    Pass(12);
    script.turn = 0;
    Pass(4);

    const uint32_t shotsBefore = uint32_t(Main_status.levelStats[0]);
    const int holesBefore = Holes();
    script.fire = true;
    Pass(20);
    script.fire = false;
    Pass(10);
    const int32_t fired = 6 - w->loadedShots;
    EXPECT_GE(fired, 2) << printed();
    EXPECT_EQ(uint32_t(Main_status.levelStats[0]) - shotsBefore, uint32_t(fired));
    EXPECT_GT(Holes(), holesBefore);
    EXPECT_EQ(Weapon_GetMachine()->state, -1);
}

// A thrown knife that comes to rest lies as a knife to pick up: the player
// takes the knife lying in the hall, throws it at the north wall (the last
// one: the knife item goes), walks after it and has it again.
TEST_F(ArmsRunTest, AThrownKnifeComesToRestAsAPickup)
{
    // In the hall's west aisle, facing north toward the knife.
    PlayerRecord* player = StartInTheHall(StartPosition{0x10, 4.0f, 0.0f, 23.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    Actor* actor = player->pActor;
    Player_readController = Controller;
    Pass(2);
    script.forward = true;
    int32_t slot = 0;
    for (int i = 0; i < 40 && !(slot = Player_FindItem(player, "iknife")); ++i)
        Pass();
    script.forward = false;
    ASSERT_GE(slot, 1) << actor->pos[0] << " " << actor->pos[2] << "\n" << printed();
    EXPECT_EQ(Player_GetItemCount(player, slot), 1);
    const float reached = actor->pos[2];
    Pass(4);

    script.selectWeapon = slot;
    Pass(4);
    ASSERT_EQ(player->currentWeapon, slot);
    Pass(4);
    const uint32_t before = Actor_GetCounter();
    script.fire = true;   // wound up for half a second, then let go
    Pass(10);
    script.fire = false;
    for (int i = 0; i < 20 && Player_FindItem(player, "iknife"); ++i)
        Pass();
    EXPECT_EQ(Player_FindItem(player, "iknife"), 0) << "the last knife is thrown";
    // It flies, bounces off the wall, settles and is replaced by the ground knife.
    Actor* lying = nullptr;
    for (int i = 0; i < 200 && !lying; ++i) {
        Pass();
        for (uint32_t n = before + 1; n <= Actor_GetCounter() && !lying; ++n) {
            Actor* a = Actor_FindByNumber(n);
            if (a && std::string(a->logicFunc) == "Inv_GroundObject")
                lying = a;
        }
    }
    ASSERT_NE(lying, nullptr) << printed();
    EXPECT_GT(lying->pos[2], reached - 1.0f);
    // Walk after it and take it again.
    script.forward = true;
    for (int i = 0; i < 60 && !Player_FindItem(player, "iknife"); ++i)
        Pass();
    script.forward = false;
    slot = Player_FindItem(player, "iknife");
    ASSERT_GE(slot, 1) << "knife at " << lying->pos[0] << " " << lying->pos[2] << ", player at " << actor->pos[0]
                       << " " << actor->pos[2];
    EXPECT_EQ(Player_GetItemCount(player, slot), 1);
}

// The shots read the game info's team-damage bit (bit 31 of its flags word):
// the host its own game info, another machine the copy the host sent.
TEST_F(ArmsRunTest, TeamDamageIsTheGameInfosFlagBit31)
{
    const ShotHooks* hooks = Shot_GetHooks();
    ASSERT_NE(hooks->teamDamage, nullptr);
    const struct {
        int32_t gameType;
        uint32_t hostFlags, clientFlags;
        int expected;
    } cases[] = {
        {GAMETYPE_NETHOST, 0x80000000u, 0, 1},
        {GAMETYPE_NETHOST, 0x7FFFFFFFu, 0x80000000u, 0},
        {GAMETYPE_NETCLIENT, 0, 0x80000001u, 1},
        {GAMETYPE_NETCLIENT, 0x80000000u, 0x40000000u, 0},
    };
    for (const auto& c : cases) {
        Main_status.gameType = c.gameType;
        Server_GetGameInfo()->flags = c.hostFlags;
        Dbm_GetClientGameInfo()->flags = c.clientFlags;
        EXPECT_EQ(hooks->teamDamage(), c.expected) << c.gameType << " " << std::hex << c.hostFlags;
    }
    Server_ResetGameInfo();
    Dbm_ResetDispatch();
    Main_status.gameType = 0;
}

}  // namespace
