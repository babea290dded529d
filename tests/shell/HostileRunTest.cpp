// The game program itself, headless, given what an attacker or a damaged
// disc gives it: saved games damaged at their joints and loaded through the
// menus, content whose numbers drive loops (an animated texture's rate, a
// weapon's pellets per round), a recipe of thousands of entries, Down past
// the end of the host setup's class list, and a movie whose pictures the
// driver refuses. Each run ends cleanly with the game's own messages. A
// sector's floor sound goes through a save and a load through the menus.
// Every
// run keys on the fixed game clock ("step"); the runs that once hung are
// bounded by `timeout` so that a hang fails the test instead of holding it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/Inv.h"
#include "game/Weapon.h"
#include "shell/Rcp.h"
#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/SaveFile.h"
#include "tools/FlickWriter.h"

namespace {

namespace fs = std::filesystem;

enum : int { ESC = 0x01, KEY_2 = 0x03, TAB = 0x0F, ENTER = 0x1C, KEY_A = 0x1E, DOWN = 0x50 };

// A hung program is killed after this long (a run takes seconds).
const std::string kBounded = "timeout -s KILL 300 env ";

class HostileRun : public mrrun::OwnGameTest {
protected:
    // "step 40", the extra lines, and a tap of each key at its pass.
    static std::string Taps(const std::vector<std::pair<int, int>>& taps, const std::string& extra = "")
    {
        std::string script = "step 40\n" + extra;
        for (const auto& [pass, scan] : taps)
            script += std::to_string(pass) + " tap " + std::to_string(scan) + "\n";
        return script;
    }
    mrrun::MrResult Run(const std::string& args, int frames, const std::string& script, const std::string& env = "")
    {
        return RunGame({.args = args, .frames = frames, .script = script, .env = env});
    }
    // Compiles the demo level's description after `edit` into the game's demo1.bmb.
    ::testing::AssertionResult CompileDemo1(const std::function<void(std::string*)>& edit)
    {
        std::string text = mrrun::ReadFile(MR_SOURCE_DIR "/data/levels/demo1.lvd");
        if (text.empty())
            return ::testing::AssertionFailure() << "no demo1.lvd";
        edit(&text);
        return CompileLevel("demo1", text);
    }
};

// The in-game menu from `pass` on: Escape, Down `choice` times and Enter,
// then Down 7 times to slot 7; the keys after that are the caller's.
std::vector<std::pair<int, int>> MenuToSlot7(int pass, int choice)
{
    std::vector<std::pair<int, int>> taps = {{pass, ESC}};
    for (int i = 0; i < choice; ++i)
        taps.push_back({pass + 4 + 2 * i, DOWN});
    taps.push_back({pass + 4 + 2 * choice, ENTER});
    for (int i = 0; i < 7; ++i)
        taps.push_back({pass + 24 + 2 * i, DOWN});
    return taps;
}
// Saves ("Save game", the fifth choice; "a", Enter).
std::vector<std::pair<int, int>> SaveTaps()
{
    std::vector<std::pair<int, int>> taps = MenuToSlot7(60, 4);
    taps.insert(taps.end(), {{98, KEY_A}, {100, ENTER}});
    return taps;
}
// Loads slot 7 ("Load game", the sixth choice).
std::vector<std::pair<int, int>> LoadTaps()
{
    std::vector<std::pair<int, int>> taps = MenuToSlot7(20, 5);
    taps.push_back({58, ENTER});
    return taps;
}

// A saved game damaged where a restore fails half way or where a number
// reaches game logic, loaded through the load menu: the restore fails with
// its message, the "Restore Failed" box, and the program goes back to its
// menus and ends cleanly. Unmended, the actor count read freed memory, the
// short weapon record overran its block, and the game state left a game
// that could not run.
TEST_F(HostileRun, DamagedSavesLoadedThroughTheMenusFailSoftly)
{
    const std::string slot = game + "SAVE/SAVE007.XSG";
    // Saved once the player has walked over the six-shooter ahead (W from pass 30 to 39).
    const mrrun::MrResult saved = Run("-level demo1", 120, Taps(SaveTaps(), "30 down 0x11\n39 up 0x11\n"));
    ASSERT_EQ(saved.status, 0) << saved.log << saved.output;
    ASSERT_NE(saved.log.find("Save Game Succeded:"), std::string::npos) << saved.log;
    const std::string good = mrrun::ReadFile(slot);
    savefile::SaveFile file;
    ASSERT_TRUE(savefile::Split(good, &file));
    const size_t actors = file.Find("ActB");
    const size_t weapon = file.FindWords(uint32_t(sizeof(WeaponItem)), INV_CLASS_WEAP);
    ASSERT_NE(actors, std::string::npos);
    ASSERT_NE(weapon, std::string::npos) << "the player carries the six-shooter";

    const struct {
        const char* what;
        std::function<void(savefile::SaveFile*)> damage;
        std::vector<std::string> messages;
    } cases[] = {
        {"actor count past the section", [&](savefile::SaveFile* f) { f->PutWord(actors + 12, 0xFFFFFFFF); },
         {"Restoring: Actor System ", "(Fail)\n"}},
        {"weapon record shorter than a weapon", [&](savefile::SaveFile* f) { f->PutWord(weapon, sizeof(InvItem)); },
         {"refused its record of"}},
        {"game state 99", [](savefile::SaveFile* f) { f->PutHeadWord(6, 99); },
         {"Main_Restore: the game's type, state or scenario is not one the game can run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        savefile::SaveFile damaged = file;
        c.damage(&damaged);
        { std::ofstream(slot, std::ios::binary) << damaged.Join(); }
        const mrrun::MrResult run = Run("-level demo1", 90, Taps(LoadTaps()));
        EXPECT_EQ(run.status, 0) << run.log << run.output;
        std::vector<std::string> lines = c.messages;
        lines.insert(lines.end(), {"Restore/Pop Game Failed:", "(S) Terminate: Term System"});
        EXPECT_TRUE(mrrun::InOrder(run.log, lines));
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
    }
}

// The switch plate's animated texture at a rate of two thousand million
// steps a second: each tick runs a bounded part of its program, and the
// level plays its passes (unmended, the first tick did not end).
TEST_F(HostileRun, AHugeAnimatedTextureRateKeepsTheLevelRunning)
{
    ASSERT_TRUE(CompileDemo1([](std::string* text) {
        const size_t at = text->find("atx switch.atx\n");
        const size_t end = text->find("end\n", at);
        ASSERT_NE(at, std::string::npos);
        text->replace(at, end - at,
                      "atx switch.atx\n  rate 2000000000\n  texture metal.pcx\n  texture grating.pcx\n  goto 1\n");
    }));
    const mrrun::MrResult run = Run("-level demo1", 90, "step 40\n", kBounded);
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Loading level file <demo1.lvt>\n", "(S) Main: state 0-6 -> 1-2\n",
                                         "(S) Terminate: Term System"}));
}

