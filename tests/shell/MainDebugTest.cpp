// Debug keys by their modifiers, the screen shot's names, the state dump.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "core/Services.h"
#include "devices/Kbd.h"
#include "shell/Main.h"
#include "game/Player.h"
#include "shell/MainDebug.h"
#include "world/Actor.h"
#include "tests/core/ContentFixture.h"

namespace {

class DebugKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services_FillDefaults(&Main_services);
        Main_status = GameStatus{};
        Services_debugFlags = 0;
        Main_optionFlags[OPTION_DEV] = 1;
    }
    void TearDown() override
    {
        Main_optionFlags[OPTION_DEV] = 0;
        Services_debugFlags = 0;
        Main_status = GameStatus{};
    }
    PlayerRecord player{};
};

TEST_F(DebugKeys, TheModifiersChooseTheRow)
{
    const struct {
        uint32_t entry;
        uint32_t flags;   // the debug flags after the key, from 0
    } cases[] = {
        {DEBUGKEY_CTRL_F1, DEBUG_FRAMERATE},
        {DEBUGKEY_CTRL_F2, DEBUG_STATS},
        {DEBUGKEY_CTRL_F3, DEBUG_SECTOR},
        {DEBUGKEY_CTRL_F4, DEBUG_NETWORK},
        {DEBUGKEY_CTRL_F10, DEBUG_SCREENSHOT},
        {DEBUGKEY_ALT_LSHIFT_F7, DEBUG_ZSTRIPS},
        {DEBUGKEY_ALT_LSHIFT_F8, DEBUG_ZFTOB},
        {DEBUGKEY_CTRL_F7, 0},            // only with the frame-rate page
        {0x3B, 0},                        // F1 alone
        {0x4003B, 0},                     // Alt+F1
        {0x1003B, 0},                     // Shift+F1
        {0x40041, 0},                     // Alt+F7 without the left Shift
        {0x60041, 0},                     // Alt+right Shift+F7
        {KBD_MOD_CTRL | 0x3F, 0},         // Ctrl+F5: no row
    };
    for (const auto& c : cases) {
        Services_debugFlags = 0;
        const bool taken = MainDebug_HandleKey(c.entry) != 0;
        EXPECT_EQ(Services_debugFlags, c.flags) << std::hex << c.entry;
        // Entries of no row are left for the game's other keys.
        const bool row = c.entry == DEBUGKEY_CTRL_F7 || c.flags != 0;
        EXPECT_EQ(taken, row) << std::hex << c.entry;
    }
    // A second Ctrl+F1 toggles back; Ctrl+F7 needs the frame-rate page.
    Services_debugFlags = 0;
    MainDebug_HandleKey(DEBUGKEY_CTRL_F1);
    MainDebug_HandleKey(DEBUGKEY_CTRL_F7);
    EXPECT_EQ(Services_debugFlags, DEBUG_FRAMERATE | DEBUG_NOCONVEX);
    MainDebug_HandleKey(DEBUGKEY_CTRL_F1);
    EXPECT_EQ(Services_debugFlags, DEBUG_NOCONVEX);
}

TEST_F(DebugKeys, DepthBufferDisplayCyclesThroughThreeSettings)
{
    const uint32_t steps[] = {DEBUG_ZSTRIPS, DEBUG_ZVALUES, 0, DEBUG_ZSTRIPS};
    for (uint32_t expected : steps) {
        MainDebug_HandleKey(DEBUGKEY_ALT_LSHIFT_F7);
        EXPECT_EQ(Services_debugFlags & (DEBUG_ZSTRIPS | DEBUG_ZVALUES), expected);
    }
}

