// The rules of a network game as two copies of the game program play them on
// the loopback ("mr -host" and "mr -join", unattended, each on its own held
// clock paced to the real one), on levels of the test's own made with the
// level compiler into a game copy of the test's (the network mission plays
// demo1, so the level is compiled as demo1):
//   - the kill limit: the host's player shoots the joiner's down, and with a
//     limit of one kill the level ends on both machines, with two it goes on;
//   - critical items: the host's player takes the ball of a ball game, and a
//     machine that joins later knows who holds it;
//   - class-keyed pickups: the ball is there to take in the ball game only;
//   - a hit sent back: the joiner's player shoots a townsman whose logic runs
//     on the host, and each hit comes back to the joiner's player;
//   - the lobby's team choices: players who set up, choose and start through
//     the interface's own screens play on the teams they chose.
// What each machine did is read from its log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/net/MrMachine.h"
#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

using mrtest::MrMachine;
using mrtest::WaitOn;

enum : int {
    TAB = 0x0F, KEY_R = 0x13, ENTER = 0x1C, CTRL = 0x1D, KEY_PERIOD = 0x34, KEY_UP = 0x48, KEY_LEFT = 0x4B, KEY_DOWN = 0x50
};

// The passes each machine runs at most (a pass lasts its 20 ms step or
// more): the waits end on what the machines log, or when one of them has
// run out of passes without logging it.
constexpr int kPasses = 6000;

// A lane four wide and forty long with one start for every player, facing
// north, and boxes of cartridges lying on it. Two players starting there
// stand one behind the other in the lane.
const char* const kLane = R"(level demo1
palette demo1pal.pcx
music demo.msc
parallax 1024 256
lightsource 64 80 80 20
shade 1 255 170 90 40 G
texture stone.pcx   stone   64 64
texture brick.pcx   brick   64 128
texture beams.pcx   beams   64 64
texture default.pcx metal   64 64
sector LANE
  id 10
  light 24
  layer 1
  floor 0 stone.pcx
  ceiling 20 beams.pcx
  walls brick.pcx
  v 0 0
  v 0 40
  v 4 40
  v 4 0
end
item demo1.itm
  int FLAGS 0
end
object player 1 LANE 2 0 4 0
object startpos 7A0 LANE 2 0 20 0
object ammo 2 LANE 2 0 20 0
object ammo 3 LANE 2 0 20 0
object ammo 4 LANE 2 0 20 0
)";

// The lane with the start of a ball game (class 3) in place of the other
// starts: the host makes the ball there, and the ball's pickup gives the
// ball to carry.
std::string BallLane()
{
    std::string text = kLane;
    const std::string start = "object startpos 7A0";
    text.replace(text.find(start), start.size(), "object ballstar 7A0");
    text += "item gball.itm func Inv_GBallObject anim crate.3do\nend\n"
            "item iball.itm func Inv_GenericObject anim key.nwx\n  int MAX_COUNT 1\nend\n";
    return text;
}

// The game folder of a test (a copy of the game's, with the test's level)
// and its machines' homes, under the run's scratch folder.
class NetRulesRun : public ::testing::Test, public mrrun::OwnGame {
protected:
    void SetUp() override
    {
        port = mrtest::FreePort();
        ASSERT_GT(port, 0);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tag = info->name();
        ASSERT_TRUE(MakeGame(mrtest::Scratch() + "/" + tag + "/"));
    }
    // A machine of this game: the host ("-host Hoster") or a joiner, its
    // key script on the paced held clock (20 ms a pass), its preferences
    // and variables (over the unattended game of two; an empty value takes
    // one away) as given.
    std::unique_ptr<MrMachine> Start(bool host, const mrrun::KeyScript& keys, const std::string& preferences = "",
                                     const std::map<std::string, std::string>& env = {})
    {
        const std::string name = host ? "Hoster" : "Joiner";
        const std::string home = mrtest::Scratch() + "/" + tag + "-" + name;
        mkdir(home.c_str(), 0700);
        if (!preferences.empty())
            std::ofstream(home + "/preferences.txt") << preferences;
        std::string script = keys.Text();
        script.insert(script.find('\n') + 1, "pace\n");
        std::vector<std::string> args = {host ? "-host" : "-join", name};
        if (!host)
            args.push_back("127.0.0.1:" + std::to_string(port));
        std::map<std::string, std::string> all = {
            {"MR_NET_PLAYERS", "2"}, {"MR_NET_PORT", std::to_string(port)}, {"MR_RUN_FRAMES", std::to_string(kPasses)},
            {"MR_INPUT_SCRIPT", mrtest::WriteScript(tag + "-" + name + ".txt", script)}};
        // An empty value takes the variable away (an attended machine).
        for (const auto& [variable, value] : env)
            if (value.empty())
                all.erase(variable);
            else
                all[variable] = value;
        return std::make_unique<MrMachine>(tag + "-" + name, args, all, game);
    }
    static bool Logged(const MrMachine& m, const std::string& line) { return m.text.find(line) != std::string::npos; }

