// The game program itself, headless, played by a script of key events
// through its own keyboard path: Escape in play opens the in-game menu, the
// save menu writes a slot, the load menu restores it, and the run ends
// cleanly; Tab opens the automap, which draws the walls the player has seen
// (the developer's screen-shot key takes the frames).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/MainDebug.h"
#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::ReadAll;
using shelltest::ReadShot;

enum : int { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, CTRL = 0x1D, KEY_A = 0x1E, KEY_B = 0x30, F10 = 0x44, DOWN = 0x50 };

// A game folder of the test's own, so that the save folder and the screen
// shots are this test's (the program finds its folder from its own path),
// and preferences of its runs alone (a fresh user: the default options).
class ProgramMenusRun : public shelltest::ShellGame, protected mrrun::OwnGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(MakeGame(dir));
    }
    // Taps each key at its pass.
    void WriteScript(const std::vector<std::pair<int, int>>& taps, const std::string& extra = "")
    {
        script = extra;
        for (const auto& [pass, scan] : taps)
            script += std::to_string(pass) + " tap " + std::to_string(scan) + "\n";
    }
    // Escape at pass 20; "Save game", the fifth choice; slot 7, "ab", Enter.
    static std::vector<std::pair<int, int>> SaveToSlotSeven()
    {
        std::vector<std::pair<int, int>> taps = {{20, ESC}};
        int pass = 24;
        for (int i = 0; i < 4; ++i, pass += 2)
            taps.push_back({pass, DOWN});
        taps.push_back({pass, ENTER});
        pass = 40;
        for (int i = 0; i < 7; ++i, pass += 2)
            taps.push_back({pass, DOWN});
        taps.insert(taps.end(), {{pass, KEY_A}, {pass + 2, KEY_B}, {pass + 4, ENTER}});
        return taps;
    }
    // Runs the program in its directory; returns its exit status, the log in
    // `text` and what it printed in `output`.
    int Run(const std::string& args, int passes, std::string* text)
    {
        const mrrun::MrResult run = RunGame({.args = args, .frames = passes, .script = script});
        *text = run.log;
        output = run.output;
        return run.status;
    }
    std::string script, output;
};

TEST_F(ProgramMenusRun, EscapeSavesToASlotThenLoadsItBackAndTheRunEndsCleanly)
{
    const std::string slot = game + "SAVE/SAVE007.XSG";
    // The save to slot 7; later Escape; "Load game" the sixth; slot 7, Enter.
    std::vector<std::pair<int, int>> taps = SaveToSlotSeven();
    taps.push_back({80, ESC});
    int pass = 84;
    for (int i = 0; i < 5; ++i, pass += 2)
        taps.push_back({pass, DOWN});
    taps.push_back({pass, ENTER});
    pass = 100;
    for (int i = 0; i < 7; ++i, pass += 2)
        taps.push_back({pass, DOWN});
    taps.push_back({pass, ENTER});
    WriteScript(taps);

    std::string text;
    ASSERT_EQ(Run("-level demo1", 160, &text), 0) << text << output;
    ASSERT_TRUE(mrrun::InOrder(text, {
        "(S) Main: state 0-6 -> 1-2\n",              // in play
        "Saving: Server System(S) (Success)\n",      // the server's section is in the save
        "Save Game Succeded:",                       // the save menu's slot written
        "Restoring: Server System (S) (Success)\n",  // the load menu's slot: the server's section
        "(S) Loading level file <DEMO1.lvt>\n",      // and the level again
        "Restoring: Db System (S) (Success)\n",      // the world database's section
        "Restore/Pop Game Succeded:",
        "(S) Terminate: Term System",                // and the program ends through its shutdown
    }));
    // Every sprite comes back in the state it was saved in.
    EXPECT_EQ(text.find("Saved state of"), std::string::npos) << text;
    const std::string bytes = ReadAll(slot);
    ASSERT_NE(bytes, "<none>");
    EXPECT_EQ(bytes.substr(0, 4), "MRSB");
    EXPECT_EQ(bytes.substr(12, 3), std::string("ab", 3));   // the description as typed
}

