// The character descriptors of the demo archive through the program's own
// wiring: the shell creates the player from the descriptor of the chosen
// character (the network one for character 2 in a network game), the
// descriptor's build, tuning and costume reach the player, and spawning
// gives its start items with its start weapon in hand. The pick screen's
// choice replaces the player with the chosen character's; a missing or
// damaged descriptor leaves a player with the built-in values.
#include <string>
#include <vector>

#include "content/Wax.h"
#include "core/Res.h"
#include "core/Task.h"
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
#include "ui/IFacePick.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/Phys.h"

namespace {

using shelltest::printed;

class CharacterWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // The demo archive: the descriptors, the item files, costumes and tunings.
        shelltest::WriteAll(dir + "mesarider.bmb", shelltest::ReadAll(std::string(MR_GAME_DIR) + "/mesarider.bmb"));
        archive = res_FileOpen((dir + "mesarider.bmb").c_str());
        ASSERT_NE(archive, nullptr);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        ASSERT_NO_FATAL_FAILURE(StartPlay({Misc_SysInitialize, FX_SysInitialize, Shot_SysInitialize,
                                           Weapon_SysInitialize},
                                          true));
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        Main_status.gameFlags |= GAMEFLAG_LEVELLOADED;
        Weapon_UsePanelStandIn();
    }
    void TearDown() override
    {
        // The level goes before the mechanics, also when no player is left.
        DropPlayer();
        Main_UnloadLevel();
        StopPlay();
        if (archive)
            res_FileClose((dir + "mesarider.bmb").c_str());
        Main_status.gameType = 0;
        ShellGame::TearDown();
        OsClock_SetManual(0);
    }
    // The level's start in the hall.
    static void Spawn()
    {
        StartPosition start{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 45.0f, 0.0f};
        Main_SpawnPlayer(&start);
    }
    static void DropPlayer()
    {
        if (PlayerRecord* p = Main_status.player) {
            Actor* a = p->pActor;
            Player_DetachActor(p);
            if (a)
                actor_Destroy(a);
            Player_Free(p);
            Main_status.player = nullptr;
        }
    }
    ResFile* archive = nullptr;
};

struct Expected {
    const char* descriptor;
    float mass, height, radius, damage;
    float airMaxVel, waterMaxVel;
    const char* costume;
    const char* weapon;   // in hand after the spawn; "" for empty hands
    const char* ammo;     // its ammunition and how much is left beside the loaded rounds
    int32_t ammoLeft;
};

