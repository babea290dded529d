// The arsenal's content through the game program: a small walled yard,
// written here and compiled by our level compiler into the test's own game
// folder, holds what the content of data/ adds (the three guns that had none,
// every enemy kind, the hiding boss, a puzzle item, the summary pad). `mr`
// runs it headless in developer mode on the fixed game clock, and the test
// reads the developer's trace lines of the log ("(D) Weapon: ...") and the
// pass lines of the key script for exact outcomes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

namespace fs = std::filesystem;

enum : int {
    KEY_5 = 0x06, KEY_8 = 0x09, KEY_9 = 0x0A, KEY_W = 0x11, KEY_R = 0x13, CTRL = 0x1D, KEY_Z = 0x2C,
};

// The yard: 48 wide (x), 64 deep (z), lit, the rider at its south end
// facing north up its middle. `objects` adds the level's item and object lines.
std::string Yard(const std::string& objects)
{
    return "level arena\n"
           "palette arenapal.pcx\n"
           "parallax 1024 256\n"
           "lightsource 6 10 6 10\n"
           "shade 1 255 170 90 40 G\n"
           "texture stone.pcx stone 64 64\n"
           "texture brick.pcx brick 64 128\n"
           "texture beams.pcx beams 64 64\n"
           "texture default.pcx metal 64 64\n"
           "sector YARD\n"
           "  id 10\n  light 28\n  layer 1\n"
           "  floor 0 stone.pcx\n  ceiling 24 beams.pcx\n  walls brick.pcx\n"
           "  v 0 0\n  v 0 64\n  v 48 64\n  v 48 0\n"
           "end\n"
           "item arena.itm\n  int FLAGS 0\nend\n"
           "object player 1 YARD 24 0 4 0\n" +
           objects;
}

class ArsenalRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        game = mrrun::WorkDir() + info->name() + "/";
        ASSERT_TRUE(mrrun::GameCopy(game));
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(game, error);
    }
    // Compiles the level description into the game folder's arena.bmb.
    ::testing::AssertionResult Compile(const std::string& text)
    {
        const std::string desc = game + "arena.lvd", out = game + "level/";
        std::error_code error;
        fs::create_directories(out, error);
        { std::ofstream(desc, std::ios::binary) << text; }
        const std::string command =
            "'" MR_MKLEVEL "' '" + desc + "' '" + out + "' '" + game + "arena.bmb' >'" + out + "mklevel.out' 2>&1";
        if (std::system(command.c_str()) != 0)
            return ::testing::AssertionFailure() << mrrun::ReadFile(out + "mklevel.out");
        return ::testing::AssertionSuccess();
    }
    mrrun::MrResult Run(int frames, const std::string& script)
    {
        return mrrun::Run({.args = "-dev 1 -level arena", .frames = frames, .script = script, .gameDir = game});
    }
    std::string game;
};

// The lines of the log that begin with `prefix`, each without the prefix.
std::vector<std::string> LinesOf(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const size_t end = log.find('\n', at);
        lines.push_back(log.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size()));
    }
    return lines;
}

// The three guns lie in a row up the yard: the rider walks over them and
// takes each with its ammunition (the two shotguns share the shells), draws
// each in turn and fires it. The double-barrelled gun and the sawed-off fire
// both barrels at once on Fire (Control, the first button) and one on Fire
// (Big) (Z, the second); R held loads shells one by one. The Gatling fires a
// cartridge at every turn of its crank while the button is held. Every round
// comes out of the loaded ones: the count falls by what each press fires.
TEST_F(ArsenalRun, TheThreeGunsArePickedUpDrawnAndFiredWithTheirAmmunition)
{
    ASSERT_TRUE(Compile(Yard("object gdbshot 20 YARD 24 0 10 0\n"
                             "object gsawed 21 YARD 24 0 14 0\n"
                             "object ggatling 22 YARD 24 0 18 0\n")));
    mrrun::KeyScript s(40);
    s.At(10).Hold({KEY_W}, 20);
    s.At(50).Tap(KEY_5).At(70).Hold({CTRL}, 2).At(100).Hold({KEY_R}, 40).At(160).Hold({KEY_Z}, 2);
    s.At(190).Hold({KEY_Z}, 2);
    s.At(220).Tap(KEY_8).At(260).Hold({CTRL}, 2);
    s.At(290).Tap(KEY_9).At(320).Hold({CTRL}, 25);
    const mrrun::MrResult run = Run(400, s.Text());
    ASSERT_EQ(run.status, 0) << run.log << run.output;

    // What the ground pickups gave: each gun in its slot, the shells of both
    // shotgun boxes together, the Gatling's belt.
    EXPECT_EQ(LinesOf(run.log, "(D) Inventory: "),
              (std::vector<std::string>{"ISHELLS in slot 11, count 8, class AMMO", "IDBSHOT in slot 5, count 1, class WEAP",
                                        "ISHELLS in slot 11, count 14, class AMMO", "ISAWED in slot 8, count 1, class WEAP",
                                        "IROUNDS in slot 12, count 30, class AMMO",
                                        "IGATLING in slot 9, count 1, class WEAP"}))
        << run.log;
    // Each press, in order: the gun, the mode, the rounds it fired, then the
    // loaded rounds and the carried ammunition left.
    const struct {
        const char* press;
        const char* line;
    } presses[] = {
        {"double-barrelled, Control: both barrels", "IDBSHOT fires 2 round(s) in mode 0: 0 loaded, 12 carried"},
        {"double-barrelled, Z after R: one barrel", "IDBSHOT fires 1 round(s) in mode 1: 1 loaded, 10 carried"},
        {"double-barrelled, Z: the other barrel", "IDBSHOT fires 1 round(s) in mode 1: 0 loaded, 10 carried"},
        {"sawed-off, Control: both barrels", "ISAWED fires 2 round(s) in mode 0: 0 loaded, 10 carried"},
        {"Gatling, held: turn 1", "IGATLING fires 1 round(s) in mode 0: 29 loaded, 0 carried"},
        {"Gatling, held: turn 2", "IGATLING fires 1 round(s) in mode 0: 28 loaded, 0 carried"},
        {"Gatling, held: turn 3", "IGATLING fires 1 round(s) in mode 0: 27 loaded, 0 carried"},
        {"Gatling, held: turn 4", "IGATLING fires 1 round(s) in mode 0: 26 loaded, 0 carried"},
        {"Gatling, held: turn 5", "IGATLING fires 1 round(s) in mode 0: 25 loaded, 0 carried"},
    };
    const std::vector<std::string> fired = LinesOf(run.log, "(D) Weapon: ");
    ASSERT_EQ(fired.size(), std::size(presses)) << run.log;
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_EQ(fired[i], presses[i].line) << presses[i].press;
}

}  // namespace
