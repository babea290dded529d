// The renderer as the game program drives it, headless with key scripts on
// the fixed game clock: the player's lamp fades in and goes out again, and
// wall textures of any size are drawn (the developer's screen-shot key
// takes the frames).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/MainDebug.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::ReadAll;
using shelltest::ReadShot;

enum : int { KEY_R = 0x13, KEY_I = 0x17, KEY_O = 0x18, KEY_L = 0x26, KEY_M = 0x32, CTRL = 0x1D, F10 = 0x44 };

class RenderRun : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        home = dir + "home";
        // A program directory of its own: the screen shots land there.
        program = dir + "program/";
        ASSERT_TRUE(mrrun::GameCopy(program));
    }
    // The script lines that take a screen shot at `pass` (Ctrl+F10).
    static std::string Shot(int pass)
    {
        return std::to_string(pass) + " down " + std::to_string(CTRL) + "\n" + std::to_string(pass + 1) + " tap " +
               std::to_string(F10) + "\n" + std::to_string(pass + 2) + " up " + std::to_string(CTRL) + "\n";
    }
    static std::string Tap(int pass, int scan) { return std::to_string(pass) + " tap " + std::to_string(scan) + "\n"; }
    // Runs `mr -level demo1 -dev 1` with the script; the shots it took, in order.
    std::vector<std::vector<uint8_t>> Run(const std::string& script, int passes, int shots, std::string* log)
    {
        const mrrun::MrResult run = mrrun::Run(
            {.args = "-level demo1 -dev 1", .frames = passes, .script = script, .home = home, .gameDir = program});
        *log = run.log + run.output;
        EXPECT_EQ(run.status, 0) << *log;
        std::vector<std::vector<uint8_t>> frames;
        for (int n = 1; n <= shots; ++n) {
            char name[64];
            MainDebug_ShotName("demo1", n, name, sizeof name);
            const std::string path = program + name;
            int32_t w = 0, h = 0;
            frames.push_back(ReadShot(path, &w, &h));
            std::remove(path.c_str());
        }
        return frames;
    }
    std::string home, program;
};

// The oil cheat fills the lamp; L lights it and L again puts it out. While
// it brightens, the floor before the player is lit more than in a run that
// never lit it; once it is out, the hall looks as in that run. (The hall is
// compared: the bandits in the gallery beyond, who see a lit player, go
// their own ways.)
TEST_F(RenderRun, TheLampLightsAndGoesOut)
{
    // The code keys M, R, then the code "mroil".
    std::string script = "step 50\n";
    int pass = 4;
    for (int scan : {KEY_M, KEY_R, KEY_M, KEY_R, KEY_O, KEY_I, KEY_L})
        script += Tap(pass += 2, scan);
    // Lit at pass 40, it brightens by half a level a pass to eleven levels;
    // out at pass 100, it has faded away twenty-two passes later.
    const std::string shots = Shot(57) + Shot(140);
    std::string log, dark;
    const auto lit = Run(script + Tap(40, KEY_L) + Tap(100, KEY_L) + shots, 150, 2, &log);
    const auto never = Run(script + shots, 150, 2, &dark);
    ASSERT_EQ(lit.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(lit[n].size(), size_t(640 * 480)) << log;
        ASSERT_EQ(never[n].size(), size_t(640 * 480)) << dark;
    }
    // Rows 400 to 435: the floor a few units ahead, above the status bar.
    const auto differ = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < x1; ++x)
                n += a[size_t(y) * 640 + size_t(x)] != b[size_t(y) * 640 + size_t(x)];
        return n;
    };
    EXPECT_GT(differ(lit[0], never[0], 640, 400, 436), 640 * 36 / 2);
    EXPECT_EQ(differ(lit[1], never[1], 400, 0, 436), 0);
}

// A level whose hall walls are 96 texels wide and 48 high: the hall's walls
// are drawn (no pixel of the view is left black, colour 0, which no texture
// of the level uses).
TEST_F(RenderRun, WallTexturesOfAnySizeAreDrawn)
{
    // The demo level's description with the hall's bricks 96 x 48, compiled
    // by the level compiler into the program directory's level archive (in
    // place of the link to the real one).
    std::string text = ReadAll(std::string(MR_SOURCE_DIR) + "/data/levels/demo1.lvd");
    const std::string brick = "texture brick.pcx   brick   64 128";
    ASSERT_NE(text.find(brick), std::string::npos) << text;
    text.replace(text.find(brick), brick.size(), "texture brick.pcx   brick   96 48");
    const std::string description = dir + "demo1.lvd";
    std::ofstream(description, std::ios::binary) << text;
    ASSERT_EQ(std::remove((program + "demo1.bmb").c_str()), 0);
    const std::string compile = "'" + std::string(MR_MKLEVEL) + "' '" + description + "' '" + dir + "' '" + program +
                                "demo1.bmb' >'" + dir + "mklevel.out' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << ReadAll(dir + "mklevel.out");
    std::string log;
    const auto shots = Run("step 20\n" + Shot(20), 30, 1, &log);
    ASSERT_FALSE(shots[0].empty()) << log;
    const std::vector<uint8_t>& f = shots[0];
    // The upper half of the screen is the 3D view.
    int black = 0;
    for (size_t i = 0; i < f.size() / 2; ++i)
        black += f[i] == 0;
    EXPECT_EQ(black, 0) << log;
}

}   // namespace
