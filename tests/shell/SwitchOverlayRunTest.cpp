// A switch plate on a wall, in the game program: the wall's trigger hears
// the player's use only where the plate is (its overlay texture's size,
// 32 x 32 texels = 4 x 4 units, placed by its offsets). Headless `mr -dev 1`
// on the held clock: the player stands before the middle of the wall,
// 8 units along it, and uses it once; developer mode traces each firing.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/MrRun.h"

namespace {

// A 16 x 16 room whose north wall (wall 1) carries the plate `overx` units
// along it and `overy` units above its foot (negative: above).
std::string Room(int overx, int overy)
{
    return R"(level demo1
palette demo1pal.pcx
texture stone.pcx   stone   64 64
texture adobe.pcx   adobe   64 64
texture beams.pcx   beams   64 64
texture sign.pcx    sign    32 32
texture default.pcx stone   64 64

sector ROOM
  id 10
  light 28
  layer 1
  floor 0 stone.pcx
  ceiling 24 beams.pcx
  walls adobe.pcx
  v 0 0
  v 0 16 over=sign.pcx overx=)" +
           std::to_string(overx) + " overy=" + std::to_string(overy) + R"(
  v 16 16
  v 16 0
end

item demo1.itm
  int FLAGS 0
end

trigger ROOM 1 standard
end

object player 1 ROOM 8 0 13 0
)";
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
