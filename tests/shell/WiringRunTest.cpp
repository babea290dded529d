// The program's own wiring, seen from a run of the game program: in
// developer mode it names every hook slot that its start-up left empty, and
// only the slots listed here with their reason may be among them; after a
// level load every slot still holds what the wiring put there. The same
// run shows the server and slope modules started with the others and a
// level's generator making its object.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/MrRun.h"
#include "tools/LevelCompiler.h"

namespace {

// Slots the program leaves empty on purpose, each with its reason.
const std::map<std::string, std::string> kAllowedEmpty = {
    {"TermKeySource.getTypedKey", "the console reads no keys: its keyboard context stays empty"},
    {"TermKeySource.scanToAscii", "the console reads no keys: its keyboard context stays empty"},
    {"Term.captureHook", "a test's capture of the console's lines; the program keeps its log file"},
    {"Player.readController", "a replay's stand-in for the controls; empty, the input devices are read"},
    {"LevelHooks.setColorMaps", "the renderer takes the level's colour map when it binds the level"},
    {"WorldHooks.firstView", "the view puts its camera on the player's eye every frame"},
    {"WorldHooks.setCameraActor", "the view puts its camera on the player's eye every frame"},
    // Still to go: the pickup does the work itself when they are empty; the
    // game module's tests capture pickup sounds and texts through them.
    {"PickupHooks.playLocalSound", "empty, the pickup plays its sound at the player itself"},
    {"PickupHooks.showText", "empty, the pickup shows its text through the message line itself"},
    {"IFaceFrontEndHost.hostSetupDialog",
     "a run-time choice: scripted or attended host play fills it; empty, the interface's own host setup runs"},
    {"IFaceFrontEndHost.chosenClass",
     "a run-time choice: scripted or attended host play fills it; empty, the interface's own host setup answers"},
};

// A level of one room with an item generator: it makes one medikit soon
// after the level starts, wherever the player stands.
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

object player 1 ROOM 8 0 8 45
object gmedi 2 ROOM 24 0 24 0
)";

const std::string kEmptyLine = "Main_CheckWiring: ";

// The slots a log names as empty.
std::set<std::string> EmptySlots(const std::string& log)
{
    std::set<std::string> slots;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(kEmptyLine);
        const size_t end = line.rfind(" is empty");
        if (at != std::string::npos && end != std::string::npos && end > at)
            slots.insert(line.substr(at + kEmptyLine.size(), end - at - kEmptyLine.size()));
    }
    return slots;
}

class WiringRun : public ::testing::Test {
protected:
    // One developer-mode run of the test level, shared by the checks.
    static void SetUpTestSuite()
    {
        mrrun::OwnGame own;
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

}  // namespace
