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
