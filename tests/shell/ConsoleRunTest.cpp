// The game program itself, headless on the fixed game clock of its key
// script: the developer's console key lays the console over the play, then
// shows it alone, then closes it with the status display repainted; loose
// files of the program's folder come before the archives; the key bindings
// are the current user's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "shell/Main.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

enum : int { CTRL = 0x1D, F5 = 0x3F, F6 = 0x40, F10 = 0x44, KEY_J = 0x24 };
constexpr int W = 640, H = 480;

// Ctrl held while `key` is tapped, from `pass` to two passes later.
std::string Chord(int pass, int key)
{
    return std::to_string(pass) + " down " + std::to_string(CTRL) + "\n" + std::to_string(pass + 1) + " tap " +
           std::to_string(key) + "\n" + std::to_string(pass + 2) + " up " + std::to_string(CTRL) + "\n";
}

// The screen shots land in the test's own game folder.
class ConsoleRun : public shelltest::ShellGame, protected mrrun::OwnGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(MakeGame(dir));
    }
    // Runs `mr -level demo1 -dev 1`: Ctrl+`key` at passes 40, 70 and 100,
    // a screen shot (Ctrl+F10) 15 passes after each. The shots, in order.
    std::vector<std::vector<uint8_t>> Run(int key, std::string* log)
    {
        std::string script = "step 20\n";
        for (int pass : {40, 70, 100})
            script += Chord(pass, key) + Chord(pass + 15, F10);
        const mrrun::MrResult run = RunGame({.args = "-level demo1 -dev 1", .frames = 130, .script = script});
        *log = run.log;
        EXPECT_EQ(run.status, 0) << run.log << run.output;
        const std::vector<std::vector<uint8_t>> shots = shelltest::ReadShots(game, 3);
        for (size_t n = 0; n < shots.size(); ++n)
            EXPECT_EQ(shots[n].size(), size_t(W) * H) << "shot " << n + 1;
        return shots;
    }
};

// Ctrl+F6 cycles the console: over the play (the game shows through every
// pixel but the console's letters and their shadows), alone (nothing of the
// game), closed (the status display repainted as if the console had never
// been there). Ctrl+F5, a key the program ignores, gives the frames of play
// to compare with. The cycle never starts the log afresh.
TEST_F(ConsoleRun, TheConsoleKeyLaysTheConsoleOverThePlayThenAloneThenClosesIt)
{
    std::string plainLog, consoleLog;
    const auto plain = Run(F5, &plainLog);
    const auto console = Run(F6, &consoleLog);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(console.size(), 3u);
    for (const auto& shot : {plain[0], plain[1], plain[2], console[0], console[1], console[2]})
        ASSERT_EQ(shot.size(), size_t(W) * H) << consoleLog;

    // Alone: the console's lines in a few colours over colour 0.
    std::set<uint8_t> colours(console[1].begin(), console[1].end());
    EXPECT_LE(colours.size(), 5u);
    const size_t letters = size_t(std::count_if(console[1].begin(), console[1].end(), [](uint8_t p) { return p; }));
    EXPECT_GT(letters, 5000u) << "the log's lines";
    EXPECT_LT(letters, size_t(W) * H / 4);

    // Over the play: every changed pixel is one of the console's colours.
    size_t changed = 0;
    for (size_t i = 0; i < console[0].size(); ++i)
        if (console[0][i] != plain[0][i]) {
            ++changed;
            ASSERT_TRUE(colours.count(console[0][i])) << "pixel " << i % W << "," << i / W;
        }
    EXPECT_GT(changed, 5000u);

    // Closed: outside the 3D view the frame is the play's again. (Inside it
    // the riders may stand differently: while the console was alone the world
    // went on without being drawn.)
    int32_t x = 0, y = 0, w = W, h = H;
    Main_GetViewBoxRect(14, &x, &y, &w, &h);
    ASSERT_GT(w, 0);
    int outside = 0;
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
            const bool inView = px >= x && px < x + w && py >= y && py < y + h;
            const size_t i = size_t(py) * W + size_t(px);
            outside += !inView && console[2][i] != plain[2][i];
        }
    EXPECT_EQ(outside, 0) << "the console's lines stay on the status display";

    EXPECT_EQ(consoleLog.find("Mesarider Log File"), consoleLog.rfind("Mesarider Log File")) << consoleLog;
}

// A loose file beside the program is found before the archive's member of
// the same name: a text table of one line replaces the archive's while the
// level loads.
TEST_F(ConsoleRun, ALooseFileInTheProgramFolderComesBeforeTheArchive)
{
    const struct {
        bool loose;
        const char* shown;
    } cases[] = {{false, "Main_UpdateLoadScreen: 901 <Loading the textures...>\n"},
                 {true, "Main_UpdateLoadScreen: 901 <Loose textures first>\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loose ? "loose LOCAL.MSG" : "archive only");
        std::filesystem::remove(game + "LOCAL.MSG");
        if (c.loose)
            std::ofstream(game + "LOCAL.MSG", std::ios::binary) << "901 0: \"Loose textures first\"\n";
        const mrrun::MrResult run = RunGame({.args = "-level demo1", .frames = 20});
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find(c.shown), std::string::npos) << run.log;
    }
}

// The key bindings are the current user's: a jump key stored for "Rider"
// (as the input driver's dialog stores it) makes Rider's player jump, and
// not the default user's.
TEST_F(ConsoleRun, TheKeyBindingsAreTheCurrentUsers)
{
    const struct {
        const char* args;
        const char* height;   // the player's height three passes after J
    } cases[] = {{"-user Rider -level demo1", "1.61"}, {"-level demo1", "0.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::ofstream(home + "/preferences.txt", std::ios::binary)
            << "\n[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\Users\\Rider\\Keys]\n"
            << "\"Jump\"=\"J\"\n";
        // J held from pass 100; a state line at pass 103.
        const std::string script = "step 20\n100 down " + std::to_string(KEY_J) + "\n103 up 126\n104 up " +
                                   std::to_string(KEY_J) + "\n";
        const mrrun::MrResult run = mrrun::Run({.args = c.args, .frames = 110, .script = script, .home = home});
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find("Main: pass 103, player at (8.00, " + std::string(c.height) + ", 8.00)"),
                  std::string::npos)
            << run.log;
    }
}

}  // namespace
