// Level load and unload: the per-level table's order, what a failing Open
// leaves behind, the demo level loaded through the program's own path, the
// bar of the load screen, and names from saved games.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/Player.h"
#include "shell/Cheats.h"
#include "shell/MainDebug.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::printed;

std::vector<std::string> calls;
int failOpenAt = -1;    // index whose Open fails
int failCloseAt = -1;   // index whose Close fails

// Fake Open and Close functions that log their module's name.
template <int I>
int FakeOpen()
{
    calls.push_back(std::string("open ") + Main_levelModules[I].name);
    return I == failOpenAt ? 1 : 0;
}
template <int I>
int FakeClose()
{
    calls.push_back(std::string("close ") + Main_levelModules[I].name);
    return I == failCloseAt ? 1 : 0;
}
template <int... I>
void InstallFakes(std::integer_sequence<int, I...>)
{
    ((Main_levelModules[I].open = FakeOpen<I>, Main_levelModules[I].close = FakeClose<I>), ...);
}

const char* const kOrder[MAIN_LEVEL_MODULES] = {"Misc",   "Router",  "Server",  "NetMsg",   "Node",
                                                "Actor",  "FX",      "Logic",   "Enemy",    "Gen",
                                                "Elevator", "Weapon", "Shot",   "DB",       "Trigger",
                                                "Screen", "Map",     "MuScript", "DeadReck"};

class LevelTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved.assign(Main_levelModules, Main_levelModules + MAIN_LEVEL_MODULES);
        InstallFakes(std::make_integer_sequence<int, MAIN_LEVEL_MODULES>{});
        calls.clear();
        failOpenAt = failCloseAt = -1;
        Services_FillDefaults(&Main_services);
        Main_services.errorPrint = shelltest::Capture;
        printed().clear();
    }
    void TearDown() override
    {
        Main_CloseLevelModules();
        std::copy(saved.begin(), saved.end(), Main_levelModules);
    }
    std::vector<MainLevelModule> saved;
};

TEST_F(LevelTable, OpensInTableOrderAndClosesInExactReverse)
{
    for (int i = 0; i < MAIN_LEVEL_MODULES; ++i)
        EXPECT_STREQ(saved[size_t(i)].name, kOrder[i]);
    ASSERT_EQ(Main_OpenLevelModules(), 0);
    EXPECT_EQ(Main_LevelModulesOpen(), 1);
    Main_CloseLevelModules();
    std::vector<std::string> expected;
    for (const char* name : kOrder)
        expected.push_back(std::string("open ") + name);
    for (int i = MAIN_LEVEL_MODULES - 1; i >= 0; --i)
        expected.push_back(std::string("close ") + kOrder[i]);
    EXPECT_EQ(calls, expected);
    // A second close has nothing left to close.
    calls.clear();
    Main_CloseLevelModules();
    EXPECT_TRUE(calls.empty());
}

