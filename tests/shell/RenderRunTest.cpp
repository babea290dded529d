// The renderer as the game program drives it, headless with key scripts on
// the fixed game clock: the player's lamp fades in and goes out again, wall
// textures of any size are drawn, and a level's lights past their ranges are
// played at their bounds, and the sky looked up at shows at 640 x 480 what
// it shows at 320 x 200 (the developer's screen-shot key takes the frames).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::ReadAll;

enum : int { KEY_L = 0x26, CTRL = 0x1D, F10 = 0x44, KEY_PAGE_UP = 0x49 };

// The screen shots land in the test's own game folder.
class RenderRun : public shelltest::ShellGame, protected mrrun::OwnGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(MakeGame(dir));
    }
    // The script lines that take a screen shot at `pass` (Ctrl+F10).
    static std::string Shot(int pass)
    {
        return std::to_string(pass) + " down " + std::to_string(CTRL) + "\n" + std::to_string(pass + 1) + " tap " +
               std::to_string(F10) + "\n" + std::to_string(pass + 2) + " up " + std::to_string(CTRL) + "\n";
    }
    static std::string Tap(int pass, int scan) { return std::to_string(pass) + " tap " + std::to_string(scan) + "\n"; }
    // Runs `mr -level <level> -dev 1` with the script; the shots it took, in order.
    std::vector<std::vector<uint8_t>> Run(const std::string& script, int passes, int shots, std::string* log,
                                          const std::string& level = "demo1")
    {
        const mrrun::MrResult run =
            RunGame({.args = "-level '" + level + "' -dev 1" + args, .frames = passes, .script = script});
        *log = run.log + run.output;
        EXPECT_EQ(run.status, 0) << *log;
        return shelltest::ReadShots(game, shots);
    }
    // Compiles a level description with the level compiler into `out`.
    void Compile(const std::string& description, const std::string& out)
    {
        const std::string file = dir + "level.lvd";
        std::filesystem::create_directories(out);
        std::ofstream(file, std::ios::binary) << description;
        const std::string compile = "'" + std::string(MR_MKLEVEL) + "' '" + file + "' '" + out + "' " + extra +
                                    " >'" + dir + "mklevel.out' 2>&1";
        ASSERT_EQ(std::system(compile.c_str()), 0) << ReadAll(dir + "mklevel.out");
        extra.clear();
    }
    std::string extra;
    std::string args;   // more arguments for the program
};

// The pixels at which two frames of the same size differ, from pixel `from` to `to` (-1: the end).
int Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from = 0, size_t to = size_t(-1))
{
    int n = 0;
    for (size_t i = from; i < std::min(to, a.size()); ++i)
        n += a[i] != b[i];
    return n;
}

void ReplaceFirst(std::string* text, const std::string& from, const std::string& to, size_t start = 0)
{
    const size_t at = text->find(from, start);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
}

