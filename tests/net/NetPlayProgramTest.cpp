// Three copies of the game program on the loopback, headless and unattended
// (MR_NET_PLAYERS): "mr -host" and two "mr -join", one of them joining late.
// Each writes its state line into its log; the test reads the logs as they
// grow. They measure each other's clocks, see each other's players walk
// (the input script holds walk and turn), hold the host's level words bit
// for bit (the late joiner too) while the host's tilting floor moves, and
// the host and the other member go on without a member that was killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/net/MrMachine.h"
#include "tests/net/NetState.h"

namespace {

using nettest::State;

// Walk and turn held from the start, pressed again now and then (a level
// load forgets held keys).
std::string InputScript()
{
    std::string text;
    for (long pass = 1; pass < 60000; pass += 25)
        text += std::to_string(pass) + " down 0x48\n" + std::to_string(pass) + " down 0x4B\n";
    return mrtest::WriteScript("walk.txt", text);
}

// One unattended copy of the program (two machines make a game), its state
// lines parsed as they come.
class Machine : public mrtest::MrMachine {
public:
    Machine(const std::string& tag, const std::vector<std::string>& args, int port,
            const std::string& script = InputScript())
        : MrMachine(tag, args,
                    {{"MR_NET_PLAYERS", "2"}, {"MR_NET_PORT", std::to_string(port)}, {"MR_INPUT_SCRIPT", script}})
    {
        onLine = [this](const std::string& line) {
            if (line.find("NetPlay: state ") != std::string::npos) {
                last = nettest::ParseState(line);
                history.push_back(last);
            }
        };
    }
    bool Playing() const { return last.own > 0 && last.scenario == 2; }   // one game frame a pass