TEST_F(LevelTable, AFailingOpenClosesWhatWasOpenedInReverse)
{
    failOpenAt = 5;   // Actor
    EXPECT_EQ(Main_OpenLevelModules(), 6);
    EXPECT_EQ(Main_LevelModulesOpen(), 0);
    const std::vector<std::string> expected = {
        "open Misc",    "open Router",  "open Server",  "open NetMsg", "open Node",   "open Actor",
        "close Node",   "close NetMsg", "close Server", "close Router", "close Misc",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_NE(printed().find("Actor_SysOpen failed"), std::string::npos) << printed();
}

TEST_F(LevelTable, UnloadRunsEveryCloseEvenAfterOneFails)
{
    ASSERT_EQ(Main_OpenLevelModules(), 0);
    failCloseAt = 13;   // DB
    calls.clear();
    Main_CloseLevelModules();
    EXPECT_EQ(calls.size(), size_t(MAIN_LEVEL_MODULES));
    EXPECT_EQ(calls.back(), "close Misc");
    EXPECT_NE(printed().find("DB_SysClose failed"), std::string::npos);
}

TEST(LoadBar, LengthOfTheBar)
{
    const struct {
        int32_t total, current, previous, from, to, at, width, length;
    } cases[] = {
        {90, 30, 0, 0, 100, 50, 240, 40},      // 30 * 50 * 240 / (90 * 100)
        {90, 30, 0, 0, 100, 100, 240, 80},
        {90, 0, 0, 0, 1, 1, 240, 240},         // current 0 counts as the total
        {0, 30, 0, 0, 100, 50, 240, 0},        // no total: nothing
        {90, 30, 0, 5, 5, 5, 240, 0},          // from == to: nothing
        {90, 30, 0, 50, 100, 0, 240, 0},       // at before from: clamped to 0
        {10, 90, 0, 0, 1, 1, 240, 240},        // beyond the total: the whole bar
    };
    for (const auto& c : cases)
        EXPECT_EQ(Main_LoadBarLength(c.total, c.current, c.previous, c.from, c.to, c.at, c.width), c.length)
            << c.total << " " << c.current << " " << c.at;
}

TEST(LevelNames, BareNamesOnly)
{
    const struct {
        const char* name;
        bool bare;
    } cases[] = {{"demo1", true},  {"e1.lvt", true},   {"", false},       {"../demo1", false}, {"a/b", false},
                 {"a\\b", false}, {"c:demo1", false},  {"..", false},     {"x..y", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Main_IsBareLevelName(c.name), c.bare) << c.name;
    std::string longName(300, 'a');
    EXPECT_FALSE(Main_IsBareLevelName(longName.c_str()));
}

class LevelLoad : public shelltest::ShellGame {};

TEST_F(LevelLoad, TheDemoLevelLoadsThroughEveryOpenAndUnloadsThroughEveryClose)
{
    ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
    EXPECT_NE(Main_GetLevel(), nullptr);
    EXPECT_EQ(Level_GetCurrent(), Main_GetLevel());
    EXPECT_NE(DB_GetLevel(), nullptr);
    EXPECT_TRUE(Main_status.gameFlags & GAMEFLAG_LEVELLOADED);
    EXPECT_EQ(Main_LevelModulesOpen(), 1);
    EXPECT_EQ(Main_firstSpawn[0], 1);
    ASSERT_TRUE(mrrun::InOrder(printed(), {"Open: Actor System ", "Open: Db System ", "Open: MuScript System ",
                                           "Loading level file <demo1.lvt>\n", "Loading object file <demo1.obt>\n",
                                           "Loading inf file <demo1.inf>\n"}));
    printed().clear();
    Main_UnloadLevel();
    EXPECT_EQ(Main_GetLevel(), nullptr);
    EXPECT_EQ(DB_GetLevel(), nullptr);
    EXPECT_FALSE(Main_status.gameFlags & GAMEFLAG_LEVELLOADED);
    EXPECT_EQ(Main_LevelModulesOpen(), 0);
    EXPECT_LT(printed().find("Close: MuScript System "), printed().find("Close: Db System "));
    // Again without a level: nothing to do, and no complaint.
    printed().clear();
    Main_UnloadLevel();
    EXPECT_EQ(printed().find("non-opened"), std::string::npos) << printed();
}

// Every module shut down and started again between two levels (the resource
// module's types go with its shutdown): the next level registers the content
// afresh, so its level file is read by the level's handler and the costumes
// have theirs.
TEST_F(LevelLoad, AfterEveryModuleRestartedTheNextLevelStartsItsContentAgain)
{
    ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
    Main_UnloadLevel();
    ASSERT_EQ(Module_Shutdown(nullptr), 0);
    MODULE wax = Module_FindByInit(Wax_SysInitialize);
    ASSERT_NE(wax, nullptr);
    EXPECT_EQ(Module_GetFlags(wax, MODULE_STARTED), 0u);
    ASSERT_EQ(Module_Startup(nullptr), 0) << printed();
    printed().clear();
    ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
    auto* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->paletteNames[0], "demo1pal.pcx");
    EXPECT_NE(level->hPalette, 0);
    Main_services.handleUnlock(Main_GetLevel());
    EXPECT_NE(Module_GetFlags(wax, MODULE_STARTED), 0u);
    EXPECT_EQ(Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler), 2);   // already there
    EXPECT_EQ(Res_RegisterType(ResType("LVTF"), Level_ResourceHandler), 2);
}