// A game loaded from a save made half a minute of play earlier: the game
// clock goes back to the save's, and the level's point sounds (the wind on
// the player's layer at the start) play again at once after the load, as the
// sound dump typed right after it shows.
TEST_F(ProgramMenusRun, ThePointSoundsPlayAgainRightAfterAnEarlierSaveIsLoaded)
{
    std::vector<std::pair<int, int>> taps = SaveToSlotSeven();
    // At pass 640 (about 30 s later) Escape, "Load game", slot 7.
    int pass = 640;
    taps.push_back({pass, ESC});
    for (int i = 0, at = pass + 4; i < 5; ++i, at += 2)
        taps.push_back({at, DOWN});
    taps.push_back({pass + 14, ENTER});
    pass += 20;
    for (int i = 0; i < 7; ++i, pass += 2)
        taps.push_back({pass, DOWN});
    taps.push_back({pass, ENTER});
    // The dump's code five passes after the load.
    mrrun::KeyScript dump(50);
    dump.At(pass + 5).Code("mrearwax");
    WriteScript(taps, dump.Text());

    std::string text;
    ASSERT_EQ(Run("-level demo1", dump.Pass() + 5, &text), 0) << text << output;
    ASSERT_TRUE(mrrun::InOrder(text, {"Save Game Succeded:", "Restore/Pop Game Succeded:"})) << text;
    const std::string sounds = ReadAll(game + "mrearwax.txt");
    const size_t wind = sounds.find("\nwind.wav\n");
    ASSERT_NE(wind, std::string::npos) << sounds;
    const size_t count = sounds.find("\tInstance Count: ", wind);
    ASSERT_NE(count, std::string::npos) << sounds;
    EXPECT_EQ(sounds.substr(count, 18), "\tInstance Count: 1") << sounds.substr(wind, 300);
}

// A save folder that cannot be made (a plain file has its name): the save
// fails with the log line naming the save file, and play goes on.
TEST_F(ProgramMenusRun, ASaveFileThatCannotBeCreatedIsReportedByItsName)
{
    shelltest::WriteAll(game + "SAVE", "not a folder");
    WriteScript(SaveToSlotSeven());
    std::string text;
    ASSERT_EQ(Run("-level demo1", 90, &text), 0) << text << output;
    EXPECT_TRUE(mrrun::InOrder(text, {"(E) Main_SaveGame: Unable to create save game file ", "SAVE007.XSG!\n"}))
        << text;
    EXPECT_EQ(text.find("Save Game Succeded:"), std::string::npos) << text;
}

TEST_F(ProgramMenusRun, TheAutomapOpenedInPlayDrawsTheWallsThePlayerHasSeen)
{
    // A shot of play, Tab, a shot with the map over the view.
    WriteScript({{30, TAB}}, "20 down 29\n21 tap 68\n22 up 29\n40 down 29\n41 tap 68\n42 up 29\n");
    char first[64], second[64];
    MainDebug_ShotName("demo1", 1, first, sizeof first);
    MainDebug_ShotName("demo1", 2, second, sizeof second);
    const std::string shots[2] = {game + first, game + second};
    std::string text;
    ASSERT_EQ(Run("-level demo1 -dev 1", 50, &text), 0) << text << output;
    int32_t w = 0, h = 0, w2 = 0, h2 = 0;
    const std::vector<uint8_t> play = ReadShot(shots[0], &w, &h);
    const std::vector<uint8_t> map = ReadShot(shots[1], &w2, &h2);
    ASSERT_FALSE(play.empty()) << text;
    ASSERT_FALSE(map.empty()) << text;
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    // Below the message lines: the map's seen walls (colour 15) appear over
    // the view, which never shows that text colour; no wall the player has
    // not seen is drawn (the reveal colour 7 stays as it was).
    int seenBefore = 0, seenAfter = 0, revealBefore = 0, revealAfter = 0;
    for (int32_t y = 40; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            seenBefore += play[i] == 15;
            seenAfter += map[i] == 15;
            revealBefore += play[i] == 7;
            revealAfter += map[i] == 7;
        }
    EXPECT_EQ(seenBefore, 0);
    EXPECT_GT(seenAfter, 100);
    EXPECT_LE(revealAfter, revealBefore + 10);
}

}  // namespace