TEST_F(DebugKeys, OutsideDeveloperModeTheFunctionKeysDoNothing)
{
    Main_optionFlags[OPTION_DEV] = 0;
    for (uint32_t entry : {DEBUGKEY_CTRL_F1, DEBUGKEY_CTRL_F2, DEBUGKEY_CTRL_F3, DEBUGKEY_CTRL_F10,
                           DEBUGKEY_ALT_LSHIFT_F7, DEBUGKEY_ALT_LSHIFT_F8}) {
        EXPECT_EQ(MainDebug_HandleKey(entry), 1);   // taken, but nothing happens
        EXPECT_EQ(Services_debugFlags, 0u);
    }
    // Escape and the view-size keys still work: in play the view box moves
    // (and is stored in the preferences of this test's own home).
    Main_status.player = &player;
    MainDebug_HandleKey(DEBUGKEY_ESCAPE);
    EXPECT_TRUE(Main_status.loopFlags & 0x4);
    const std::string home = content_test::scratch("viewbox");
    const char* oldHome = getenv("MR_HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("MR_HOME", home.c_str(), 1);
    Main_status.gameState = GAMESTATE_PLAY;
    Main_viewBoxIndex = 14;
    MainDebug_HandleKey(DEBUGKEY_EQUALS);
    MainDebug_HandleKey(DEBUGKEY_EQUALS);
    MainDebug_HandleKey(DEBUGKEY_MINUS);
    EXPECT_EQ(Main_viewBoxIndex, 15);
    // With the automap over the whole screen, or outside play, the view box stays.
    Main_status.gameFlags |= GAMEFLAG_FULLMAP;
    MainDebug_HandleKey(DEBUGKEY_MINUS);
    Main_status.gameFlags &= ~GAMEFLAG_FULLMAP;
    Main_status.gameState = GAMESTATE_SETUP;
    MainDebug_HandleKey(DEBUGKEY_MINUS);
    EXPECT_EQ(Main_viewBoxIndex, 15);
    if (oldHome)
        setenv("MR_HOME", savedHome.c_str(), 1);
    else
        unsetenv("MR_HOME");
    Main_viewBoxIndex = 14;
}

TEST_F(DebugKeys, EscapeClosesTheMessageViewFirst)
{
    MainDebug_HandleKey(DEBUGKEY_ESCAPE);   // no player: nothing
    EXPECT_EQ(Main_status.loopFlags, 0u);
    // The message the player reads goes first; the next Escape opens the menu.
    Main_status.player = &player;
    player.messageView = 1;
    MainDebug_HandleKey(DEBUGKEY_ESCAPE);
    EXPECT_EQ(Main_status.loopFlags, 0u);
    EXPECT_EQ(player.messageView, 0);
    MainDebug_HandleKey(DEBUGKEY_ESCAPE);
    EXPECT_EQ(Main_status.loopFlags & 0x4, 0x4u);
}

TEST(DebugShots, NamesTakeFiveCharactersOfTheLevel)
{
    char name[64];
    MainDebug_ShotName("canyons", 1, name, sizeof name);
    EXPECT_STREQ(name, "canyo1.pcx");
    MainDebug_ShotName("canyons", 2, name, sizeof name);
    EXPECT_STREQ(name, "canyo2.pcx");
    MainDebug_ShotName("e1", 3, name, sizeof name);
    EXPECT_STREQ(name, "e13.pcx");
}

TEST(DebugDump, WritesTheStateLineByLine)
{
    Services_FillDefaults(&Main_services);
    std::string dir = content_test::scratch("dump");
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Main_status = GameStatus{};
    snprintf(Main_status.levelName, sizeof Main_status.levelName, "demo1");
    Main_status.gameState = 2;
    Main_status.scenarioState = 5;
    Main_status.gameType = 1;
    Main_DumpState();
    std::string text = content_test::readFile(MAINDEBUG_DUMP_FILE);
    ASSERT_NE(text, "<none>");
    std::string expected = std::string("On level:\n") + '\0' + "demo1" + std::string(512 - 5, '\0') +
                           "\nUsing Rcp:\n" + '\0';
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find(std::string("\nGame State: 2\n") + '\0' + "Scenario State: 5\n" + '\0' + "Game Type: 1\n"),
              std::string::npos);
    EXPECT_NE(text.find(std::string("No selected player!\n") + '\0'), std::string::npos);

    // A player with an actor outside the level's sectors: each line bounded,
    // huge values included.
    PlayerRecord player{};
    Actor actor{};
    actor.pos[0] = 3.4e38f;
    actor.pos[1] = -3.4e38f;
    actor.pos[2] = 3.4e38f;
    actor.yaw = 4096;
    player.pActor = &actor;
    Main_status.player = &player;
    Main_DumpState();
    text = content_test::readFile(MAINDEBUG_DUMP_FILE);
    EXPECT_NE(text.find(std::string("Player Info:\n") + '\0' + "X: "), std::string::npos);
    EXPECT_NE(text.find(std::string("Isn't in a sector!\n") + '\0'), std::string::npos) << text;
    Main_status = GameStatus{};
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(DebugSounds, WithoutASoundListNothingPlays)
{
    ASSERT_EQ(Main_GetListedSoundCount(), 0);
    for (int32_t index : {-1, 0, 2, 1 << 30})
        Main_PlayListedSound(index, nullptr, 1.0f, 2.0f, 3.0f);
}

}  // namespace