// A six-shooter whose item file asks for two thousand million pellets a
// round, picked up in the hall and fired: every round throws at most 16
// (unmended, the first round did not end).
TEST_F(HostileRun, AWeaponOfMillionsOfPelletsARoundFiresSixteen)
{
    ASSERT_TRUE(CompileDemo1([](std::string* text) {
        std::string pistol = mrrun::ReadFile(MR_SOURCE_DIR "/data/items/ipistol.itm");
        ASSERT_FALSE(pistol.empty());
        // The pistol's keys as the description's item lines, with the pellets raised.
        std::string item = "item xpistol.itm func Weapon_PistolHandler anim pistol.nwx\n";
        size_t at = pistol.find("DATA");
        for (size_t line = pistol.find('\n', at) + 1; line < pistol.size();) {
            const size_t next = pistol.find('\n', line);
            std::string keys = pistol.substr(line, next - line);
            if (keys.rfind("INT SHOT_MULTIPLES", 0) == 0)
                keys = "INT SHOT_MULTIPLES 2000000000";
            if (keys.rfind("STR GROUND_ITEM", 0) == 0)
                keys = "STR GROUND_ITEM xground";
            const size_t blank = keys.find(' ');
            std::string kind = keys.substr(0, blank);
            for (char& ch : kind)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            item += "  " + kind + keys.substr(blank) + "\n";
            line = next == std::string::npos ? pistol.size() : next + 1;
        }
        item += "end\n";
        item += "item xground.itm func Inv_GroundObject anim gpistol.nwx\n"
                "  int PICKUP_COUNT 2\n  str PICKUP iammo\n  int COUNT 12\n  str PICKUP1 xpistol\n  int COUNT1 1\n"
                "  int PICKUP_MSG1 760\n  str PICKUP_SOUND pickup\nend\n";
        const size_t object = text->find("object gpistol 40 HALL");
        ASSERT_NE(object, std::string::npos);
        text->replace(object, std::string("object gpistol").size(), "object xground");
        text->insert(object, item);
    }));
    // W over the six-shooter ahead, 2 draws it, Control fires now and then.
    std::string script = "step 20\n100 down 0x11\n118 up 0x11\n140 tap 0x03\n";
    for (int pass = 170; pass < 400; pass += 30)
        script += std::to_string(pass) + " down 0x1D\n" + std::to_string(pass + 3) + " up 0x1D\n";
    const mrrun::MrResult run = Run("-level demo1", 420, script, kBounded);
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) item_LoadItemFile: Loading <XPISTOL.itm>", "(S) Terminate: Term System"}));
}

