// The weapons through the program's own wiring: the shell loads the demo
// level and spawns the player; the player picks up the six-shooter from the
// demo archive's item file, and the fire key (Control) held runs
// the weapon's sprite script (the panel stand-in), which fires at its action
// frame: shots are counted and spent, and the shot step posts its hits.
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
#include "core/Task.h"
#include "content/Wax.h"
#include "core/Res.h"

namespace {

using shelltest::printed;

// Control: the default binding of Fire (Small).
enum : uint32_t { KEY_CONTROL = 0x1D };

class CombatWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // The demo archive: the weapon's item file and its sprite costume.
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
        ASSERT_NO_FATAL_FAILURE(StartControls());
    }
};

TEST_F(CombatWiringTest, ThePlayerPicksUpTheSixShooterAndFires)
{
    // No display draws the status bar here: the weapon sprite runs on the
    // weapons' own stand-in panel.
    Weapon_UsePanelStandIn();
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    PlayerRecord* player = Main_status.player;
    int32_t slot = Player_PickupItem(player, "ipistol", 0);
    ASSERT_GE(slot, 1) << printed();
    ASSERT_LE(slot, 9);
    MHANDLE h = player->slots[slot];
    auto* w = static_cast<WeaponItem*>(*h);
    EXPECT_STREQ(w->handlerName, "Weapon_PistolHandler");
    EXPECT_STREQ(w->spriteCostume, "PISTOL.nwx");
    w->loadedShots = 6;
    Player_SelectWeapon(player, slot);
    Pass(4);
    ASSERT_NE(Weapon_GetPanelHooks()->weaponInstance, nullptr);
    ASSERT_NE(Weapon_GetPanelHooks()->weaponInstance(), nullptr) << printed();
    uint32_t shotsBefore = uint32_t(Main_status.levelStats[0]);
    PressKey(KEY_CONTROL);
    Pass(20);   // a second held: the fire sequence repeats
    LetGoKey(KEY_CONTROL);
    Pass(10);
    int32_t fired = 6 - w->loadedShots;
    EXPECT_GE(fired, 2) << printed();
    EXPECT_EQ(uint32_t(Main_status.levelStats[0]) - shotsBefore, uint32_t(fired));
    EXPECT_EQ(Weapon_GetMachine()->state, -1);
    int32_t left = w->loadedShots;
    Pass(10);
    EXPECT_EQ(w->loadedShots, left);
}

}  // namespace
