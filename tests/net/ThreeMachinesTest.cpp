// Three machines on the loopback, each a process of its own (net_peer: the
// real router, server, object database, dead reckoning, network module and
// UDP network driver): a host, a member that joins at once and a late
// joiner. They measure each other's clocks, see each other's players move,
// hold the host's level changes bit for bit (the late joiner too), and go on
// when one member is killed: the others drop it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/OsClock.h"
#include "tests/net/MrMachine.h"
#include "tests/net/NetState.h"

namespace {

using mrtest::FreePort;
using nettest::State;
using nettest::WaitFor;

class Peer {
public:
    Peer(const char* role, int port, const char* name)
    {
        int out[2], in[2];
        // Close-on-exec: no peer holds another's pipes (a held stdin would never close).
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(in[0], 0);
            std::string p = std::to_string(port);
            execl(MR_NET_PEER, MR_NET_PEER, role, p.c_str(), name, "40", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Peer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        if (in_ >= 0)
            close(in_);
    }

    // Reads what the peer printed; the latest state, "FAIL" lines noted.
    void Read()
    {
        char buffer[65536];
        for (;;) {
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending_.append(buffer, size_t(n));
        }
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind("STATE ", 0) == 0) {
                last = nettest::ParseState(line);
                history.push_back(last);
            } else if (line.rfind("FAIL", 0) == 0) {
                failure = line;
            } else if (line == "DONE") {
                done = true;
            }
        }
    }
    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void Finish()
    {
        close(in_);
        in_ = -1;
        // Its output is read while it ends, so it never waits on a full pipe.
        int status = 0;
        uint32_t start = OsClock_GetTime();
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            Read();
            if (OsClock_GetTime() - start > 10000) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            OsClock_Sleep(10);
        }
        pid_ = -1;
        Read();
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    State last;
    std::vector<State> history;
    std::string failure;
    bool done = false;
    int exitCode = -1;

private:
    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    std::string pending_;
};

TEST(ThreeMachinesTest, HostAndMembersPlayTogetherAndGoOnWithoutAKilledOne)
{
    int port = FreePort();
    ASSERT_GT(port, 0);
    Peer host("host", port, "Hoster");
    ASSERT_TRUE(WaitFor({&host}, 5000, [&] { return host.last.own == 1 || !host.failure.empty(); }))
        << host.failure;
    Peer alpha("join", port, "Alpha");
    ASSERT_TRUE(WaitFor({&host, &alpha}, 8000, [&] { return alpha.last.own > 1 || !alpha.failure.empty(); }))
        << alpha.failure;
    // The late joiner comes while the host's level is moving.
    ASSERT_TRUE(WaitFor({&host, &alpha}, 5000, [&] { return host.last.time > 1500; }));
    ASSERT_NE(host.last.level, host.history.front().level);   // the machinery has moved the level
    Peer beta("join", port, "Beta");
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 8000, [&] { return beta.last.own > 1 || !beta.failure.empty(); }))
        << beta.failure;
    const int a = alpha.last.own, b = beta.last.own;
    ASSERT_NE(a, b);

    // Everybody knows everybody, has measured their clocks, sees their
    // players, and holds the host's level as it stands (its machinery has
    // stopped after 4 s).
    auto settled = [&] {
        for (Peer* p : {&host, &alpha, &beta}) {
            const State& s = p->last;
            for (int c : {1, a, b}) {
                if (c == s.own)
                    continue;
                if (!s.offsets.count(c) || !s.actors.count(c))
                    return false;
            }
            if (s.level != host.last.level || host.last.time < 4500)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitFor({&host, &alpha, &beta}, 15000, settled))
        << "host: " << host.last.offsets.size() << " offsets, " << host.last.actors.size() << " actors; alpha: "
        << alpha.last.offsets.size() << "/" << alpha.last.actors.size() << " " << (alpha.last.level == host.last.level)
        << "; beta: " << beta.last.offsets.size() << "/" << beta.last.actors.size() << " "
        << (beta.last.level == host.last.level);

    // Clocks: what one machine adds to the other's time is what the other
    // subtracts, within the round trips.
    for (auto [p, q] : {std::pair{&host, &alpha}, {&host, &beta}, {&alpha, &beta}}) {
        auto pq = p->last.offsets.at(q->last.own), qp = q->last.offsets.at(p->last.own);
        EXPECT_LE(std::abs(pq.first + qp.first), int32_t(pq.second + qp.second) / 2 + 10)
            << p->last.own << " and " << q->last.own;
    }

    // Dead reckoning: where beta shows the host's player is near where the
    // host had it at the same moment (its time taken into beta's clock).
    {
        const State& seen = beta.last;
        int32_t offset = seen.offsets.at(1).first;
        const State* nearest = nullptr;
        for (const State& h : host.history)
            if (!nearest || std::abs(int32_t(h.time + uint32_t(offset) - seen.time)) <
                                std::abs(int32_t(nearest->time + uint32_t(offset) - seen.time)))
                nearest = &h;
        ASSERT_NE(nearest, nullptr);
        float dx = seen.actors.at(1).first - nearest->x, dz = seen.actors.at(1).second - nearest->z;
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), 2.0f) << "gap in time "
                                                      << int32_t(nearest->time + uint32_t(offset) - seen.time);
    }

    // A killed member is dropped by the host and the other member; they go on.
    alpha.Kill();
    ASSERT_TRUE(WaitFor({&host, &beta}, 10000, [&] {
        return host.last.clients == 2 && !host.last.actors.count(a) && !beta.last.actors.count(a);
    })) << "host clients " << host.last.clients;
    auto before = beta.last.actors.at(1);
    uint32_t hostTime = host.last.time;
    ASSERT_TRUE(WaitFor({&host, &beta}, 3000, [&] { return host.last.time > hostTime + 500; }));
    EXPECT_NE(beta.last.actors.at(1), before);   // the host's player still moves on beta
    EXPECT_TRUE(host.failure.empty() && beta.failure.empty()) << host.failure << beta.failure;

    host.Finish();
    beta.Finish();
    EXPECT_EQ(host.exitCode, 0);
    EXPECT_EQ(beta.exitCode, 0);
}

}  // namespace