// Each load sets the player's auto-aim tolerances for the game's difficulty
// (a network game plays at normal difficulty) and starts the level's own
// music script.
TEST_F(LevelLoad, TheAutoAimFollowsTheDifficultyAndTheLevelsMusicStarts)
{
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    ASSERT_NO_FATAL_FAILURE(StartPlay());
    struct Case {
        uint32_t difficulty;
        int32_t gameType;
        uint16_t yaw, pitch;
    };
    for (const Case& c : {Case{DIFFICULTY_NOVICE, GAMETYPE_COMMANDLINE, 910, 455},
                          Case{DIFFICULTY_NORMAL, GAMETYPE_COMMANDLINE, 455, 227},
                          Case{DIFFICULTY_ADVANCED, GAMETYPE_COMMANDLINE, 227, 113},
                          Case{DIFFICULTY_EXPERT, GAMETYPE_COMMANDLINE, 227, 113},
                          Case{DIFFICULTY_EXPERT, GAMETYPE_NETHOST, 455, 227}}) {
        Main_status.difficulty = c.difficulty;
        Main_status.gameType = c.gameType;
        printed().clear();
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        EXPECT_NE(printed().find("Main_LoadLevel: music script <demo.msc> started\n"), std::string::npos)
            << printed();
        auto* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
        ASSERT_NE(level, nullptr);
        EXPECT_NE(level->hMusicScript, 0) << c.difficulty;
        Main_services.handleUnlock(Main_GetLevel());
        ASSERT_EQ(Main_StartGame(nullptr), 0) << printed();
        EXPECT_EQ(Main_status.player->autoAimYaw, c.yaw) << std::hex << c.difficulty << " " << c.gameType;
        EXPECT_EQ(Main_status.player->autoAimPitch, c.pitch) << std::hex << c.difficulty << " " << c.gameType;
        Main_UnloadLevel();
        Player_Free(Main_status.player);
        Main_status.player = nullptr;
    }
}

