// The arsenal's content through the game program: a small walled yard,
// written here and compiled by our level compiler into the test's own game
// folder, holds what the content of data/ adds (the three guns that had none,
// every enemy kind, the hiding boss, a puzzle item, the summary pad). `mr`
// runs it headless in developer mode on the fixed game clock, and the test
// reads the developer's trace lines of the log ("(D) Weapon: ...") and the
// pass lines of the key script for exact outcomes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

enum : int {
    KEY_5 = 0x06, KEY_8 = 0x09, KEY_9 = 0x0A, ESC = 0x01, KEY_0 = 0x0B, KEY_W = 0x11, KEY_R = 0x13, KEY_S = 0x1F, KEY_DOWN = 0x50, CTRL = 0x1D, KEY_Z = 0x2C,
};

// The yard: 96 wide (x), 64 deep (z), lit, the rider at its south end
// facing north up its middle; behind him, south of the yard's middle, the
// signal pad that ends the level when he steps onto it. `objects` adds the
// level's object lines; `flags` is the level item's FLAGS (32: the level
// ends with the summary).
std::string Yard(const std::string& objects, int flags = 0)
{
    return "level arena\n"
           "palette arenapal.pcx\n"
           "parallax 1024 256\n"
           "lightsource 6 10 6 10\n"
           "shade 1 255 170 90 40 G\n"
           "texture stone.pcx stone 64 64\n"
           "texture brick.pcx brick 64 128\n"
           "texture beams.pcx beams 64 64\n"
           "texture metal.pcx metal 64 64\n"
           "texture default.pcx metal 64 64\n"
           "sector YARD\n"
           "  id 10\n  light 28\n  layer 1\n"
           "  floor 0 stone.pcx\n  ceiling 24 beams.pcx\n  walls brick.pcx\n"
           "  v 0 0\n  v 0 64\n  v 96 64\n  v 96 0\n  v 52 0\n  v 44 0\n"
           "end\n"
           "sector PAD\n"
           "  id 11\n  light 28\n  layer 1\n"
           "  floor 0 metal.pcx\n  ceiling 24 beams.pcx\n  walls metal.pcx\n"
           "  v 44 0\n  v 52 0\n  v 52 -8\n  v 44 -8\n"
           "end\n"
           "trigger PAD\n  EVENT_MASK: 4\n  MESSAGE: END_LEVEL\nend\n"
           "item arena.itm\n  int FLAGS " +
           std::to_string(flags) +
           "\nend\n"
           "object player 1 YARD 48 0 4 0\n" +
           objects;
}