    int port = 0;
    std::string tag;
};

// The host's preference of a kill limit.
std::string KillLimit(int kills)
{
    return "[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\Users\\Default User\\Multiplayer]\n"
           "\"End Game After N Kills\"=\"Y\"\n\"Kills To End Game\"=\"" +
           std::to_string(kills) + "\"\n";
}

// Six rounds fired, a reload, and a half turn, again and again: whichever
// of the two the lane's start pushed ahead, the host's player fires down the
// lane at the other half of the time.
mrrun::KeyScript FireBothWays()
{
    mrrun::KeyScript keys(20);
    for (long base = 1; base < kPasses; base += 140) {
        keys.At(base);
        for (int shot = 0; shot < 6; ++shot)
            keys.At(base + 8 * shot).Tap(CTRL);
        keys.At(base + 50).Tap(KEY_R);
        keys.At(base + 70).Hold({KEY_LEFT}, 55);
    }
    return keys;
}

// The host's player shoots the joiner's down: each machine shows the kill as
// its own player saw it. With a limit of one kill the host ends the level at
// once and both machines show its end; with a limit of two the game goes on
// past the kill (five seconds of the host's clock).
TEST_F(NetRulesRun, TheKillLimitEndsTheLevelOnBothMachinesWhenAPlayerReachesIt)
{
    ASSERT_TRUE(CompileLevel("demo1", kLane));
    const std::string ends = "(S) NetPlay: the level ends: The level is over.\n";
    const std::string hostSaw = "(S) NetPlay: shown Hoster shot Joiner\n";
    const std::string joinerSaw = "(S) NetPlay: shown Hoster shot you dead.\n";
    for (const int limit : {1, 2}) {
        SCOPED_TRACE("kill limit " + std::to_string(limit));
        std::unique_ptr<MrMachine> host = Start(true, FireBothWays(), KillLimit(limit));
        ASSERT_TRUE(WaitOn({host.get()}, [&] { return mrtest::OwnId(*host) == 1; })) << host->text;
        std::unique_ptr<MrMachine> joiner = Start(false, mrrun::KeyScript(20));
        ASSERT_TRUE(WaitOn({host.get(), joiner.get()}, [&] { return Logged(*host, hostSaw) && Logged(*joiner, joinerSaw); }))
            << "host:\n" << host->text << "\njoiner:\n" << joiner->text;
        if (limit == 1) {
            ASSERT_TRUE(WaitOn({host.get(), joiner.get()}, [&] { return Logged(*host, ends) && Logged(*joiner, ends); }))
                << "host:\n" << host->text << "\njoiner:\n" << joiner->text;
            EXPECT_TRUE(mrrun::InOrder(host->text, {hostSaw, ends}));
            EXPECT_TRUE(mrrun::InOrder(joiner->text, {joinerSaw, ends}));
        } else {
            const uint32_t killed = mrtest::LastState(*host).time;
            ASSERT_TRUE(WaitOn({host.get(), joiner.get()}, [&] { return mrtest::LastState(*host).time > killed + 5000; }))
                << host->text;
            EXPECT_FALSE(Logged(*host, "the level ends")) << host->text;
            EXPECT_FALSE(Logged(*joiner, "the level ends")) << joiner->text;
        }
        host->Kill();
        joiner->Kill();
    }
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// A ball game (class 3) hosted alone: the host's player steps off the start
// where the ball was made and takes it; the host knows itself the holder.
// A machine that joins afterwards comes to know it too while it plays: the
// host tells the game's critical state again every few seconds, not only
// when it changes.
TEST_F(NetRulesRun, AMachineThatJoinsLaterKnowsWhoTookTheBall)
{
    ASSERT_TRUE(CompileLevel("demo1", BallLane()));
    const std::map<std::string, std::string> ballGame = {{"MR_NET_PLAYERS", "1"}, {"MR_NET_CLASS", "3"}};
    mrrun::KeyScript steps(20);
    steps.At(200).Hold({KEY_UP}, 20);
    std::unique_ptr<MrMachine> host = Start(true, steps, "", ballGame);
    ASSERT_TRUE(WaitOn({host.get()}, [&] { return mrtest::LastState(*host).critical == "1,0,0,0"; })) << host->text;
    EXPECT_EQ(host->text.find("(E) Player_PickupItem"), std::string::npos) << host->text;

    std::unique_ptr<MrMachine> joiner = Start(false, mrrun::KeyScript(20), "", ballGame);
    ASSERT_TRUE(WaitOn({host.get(), joiner.get()}, [&] {
        const nettest::State s = mrtest::LastState(*joiner);
        return s.scenario == 2 && s.actors.count(1) && s.critical == "1,0,0,0";
    })) << "host:\n" << host->text << "\njoiner:\n" << joiner->text;
    host->Kill();
    joiner->Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// The ball belongs to the ball game (class 3): hosted alone on a lane whose
// start is a start of the ball game and of the free-for-all (class 6), with
// a ball also placed on it by the level, the host's player steps off the
// start. In the ball game it takes the ball the host made there; in the
// free-for-all there is no ball to take, neither made nor placed.
TEST_F(NetRulesRun, TheBallIsTakenInTheBallGameOnly)
{
    std::string level = BallLane() + "object startpos 7A1 LANE 2 0 20 0\nobject gball 5 LANE 2 0 20 0\n";
    ASSERT_TRUE(CompileLevel("demo1", level));
    const struct {
        const char* gameClass;
        const char* critical;   // the holders once the player has stepped off
    } cases[] = {{"3", "1,0,0,0"}, {"6", "0,0,0,0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("class ") + c.gameClass);
        mrrun::KeyScript steps(20);
        steps.At(200).Hold({KEY_UP}, 20);
        std::unique_ptr<MrMachine> host =
            Start(true, steps, "", {{"MR_NET_PLAYERS", "1"}, {"MR_NET_CLASS", c.gameClass}});
        // Pass 300 on the held clock (which starts at 1000 ms).
        ASSERT_TRUE(WaitOn({host.get()}, [&] { return mrtest::LastState(*host).time > 1000 + 20 * 300; }))
            << host->text;
        const nettest::State s = mrtest::LastState(*host);
        EXPECT_EQ(s.scenario, 2);
        EXPECT_GT(s.z, 20.0f) << "the player did not step off the start";
        EXPECT_EQ(s.critical, c.critical) << host->text;
        host->Kill();
    }
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// The lane with an alcove east of its start and a townsman (a civilian who
// stands still, sees nothing and takes many hits) twenty ahead of the start.
std::string TownsmanLane()
{
    std::string text = kLane;
    const auto swap = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    swap("  v 4 40\n  v 4 0\nend\n", "  v 4 40\n  v 4 24\n  v 4 16\n  v 4 0\nend\n"
                                     "sector ALCOVE\n  id 11\n  light 24\n  layer 1\n  floor 0 stone.pcx\n"
                                     "  ceiling 20 beams.pcx\n  walls brick.pcx\n  v 4 16\n  v 4 24\n  v 12 24\n  v 12 16\nend\n");
    swap("item demo1.itm", "item townsman.itm func Civilian_New anim rider.nwx\n  float HEALTH 40.0\n"
                           "  float WALK_SPEED 0.0\n  float RUN_SPEED 0.0\n  float FOV_DIST 0.1\n  str DROP_ITEM NULL\nend\n"
                           "item demo1.itm");
    return text + "object townsman 9 LANE 2 0 38 0\n";
}

// The host plays alone and steps aside into the alcove; the joiner starts
// in the lane, facing the townsman, and fires three rounds at him. The
// townsman's logic runs on the host, which sends each hit back to the
// shooter's machine: the joiner's player takes three hits.
TEST_F(NetRulesRun, ATownsmanOnTheHostSendsEachHitBackToTheShootersMachine)
{
    ASSERT_TRUE(CompileLevel("demo1", TownsmanLane()));
    const std::map<std::string, std::string> alone = {{"MR_NET_PLAYERS", "1"}};
    mrrun::KeyScript aside(20);
    aside.At(100).Hold({KEY_PERIOD}, 40);
    std::unique_ptr<MrMachine> host = Start(true, aside, "", alone);
    ASSERT_TRUE(WaitOn({host.get()}, [&] { return mrtest::LastState(*host).x > 8.0f; })) << host->text;

    mrrun::KeyScript fire(20);
    fire.At(250).Tap(CTRL).At(270).Tap(CTRL).At(290).Tap(CTRL);
    std::unique_ptr<MrMachine> joiner = Start(false, fire, "", alone);
    const std::string hit = "Player_TakeDamage: a shot took ";
    // Past the joiner's pass 400 (its held clock started at 1000 ms).
    ASSERT_TRUE(WaitOn({host.get(), joiner.get()}, [&] {
        const nettest::State s = mrtest::LastState(*joiner);
        return s.scenario == 2 && s.time > 1000 + 20 * 400;
    })) << "host:\n" << host->text << "\njoiner:\n" << joiner->text;
    EXPECT_EQ(mrrun::CountOf(joiner->text, hit), 3u) << "joiner:\n" << joiner->text;
    EXPECT_EQ(mrrun::CountOf(host->text, hit), 0u) << "host:\n" << host->text;
    host->Kill();
    joiner->Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// Both machines attended: the host sets its game up in the host setup
// dialog (the mission's team class, its options dialog's OK), and each
// player chooses in the lobby: the host Red, the joiner Blue once the host
// plays (a member's team buttons wait for the host's start). Each machine
// then sees both players on the teams they chose.
TEST_F(NetRulesRun, TheLobbysRedAndBlueChoicesPutThePlayersOnTheirTeams)
{
    const std::map<std::string, std::string> attended = {{"MR_NET_PLAYERS", ""}};
    // Host setup: Tab to the class list, Up to its first offered class, Down
    // to the next (the team class of the mission), Tab to Options, Enter;
    // the options dialog's OK. In the lobby (from its chat entry): the
    // character button, Leave, Red.
    mrrun::KeyScript host(20);
    host.At(20).Tap(TAB);
    for (int i = 0; i < 6; ++i)
        host.Tap(KEY_UP);
    host.Tap(KEY_DOWN).Tap(TAB).Tap(TAB).Tap(TAB).At(50).Tap(ENTER).At(70);
    for (int i = 0; i < 6; ++i)
        host.Tap(TAB);
    host.At(110).Tap(ENTER).At(300).Tap(TAB).Tap(TAB).Tap(TAB).Tap(ENTER);
    std::unique_ptr<MrMachine> hoster = Start(true, host, "", attended);
    ASSERT_TRUE(WaitOn({hoster.get()}, [&] { return Logged(*hoster, "(S) Main: state 1-8 -> 1-6\n"); }))
        << hoster->text;

    // The joiner, in its lobby well before its pass 1000: the character
    // button, Leave, Red, Blue.
    mrrun::KeyScript member(20);
    member.At(1000).Tap(TAB).Tap(TAB).Tap(TAB).Tap(TAB).Tap(ENTER);
    std::unique_ptr<MrMachine> joiner = Start(false, member, "", attended);
    int joinerId = -1;
    std::string teams;
    ASSERT_TRUE(WaitOn({hoster.get(), joiner.get()}, [&] {
        joinerId = mrtest::OwnId(*joiner);
        teams = "1:R," + std::to_string(joinerId) + ":B,";
        const nettest::State h = mrtest::LastState(*hoster), j = mrtest::LastState(*joiner);
        const auto sees = [&](const std::string& seen) {
            return seen.find("1:R,") != std::string::npos && seen.find(std::to_string(joinerId) + ":B,") != std::string::npos;
        };
        return joinerId > 1 && j.scenario == 2 && sees(h.teams) && sees(j.teams);
    })) << "host:\n" << hoster->text << "\njoiner:\n" << joiner->text;
    EXPECT_EQ(mrtest::LastState(*hoster).teams.size(), teams.size()) << "host: " << mrtest::LastState(*hoster).teams;
    EXPECT_EQ(mrtest::LastState(*joiner).teams.size(), teams.size()) << "joiner: " << mrtest::LastState(*joiner).teams;
    hoster->Kill();
    joiner->Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

}  // namespace
