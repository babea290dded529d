// The weapons lying in the demo level, through the program's own wiring: the
// shell loads the demo level with its objects from the demo archive, spawns
// the player at the level's start in the hall, and keys held through the
// controls' default bindings walk the player forward over the six-shooter
// lying there. The ground pickup gives the pistol and its cartridges, the
// pistol loads from them; its number key takes it in hand and it fires at
// the hall's wall: rounds are spent, shots counted, and the wall keeps
// bullet holes. Also the team-damage switch of the game info as the shots
// read it.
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

// Keys of the default bindings (set-1 scan codes): Up walks forward, Left
// turns left, Control fires, 1..9 take weapon 1..9 in hand.
enum : uint32_t { KEY_UP = 0x48, KEY_LEFT = 0x4B, KEY_CONTROL = 0x1D, KEY_1 = 0x02 };

class ArmsRunTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // The demo archive: item files, costumes and sounds.
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
        ASSERT_NO_FATAL_FAILURE(StartControls());
    }
    // Takes the weapon of a slot in hand: its number key for one pass.
    void Select(int32_t slot)
    {
        TapKey(KEY_1 + uint32_t(slot) - 1);
        Pass(3);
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
    Pass(2);

    // Forward until the pistol is taken (it lies a few steps ahead).
    PressKey(KEY_UP);
    int32_t slot = 0;
    for (int i = 0; i < 60 && !(slot = Player_FindItem(player, "ipistol")); ++i)
        Pass();
    LetGoKey(KEY_UP);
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
    Select(slot);
    EXPECT_EQ(player->currentWeapon, slot);
    PressKey(KEY_LEFT);
    Pass(12);
    LetGoKey(KEY_LEFT);
    Pass(4);

    const uint32_t shotsBefore = uint32_t(Main_status.levelStats[0]);
    const int holesBefore = Holes();
    PressKey(KEY_CONTROL);
    Pass(20);
    LetGoKey(KEY_CONTROL);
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
    Pass(2);
    PressKey(KEY_UP);
    int32_t slot = 0;
    for (int i = 0; i < 40 && !(slot = Player_FindItem(player, "iknife")); ++i)
        Pass();
    LetGoKey(KEY_UP);
    ASSERT_GE(slot, 1) << actor->pos[0] << " " << actor->pos[2] << "\n" << printed();
    EXPECT_EQ(Player_GetItemCount(player, slot), 1);
    const float reached = actor->pos[2];
    Pass(4);

    Select(slot);
    ASSERT_EQ(player->currentWeapon, slot);
    Pass(4);
    const uint32_t before = Actor_GetCounter();
    PressKey(KEY_CONTROL);   // wound up for half a second, then let go
    Pass(10);
    LetGoKey(KEY_CONTROL);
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
    PressKey(KEY_UP);
    for (int i = 0; i < 60 && !Player_FindItem(player, "iknife"); ++i)
        Pass();
    LetGoKey(KEY_UP);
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