// The oil cheat fills the lamp; L lights it and L again puts it out. While
// it brightens, the floor before the player is lit more than in a run that
// never lit it; once it is out, the frame is the one of that run.
TEST_F(RenderRun, TheLampLightsAndGoesOut)
{
    mrrun::KeyScript keys(50);
    keys.At(6).Code("mroil");
    const std::string script = keys.Text();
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
    EXPECT_GT(Differ(lit[0], never[0], 400 * 640, 436 * 640), 640 * 36 / 2);
    EXPECT_EQ(Differ(lit[1], never[1]), 0);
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
    ReplaceFirst(&text, "texture brick.pcx   brick   64 128", "texture brick.pcx   brick   96 48");
    ASSERT_EQ(std::remove((game + "demo1.bmb").c_str()), 0);
    extra = "'" + game + "demo1.bmb'";
    Compile(text, dir);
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

namespace {

// A level file whose hall has AMBIENT 2000000, whose hall's first wall has
// LIGHT 2147483647 and whose first shade has the percent 2000000000 (its
// checksum kept by the compensation value) is played with each held at its
// bound, each with a line in the log: the hall in the frame equals that of
// the same level with the bounds written in it.
TEST_F(RenderRun, LightsAndPercentsOutOfRangeArePlayedAtTheirBounds)
{
    // The level at the bounds, compiled by the level compiler.
    std::string text = ReadAll(std::string(MR_SOURCE_DIR) + "/data/levels/demo1.lvd");
    ReplaceFirst(&text, "shade 1 255 170 90 40 G", "shade 1 255 170 90 1000 G");
    const size_t hall = text.find("sector HALL");
    ReplaceFirst(&text, "  light 24\n", "  light 31\n", hall);
    ReplaceFirst(&text, "  v 0 0\n", "  v 0 0 light=31\n", hall);
    const std::string built = dir + "built/", archive = game + "demo1.bmb";
    Compile(text, built);
    ASSERT_EQ(std::remove((built + "demo1.lvb").c_str()), 0);
    // Plays the compiled level with `level` as its level file, packed into
    // the program directory's archive without the tokenized form (so the
    // loader reads the text); the frame of pass 20.
    const auto play = [&](const std::string& level, std::string* log) {
        std::ofstream(built + "demo1.lvt", std::ios::binary) << level;
        std::remove(archive.c_str());
        // The archive tool sits beside the level compiler.
        const std::string mklevel = MR_MKLEVEL;
        std::string pack = "'" + mklevel.substr(0, mklevel.rfind('/') + 1) + "mkbmb' '" + archive + "'";
        for (const auto& entry : std::filesystem::directory_iterator(built))
            pack += " '" + entry.path().string() + "'";
        EXPECT_EQ(std::system((pack + " >'" + dir + "mkbmb.out' 2>&1").c_str()), 0) << ReadAll(dir + "mkbmb.out");
        return Run("step 50\n" + Shot(20), 30, 1, log)[0];
    };
    const std::string bounds = ReadAll(built + "demo1.lvt");
    std::string boundsLog, heldLog;
    const std::vector<uint8_t> atBounds = play(bounds, &boundsLog);

    // The same level file past the bounds.
    std::string hostile = bounds;
    ReplaceFirst(&hostile, "SHADE: 1 255 170 90 1000 G", "SHADE: 1 255 170 90 2000000000 G");
    const size_t name = hostile.find("NAME HALL");
    ReplaceFirst(&hostile, "AMBIENT 31\n", "AMBIENT 2000000\n", name);
    ReplaceFirst(&hostile, "LIGHT: 31\n", "LIGHT: 2147483647\n", name);
    // The token checksum adds the values up: the compensation value of the
    // hall's floor offset takes back what the three grew by.
    const std::string before = "OFFSET: 0 0 0 0 FLAGS: 0 ";
    const size_t offset = hostile.find(before, name);
    ASSERT_NE(offset, std::string::npos) << hostile;
    const size_t at = offset + before.size(), end = hostile.find('\n', at);
    const uint32_t compensation = uint32_t(std::stoul(hostile.substr(at, end - at))) - (2000000u - 31u) -
                                  (2147483647u - 31u) - (2000000000u - 1000u);
    hostile.replace(at, end - at, std::to_string(compensation));
    const std::vector<uint8_t> held = play(hostile, &heldLog);

    for (const char* line : {"level_ParseLVTHeader: percent of shade 1: 2000000000 is outside 0..1000, held at 1000\n",
                             "level_LoadSectors: AMBIENT of sector 16: 2000000 is outside 0..31, held at 31\n",
                             "level_LoadSectors: LIGHT of wall 4096: 2147483647 is outside -31..31, held at 31\n"})
        EXPECT_NE(heldLog.find(line), std::string::npos) << line << heldLog;
    EXPECT_NE(heldLog.find("LOADING LEVEL: demo1.lvt"), std::string::npos) << heldLog;
    EXPECT_EQ(boundsLog.find("is outside"), std::string::npos) << boundsLog;
    EXPECT_NE(boundsLog.find("LOADING LEVEL: demo1.lvt"), std::string::npos) << boundsLog;
    ASSERT_EQ(held.size(), size_t(640 * 480)) << heldLog;
    ASSERT_EQ(atBounds.size(), size_t(640 * 480)) << boundsLog;
    EXPECT_EQ(Differ(held, atBounds), 0);
}

}   // namespace

namespace {

// The player stands on the terrace, open to the sky, and looks up (Page Up
// held) at 320 x 200 and at 640 x 480: across the top of the view, each row
// of the larger display shows the sky's texels of the same row of the
// smaller (the sky's top rows at the top, not the foot of the texture
// wrapped round, as a constant offset for 200 rows showed at 480).
TEST_F(RenderRun, LookingUpAtTheSkyAt640x480ShowsWhat320x200Shows)
{
    std::string text = ReadAll(std::string(MR_SOURCE_DIR) + "/data/levels/demo1.lvd");
    ReplaceFirst(&text, "object player 1 HALL 8 0 8 45", "object player 1 TERRACE 42 10 58 45");
    // No bandit of the yard or the terrace steps into the picture.
    ReplaceFirst(&text, "object bandit 11 TERRACE 60 10 80 180\n", "");
    ReplaceFirst(&text, "object bandit 12 YARD 66 10 124 180\n", "");
    // The terrace's cliffs end a little above the eye, so the sky fills the
    // top of the view.
    ReplaceFirst(&text, "  ceiling 60 sky.pcx\n  walls rock.pcx\n  v 40 56\n",
                 "  ceiling 22 sky.pcx\n  walls rock.pcx\n  v 40 56\n");
    ASSERT_EQ(std::remove((game + "demo1.bmb").c_str()), 0);
    extra = "'" + game + "demo1.bmb'";
    Compile(text, dir);
    mrrun::KeyScript keys(10);
    keys.At(5).Hold({KEY_PAGE_UP}, 16);
    const std::string script = keys.Text() + Shot(50);
    std::string smallLog, largeLog;
    args = " -vm 0";
    const std::vector<uint8_t> small = Run(script, 60, 1, &smallLog)[0];
    args = " -vm 2";
    const std::vector<uint8_t> large = Run(script, 60, 1, &largeLog)[0];
    ASSERT_EQ(small.size(), size_t(320 * 200)) << smallLog;
    ASSERT_EQ(large.size(), size_t(640 * 480)) << largeLog;
    // Rows 0 to 59 of the smaller display hold only sky (the cliffs rise
    // below them); row k shows at row 2k of the larger one, column x at 2x,
    // give or take the rounding of a row or a column.
    int compared = 0, differ = 0;
    for (int k = 0; k < 60; ++k) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t shown = large[size_t(2 * k) * 640 + size_t(2 * x)];
            bool near = false;
            for (int dk = -1; dk <= 1; ++dk)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int kk = k + dk, xx = x + dx;
                    near = near || (kk >= 0 && xx >= 0 && xx < 320 && small[size_t(kk) * 320 + size_t(xx)] == shown);
                }
            ++compared;
            differ += !near;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << compared;
    // The rows compared are the sky's graded top, not one flat colour.
    int changes = 0;
    for (int k = 1; k < 60; ++k)
        changes += small[size_t(k) * 320 + 160] != small[size_t(k - 1) * 320 + 160];
    EXPECT_GE(changes, 5);
}

}   // namespace
