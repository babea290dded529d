// A costume's chor that shows a message, in the game program: headless
// `mr -dev 1` on the held clock plays a room of the test's own where a post
// wears a costume of the test's own whose chor shows its frame, then the
// text table's message 743, then pauses; developer mode traces each message
// the message line shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "tests/shell/MrRun.h"
#include "tools/WaxWriter.h"

namespace {

const char kRoom[] = R"(level demo1
palette demo1pal.pcx
texture stone.pcx   stone   64 64
texture adobe.pcx   adobe   64 64
texture beams.pcx   beams   64 64
texture default.pcx stone   64 64

sector ROOM
  id 10
  light 28
  layer 1
  floor 0 stone.pcx
  ceiling 16 beams.pcx
  walls adobe.pcx
  v 0 0
  v 0 32
  v 32 32
  v 32 0
end

item demo1.itm
  int FLAGS 0
end

item post.itm func Inv_GroundObject anim post.nwx
  str PICKUP iammo
  int COUNT 1
end

object player 1 ROOM 8 0 8 45
object post 2 ROOM 24 0 24 0
)";

// One 8 x 16 cell, one frame; chor 0 (every direction alike): the frame,
// MESSAGE with the text number plus one, then a pause.
std::vector<uint8_t> MessageCostume(int32_t textNumber)
{
    std::vector<uint8_t> pixels(8 * 16, 40);
    WaxDesc d;
    d.scale = 14.0f / 8.0f;
    d.cells.push_back(WaxWriter_SpriteCell(pixels.data(), 8, 16, true));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -4, -28, 0}}});
    const std::vector<uint16_t> script = {0, CHOR_OP_MESSAGE, 1, uint16_t(textNumber + 1), CHOR_OP_PAUSE, 0};
    d.chors.push_back(WaxChorDesc{10, 1, uint32_t(script.size()), script});
    return WaxWriter_Build(d);
}

class ChorMessageRun : public mrrun::OwnGameTest {};

TEST_F(ChorMessageRun, AChorsMessageIsShownOnTheMessageLineOnce)
{
    ASSERT_TRUE(CompileLevel("demo1", kRoom));
    const std::vector<uint8_t> costume = MessageCostume(743);
    {
        std::ofstream(game + "post.nwx", std::ios::binary)
            .write(reinterpret_cast<const char*>(costume.data()), std::streamsize(costume.size()));
    }
    const mrrun::MrResult run = RunGame({.args = "-dev 1 -level demo1", .frames = 40, .script = "step 33\n"});
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Main_CreateObject: <post> is actor",
                                         "(D) Info_ShowMessage: 743 <The door is locked.>\n"}));
    EXPECT_EQ(mrrun::CountOf(run.log, "Info_ShowMessage: "), 1u) << run.log;
}

}  // namespace
