// What the game program shows, headless on the held clock: the display
// changes to the menus' mode for a level's load screen and back to the game's
// mode for play (developer mode names each change), and the automap
// preference "mapoffscreen" makes Tab fill the whole screen with the map,
// while "mapoverlay" draws it over the view (the developer's screen-shot key
// takes the frames).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"
#include "tests/shell/TestRoom.h"

namespace {

enum : int { TAB = 0x0F };

// The screen shots are read with the modules of the test's own (ShellGame)
// from a game folder of its own.
class PresentationRun : public shelltest::ShellGame, protected mrrun::OwnGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(MakeGame(dir));
    }
};

// Played at 320 x 200 ("-vm 0"), a recipe of the two demo levels: each
// level's load screen comes in the menus' 640 x 480, its play in 320 x 200;
// the level's cheat word jumps to the second, and the end movie after the
// main loop plays in the menus' mode.
TEST_F(PresentationRun, EachLoadScreenIsInTheMenusModeAndEachLevelIsPlayedInTheGamesMode)
{
    { std::ofstream(game + "modes.rcs", std::ios::binary) << "RCP 1.0\nNAME: Modes\nSTORY:\nBEGIN\n  LEVEL: demo1\n  LEVEL: demo2\nEND\n"; }
    mrrun::KeyScript keys(33);
    keys.At(20).Code("demo2");
    const mrrun::MrResult run = RunGame({.args = "-dev 1 -vm 0 -rcp modes.rcs", .frames = 90, .script = keys.Text()});
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    const std::string menus = "(D) MainDisplay: display mode 640x480\n", play = "(D) MainDisplay: display mode 320x200\n";
    EXPECT_TRUE(mrrun::InOrder(run.log, {menus, "(S) Loading level file <demo1.lvt>\n", play, "(S) Main: pass 20,",
                                         menus, "(S) Loading level file <demo2.lvt>\n", play, menus,
                                         "(S) Movie_Play: playing <end.flk>\n"}));
    EXPECT_EQ(mrrun::CountOf(run.log, "MainDisplay: display mode "), 5u) << run.log;
}

// Tab at pass 30 between two shots of the demo level: with the map drawn
// off the view, no pixel of the second frame is the first's; drawn over
// the view, the view stays but for the map's lines.
TEST_F(PresentationRun, TheOffScreenMapPreferenceFillsTheScreenWithTheMap)
{
    struct Case {
        const char* preference;
        bool fullScreen;
    };
    for (const Case& c : {Case{"mapoffscreen mapaligned", true}, Case{"mapoverlay maporiented", false}}) {
        SCOPED_TRACE(c.preference);
        {
            std::ofstream(home + "/preferences.txt", std::ios::binary)
                << "[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\Users\\Default User\\Options]\n"
                << "\"MapPreference\"=\"" << c.preference << "\"\n";
        }
        const std::string script = "step 33\n" + testroom::ShotLines(20) + "30 tap " + std::to_string(TAB) + "\n" + testroom::ShotLines(40);
        const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 50, .script = script});
        ASSERT_EQ(run.status, 0) << run.log << run.output;
        const std::vector<std::vector<uint8_t>> shots = shelltest::ReadShots(game, 2);
        ASSERT_EQ(shots.size(), 2u);
        ASSERT_EQ(shots[0].size(), size_t(640 * 480)) << run.log;
        ASSERT_EQ(shots[1].size(), shots[0].size()) << run.log;
        size_t same = 0;
        for (size_t i = 0; i < shots[0].size(); ++i)
            same += shots[0][i] == shots[1][i];
        if (c.fullScreen)
            EXPECT_EQ(same, 0u);
        else
            EXPECT_GT(same, shots[0].size() * 99 / 100);
    }
}

}  // namespace
