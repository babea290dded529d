// A level's item file through the game program: its FLAGS take the classes
// of items they name from the player who arrives (or let the whole inventory
// go with the level being left), and its TAUNT_TYPE picks the sound files of
// the enemies' taunts. Headless `mr -dev 1` on the held clock plays a
// recipe of two levels of the test's own: in the first the player walks onto
// a box of cartridges, a cheat code jumps to the second, where developer
// mode's pass lines tell what the player carries and the sound dump names
// the taunt files the enemy registered.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/TestRoom.h"

namespace {

// One room; the player faces a box of twelve cartridges a few steps ahead,
// an enemy whose taunt is named "yell" waits across the room. `itemLines`
// go into the level's own item file.
std::string Level(const std::string& name, const std::string& itemLines)
{
    testroom::Room room;
    room.name = name;
    room.side = 64;
    room.levelItemLines = itemLines;
    room.rest = R"(item taunter.itm func BGY_New anim bandit.nwx
  str INHERIT bandit
  str LOS_TAUNTS yell
end

item xammo.itm func Inv_GroundObject anim ammo.nwx
  str PICKUP iammo
  int COUNT 12
end

object player 1 ROOM 8 0 8 45
object taunter 2 ROOM 56 0 56 0
object xammo 3 ROOM 12 0 12 0
)";
    return room.Text();
}

// The last line of developer mode that tells what the player carries.
std::string LastCarried(const std::string& log)
{
    const std::string key = "(D) Main: carrying ";
    const size_t at = log.rfind(key);
    if (at == std::string::npos)
        return "";
    return log.substr(at + key.size(), log.find(';', at) - at - key.size());
}

class LevelFlagsRun : public mrrun::OwnGameTest {};

TEST_F(LevelFlagsRun, TheLevelsFlagsStripTheInventoryAndItsTauntTypeNamesTheTauntFiles)
{
    struct Case {
        const char* what;
        const char* firstItemLines;    // the first level's item file (which is left)
        const char* secondItemLines;   // the second level's (where the player arrives)
        const char* carried;           // what the player carries in the second level
        const char* taunt;             // the taunt file the enemy of the second level registers
    };
    const Case cases[] = {
        {"defaults", "  int FLAGS 0\n", "  int FLAGS 0\n", "IAMMO 12", "YELL.wav"},
        {"ammunition taken on arrival, mine taunts", "  int FLAGS 0\n", "  int FLAGS 2\n  str TAUNT_TYPE mine\n",
         "nothing", "YELLm.wav"},
        {"everything taken on arrival, town taunts", "  int FLAGS 0\n", "  int FLAGS 16\n  str TAUNT_TYPE Town\n",
         "nothing", "YELLt.wav"},
        {"weapons taken on arrival: the ammunition stays, cliff taunts", "  int FLAGS 0\n",
         "  int FLAGS 1\n  str TAUNT_TYPE CLIFF\n", "IAMMO 12", "YELLc.wav"},
        {"the inventory goes with the level left", "  int FLAGS 64\n", "", "nothing", "YELL.wav"},
    };
    { std::ofstream(game + "flags.rcs", std::ios::binary) << "RCP 1.0\nNAME: Flags\nSTORY:\nBEGIN\n  LEVEL: demo1\n  LEVEL: demo2\nEND\n"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CompileLevel("demo1", Level("demo1", c.firstItemLines)));
        ASSERT_TRUE(CompileLevel("demo2", Level("demo2", c.secondItemLines)));
        // W walks onto the box, the level's cheat word jumps to the second
        // level, the sound dump's code writes mrearwax.txt there.
        mrrun::KeyScript keys(33);
        keys.At(10).Hold({0x11}, 18).At(40).Code("demo2").At(120).Code("mrearwax");
        std::filesystem::remove(game + "mrearwax.txt");
        const mrrun::MrResult run = RunGame({.args = "-dev 1 -rcp flags.rcs", .frames = 160, .script = keys.Text()});
        ASSERT_EQ(run.status, 0) << run.log << run.output;
        ASSERT_TRUE(mrrun::InOrder(run.log, {"(D) Main: carrying IAMMO 12;", "(S) Loading level file <demo2.lvt>\n",
                                             "(S) Main: pass 121,"}));
        EXPECT_EQ(LastCarried(run.log), c.carried) << run.log;
        const std::string dump = mrrun::ReadFile(game + "mrearwax.txt");
        EXPECT_EQ(mrrun::CountOf(dump, "\n" + std::string(c.taunt) + "\n"), 1u) << dump;
        EXPECT_EQ(mrrun::CountOf(dump, "\nYELL"), 1u) << dump;
    }
}

}  // namespace