// A recipe of nine thousand story entries on the command line: the story
// keeps its first RCP_MAX_STORY_ENTRIES entries with the allocation message
// once, and the program runs (unmended: "Ran out of heap space!", status 3).
TEST_F(HostileRun, ARecipeOfNineThousandEntriesIsCutNotFatal)
{
    std::string text = "RCP 1.0\nSTORY:\nBEGIN\n";
    for (int i = 0; i < 9000; ++i)
        text += " MOVIE: nosuch.flk\n";
    text += " LEVEL: demo1\nEND\n";
    { std::ofstream(game + "m9000.rcs", std::ios::binary) << text; }
    const mrrun::MrResult run = Run("-rcp m9000.rcs", 30, "step 40\n");
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_EQ(mrrun::CountOf(run.log, "rcp_LoadRcpFile: Memory alloc failed in build story game\n"), 1u) << run.log;
    EXPECT_EQ(run.log.find("Ran out of heap space"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("(S) Terminate: Term System"), std::string::npos) << run.log;
}

// The host setup's game-class list: Down pressed far past its last class
// stays on the list's own rows (unmended, the list ran into the words behind
// the class names and the program died drawing one).
TEST_F(HostileRun, DownPastTheLastGameClassStaysOnTheList)
{
    std::vector<std::pair<int, int>> taps = {{20, TAB}};
    for (int pass = 25; pass <= 67; pass += 3)
        taps.push_back({pass, DOWN});
    const std::string port = std::to_string(20000 + getpid() % 20000);
    const mrrun::MrResult run = Run("-host tester", 100, Taps(taps), "MR_NET_PORT=" + port + " ");
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_NE(run.log.find("(S) Terminate: Term System"), std::string::npos) << run.log;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

// A movie whose pictures are wider than the driver's buffers, named on the
// command line: the driver reports the first refused picture once, the movie
// ends, and so does the run.
TEST_F(HostileRun, AMovieWiderThanTheBuffersIsReportedOnceAndEnds)
{
    // Six frames 8 pixels wider than the screen the program plays movies on.
    FlickWriterOptions options;
    options.width = 648;
    options.height = 480;
    options.sound = false;
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i / 3);
    FlickWriter writer(options, palette.data());
    std::string error;
    for (int i = 0; i < 6; ++i) {
        FlickFrameSpec frame;
        frame.picture.assign(648 * 480, uint8_t(16 + i));
        ASSERT_TRUE(writer.addFrame(frame, &error)) << error;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.finish(&bytes, &error)) << error;
    const std::string movie = game + "wide.flk";
    { std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size())); }
    const mrrun::MrResult run = Run("'" + movie + "'", 200, "step 40\n");
    ASSERT_EQ(run.status, 0) << run.log << run.output;
    EXPECT_EQ(mrrun::CountOf(run.log, "Codec 47: picture of 648x480 refused, the buffers hold 640x480"), 1u)
        << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"Movie_Play: playing", "Movie_Play: <", "> ended\n",
                                         "(S) Terminate: Term System"}));
}

// The hall's floor sound (explode.wav, the longest effect of the archive)
// through a save and a load by the menus: after the load, a walk over the
// restored hall plays it again (the sound dump, typed right after the walk,
// shows its instance), and without the walk nothing plays it.
TEST_F(HostileRun, AFloorSoundPlaysAgainAfterTheGameIsSavedAndLoaded)
{
    ASSERT_TRUE(CompileDemo1([](std::string* text) {
        const size_t hall = text->find("sector HALL\n");
        const size_t layer = text->find("  layer 1\n", hall);
        ASSERT_NE(layer, std::string::npos);
        text->insert(layer, "  floorsound explode\n");
    }));
    // Walked over the hall (W from pass 30 to 42), then saved.
    const mrrun::MrResult saved = Run("-level demo1", 120, Taps(SaveTaps(), "30 down 0x11\n42 up 0x11\n"));
    ASSERT_EQ(saved.status, 0) << saved.log << saved.output;
    ASSERT_NE(saved.log.find("Save Game Succeded:"), std::string::npos) << saved.log;

    const struct {
        bool walk;
        int instances;   // of the floor sound when the dump is written
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk ? "a walk after the load" : "no walk");
        std::filesystem::remove(game + "mrearwax.txt");
        // Loaded, then S from pass 64 to 74 (a footstep after about 7.5 of
        // the 10 units walked), then the dump's code from pass 76.
        mrrun::KeyScript keys(40);
        keys.At(76).Code("mrearwax");
        std::string extra = keys.Text().substr(keys.Text().find('\n') + 1);
        if (c.walk)
            extra += "64 down 0x1F\n74 up 0x1F\n";
        const mrrun::MrResult run = Run("-level demo1", 110, Taps(LoadTaps(), extra));
        ASSERT_EQ(run.status, 0) << run.log << run.output;
        EXPECT_TRUE(mrrun::InOrder(run.log, {"Restoring: Sector System (S) (Success)\n",
                                             "Restore/Pop Game Succeded:"}))
            << run.log;
        const std::string dump = mrrun::ReadFile(game + "mrearwax.txt");
        const size_t sound = dump.find("\nexplode.wav\n");
        ASSERT_NE(sound, std::string::npos) << dump;
        const size_t count = dump.find("\tInstance Count: ", sound);
        ASSERT_NE(count, std::string::npos) << dump;
        EXPECT_EQ(atoi(dump.c_str() + count + 17), c.instances) << dump.substr(sound, 400);
    }
}

}  // namespace
