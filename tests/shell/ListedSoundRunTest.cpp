// The game folder's sound list ("sounds.lst") in the game program: an
// object whose costume's chor signals its logic with a list index plays that
// listed sound at the object. Headless `mr -dev 1` on the held clock plays a
// room of the test's own with such a post; the sound dump typed right after
// the start shows whether the listed sound plays.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "tests/shell/KeyScript.h"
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

item bell.itm func Inv_Object anim bell.nwx
end

object player 1 ROOM 8 0 8 45
object bell 2 ROOM 24 0 24 0
)";

// One 8 x 16 cell, one frame; chor 0: the frame, a signal to the object's
// logic with `index`, then a pause.
std::vector<uint8_t> SignalCostume(uint16_t index)
{
    std::vector<uint8_t> pixels(8 * 16, 40);
    WaxDesc d;
    d.scale = 14.0f / 8.0f;
    d.cells.push_back(WaxWriter_SpriteCell(pixels.data(), 8, 16, true));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -4, -28, 0}}});
    const std::vector<uint16_t> script = {0, CHOR_OP_SIGNAL, 1, index, CHOR_OP_PAUSE, 0};
    d.chors.push_back(WaxChorDesc{10, 1, uint32_t(script.size()), script});
    return WaxWriter_Build(d);
}

// The dump's "Instance Count" of a sound (lower case), or "" when it is not listed.
std::string Instances(std::string dump, const std::string& name)
{
    for (char& c : dump)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t sound = dump.find("\n" + name + "\n");
    if (sound == std::string::npos)
        return "";
    const size_t count = dump.find("\tinstance count: ", sound);
    return count == std::string::npos ? "" : dump.substr(count + 17, dump.find('\n', count) - count - 17);
}

class ListedSoundRun : public mrrun::OwnGameTest {};

TEST_F(ListedSoundRun, AChorSignalPlaysTheListedSoundOfItsIndex)
{
    struct Case {
        const char* what;
        uint16_t index;
        const char* windInstances;
    };
    const Case cases[] = {
        {"index 1: the wind", 1, "1"},
        {"index 0: the bell, not the wind", 0, "0"},
        {"an index past the list: nothing", 7, "0"},
    };
    ASSERT_TRUE(CompileLevel("demo1", kRoom));
    { std::ofstream(game + "sounds.lst", std::ios::binary) << "NUM SOUNDS: 3\n0 M click.wav\n1 H wind.wav\n2 L tone.wav\n"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> costume = SignalCostume(c.index);
        {
            std::ofstream(game + "bell.nwx", std::ios::binary)
                .write(reinterpret_cast<const char*>(costume.data()), std::streamsize(costume.size()));
        }
        mrrun::KeyScript keys(20);
        keys.At(2).Code("mrearwax");
        std::filesystem::remove(game + "mrearwax.txt");
        const mrrun::MrResult run =
            RunGame({.args = "-dev 1 -level demo1", .frames = int(keys.Pass()) + 5, .script = keys.Text()});
        ASSERT_EQ(run.status, 0) << run.log << run.output;
        const std::string dump = mrrun::ReadFile(game + "mrearwax.txt");
        EXPECT_EQ(Instances(dump, "wind.wav"), c.windInstances) << dump;
        // The list's other sounds are registered but for the index played.
        EXPECT_EQ(Instances(dump, "tone.wav"), "0") << dump;
    }
}

}  // namespace
