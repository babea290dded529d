// The program's own wiring, seen from a run of the game program: in
// developer mode it names every hook slot that its start-up left empty, and
// only the slots listed here with their reason may be among them; the
// tables are filled in one place before the display starts, but for the
// links listed with their reason; after a level load every slot still holds
// what the wiring put there. The same
// run shows the server and slope modules started with the others and a
// level's generator making its object.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tools/LevelCompiler.h"

namespace {

// Slots the program leaves empty on purpose, each with its reason.
const std::map<std::string, std::string> kAllowedEmpty = {
    {"TermKeySource.getTypedKey", "the console reads no keys: its keyboard context stays empty"},
    {"TermKeySource.scanToAscii", "the console reads no keys: its keyboard context stays empty"},
    {"IFaceFrontEndHost.hostSetupDialog",
     "a run-time choice: scripted or attended host play fills it; empty, the interface's own host setup runs"},
    {"IFaceFrontEndHost.chosenClass",
     "a run-time choice: scripted or attended host play fills it; empty, the interface's own host setup answers"},
};

// Tables that the start-up fills after the program's one wiring place, each
// with its reason; every other table is filled there, before the display
// starts.
const std::map<std::string, std::string> kLaterLinks = {
    {"ModuleServices", "the services' ten file entries go to the resource layer once the display is up"},
    {"TermDrawHooks", "the console draws on the screen once the display is open; till then the log is echoed "
                      "to the terminal"},
};

// A level of one room with an item generator: it makes one medikit soon
// after the level starts, wherever the player stands. A box of cartridges
// lies a few steps ahead of the player, with a long pickup sound.
const char kLevel[] = R"(level wiretest
palette wiretestpal.pcx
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

item wiretest.itm
  int FLAGS 0
end

item gmedi.itm func Gen_New
  str GENERATE medikit
  float FREQ 1
  float MIN_PLAYER_DIST 0
  str LOS FALSE
  int MAX_GENERATEES 1
end

item xammo.itm func Inv_GroundObject anim ammo.nwx
  str PICKUP iammo
  int COUNT 12
  int PICKUP_MSG 741
  str PICKUP_SOUND explode
end

object player 1 ROOM 8 0 8 45
object gmedi 2 ROOM 24 0 24 0
object xammo 3 ROOM 12 0 12 0
)";

const std::string kEmptyLine = "Main_CheckWiring: ";

// The slots a log names, "Main_CheckWiring: <table>.<slot><what>".
std::set<std::string> SlotsNamed(const std::string& log, const std::string& what)
{
    std::set<std::string> slots;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(kEmptyLine);
        const size_t end = line.rfind(what);
        if (at != std::string::npos && end != std::string::npos && end > at && end + what.size() == line.size())
            slots.insert(line.substr(at + kEmptyLine.size(), end - at - kEmptyLine.size()));
    }
    return slots;
}
std::set<std::string> EmptySlots(const std::string& log) { return SlotsNamed(log, " is empty"); }

class WiringRun : public ::testing::Test {
protected:
    // One developer-mode run of the test level, shared by the checks.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(own.MakeGame(mrrun::WorkDir() + "wiring/"));
        std::vector<std::string> files;
        std::string error;
        ASSERT_TRUE(LevelCompiler_Compile(kLevel, own.game, &files, &error)) << error;
        run = new mrrun::MrResult(own.RunGame({.args = "-dev 1 -level wiretest", .frames = 120, .script = "step 33\n"}));
    }
    static void TearDownTestSuite()
    {
        delete run;
        run = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->status, 0) << run->log << run->output;
    }
    static mrrun::MrResult* run;
    static inline mrrun::OwnGame own;   // the test level's game folder
};
mrrun::MrResult* WiringRun::run = nullptr;

TEST_F(WiringRun, DeveloperModeNamesOnlyTheSlotsAllowedToStayEmpty)
{
    const std::set<std::string> empty = EmptySlots(run->log);
    ASSERT_FALSE(empty.empty()) << "developer mode reported nothing:\n" << run->log;
    for (const std::string& slot : empty)
        EXPECT_TRUE(kAllowedEmpty.count(slot)) << slot << " is left empty";
    // A listed slot that the program fills is a stale entry.
    for (const auto& [slot, reason] : kAllowedEmpty)
        EXPECT_TRUE(empty.count(slot)) << slot << " is filled now: take it off the allowed list";
    // Each slot is named once.
    EXPECT_EQ(mrrun::CountOf(run->log, " is empty\n"), empty.size());
}

