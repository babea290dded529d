// The demo mission played from start to end by the program itself: headless
// `mr -rcp demo.rcs` with a key script in which a scripted player walks both
// levels to their signal pads. The run goes through the mission's movie, its
// story page, the outpost, the mesa top and the credits, falls back to the
// menus when the story is over and ends when the script closes the window.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/MrRun.h"

namespace {

// Set-1 scan codes of the keys the scripted player uses.
enum : int { KEY_UP = 0x48, KEY_A = 0x1E, KEY_D = 0x20, KEY_M = 0x32, KEY_R = 0x13 };

// Builds a key script pass by pass. The player never turns: it starts
// facing one way and walks with forward and the two strafe keys (together
// they give the four directions in between), and the level's walls guide it
// into the openings, so the walk does not hang on exact timing.
class KeyScript {
public:
    explicit KeyScript(int stepMs) { text_ = "step " + std::to_string(stepMs) + "\n"; }
    KeyScript& At(long pass)
    {
        pass_ = pass;
        return *this;
    }
    // Holds the keys together for a number of passes.
    KeyScript& Hold(std::initializer_list<int> keys, long passes)
    {
        for (int key : keys)
            Line(pass_, "down", key);
        for (int key : keys)
            Line(pass_ + passes, "up", key);
        pass_ += passes + 2;
        return *this;
    }
    // A cheat code: the code keys, then the word.
    KeyScript& Code(const char* word)
    {
        Tap(KEY_M);
        Tap(KEY_R);
        // The keyboard's rows: 1..0 from 0x02, q..p from 0x10, a..l from 0x1E, z..m from 0x2C.
        static const struct {
            const char* keys;
            int first;
        } rows[] = {{"1234567890", 0x02}, {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
        for (const char* c = word; *c; ++c)
            for (const auto& row : rows)
                for (int i = 0; row.keys[i]; ++i)
                    if (row.keys[i] == *c)
                        Tap(row.first + i);
        return *this;
    }
    KeyScript& Close()
    {
        text_ += std::to_string(pass_) + " close\n";
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    void Tap(int key)
    {
        Line(pass_, "tap", key);
        pass_ += 2;
    }
    void Line(long pass, const char* what, int key)
    {
        text_ += std::to_string(pass) + " " + what + " " + std::to_string(key) + "\n";
    }
    std::string text_;
    long pass_ = 0;
};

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
    // The credits, then the menus; the window is closed.
    s.At(1500).Close();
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
        "(S) Rcp_RunNextStoryEntry: credits over <intro.flk>\n",
        "(S) Movie_Play: <intro.flk> ended\n",
        "(S) Main: state 0-1 -> 8-1\n",                               // the story is over: to the menus
        "(S) Shutdown: Rcp System.\n",                                // and the program ends
    }));
    // Each level ends once: the outpost's pad, then the mesa top's.
    EXPECT_EQ(mrrun::CountOf(log, "Main: state 2-2 -> 0-2"), 2u) << log;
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