    State last;
    std::vector<State> history;
};

using mrtest::FreePort;
using mrtest::WaitFor;

// The host's level words of its last second: a member holds the host's
// level exactly when its own words are among them.
bool HoldsHostLevel(const Machine& member, const Machine& host)
{
    std::set<std::string> recent;
    for (auto it = host.history.rbegin(); it != host.history.rend() && host.last.time - it->time < 1000; ++it)
        recent.insert(it->level);
    return recent.count(member.last.level) != 0;
}

std::string Describe(const Machine& m)
{
    std::ostringstream out;
    out << "own " << m.last.own << " scenario " << m.last.scenario << " clients " << m.last.clients << " offsets "
        << m.last.offsets.size() << " actors " << m.last.actors.size() << " level " << m.last.level;
    for (const std::string& e : m.errors)
        out << "\n  " << e;
    return out.str();
}

TEST(NetPlayProgramTest, HostAndTwoJoinersPlayAndGoOnWithoutAKilledOne)
{
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    Machine host("host", {"-host", "Hoster"}, port);
    ASSERT_TRUE(WaitFor({&host}, 30000, [&] { return host.last.own == 1; })) << Describe(host);
    Machine alpha("alpha", {"-join", "Alpha", address}, port);
    // The host plays once two machines are in; the joiner at once.
    ASSERT_TRUE(WaitFor({&host, &alpha}, 30000, [&] { return host.Playing() && alpha.Playing(); }))
        << Describe(host) << "\n" << Describe(alpha);
    // The late joiner comes while the host's tilting floor moves.
    const std::string first = host.last.level;
    ASSERT_TRUE(WaitFor({&host, &alpha}, 20000, [&] { return host.last.level != first; })) << Describe(host);
    Machine beta("beta", {"-join", "Beta", address}, port);
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 30000, [&] { return beta.Playing(); })) << Describe(beta);
    const int a = alpha.last.own, b = beta.last.own;
    ASSERT_GT(a, 1);
    ASSERT_GT(b, 1);
    ASSERT_NE(a, b);

    // Everybody knows everybody, has measured their clocks, sees their
    // players, and holds the host's level as it stands.
    auto settled = [&] {
        for (Machine* m : {&host, &alpha, &beta}) {
            for (int c : {1, a, b}) {
                if (c != m->last.own && (!m->last.offsets.count(c) || !m->last.actors.count(c)))
                    return false;
            }
        }
        // The late joiner's words come from the host, not from its own load.
        return HoldsHostLevel(alpha, host) && HoldsHostLevel(beta, host) &&
               beta.last.level != host.history.front().level;
    };
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 30000, settled))
        << Describe(host) << "\n" << Describe(alpha) << "\n" << Describe(beta);

    // Clocks: what one machine adds to the other's time is what the other
    // subtracts, within the round trips.
    for (auto [p, q] : {std::pair{&host, &alpha}, {&host, &beta}, {&alpha, &beta}}) {
        const auto pq = p->last.offsets.at(q->last.own), qp = q->last.offsets.at(p->last.own);
        EXPECT_LE(std::abs(pq.first + qp.first), int32_t(pq.second + qp.second) / 2 + 20)
            << p->last.own << " and " << q->last.own;
    }

    // The players walk, and what beta shows of the host's player is near
    // where the host had it at the same moment (its time in beta's clock,
    // between the two host lines around it). Beta's last lines are judged
    // together: on a loaded machine one late pass may show an old guess.
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 10000, [&] { return host.history.size() > 20; }));
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 10000, [&] { return beta.history.size() > 10; }));
    {
        const int32_t offset = beta.last.offsets.at(1).first;
        std::vector<float> misses;
        for (auto seen = beta.history.rbegin(); seen != beta.history.rend() && misses.size() < 9; ++seen) {
            if (!seen->actors.count(1))
                continue;
            const uint32_t when = seen->time - uint32_t(offset);   // in the host's clock
            for (size_t i = 1; i < host.history.size(); ++i) {
                const State &h0 = host.history[i - 1], &h1 = host.history[i];
                const int32_t span = int32_t(h1.time - h0.time), into = int32_t(when - h0.time);
                if (span <= 0 || into < 0 || into > span)
                    continue;
                const float t = float(into) / float(span);
                const float x = h0.x + (h1.x - h0.x) * t, z = h0.z + (h1.z - h0.z) * t;
                const float dx = seen->actors.at(1).first - x, dz = seen->actors.at(1).second - z;
                misses.push_back(std::sqrt(dx * dx + dz * dz));
                break;
            }
        }
        ASSERT_GE(misses.size(), 5u) << "beta's lines fall outside the host's";
        std::sort(misses.begin(), misses.end());
        EXPECT_LT(misses[misses.size() / 2], 3.0f) << "median of " << misses.size() << " lines";
    }
    // A player moves on beta unless it stands still on its own machine too
    // (the level's bandits may shoot a walking player down).
    auto own = [](const Machine& m) { return std::pair{m.last.x, m.last.z}; };
    const auto hostSeen = beta.last.actors.at(1), alphaSeen = beta.last.actors.at(a);
    const auto hostOwn = own(host), alphaOwn = own(alpha);
    const uint32_t since = beta.last.time;
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 10000, [&] {
        return beta.last.time > since + 1000 && beta.last.actors.count(1) && beta.last.actors.count(a) &&
               (beta.last.actors.at(1) != hostSeen || own(host) == hostOwn) &&
               (beta.last.actors.at(a) != alphaSeen || own(alpha) == alphaOwn);
    })) << "the other players do not move on beta";

    // A killed member is dropped by the host and the other member; they go on.
    alpha.Kill();
    ASSERT_TRUE(WaitFor({&host, &beta}, 20000, [&] {
        return host.last.clients == 2 && !host.last.actors.count(a) && !beta.last.actors.count(a);
    })) << Describe(host) << "\n" << Describe(beta);
    const auto before = beta.last.actors.at(1), hostBefore = own(host);
    const uint32_t hostTime = host.last.time;
    ASSERT_TRUE(WaitFor({&host, &beta}, 10000, [&] {
        return host.last.time > hostTime + 1000 && beta.last.actors.count(1) &&
               (beta.last.actors.at(1) != before || own(host) == hostBefore);
    })) << "the host's player does not move on beta any more";
    EXPECT_TRUE(host.Running());
    EXPECT_TRUE(beta.Running());
    EXPECT_TRUE(HoldsHostLevel(beta, host) ||
                WaitFor({&host, &beta}, 10000, [&] { return HoldsHostLevel(beta, host); }));
    host.Kill();
    beta.Kill();
    mrtest::RemoveScratch();
}

// The joiner's quick taunt (F1) travels as a chat line and is shown over the
// host's game as the joiner shows it over its own.
TEST(NetPlayProgramTest, AQuickTauntIsShownOverTheOtherMachinesGame)
{
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    std::string taunts;
    for (long pass = 300; pass < 60000; pass += 300)
        taunts += std::to_string(pass) + " tap 0x3B\n";
    Machine host("taunt-host", {"-host", "Hoster"}, port);
    ASSERT_TRUE(WaitFor({&host}, 30000, [&] { return host.last.own == 1; })) << Describe(host);
    Machine joiner("taunt-joiner", {"-join", "Joiner", address}, port, mrtest::WriteScript("taunts.txt", taunts));
    const std::string shown = "(S) NetPlay: shown Joiner : ";
    std::string line;
    ASSERT_TRUE(WaitFor({&host, &joiner}, 60000, [&] {
        const size_t at = joiner.text.find(shown);
        if (at == std::string::npos)
            return false;
        line = joiner.text.substr(at, joiner.text.find('\n', at) - at + 1);
        return host.text.find(line) != std::string::npos;
    })) << "joiner: " << line << "\n" << Describe(host);
    EXPECT_GT(line.size(), shown.size() + 1) << "an empty taunt";
    host.Kill();
    joiner.Kill();
    if (!HasFailure())
        mrtest::RemoveScratch();
}

}  // namespace