// The start-up fills every table in its one wiring place, before the display
// starts (the drivers' host with which the display driver is probed among
// them); only the tables listed with their reason are filled later.
TEST_F(WiringRun, TheStartUpFillsTheTablesInOnePlaceButTheLaterLinks)
{
    const std::set<std::string> changed = SlotsNamed(run->log, " changed after the start-up");
    std::set<std::string> tables;
    for (const std::string& slot : changed) {
        const std::string table = slot.substr(0, slot.find('.'));
        tables.insert(table);
        EXPECT_TRUE(kLaterLinks.count(table)) << slot << " is filled after the wiring place";
    }
    for (const auto& [table, reason] : kLaterLinks)
        EXPECT_TRUE(tables.count(table)) << table << " is no longer filled later: take it off the list";
    EXPECT_NE(run->log.find(" slots kept after the start-up\n"), std::string::npos) << run->log;
}

// The program's wiring fills every table at start-up; the modules that start
// (and restart) with a level load leave the tables as the wiring set them.
TEST_F(WiringRun, ALevelLoadLeavesEveryTableAsTheWiringFilledIt)
{
    EXPECT_EQ(run->log.find(" changed after the level load"), std::string::npos) << run->log;
    EXPECT_NE(run->log.find("slots kept after the level load\n"), std::string::npos) << run->log;
}

// The level mechanics' wall and sector free callbacks are registered once,
// in the order they run: animated textures, elevators, triggers.
TEST_F(WiringRun, EachFreeCallbackIsRegisteredOnceInItsOrder)
{
    EXPECT_EQ(mrrun::CountOf(run->log, "Main_CheckWiring: wall free callbacks: Atx_OnWallFree Elevator_OnWallFree "
                                       "Trigger_OnWallFree\n"),
              1u)
        << run->log;
    EXPECT_EQ(mrrun::CountOf(run->log, "Main_CheckWiring: sector free callbacks: actor_FreeSectorActors "
                                       "Atx_OnSectorFree Elevator_OnSectorFree Trigger_OnSectorFree\n"),
              1u)
        << run->log;
    EXPECT_EQ(run->log.find("the callback is already registered"), std::string::npos) << run->log;
}

// At the end of the run the music driver closes, then the sound driver,
// before the modules shut down.
TEST_F(WiringRun, TheMusicAndSoundDriversCloseAtTheEndOfTheRun)
{
    EXPECT_TRUE(mrrun::InOrder(run->log, {"MainSound: music driver closed, sound driver closed\n",
                                          "Shutdown: Music System.\n", "Shutdown: Sound System.\n"}))
        << run->log;
}

TEST_F(WiringRun, TheServerAndSlopeModulesRunTheirLifeCycle)
{
    EXPECT_TRUE(mrrun::InOrder(run->log, {"Startup: Server System (S) (Success)\n", "Startup: Slope System (S) (Success)\n",
                                          "Shutdown: Slope System.\n", "Shutdown: Server System.\n"}));
}

TEST_F(WiringRun, ALevelsGeneratorMakesItsObject)
{
    EXPECT_EQ(mrrun::CountOf(run->log, "gen_Generate: <MEDIKIT> is actor "), 1u) << run->log;
    EXPECT_EQ(run->log.find("gen_Generate: Load Item descriptor"), std::string::npos) << run->log;
}

// A pickup goes through the program's own wiring: the player walking onto
// the cartridges takes them, the message line shows their text with the count
// (the developer's trace names it) and their sound plays at the player (the
// sound dump typed right after lists it playing).
TEST_F(WiringRun, APickupShowsItsTextAndPlaysItsSound)
{
    mrrun::KeyScript script(20);
    script.At(10).Hold({0x11}, 18).Code("mrearwax");   // W, then the sound dump's code
    const std::string program = own.game;
    std::filesystem::remove(program + "mrearwax.txt");
    const mrrun::MrResult pickup = mrrun::Run(
        {.args = "-dev 1 -level wiretest", .frames = int(script.Pass()) + 5, .script = script.Text(), .gameDir = program});
    ASSERT_EQ(pickup.status, 0) << pickup.log << pickup.output;
    EXPECT_EQ(mrrun::CountOf(pickup.log, "Info_ShowMessage: 741 <Picked up 12 cartridges.>\n"), 1u) << pickup.log;
    // The sound's name as first registered, in either case.
    std::string sounds = mrrun::ReadFile(program + "mrearwax.txt");
    for (char& c : sounds)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t sound = sounds.find("\nexplode.wav\n");
    ASSERT_NE(sound, std::string::npos) << sounds;
    const size_t count = sounds.find("\tinstance count: ", sound);
    ASSERT_NE(count, std::string::npos) << sounds;
    EXPECT_EQ(sounds.substr(count, 18), "\tinstance count: 1") << sounds.substr(sound, 300);
}

}  // namespace
