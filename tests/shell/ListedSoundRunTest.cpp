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

#include "content/Wax.h"
#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/TestRoom.h"

namespace {

// The room: the player, and the bell across it.
std::string Room()
{
    testroom::Room room;
    room.rest = R"(item bell.itm func Inv_Object anim bell.nwx
end

object player 1 ROOM 8 0 8 45
object bell 2 ROOM 24 0 24 0
)";
    return room.Text();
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
    ASSERT_TRUE(CompileLevel("demo1", Room()));
    { std::ofstream(game + "sounds.lst", std::ios::binary) << "NUM SOUNDS: 3\n0 M click.wav\n1 H wind.wav\n2 L tone.wav\n"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bell's chor: its frame, a signal to its logic with the index, a pause.
        testroom::WriteBytes(game + "bell.nwx", testroom::ScriptCostume({0, CHOR_OP_SIGNAL, 1, c.index, CHOR_OP_PAUSE, 0}));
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