// Characters 1 to 6; character 2 in a network game has its own descriptor;
// a number outside 1..6 counts as 2.
TEST_F(CharacterWiringTest, TheChosenCharactersDescriptorBuildsThePlayer)
{
    const struct {
        int32_t character, gameType;
        Expected e;
    } cases[] = {
        {2, GAMETYPE_COMMANDLINE, {"char2.itm", 150, 6.0f, 1.5f, 1.0f, 32, 16, "RIDER.NWX", "", "", 0}},
        {9, GAMETYPE_LOCAL, {"char2.itm", 150, 6.0f, 1.5f, 1.0f, 32, 16, "RIDER.NWX", "", "", 0}},
        {2, GAMETYPE_NETHOST, {"char2net.itm", 150, 6.0f, 1.5f, 1.0f, 32, 16, "RIDER.NWX", "ipistol", "iammo", 12}},
        {1, GAMETYPE_NETCLIENT, {"char1.itm", 120, 5.5f, 1.3f, 1.2f, 36, 18, "RIDER.NWX", "ipistol", "iammo", 18}},
        {3, GAMETYPE_NETHOST, {"char3.itm", 130, 5.8f, 1.4f, 1.1f, 38, 20, "RIDER.NWX", "iknife", "", 0}},
        {5, GAMETYPE_NETHOST, {"char5.itm", 170, 6.2f, 1.6f, 0.9f, 30, 15, "BANDIT.NWX", "ishotgun", "ishells", 10}},
        {6, GAMETYPE_NETCLIENT, {"char6.itm", 190, 6.5f, 1.7f, 0.8f, 28, 14, "BANDIT.NWX", "irifle", "irounds", 10}},
        {0, GAMETYPE_NETHOST, {"char2net.itm", 150, 6.0f, 1.5f, 1.0f, 32, 16, "RIDER.NWX", "ipistol", "iammo", 12}},
        // The third network game type is a network game too.
        {2, GAMETYPE_NETOTHER, {"char2net.itm", 150, 6.0f, 1.5f, 1.0f, 32, 16, "RIDER.NWX", "ipistol", "iammo", 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.character) + " in game type " + std::to_string(c.gameType));
        printed().clear();
        Main_status.character = c.character;
        Main_status.gameType = c.gameType;
        ASSERT_EQ(Main_StartGame(nullptr), 0);
        PlayerRecord* p = Main_status.player;
        ASSERT_NE(p, nullptr);
        const Expected& e = c.e;
        EXPECT_STREQ(p->descriptorName, e.descriptor);
        EXPECT_NE(p->hDescriptor, 0) << printed();
        EXPECT_FLOAT_EQ(p->mass, e.mass);
        EXPECT_FLOAT_EQ(p->bodyHeight, e.height);
        EXPECT_FLOAT_EQ(p->crouchHeight, e.height / 4.0f);
        EXPECT_FLOAT_EQ(p->bodyRadius, e.radius);
        EXPECT_FLOAT_EQ(p->damageMultiplier, e.damage);
        EXPECT_STREQ(p->costumeName, e.costume);
        PhysicsParams air, water;
        Player_GetTuning(p, 0, &air);
        Player_GetTuning(p, 1, &water);
        EXPECT_FLOAT_EQ(air.maxVel, e.airMaxVel);
        EXPECT_FLOAT_EQ(water.maxVel, e.waterMaxVel);
        // The costume names a member of the archive.
        const intptr_t costume = Res_Alloc(ResType("WAXF"), p->costumeName);
        EXPECT_NE(costume, 0) << p->costumeName;
        if (costume)
            Res_Free(costume);

        Spawn();
        Actor* actor = p->pActor;
        ASSERT_NE(actor, nullptr);
        EXPECT_FLOAT_EQ(actor->height, e.height);
        EXPECT_FLOAT_EQ(actor->radius, e.radius);
        if (e.weapon[0]) {
            const int32_t slot = Player_FindItem(p, e.weapon);
            ASSERT_GE(slot, 1) << e.weapon;
            EXPECT_EQ(p->currentWeapon, slot);
        } else {
            EXPECT_EQ(p->currentWeapon, 0);
            for (int32_t s = 1; s <= PLAYER_WEAPON_SLOTS; ++s)
                EXPECT_EQ(p->slots[s], nullptr) << "slot " << s;
        }
        if (e.ammo[0]) {
            const int32_t slot = Player_FindItem(p, e.ammo);
            ASSERT_GE(slot, 1) << e.ammo << printed();
            EXPECT_EQ(Player_GetItemCount(p, slot), e.ammoLeft);
        }
        EXPECT_EQ(printed().find("(E)"), std::string::npos) << printed();
        EXPECT_EQ(printed().find("Unable to open character"), std::string::npos) << printed();
        DropPlayer();
    }
}

// The pick screen's entry n (0..5) makes character n + 1: its player, from
// charN.itm, takes the place of the lobby's player; the choice is kept. The
// interface's own pick screen runs, one typed key per pass of the scenario:
// the first Right highlights entry 0, each further one the next entry.
TEST_F(CharacterWiringTest, ThePickScreensChoiceTakesThatCharactersDescriptor)
{
    const char* movieDriver = IFace_pickMovieDriver;
    IFace_pickMovieDriver = nullptr;   // no portrait movies here
    const struct {
        int index;
        const char* descriptor;
        float mass;
    } cases[] = {{0, "char1.itm", 120}, {3, "char4.itm", 150}, {4, "char5.itm", 170}, {5, "char6.itm", 190},
                 {1, "char2.itm", 150}};
    Main_status.character = 2;
    Main_status.gameType = GAMETYPE_NETHOST;
    ASSERT_EQ(Main_StartGame(nullptr), 0);
    ASSERT_STREQ(Main_status.player->descriptorName, "char2net.itm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Main_status.gameState = GAMESTATE_PLAY;
        Main_status.scenarioState = SCENARIO_OPENPICK;
        main_DispatchState();
        ASSERT_EQ(Main_status.scenarioState, SCENARIO_PICK);
        ASSERT_NE(Main_status.pickScreen, nullptr);
        std::vector<uint32_t> keys(size_t(c.index) + 1, 0x4D);   // Right
        keys.push_back(0x1C);                                     // Enter
        for (size_t pass = 0; pass < keys.size() + 10 && Main_status.scenarioState == SCENARIO_PICK; ++pass) {
            if (pass < keys.size()) {
                Kbd_KeyEvent(keys[pass], GameClock_GetTime());
                Kbd_KeyEvent(keys[pass] | 0x80, GameClock_GetTime());
            }
            main_DispatchState();
        }
        EXPECT_EQ(Main_status.scenarioState, SCENARIO_LOBBY);
        EXPECT_EQ(Main_status.pickScreen, nullptr);
        EXPECT_EQ(Main_status.character, c.index + 1);
        PlayerRecord* p = Main_status.player;
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->descriptorName, c.descriptor);
        EXPECT_FLOAT_EQ(p->mass, c.mass);
        EXPECT_NE(p->hDescriptor, 0) << printed();
    }
    IFace_pickMovieDriver = movieDriver;
    DropPlayer();
}

