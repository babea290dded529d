// Cheat codes through the program's own wiring: the keys are typed into the
// keyboard module as the platform delivers them, the main loop's key handler
// sees the code keys and the typed word, and the code's action reaches the
// player, the weapons and the automap through the hooks the wiring filled.
#include <string>

#include "core/Res.h"
#include "core/Task.h"
#include "devices/Kbd.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "platform/OsClock.h"
#include "shell/Cheats.h"
#include "shell/MainDebug.h"
#include "shell/MainLoopPrivate.h"
#include "tests/shell/ShellGameFixture.h"
#include "ui/Map.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"

namespace {

using shelltest::printed;

class CheatsWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        passMs = 20;
        // The named logics and weapon handlers, as the program registers them.
        ASSERT_NO_FATAL_FAILURE(StartPlay({Weapon_SysInitialize}, true));
        Main_status.gameOptions[2] = 1;   // a local game allows the codes
        ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f}, GAMETYPE_LOCAL));
        Pass(2);
    }
    void TearDown() override
    {
        Cheats_StopCapture();
        Main_status.cheatFlags = 0;
        ShellGame::TearDown();
    }
    // One key pressed and released as the platform delivers it, then the
    // main loop's key handler of that pass.
    static void Key(uint32_t scan)
    {
        Kbd_KeyEvent(scan, OsClock_GetTime());
        Kbd_KeyEvent(scan | KBD_KEY_RELEASE, OsClock_GetTime());
        main_ProcessKeys();
    }
    // The code keys (M, R), then the word.
    void Code(const std::string& word)
    {
        Key(DEBUGKEY_M);
        Key(DEBUGKEY_R);
        ASSERT_TRUE(Cheats_IsCapturing()) << word;
        for (char c : word)
            Key(Kbd_AsciiToScan(c));
        EXPECT_FALSE(Cheats_IsCapturing()) << word;
        EXPECT_STREQ(Cheats_GetLastCode(), word.c_str());
        Pass();
    }
    PlayerRecord* player() { return Main_status.player; }
};

TEST_F(CheatsWiringTest, HealthCodesTakeAndGiveHealthAndTheMapRevealCycles)
{
    ASSERT_FLOAT_EQ(player()->health, 10.0f);
    Code("mrbruise");   // 3 taken, with the damage flash
    EXPECT_FLOAT_EQ(player()->health, 7.0f);
    EXPECT_GT(Player_GetFlashLevel(), 0);
    Code("mrsip");      // 1 given
    EXPECT_FLOAT_EQ(player()->health, 8.0f);
    Code("mrfeast");    // 10 given, at most full health
    EXPECT_FLOAT_EQ(player()->health, 10.0f);

    const int32_t reveal = Map_GetState()->reveal;
    Code("mrreveal");
    EXPECT_EQ(Map_GetState()->reveal, reveal ? 0 : 1);
    const int32_t coordinates = Map_GetState()->coordinates;
    Code("mrgrid");
    EXPECT_NE(Map_GetState()->coordinates, coordinates);
    const int32_t wallIds = Map_GetState()->wallIds;
    Code("mrwallids");
    EXPECT_NE(Map_GetState()->wallIds, wallIds);
}

TEST_F(CheatsWiringTest, EachPowerCodeTogglesItsPower)
{
    const struct {
        const char* word;
        int (*state)(void);
    } powers[] = {
        {"mrspring", Player_GetFastJump},     {"mrjet", Player_GetJetpack},
        {"mrwick", Player_GetInfiniteFuel},   {"mrfourfold", Player_GetDamageBoost},
        {"mrslot9", Player_GetSlot9Movement}, {"mrbright", Player_GetScopeLight},
    };
    for (const auto& power : powers) {
        const int before = power.state() ? 1 : 0;
        Code(power.word);
        EXPECT_EQ(power.state() ? 1 : 0, 1 - before) << power.word;
        Code(power.word);
        EXPECT_EQ(power.state() ? 1 : 0, before) << power.word;
    }
    Code("mrstar");
    EXPECT_TRUE(player()->starOn) << printed();
    Code("mrcloak");
    EXPECT_TRUE(player()->cloakOn) << printed();
}

// The arsenal gives back the weapons the player started with and 100 rounds
// of each one's ammunition, and loads them; unlimited ammunition reloads
// every weapon as it is switched on.
TEST_F(CheatsWiringTest, TheArsenalGivesBackStartWeaponsWithAmmunitionLoaded)
{
    // A six-shooter of the test's own and its cartridges, in the program's folder.
    shelltest::WriteAll(dir + "tgun.itm", "ITEM 1.0\nNAME TGUN\nFUNC Weapon_PistolHandler\nDATA 4\n"
                                          "INT SLOT 2\nINT SHOT_CAPACITY 6\nINT SHOT_MULTIPLES 1\n"
                                          "STR AMMO tammo\n");
    shelltest::WriteAll(dir + "tammo.itm", "ITEM 1.0\nNAME tammo\nFUNC Inv_GenericObject\nDATA 3\n"
                                           "STR ITEM_CLASS AMMO\nINT MAX_COUNT 200\nINT NO_SHOW 1\n");
    ASSERT_NE(res_FileOpen(dir.c_str()), nullptr);
    ASSERT_NE(Player_PickupItem(player(), "tgun", 0), 0) << printed();
    const int32_t slot = Player_FindItem(player(), "tgun");
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, 9);
    Player_GiveStartItems(player());   // the start set is what the player holds
    ASSERT_STREQ(player()->startWeapons[slot - 1], "TGUN");
    Player_RemoveItemByName(player(), "tgun");
    ASSERT_EQ(player()->slots[slot], nullptr);

    Code("mrarsenal");
    ASSERT_NE(player()->slots[slot], nullptr) << printed();
    auto* weapon = static_cast<WeaponItem*>(Main_services.handleLock(player()->slots[slot]));
    const std::string ammo = weapon->ammo;
    const int32_t loaded = weapon->loadedShots;
    const int32_t capacity = weapon->shotCapacity;
    Main_services.handleUnlock(player()->slots[slot]);
    const int32_t ammoSlot = Player_FindItem(player(), ammo.c_str());
    ASSERT_NE(ammoSlot, 0) << ammo << printed();
    EXPECT_EQ(loaded, capacity);
    EXPECT_GT(Player_GetItemCount(player(), ammoSlot), 0);

    // Unlimited ammunition: an emptied weapon is loaded again at once.
    weapon = static_cast<WeaponItem*>(Main_services.handleLock(player()->slots[slot]));
    weapon->loadedShots = 0;
    Main_services.handleUnlock(player()->slots[slot]);
    Code("mrplenty");
    EXPECT_TRUE(Main_status.cheatFlags & CHEATS_FLAG_AMMO);
    weapon = static_cast<WeaponItem*>(Main_services.handleLock(player()->slots[slot]));
    EXPECT_EQ(weapon->loadedShots, capacity);
    Main_services.handleUnlock(player()->slots[slot]);
    Code("mrplenty");
    EXPECT_FALSE(Main_status.cheatFlags & CHEATS_FLAG_AMMO);
    res_FileClose(dir.c_str());
}

}  // namespace