class ArsenalRun : public mrrun::OwnGameTest {
protected:
    // Compiles the level description into the game folder's arena.bmb.
    ::testing::AssertionResult Compile(const std::string& text) { return CompileLevel("arena", text); }
    mrrun::MrResult Run(int frames, const std::string& script)
    {
        return RunGame({.args = "-dev 1 -level arena", .frames = frames, .script = script});
    }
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
    ASSERT_TRUE(Compile(Yard("object gdbshot 20 YARD 48 0 10 0\n"
                             "object gsawed 21 YARD 48 0 14 0\n"
                             "object ggatling 22 YARD 48 0 18 0\n")));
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

// The cast of data/cast.txt: each character's constructor, the kind it is
// bound to, and what it does within ten seconds with the rider in sight.
enum class Fights { NEVER, SHOOTS, HUNTS, THROWS, BURSTS, HIDES };
struct Character {
    const char* name;          // the descriptor (object line) name
    const char* madeBy;        // the constructor name bound to the actor
    const char* kind;          // the kind record
    Fights fights;
};
const Character kCast[] = {
    {"chicken", "Chicken_New", "ChickenStatic", Fights::NEVER},
    {"civilian", "Civilian_New", "CivilianStatic", Fights::NEVER},
    {"drifter", "Generic_New", "", Fights::NEVER},
    // The marshal hunts the outlaws: a gunman stands across the yard from him.
    {"marshal", "Marshal_New", "MarshalStatic", Fights::HUNTS},
    {"pike", "Pike_New", "BGYStatic", Fights::SHOOTS},
    {"tanner", "Tanner_New", "BGYStatic", Fights::SHOOTS},
    {"rook", "Rook_New", "BGYStatic", Fights::SHOOTS},
    {"larkin", "Larkin_New", "BGYStatic", Fights::SHOOTS},
    {"ketch", "Ketch_New", "BGYStatic", Fights::SHOOTS},
    {"voss", "Voss_New", "BGYStatic", Fights::SHOOTS},
    {"mabry", "Mabry_New", "BGYStatic", Fights::SHOOTS},
    {"fuse", "Fuse_New", "BGYStatic", Fights::THROWS},
    {"sapper", "Dynamite_New", "BGYStatic", Fights::THROWS},
    // The second boss A and a character without a kind of its own are bound
    // to the common names.
    {"hollis", "Hollis_New", "BGYStatic", Fights::SHOOTS},
    {"hollisb", "Hollis_New", "BGYStatic", Fights::SHOOTS},
    {"crowe", "Crowe_New", "BossBStatic", Fights::SHOOTS},
    {"drummond", "BGY_New", "BGYStatic", Fights::SHOOTS},
    {"marrow", "Marrow_New", "BossBStatic", Fights::SHOOTS},
    {"gunner", "Gatling_New", "BossCStatic", Fights::BURSTS},
    {"shade", "Shade_New", "HidingBossStatic", Fights::HIDES},
    {"shadeb", "ShadeB_New", "HidingBossStatic", Fights::HIDES},
};

void PrintTo(const Character& c, std::ostream* out) { *out << c.name; }

// The trace line of a character's making.
std::string MadeLine(const Character& c)
{
    std::string upper = c.name;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (!c.kind[0])
        return "(D) Enemy: " + upper + " is made by Generic_New, not counted\n";
    return "(D) Enemy: " + upper + " is made by " + c.madeBy + ", kind " + c.kind + "\n";
}

// One of each in a row along the yard's north end, facing the rider: each
// is made by its constructor with its kind (the second placement of the
// hiding boss is one of his hiding points), with no load error.
TEST_F(ArsenalRun, ALevelWithOneOfEachCharacterMakesThemAll)
{
    std::string objects;
    for (size_t i = 0; i < std::size(kCast); ++i)
        objects += "object " + std::string(kCast[i].name) + " " + std::to_string(30 + i) + " YARD " +
                   std::to_string(4 + int(i) * 4) + " 0 60 180\n";
    ASSERT_TRUE(Compile(Yard(objects)));
    const mrrun::MrResult run = Run(20, "step 40\n");
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    for (const Character& c : kCast) {
        const bool point = std::string(c.name) == "shadeb";
        if (point)
            EXPECT_EQ(mrrun::CountOf(run.log, "(D) Enemy: a hiding point of the hiding boss in sector 0\n"), 1u);
        else
            EXPECT_EQ(mrrun::CountOf(run.log, MadeLine(c)), 1u) << c.name << "\n" << run.log;
        EXPECT_EQ(mrrun::CountOf(run.log, "Main_CreateObject: <" + std::string(c.name) + "> is actor "), point ? 0u : 1u)
            << c.name;
    }
    EXPECT_EQ(run.log.find("Bad Actor"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Can't find Item descriptor"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("unable to load costume"), std::string::npos) << run.log;
}

// Each character alone in the yard, facing the rider, who keeps the
// outlaws' shots from hurting with the code "mrsixteen": within ten seconds
// of the held clock the gunmen shoot at him, the dynamiters throw their
// sticks, the gunner fires bursts, the marshal shoots at an outlaw across
// the yard, and the hiding boss stays hidden; the chicken, the civilian and
// the drifter never fight.
class CastRun : public ArsenalRun, public ::testing::WithParamInterface<Character> {};

TEST_P(CastRun, TheCharacterIsMadeAndFightsAsItsKindDoes)
{
    const Character& c = GetParam();
    std::string objects = "object " + std::string(c.name) + " 30 YARD 48 0 60 180\n";
    if (c.fights == Fights::HUNTS)
        objects += "object pike 31 YARD 90 0 60 270\n";
    ASSERT_TRUE(Compile(Yard(objects)));
    mrrun::KeyScript s(40);
    s.At(5).Code("mrsixteen");
    const mrrun::MrResult run = Run(250, s.Text());
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_EQ(mrrun::CountOf(run.log, MadeLine(c)), 1u) << run.log;
    std::string upper = MadeLine(c).substr(11);
    upper = upper.substr(0, upper.find(' '));
    const size_t shots = mrrun::CountOf(run.log, "(D) Enemy: " + upper + " shoots at the player\n");
    const size_t throws = mrrun::CountOf(run.log, "(D) Enemy: " + upper + " throws PDYNAM.ITM\n");
    const size_t bursts = mrrun::CountOf(run.log, "(D) Enemy: " + upper + " starts a burst of ");
    switch (c.fights) {
    case Fights::NEVER:
    case Fights::HIDES:
        EXPECT_EQ(shots + throws + bursts, 0u) << run.log;
        break;
    case Fights::SHOOTS:
        EXPECT_GE(shots, 1u) << run.log;
        EXPECT_EQ(throws + bursts, 0u) << run.log;
        break;
    case Fights::HUNTS:
        EXPECT_GE(mrrun::CountOf(run.log, "(D) Enemy: " + upper + " shoots at Pike_New\n"), 1u) << run.log;
        break;
    case Fights::THROWS:
        EXPECT_GE(throws, 1u) << run.log;
        break;
    case Fights::BURSTS: {
        // Bursts of one to four shots; every shot belongs to a burst and no
        // burst fires more than its count. (A shot can be lost to the enemies'
        // common fire throttle of 50 ms when two shots of a burst start on
        // consecutive 40 ms passes.)
        EXPECT_GE(bursts, 2u) << run.log;
        std::vector<int> counted;
        int left = -1;
        for (const std::string& line : LinesOf(run.log, "(D) Enemy: " + upper + " ")) {
            if (line.rfind("starts a burst of ", 0) == 0) {
                left = std::stoi(line.substr(18));
                EXPECT_GE(left, 1);
                EXPECT_LE(left, 4);
                counted.push_back(left);
            } else if (line == "shoots at the player") {
                EXPECT_GT(left, 0) << "a shot beyond its burst's count\n" << run.log;
                --left;
            }
        }
        EXPECT_EQ(counted.size(), bursts);
        break;
    }
    }
    EXPECT_EQ(run.log.find("Bad Actor"), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Cast, CastRun, ::testing::ValuesIn(kCast),
                         [](const ::testing::TestParamInfo<Character>& info) { return std::string(info.param.name); });

// The hiding boss: Shade is placed at three points (the first placement is
// the boss, the other two are his hiding points) behind five bandits that
// come at the rider in a file; the rider turns the Gatling's crank on them.
TEST_F(ArsenalRun, TheHidingBossHidesShadowsAndShowsHimselfAsTheBanditsFall)
{
    std::string objects = "object ggatling 20 YARD 48 0 8 0\nobject grounds 21 YARD 48 0 9 0\n";
    for (int i = 0; i < 5; ++i)
        objects += "object bandit " + std::to_string(40 + i) + " YARD 48 0 " + std::to_string(24 + 4 * i) + " 180\n";
    objects += "object shade 50 YARD 8 0 60 180\nobject shade 51 YARD 88 0 60 180\nobject shade 52 YARD 48 0 62 180\n";
    ASSERT_TRUE(Compile(Yard(objects)));
    mrrun::KeyScript s(40);
    s.At(5).Code("mrsixteen");
    s.At(30).Hold({KEY_W}, 6).At(50).Tap(KEY_9).At(70).Hold({CTRL}, 400);
    const mrrun::MrResult run = Run(600, s.Text());
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_EQ(mrrun::CountOf(run.log, "(D) Enemy: SHADE is made by Shade_New, kind HidingBossStatic\n"), 1u);
    EXPECT_EQ(mrrun::CountOf(run.log, "(D) Enemy: a hiding point of the hiding boss in sector 0\n"), 2u);
    EXPECT_EQ(mrrun::CountOf(run.log, "(D) Enemy: BANDIT is killed\n"), 5u) << run.log;
    // What the boss did, in order: nothing while half or fewer of the six
    // counted (five bandits and himself) were down; with four down he moved
    // about the rider unseen; with five down he showed himself at his first
    // hiding point (the open yard hides none of them from the rider) with
    // the rider as his target, and only then shot.
    std::vector<std::string> boss;
    for (const std::string& line : LinesOf(run.log, "(D) Enemy: SHADE "))
        if (line.rfind("is made", 0) != 0 && (boss.empty() || boss.back() != line))
            boss.push_back(line);
    const std::vector<std::string> expected = {
        "shadows the player unseen (4 of 6 killed)",
        "shows itself at hiding point 1 of 3, the player its target (5 of 6 killed)",
        "shoots at the player",
    };
    EXPECT_EQ(boss, expected) << run.log;
}

// A puzzle piece (the valve wheel, class PUZZ) and the store key (class
// KEY) lie up the yard: the rider takes both, then walks back onto the pad
// behind him. Both stay with the level when it ends (before, the key was
// of class "KEYS" and went on with the rider).
TEST_F(ArsenalRun, APuzzlePieceAndAKeyAreCarriedUntilTheLevelEnds)
{
    ASSERT_TRUE(Compile(Yard("object wheel 20 YARD 48 0 10 0\nobject key 21 YARD 48 0 14 0\n")));
    mrrun::KeyScript s(40);
    s.At(10).Hold({KEY_W}, 12).At(40).Hold({KEY_DOWN}, 40);
    const mrrun::MrResult run = Run(200, s.Text());
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(D) Inventory: IWHEEL in slot 11, count 1, class PUZZ\n",
                                         "(D) Inventory: IKEY in slot 12, count 1, class KEY\n",
                                         "(D) Mech: trigger of sector 1 fires on event 0x4\n",
                                         "(D) Inventory: IKEY of slot 12 stays with the level\n",
                                         "(D) Inventory: IWHEEL of slot 11 stays with the level\n",
                                         "(S) Main: state 2-2 -> 0-2\n"}))
        << run.log;
    EXPECT_EQ(mrrun::CountOf(run.log, " stays with the level\n"), 2u) << run.log;
}

// The level summary reached in play: a mission of one level (the yard,
// whose items ask for the summary) played from its recipe. Fuse, the
// dynamiter whose end the summary shows as its fourth boss, stands with his
// back to the rider, too near him to throw; the rider takes the Gatling and
// shoots him down, then walks
// back onto the pad. The level ends into the summary: Fuse's pictures (his
// portrait and the one of him killed) are loaded, and its rows count no
// gold, one outlaw down, no health lost, the bonus of a killed boss, and the
// scores. Escape ends the summary's waits; the story is over and the
// program goes back to its menus.
TEST_F(ArsenalRun, TheLevelsPadLeadsToTheSummaryWithTheBossesPictures)
{
    ASSERT_TRUE(Compile(Yard("object ggatling 20 YARD 48 0 6 0\nobject fuse 30 YARD 48 0 13 0\n", 32)));
    { std::ofstream(game + "arena.rcs", std::ios::binary) << "RCP 1.0\nNAME: Arena\nSTORY:\nBEGIN\n  LEVEL: arena\nEND\n"; }
    mrrun::KeyScript s(40);
    s.At(5).Code("mrsixteen");
    s.At(30).Hold({KEY_W}, 2).At(40).Tap(KEY_9).At(60).Hold({CTRL}, 30);
    // The Gatling (slot 9) roots the rider: he puts it away (0) to walk.
    s.At(120).Tap(KEY_0).At(140).Hold({KEY_S}, 30);
    for (int i = 0; i < 12; ++i)
        s.At(200 + 10 * i).Tap(ESC);
    const mrrun::MrResult run =
        RunGame({.args = "-dev 1 -rcp arena.rcs", .frames = 400, .script = s.Text()});
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(D) Enemy: FUSE is made by Fuse_New, kind BGYStatic\n",
                                         "(D) Enemy: FUSE is killed\n",
                                         "(D) Mech: trigger of sector 1 fires on event 0x4\n",
                                         "(D) Summary: boss 4, outcome 2: bossd.pcx loaded, kbossd.pcx loaded\n",
                                         "(D) Summary: rows 0 1 0 500 525 525\n"}))
        << run.log;
    EXPECT_EQ(mrrun::CountOf(run.log, "(D) Summary: rows "), 1u) << run.log;
}

}  // namespace
