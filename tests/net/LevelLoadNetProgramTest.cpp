// The network steps of a level load, seen in the logs of two copies of the
// game program on the loopback ("mr -host" and "mr -join", unattended):
// after its load each machine posts ActorRequestCreate to itself and to
// everybody (no receiver acts on it: each object database that meets it
// logs it as unhandled, once per sender), and the joining machine asks the
// host for all of the host's objects, which the host answers with the
// level's changes for that machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/net/MrMachine.h"
#include "tests/shell/MrRun.h"

namespace {

using mrrun::CountOf;
using mrtest::MrMachine;
using mrtest::OwnId;
using mrtest::WaitFor;

const std::string kUnhandled = "(E) Dbm_ProcessRequests: Unhandled message ActorRequestCreate\n";
const std::string kLoaded = "(S) Loading level file <demo1.lvt>\n";
const std::string kAnswer = "(S) DeadReck_SendArchitectureTo: the level's changes go to client ";

MrMachine* Start(const std::string& tag, const std::vector<std::string>& args, int port)
{
    return new MrMachine(tag, args, {{"MR_NET_PLAYERS", "2"}, {"MR_NET_PORT", std::to_string(port)}});
}

TEST(LevelLoadNetProgramTest, EachLoadAsksForActorCreatesAndTheJoinerAsksTheHostForItsObjects)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    std::unique_ptr<MrMachine> host(Start("load-host", {"-host", "Hoster"}, port));
    ASSERT_TRUE(WaitFor({host.get()}, 30000, [&] { return OwnId(*host) == 1; })) << host->text;
    // The host loaded its level with the session open: its own request.
    const size_t hostLoad = host->text.find(kLoaded);
    ASSERT_NE(hostLoad, std::string::npos) << host->text;
    EXPECT_EQ(CountOf(host->text, kUnhandled, hostLoad), 1u) << host->text;

    std::unique_ptr<MrMachine> joiner(
        Start("load-joiner", {"-join", "Joiner", "127.0.0.1:" + std::to_string(port)}, port));
    int joinerId = -1;
    ASSERT_TRUE(WaitFor({host.get(), joiner.get()}, 60000, [&] {
        joinerId = OwnId(*joiner);
        return joinerId > 1 && host->text.find(kAnswer + std::to_string(joinerId) + "\n") != std::string::npos &&
               CountOf(host->text, kUnhandled) >= 2;
    })) << "host:\n" << host->text << "\njoiner:\n" << joiner->text;

    // The joiner's own request follows its load; the host met it too.
    const size_t joinerLoad = joiner->text.find(kLoaded);
    ASSERT_NE(joinerLoad, std::string::npos) << joiner->text;
    EXPECT_EQ(CountOf(joiner->text, kUnhandled), 1u) << joiner->text;
    EXPECT_NE(joiner->text.find(kUnhandled, joinerLoad), std::string::npos) << joiner->text;
    EXPECT_EQ(CountOf(host->text, kUnhandled), 2u) << host->text;
    // The host answered the joiner's one request for everything; nobody
    // asked the joiner.
    EXPECT_EQ(CountOf(host->text, kAnswer), 1u) << host->text;
    EXPECT_EQ(CountOf(joiner->text, kAnswer), 0u) << joiner->text;
    host->Kill();
    joiner->Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

}  // namespace