// A descriptor that is missing or damaged gives a player with the built-in
// values and the error line; an unreadable key keeps its built-in value.
TEST_F(CharacterWiringTest, AMissingOrDamagedDescriptorFallsBackToTheBuiltInPlayer)
{
    const struct {
        const char* name;
        const char* text;   // nullptr: no such file
        bool opens;
        float mass, height, crouch;
    } cases[] = {
        {"charx1.itm", nullptr, false, 150, 6.0f, 1.5f},
        {"charx2.itm", "not an item file\n", false, 150, 6.0f, 1.5f},
        {"charx3.itm", "ITEM 9.9\nNAME X\nDATA 1\nFLOAT MASS 99\n", false, 150, 6.0f, 1.5f},
        // A height without CROUCH_DIV keeps the built-in crouch height.
        {"charx4.itm", "ITEM 1.0\nNAME X\nDATA 3\nFLOAT MASS heavy\nFLOAT HEIGHT 5\nSTR START_ITEM_1\n", true, 150,
         5.0f, 1.5f},
        {"charx5.itm", "ITEM 1.0\nNAME X\nDATA 40\nFLOAT MASS 99\n", true, 99, 6.0f, 1.5f},
        // Start items that cannot be had, counts out of range and a start
        // weapon slot past the weapons: the player spawns without them; a
        // CROUCH_DIV of 0 or less counts as 4.
        {"charx6.itm",
         "ITEM 1.0\nNAME X\nDATA 7\nSTR START_ITEM_1 nosuch\nINT START_COUNT_1 2147483647\n"
         "STR START_ITEM_2 iammo\nINT START_COUNT_2 -3\nINT START_WEAPON 99\nFLOAT HEIGHT 5.6\n"
         "FLOAT CROUCH_DIV -1\n",
         true, 150, 5.6f, 1.4f},
    };
    for (const auto& c : cases)
        if (c.text)
            shelltest::WriteAll(dir + c.name, c.text);
    // The program's folder with the test's own files (listed when it is mounted).
    ASSERT_NE(res_FileOpen(dir.c_str()), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printed().clear();
        PlayerRecord* p = Main_StartPlayer(c.name, 'B');
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->hDescriptor != 0, c.opens);
        EXPECT_FLOAT_EQ(p->mass, c.mass);
        EXPECT_FLOAT_EQ(p->bodyHeight, c.height);
        if (!c.opens) {
            EXPECT_NE(printed().find("Main_StartPlayer: Unable to open character descripter: " + std::string(c.name)),
                      std::string::npos)
                << printed();
            // The built-in costume is the archive's rider.
            const intptr_t costume = Res_Alloc(ResType("WAXF"), p->costumeName);
            EXPECT_NE(costume, 0) << p->costumeName;
            if (costume)
                Res_Free(costume);
        }
        EXPECT_FLOAT_EQ(p->crouchHeight, c.crouch);
        Main_status.player = p;
        Spawn();
        EXPECT_NE(p->pActor, nullptr);
        EXPECT_EQ(p->currentWeapon, 0);
        EXPECT_EQ(Player_FindItem(p, "iammo"), 0);
        DropPlayer();
    }
}

}  // namespace