// Leaving a level takes the player's keys and puzzle pieces (class "KEY" and
// "PUZZ"; a "KEYS" item is no key) and, when the level's items say so, the
// whole inventory; a code entry begun in the level (M, or M R and a half
// typed code) ends with it.
TEST_F(LevelLoad, LeavingALevelTakesItsKeysAndPuzzlePiecesAndEndsAHalfTypedCode)
{
    ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
    const StartPosition start{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_NO_FATAL_FAILURE(StartLevel(start));
    for (const char* name : {"tkey", "tkey2", "tpuzz", "tkeys"}) {
        const std::string itemClass = name == std::string("tpuzz") ? "PUZZ" : name == std::string("tkeys") ? "KEYS"
                                                                                                         : "KEY";
        shelltest::WriteAll(dir + name + ".itm", "ITEM 1.0\nNAME " + std::string(name) +
                                                     "\nFUNC Inv_GenericObject\nDATA 2\nSTR ITEM_CLASS " +
                                                     itemClass + "\nINT MAX_COUNT 1\n");
    }
    ASSERT_NE(res_FileOpen(dir.c_str()), nullptr);
    struct Case {
        uint32_t itemFlags;     // the level's item-file flags
        bool keepsTheRest;      // the KEYS item and the six-shooter stay
    };
    for (const Case& c : {Case{0, true}, Case{GAMEFLAG_CLEARINVENTORY, false}}) {
        PlayerRecord* player = Main_status.player;
        for (const char* name : {"tkey", "tkey2", "tpuzz", "tkeys", "ipistol"})
            ASSERT_NE(Player_PickupItem(player, name, 0), 0) << name << printed();
        Main_status.gameFlags |= c.itemFlags;
        // M opens the code entry; in the second round M R starts a code.
        ASSERT_EQ(MainDebug_HandleKey(DEBUGKEY_M), 1);
        if (c.itemFlags) {
            ASSERT_EQ(MainDebug_HandleKey(DEBUGKEY_R), 1);
        }
        ASSERT_EQ(MainDebug_CodeEntryOpen() + Cheats_IsCapturing(), 1);

        Main_UnloadLevel();
        for (const char* name : {"tkey", "tkey2", "tpuzz"})
            EXPECT_EQ(Player_FindItem(player, name), 0) << name << " " << c.itemFlags;
        for (const char* name : {"tkeys", "ipistol"})
            EXPECT_EQ(Player_FindItem(player, name) != 0, c.keepsTheRest) << name << " " << c.itemFlags;
        EXPECT_EQ(MainDebug_CodeEntryOpen(), 0) << c.itemFlags;
        EXPECT_EQ(Cheats_IsCapturing(), 0) << c.itemFlags;

        Main_status.gameFlags &= ~GAMEFLAG_ITEMFLAGS;
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        Main_SpawnPlayer(&start);
    }
    res_FileClose(dir.c_str());
}

TEST_F(LevelLoad, AFailingOpenFailsTheLoadAndLeavesNothingBehind)
{
    // The per-level DB entry refuses: the load fails, Actor and the ones
    // before it are closed again, and no level stays.
    Main_levelModules[13].open = [] { return 1; };
    EXPECT_NE(Main_LoadLevel("demo1", 1), 0);
    EXPECT_EQ(Main_GetLevel(), nullptr);
    EXPECT_EQ(Main_LevelModulesOpen(), 0);
    EXPECT_FALSE(Main_status.gameFlags & GAMEFLAG_LEVELLOADED);
    EXPECT_NE(printed().find("DB_SysOpen failed"), std::string::npos);
    // The actor module is closed: it opens again for the next load.
    Main_levelModules[13] = saved[13];
    printed().clear();
    EXPECT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
    EXPECT_EQ(printed().find("reopen"), std::string::npos) << printed();
}

TEST_F(LevelLoad, AMissingLevelFailsWithItsMessage)
{
    EXPECT_EQ(Main_LoadLevel("nolevel", 1), 1);
    EXPECT_NE(printed().find("Main_LoadLevel: Failed to load level file <nolevel.lvt>.\n"), std::string::npos)
        << printed();
    EXPECT_EQ(Main_LevelModulesOpen(), 0);
    EXPECT_EQ(Main_GetLevel(), nullptr);
}

// A level that loads clears both display buffers once its load screen has
// closed (the screens the display hook clears); a load that fails does not.
TEST_F(LevelLoad, ALoadedLevelClearsTheScreensAfterItsLoadScreenClosed)
{
    struct Case {
        const char* level;
        int result, clears;
    };
    static int clears, clearsWhileLoading;
    const MiscHooks before = Misc_hooks;
    Misc_hooks.clearScreens = [] {
        ++clears;
        clearsWhileLoading += Main_LoadScreenOpen() != 0;
    };
    for (const Case c : {Case{"nolevel", 1, 0}, Case{"demo1", 0, 1}}) {
        clears = clearsWhileLoading = 0;
        EXPECT_EQ(Main_LoadLevel(c.level, 1), c.result) << c.level << printed();
        EXPECT_EQ(clears, c.clears) << c.level;
        EXPECT_EQ(clearsWhileLoading, 0) << c.level;
    }
    Misc_hooks = before;
}

TEST_F(LevelLoad, ANameFromASaveIsABareName)
{
    EXPECT_EQ(Main_LoadLevelForRestore("../demo1", 1), 1);
    EXPECT_EQ(Main_LoadLevelForRestore("levels/demo1", 1), 1);
    EXPECT_EQ(Main_GetLevel(), nullptr);
    EXPECT_EQ(Main_LoadLevelForRestore("demo1", 1), 0) << printed();
    EXPECT_NE(Main_GetLevel(), nullptr);
}

}  // namespace
