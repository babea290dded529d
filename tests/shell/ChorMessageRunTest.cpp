// A costume's chor that shows a message, in the game program: headless
// `mr -dev 1` on the held clock plays a room of the test's own where a post
// wears a costume of the test's own whose chor shows its frame, then the
// text table's message 743, then pauses; developer mode traces each message
// the message line shows.
#include <gtest/gtest.h>

#include <string>

#include "content/Wax.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/TestRoom.h"

namespace {

// The room: the player, and the post across it.
std::string Room()
{
    testroom::Room room;
    room.rest = R"(item post.itm func Inv_GroundObject anim post.nwx
  str PICKUP iammo
  int COUNT 1
end

object player 1 ROOM 8 0 8 45
object post 2 ROOM 24 0 24 0
)";
    return room.Text();
}

class ChorMessageRun : public mrrun::OwnGameTest {};

TEST_F(ChorMessageRun, AChorsMessageIsShownOnTheMessageLineOnce)
{
    ASSERT_TRUE(CompileLevel("demo1", Room()));
    // The frame, MESSAGE with the text number plus one, then a pause.
    testroom::WriteBytes(game + "post.nwx", testroom::ScriptCostume({0, CHOR_OP_MESSAGE, 1, 743 + 1, CHOR_OP_PAUSE, 0}));
    const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 40, .script = "step 33\n"});
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Main_CreateObject: <post> is actor",
                                         "(D) Info_ShowMessage: 743 <The door is locked.>\n"}));
    EXPECT_EQ(mrrun::CountOf(run.log, "Info_ShowMessage: "), 1u) << run.log;
}

}  // namespace
