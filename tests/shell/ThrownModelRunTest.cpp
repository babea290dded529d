// A thrown 3D model turns as it flies, in the game program: headless
// `mr -dev 1` on the held clock, the player picks up dynamite in a room of
// the test's own, lights a stick and throws it; the developer's actor dump
// (mractors) taken while the stick rolls shows its angles turned by the
// spin the throw gave it, where an unspun stick would keep the thrower's
// yaw (45) and no roll.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/TestRoom.h"

namespace {

// A room 128 units square and 40 high: the player, a bundle of dynamite
// a few steps ahead.
std::string Room()
{
    testroom::Room room;
    room.side = 128;
    room.ceiling = 40;
    room.rest = "object player 1 ROOM 8 0 8 45\nobject gtnt 2 ROOM 12 0 12 0\n";
    return room.Text();
}

enum : int { KEY_W = 0x11, KEY_7 = 0x08, KEY_Z = 0x2C, CTRL = 0x1D };

// The dump's block of the actor that is not the player's eye.
std::string OtherActor(const std::string& dump)
{
    size_t at = dump.find("Actor: ");
    while (at != std::string::npos) {
        const size_t next = dump.find("\nActor: ", at + 1);
        const std::string block = dump.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find(" ISEYE") == std::string::npos)
            return block;
        at = next == std::string::npos ? next : next + 1;
    }
    return "";
}

class ThrownModelRun : public mrrun::OwnGameTest {};

TEST_F(ThrownModelRun, AThrownStickOfDynamiteTurnsByItsSpin)
{
    ASSERT_TRUE(CompileLevel("demo1", Room()));
    // W walks onto the dynamite, 7 takes it up, Z lights a stick, Ctrl
    // throws it; the actor dump's code follows a few passes later.
    mrrun::KeyScript keys(33);
    keys.At(10).Hold({KEY_W}, 18).At(40).Tap(KEY_7).At(50).Hold({KEY_Z}, 4).At(60).Hold({CTRL}, 3).At(70).Code(
        "mractors");
    const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 110, .script = keys.Text()});
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    ASSERT_TRUE(mrrun::InOrder(run.log, {"(D) Main: carrying ITNT 3;", "(D) Main: carrying ITNT 2;"})) << run.log;
    const std::string stick = OtherActor(mrrun::ReadFile(game + "mractor.dmp"));
    ASSERT_NE(stick, "") << mrrun::ReadFile(game + "mractor.dmp");
    EXPECT_NE(stick.find("Position:        X=  26.967  Y=   0.000  Z=  26.967\n"), std::string::npos) << stick;
    EXPECT_NE(stick.find("Pitch/Yaw/Roll:  P= 170.156  Y=  45.308  R= 359.274\n"), std::string::npos) << stick;
}

}  // namespace
