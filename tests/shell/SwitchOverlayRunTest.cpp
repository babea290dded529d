// A switch plate on a wall, in the game program: the wall's trigger hears
// the player's use only where the plate is (its overlay texture's size,
// 32 x 32 texels = 4 x 4 units, placed by its offsets). Headless `mr -dev 1`
// on the held clock: the player stands before the middle of the wall,
// 8 units along it, and uses it once; developer mode traces each firing.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/MrRun.h"
#include "tests/shell/TestRoom.h"

namespace {

// A 16 x 16 room whose north wall (wall 1) carries the plate `overx` units
// along it and `overy` units above its foot (negative: above).
std::string Room(int overx, int overy)
{
    testroom::Room room;
    room.side = 16;
    room.ceiling = 24;
    room.northWall = "over=sign.pcx overx=" + std::to_string(overx) + " overy=" + std::to_string(overy);
    room.rest = "trigger ROOM 1 standard\nend\n\nobject player 1 ROOM 8 0 13 0\n";
    return room.Text();
}

class SwitchOverlayRun : public mrrun::OwnGameTest {};

TEST_F(SwitchOverlayRun, AWallsTriggerHearsTheUseOnlyOnItsPlate)
{
    struct Case {
        const char* what;
        int overx, overy;
        bool fires;
    };
    const Case cases[] = {
        {"the plate before the player's eyes (6 to 10 along)", 6, -3, true},
        {"the plate to the side (0 to 4 along)", 0, -3, false},
        {"the plate high above the player's reach", 6, -12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CompileLevel("demo1", Room(c.overx, c.overy)));
        // Space uses the wall ahead at pass 20.
        const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 30, .script = "step 33\n20 tap 57\n"});
        ASSERT_EQ(run.status, 0) << run.log << run.output;
        ASSERT_TRUE(mrrun::InOrder(run.log, {"(S) Main: pass 20,"}));
        EXPECT_EQ(mrrun::CountOf(run.log, "(D) Mech: trigger of sector 0 wall 1 fires on event 0x10\n"),
                  c.fires ? 1u : 0u)
            << run.log;
        EXPECT_EQ(mrrun::CountOf(run.log, "fires on event"), c.fires ? 1u : 0u);
    }
}

}  // namespace
