// The demo level played headless: the program runs the level from its
// command line with a script of key presses. The player walks over the
// six-shooter lying ahead, backs into the hall's corner, draws it and fires
// at the guard who keeps his post there with his back to the start; the guard
// turns and shoots the player (the debug log follows each hit and the health
// left) until he falls, and the kill counts in the level's statistics.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/MrRun.h"

namespace {

TEST(EnemyRunTest, TheHallsGuardShootsThePlayerAndFallsToThePistol)
{
    // Every pass is 20 ms of game time ("step"), so the walk and the fight
    // do not depend on how fast or how loaded the machine is. W: forward
    // over the six-shooter lying ahead (taken on the way) behind the guard's
    // back; S: back along the same line until the hall's corner holds the
    // player, still facing the guard; 2: the six-shooter drawn; Control now
    // and then: the shots wake the guard, who turns and shoots back until he
    // falls. The level is in play after its loading passes (about 100).
    std::string script = "step 20\n100 down 0x11\n118 up 0x11\n275 down 0x1F\n375 up 0x1F\n385 tap 0x03\n";
    for (int pass = 400; pass < 1700; pass += 30)
        script += std::to_string(pass) + " down 0x1D\n" + std::to_string(pass + 3) + " up 0x1D\n";
    const mrrun::MrResult result = mrrun::Run({.args = "-level demo1", .frames = 1800, .script = script});
    const std::string& log = result.log;
    ASSERT_EQ(result.status, 0) << log;
    // On the fixed clock the run is the same on any machine, loaded or idle:
    // the walk ends where it did, the guard's five hits fall between the
    // same key passes and he falls between the same two shots.
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Main: pass 118, player at (13.00, 0.00, 13.06) facing 2048 in sector 0\n",
        "(D) Player_TakeDamage: a shot took 0.45, health 9.55\n",
        "(D) Player_TakeDamage: a shot took 0.45, health 9.10\n",
        "(D) Player_TakeDamage: a shot took 0.45, health 8.65\n",
        "(S) Main: pass 275, player at (13.00, 0.00, 16.49) facing 2043 in sector 0\n",
        "(D) Player_TakeDamage: a shot took 0.45, health 8.20\n",
        "(S) Main: pass 375, player at (1.50, 0.00, 1.50) facing 2048 in sector 0\n",   // in the corner
        "(S) Main: pass 400, player at (1.50, 0.00, 1.50) facing 2048 in sector 0\n",   // the first shot
        "(D) Player_TakeDamage: a shot took 0.45, health 7.75\n",
        "(S) Main: pass 463, player at (1.50, 0.00, 1.50) facing 2004 in sector 0\n",
        "(D) Enemies: a kill (1 in the level's statistics)\n",
        "(S) Main: pass 490, player at (1.50, 0.00, 1.50) facing 2004 in sector 0\n",
    })) << log;
    EXPECT_EQ(mrrun::CountOf(log, "Player_TakeDamage: a shot took"), 5u) << log;
    EXPECT_EQ(mrrun::CountOf(log, "Enemies: a kill"), 1u) << log;
    EXPECT_EQ(log.find("health -"), std::string::npos) << "the player lives" << log;
}

}  // namespace
