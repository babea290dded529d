// Network games started from the command line as players start them: a host
// that goes through the front end's hosting dialogs into its lobby, a member
// that joins into its own lobby, each listing the other; the member may start
// only once the host plays. Join passwords: a joining machine that gives the
// wrong one is refused, the right one gets in, and neither password reaches
// a log or a preference file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TempDir.h"
#include "tests/net/MrMachine.h"

namespace {

using mrtest::MrMachine;
using mrtest::OwnId;
using mrtest::WaitOn;
using testdir::ReadFile;

constexpr int KEY_TAB = 0x0F, KEY_ENTER = 0x1C, KEY_1 = 0x02;

// The passes each machine runs at most (a pass lasts 10 ms or more): the
// waits below end on what the machines log, or when one of them has run
// out of passes without logging it.
const char* const kPasses = "6000";

// The lobby lines a machine logged ("NetPlay: lobby players=... start=N").
std::vector<std::string> LobbyLines(const MrMachine& m)
{
    std::vector<std::string> lines;
    std::istringstream in(m.text);
    std::string line;
    while (std::getline(in, line))
        if (const size_t at = line.find("NetPlay: lobby "); at != std::string::npos)
            lines.push_back(line.substr(at));
    return lines;
}

bool Logged(const MrMachine& m, const std::string& part)
{
    for (const std::string& line : LobbyLines(m))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The host's keys: the host setup's Options button, the options dialog's OK
// (the game is hosted and its level loads into the lobby); at `start` the
// lobby's start button (from the chat entry: the character button, leave,
// start). With `oneMinute` the options dialog first turns the time limit on
// (its first button) and types 1 into the minutes that it shows.
std::string HostKeys(long start, bool oneMinute = false)
{
    std::vector<std::pair<long, int>> taps = {{30, KEY_TAB}, {35, KEY_TAB}, {40, KEY_TAB}, {45, KEY_TAB}, {50, KEY_ENTER}};
    if (oneMinute)
        taps.insert(taps.end(), {{60, KEY_ENTER}, {63, KEY_TAB}, {66, KEY_1}});
    for (int i = 0; i < 6; ++i)
        taps.push_back({70 + 5 * i, KEY_TAB});
    taps.push_back({110, KEY_ENTER});
    taps.insert(taps.end(), {{start, KEY_TAB}, {start + 5, KEY_TAB}, {start + 10, KEY_TAB}, {start + 20, KEY_ENTER}});
    std::string text;
    for (const auto& [pass, key] : taps)
        text += std::to_string(pass) + " tap " + std::to_string(key) + "\n";
    return text;
}

// No machine's log or preference file holds any of the secrets.
void ExpectNoSecret(std::initializer_list<const MrMachine*> machines, std::initializer_list<const char*> secrets)
{
    for (const MrMachine* m : machines) {
        for (const char* secret : secrets) {
            EXPECT_EQ(m->text.find(secret), std::string::npos) << m->Home() << " logged " << secret;
            EXPECT_EQ(ReadFile(m->Home() + "/preferences.txt").find(secret), std::string::npos)
                << m->Home() << " stored " << secret;
        }
    }
}

// The host stays in its lobby for 1500 passes (15 s and more) before it
// starts: the member, started once the host's lobby is open, joins and
// loads the level well within that on a loaded machine too.
TEST(LobbyProgramTest, HostAndMemberSeeEachOtherInTheirLobbiesAndTheMemberStartsOnceTheHostPlays)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    MrMachine host("lobby-host", {"-host", "Hoster"},
                   {{"MR_NET_PORT", std::to_string(port)}, {"MR_RUN_FRAMES", kPasses},
                    {"MR_INPUT_SCRIPT", mrtest::WriteScript("lobby-host.txt", HostKeys(1500))}});
    ASSERT_TRUE(WaitOn({&host}, [&] { return Logged(host, "players=1:Hoster start=1"); }))
        << "the host's lobby did not open alone\n" << host.text;

    MrMachine member("lobby-member", {"-join", "Member", "127.0.0.1:" + std::to_string(port)},
                     {{"MR_RUN_FRAMES", kPasses}});
    // Each lobby lists the other; the member may not start yet.
    ASSERT_TRUE(WaitOn({&host, &member}, [&] {
        return Logged(host, ":Member") && Logged(member, "1:Hoster,") && Logged(member, "start=0");
    })) << "host:\n" << host.text << "\nmember:\n" << member.text;
    for (const std::string& line : LobbyLines(member)) {
        if (line.find("(playing)") == std::string::npos) {
            EXPECT_NE(line.find("start=0"), std::string::npos) << line;
        }
    }
    // The host starts from its lobby and plays; the member's lobby shows it
    // playing and offers the start.
    ASSERT_TRUE(WaitOn({&host, &member}, [&] {
        return Logged(member, "1:Hoster(playing)") && Logged(member, "start=1");
    })) << "host:\n" << host.text << "\nmember:\n" << member.text;
    EXPECT_NE(host.text.find("(S) Main: state 1-8 -> 1-6\n"), std::string::npos) << "the host asked for a start";
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// A host with a join password refuses a member that gives another one and
// lets in the one that gives it. The passwords come from the environment and
// are found in no log and no preference file afterwards.
TEST(LobbyProgramTest, AJoinPasswordRefusesTheWrongOneAndIsNeverWrittenDown)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    MrMachine host("pw-host", {"-host", "Hoster"},
                   {{"MR_NET_PLAYERS", "3"}, {"MR_NET_PORT", std::to_string(port)}, {"MR_RUN_FRAMES", kPasses},
                    {"MR_HOST_PASSWORD", "Mesa-Gate-7"}});
    ASSERT_TRUE(WaitOn({&host}, [&] { return host.text.find("NetPlay: state own=1") != std::string::npos; }))
        << host.text;
    EXPECT_NE(host.text.find("(a join password is set)"), std::string::npos) << host.text;

    MrMachine wrong("pw-wrong", {"-join", "Wrong", address}, {{"MR_NET_PLAYERS", "3"}, {"MR_JOIN_PASSWORD", "guess"}, {"MR_RUN_FRAMES", kPasses}});
    ASSERT_TRUE(WaitOn({&host, &wrong}, [&] {
        return wrong.text.find("Router: the host refused the join (&5119)") != std::string::npos;
    })) << wrong.text;
    wrong.Kill();

    // The password is compared without regard to case.
    MrMachine right("pw-right", {"-join", "Right", address},
                    {{"MR_NET_PLAYERS", "3"}, {"MR_JOIN_PASSWORD", "mesa-gate-7"}, {"MR_RUN_FRAMES", kPasses}});
    ASSERT_TRUE(WaitOn({&host, &right}, [&] { return OwnId(right) > 1; })) << right.text;
    EXPECT_EQ(right.text.find("refused"), std::string::npos) << right.text;
    host.Kill();
    right.Kill();
    wrong.Read();
    ExpectNoSecret({&host, &wrong, &right}, {"Mesa-Gate-7", "mesa-gate-7", "guess"});
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// A host started by a player (through the host setup and options dialogs,
// whose password row a command-line host does not show) takes its join
// password from the environment: a member giving another is refused, one
// giving it gets into the lobby.
TEST(LobbyProgramTest, AnAttendedHostTakesItsJoinPasswordFromTheEnvironment)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    MrMachine host("attended-host", {"-host", "Hoster"},
                   {{"MR_NET_PORT", std::to_string(port)}, {"MR_RUN_FRAMES", kPasses},
                    {"MR_INPUT_SCRIPT", mrtest::WriteScript("attended-host.txt", HostKeys(100000))},
                    {"MR_HOST_PASSWORD", "Saddle-Rock-3"}});
    ASSERT_TRUE(WaitOn({&host}, [&] { return Logged(host, "players=1:Hoster start=1"); })) << host.text;
    EXPECT_NE(host.text.find("(S) MainNetPlay: a join password is set\n"), std::string::npos) << host.text;

    MrMachine wrong("attended-wrong", {"-join", "Wrong", address}, {{"MR_JOIN_PASSWORD", "guess"}, {"MR_RUN_FRAMES", kPasses}});
    ASSERT_TRUE(WaitOn({&host, &wrong}, [&] {
        return wrong.text.find("Router: the host refused the join (&5119)") != std::string::npos;
    })) << wrong.text;
    wrong.Kill();
    MrMachine right("attended-right", {"-join", "Right", address}, {{"MR_JOIN_PASSWORD", "saddle-rock-3"}, {"MR_RUN_FRAMES", kPasses}});
    ASSERT_TRUE(WaitOn({&host, &right}, [&] { return Logged(host, ":Right"); }))
        << host.text << "\n" << right.text;
    EXPECT_FALSE(Logged(host, ":Wrong"));
    host.Kill();
    right.Kill();
    ExpectNoSecret({&host, &wrong, &right}, {"Saddle-Rock-3", "saddle-rock-3", "guess"});
    if (!HasFailure())
        mrtest::RemoveScratch();
}

// A host that set a time limit of one minute in its options dialog ends the
// network level when the minute since its game's start is up: the level's
// end is shown on its screen, not before the minute.
TEST(LobbyProgramTest, TheHostsTimeLimitEndsTheNetworkLevel)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    MrMachine host("limit-host", {"-host", "Hoster"},
                   {{"MR_NET_PORT", std::to_string(port)}, {"MR_RUN_FRAMES", "20000"},
                    {"MR_INPUT_SCRIPT", mrtest::WriteScript("limit-host.txt", HostKeys(600, true))}});
    ASSERT_TRUE(WaitOn({&host}, [&] {
        return host.text.find("(S) Main: state 1-8 -> 1-6\n") != std::string::npos;
    })) << "the host did not start\n" << host.text;
    const uint32_t started = OsClock_GetTime();
    ASSERT_TRUE(WaitOn({&host}, [&] {
        return host.text.find("(S) NetPlay: the level ends: ") != std::string::npos;
    })) << host.text;
    EXPECT_GT(OsClock_GetTime() - started, 50000u) << "the level ended before its minute";
    host.Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

}  // namespace
