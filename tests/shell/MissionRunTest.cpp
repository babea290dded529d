// The demo mission played from start to end by the program itself: headless
// `mr -rcp demo.rcs` with a key script in which a scripted player walks the
// three levels to their signal pads. The run goes through the mission's movie,
// its story page, the outpost, the mesa top, the pump works and the credits,
// falls back to the menus when the story is over and ends when the script
// closes the window.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

using mrrun::KeyScript;

// Set-1 scan codes of the keys the scripted player uses.
enum : int { KEY_UP = 0x48, KEY_A = 0x1E, KEY_D = 0x20, KEY_ENTER = 0x1C, KEY_2 = 0x03, KEY_CTRL = 0x1D, KEY_ESCAPE = 0x01 };

std::string MissionScript()
{
    KeyScript s(40);
    // The outpost, from the hall (facing north-east): the code that keeps
    // the bandits' shots from hurting, a little north (the guard stands
    // further in, on the passage's middle line), east through the passage
    // into the gallery, north-east into the ramp, north-west up
    // the ramp's west wall and along the terrace's west wall to its corner,
    // east to the plate, north onto it, and north-east: the door opens, the
    // yard's east side leads into the passage beside the lift, its east
    // wall up to the signal pad.
    s.At(60).Code("mrsixteen");
    s.Hold({KEY_UP, KEY_A}, 2).Hold({KEY_UP, KEY_D}, 28).Hold({KEY_UP}, 25).Hold({KEY_A}, 60);
    s.Hold({KEY_UP, KEY_D}, 11).Hold({KEY_UP, KEY_A}, 12).Hold({KEY_UP}, 60);
    // The mesa top, from the landing (facing east): east through the cleft,
    // north-east to the flat's north wall, south-east down its east wall onto
    // the pad. The server takes a level's end only ten seconds after the
    // last one: the walk starts well after that.
    s.At(1300).Hold({KEY_UP}, 30).Hold({KEY_UP, KEY_A}, 30).Hold({KEY_UP, KEY_D}, 30);
    // The pump works, from the gate room (facing east): straight down the
    // gallery (its film plays on the way, the pistol and the store key are
    // picked up) to the store door, the key used on it (Enter), through it
    // and the pump room to the glass pane of the gauge room; the pistol taken
    // in hand (2) breaks the pane with a shot, and the walk goes on through
    // the pump hall and the arms yard onto the pad at the far end.
    s.At(1650).Hold({KEY_UP}, 260);
    s.At(1920).Tap(KEY_ENTER);
    s.At(1930).Hold({KEY_UP}, 20);
    s.At(1960).Tap(KEY_2);
    s.At(1990).Hold({KEY_CTRL}, 1);
    s.At(2000).Hold({KEY_UP}, 70);
    // The works' end shows the level's summary, which waits for keys:
    // Escape ends its waits.
    for (int i = 0; i < 12; ++i)
        s.At(2080 + 10 * i).Tap(KEY_ESCAPE);
    // The credits, then the menus; the window is closed.
    s.At(2300).Close();
    return s.Text();
}

// Runs headless `mr -rcp demo.rcs` with the key script; returns the exit
// status (-1 when it did not exit) and the log. The pass limit is far beyond
// the script: the run ends by the close.
int RunMission(const std::string& keys, std::string* log)
{
    const mrrun::MrResult result = mrrun::Run({.args = "-rcp demo.rcs", .frames = 20000, .script = keys});
    *log = result.log;
    return result.status;
}

TEST(MissionRunTest, TheScriptedPlayerPlaysTheDemoMissionFromItsMovieToTheCredits)
{
    std::string log;
    EXPECT_EQ(RunMission(MissionScript(), &log), 0) << log;
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Movie_Play: playing <intro.flk>\n",                      // the mission's movie
        "(S) Misc_PlayIntroText: <intro.txt> over <hintro.pcx>\n",    // its story page
        "(S) Loading level file <demo1.lvt>\n",
        "(S) Main: state 0-6 -> 1-2\n",                               // the outpost is played
        "(S) Main: state 2-2 -> 0-2\n",                               // and ended on its pad
        "(S) Loading level file <demo2.lvt>\n",
        "(S) Main: state 0-6 -> 1-2\n",                               // the mesa top is played
        "(S) Main: state 2-2 -> 0-2\n",                               // and ended on its pad
        "(S) Loading level file <works.lvt>\n",
        "(S) Main: state 0-6 -> 1-2\n",                               // the pump works is played
        "(S) Main: state 2-2 -> 0-2\n",                               // and ended on its pad
        "(S) Rcp_RunNextStoryEntry: credits over <intro.flk>\n",
        "(S) Movie_Play: <intro.flk> ended\n",
        "(S) Main: state 0-1 -> 8-1\n",                               // the story is over: to the menus
        "(S) Shutdown: Rcp System.\n",                                // and the program ends
    }));
    // Each level ends once: the outpost's pad, the mesa top's, the works'.
    EXPECT_EQ(mrrun::CountOf(log, "Main: state 2-2 -> 0-2"), 3u) << log;
    // On the fixed clock the walk is the same on any machine, loaded or
    // idle: each level starts, the player stands at his last turns and each
    // level ends at the same passes.
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Main: state 0-6 -> 1-2\n(S) Main: pass 4, player at (8.00, 0.00, 8.00) facing 2048 in sector 0\n",
        "(S) Main: pass 143, player at (67.18, 2.00, 19.50) facing 2048 in sector 3\n",
        "(S) Main: pass 232, player at (46.94, 10.00, 94.50) facing 2264 in sector 5\n",
        "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 287\n",
        "(S) Main: state 0-6 -> 1-2\n(S) Main: pass 290, player at (6.00, 0.00, 12.00) facing 4096 in sector 0\n",
        "(S) Main: pass 1364, player at (76.37, 0.00, 30.50) facing 4096 in sector 2\n",
        "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 1382\n",
        "(S) Main: state 0-6 -> 1-2\n(S) Main: pass 1385, player at (4.00, 0.00, 8.00) facing 4096 in sector 0\n",
        "(S) Main: state 2-2 -> 0-2\n(S) Main: pass 2090\n",
        "(S) Main: state 0-1 -> 8-1\n(S) Main: pass 2092\n",
    })) << log;
    EXPECT_EQ(log.find("Movie_Play: Error"), std::string::npos) << log;
}

// A level's name typed as a code in play goes straight to that level of the
// running mission; the level left is not ended on its pad.
TEST(MissionRunTest, ALevelNameTypedAsACodeJumpsToThatLevelOfTheMission)
{
    KeyScript s(40);
    s.At(60).Code("demo2");
    s.At(130).Close();
    std::string log;
    EXPECT_EQ(RunMission(s.Text(), &log), 0) << log;
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Loading level file <demo1.lvt>\n",
        "(S) Main: state 0-6 -> 1-2\n",
        "(S) Loading level file <demo2.lvt>\n",
        "(S) Main: state 1-6 -> 1-2\n",     // asked for its start in play, and played
        "(S) Shutdown: Rcp System.\n",
    }));
    EXPECT_EQ(mrrun::CountOf(log, "Main: state 2-2 -> 0-2"), 0u) << log;
    EXPECT_EQ(log.find("credits over"), std::string::npos) << log;
}

}  // namespace
