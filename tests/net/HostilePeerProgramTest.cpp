// A password-protected host ("mr -host", unattended) and a real joiner play on
// the loopback while machines that speak the UDP driver's datagrams without
// the password try what an attacker on the same network would:
//   - a forger joins the driver's session and sends records in other
//     machines' names (a client address, another player's actor update, a
//     level change, the game description, an end of the level, a logic
//     message code) and a join request with a wrong password;
//   - a flood of machines joins the driver's session at once;
//   - an eavesdropper joins the session and listens while a latecomer joins
//     the game with the password.
// Each fails: the host and the joiner play on with two machines and no
// stranger among them, the flood and the eavesdropper hear nothing of the
// game and are sent away, the latecomer still gets in, and the password is
// found in no log, no preference file and no datagram the strangers got.
// Every stranger sends a bounded number of datagrams, only to 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "net/Net.h"
#include "platform/OsClock.h"
#include "platform/OsUdp.h"
#include "standins/BrtNetSession.h"
#include "tests/TempDir.h"
#include "tests/net/MrMachine.h"
#include "tests/net/NetState.h"
#include "tests/shell/MrRun.h"
#include "world/NetMsg.h"

namespace {

using mrrun::CountOf;
using mrtest::MrMachine;
using mrtest::WaitFor;
using nettest::State;
using testdir::ReadFile;

constexpr const char* kPassword = "Quartz-Mesa-41";

// The driver's datagram kinds this test speaks.
enum : uint8_t {
    KIND_JOIN = 3, KIND_WELCOME = 4, KIND_REFUSE = 6, KIND_DATA = 7, KIND_HELLO = 9, KIND_LEAVE = 10,
    KIND_CHALLENGE = 11,
};
constexpr uint32_t kHeader = 11;

// One machine that speaks the driver's datagrams by hand from a socket of its
// own on the loopback. It keeps every datagram it is sent.
class Stranger {
public:
    explicit Stranger(uint16_t hostPort) : hostPort_(hostPort), socket_(OsUdp_Open(OS_UDP_LOOPBACK, 0)) {}
    ~Stranger()
    {
        OsUdp_Close(socket_);
    }

    // Sends a join (echoing the challenge's cookie); true once welcomed,
    // false when refused or after 3 s.
    bool Join(const char* name)
    {
        nonce_ = 0x5000 + OsUdp_GetPort(socket_);
        uint32_t cookie = 0;
        const uint32_t start = OsClock_GetTime();
        uint32_t lastTry = 0;
        bool first = true;
        while (OsClock_GetTime() - start < 3000 && sent_ < kMaxSent) {
            if (first || OsClock_GetTime() - lastTry >= 250) {
                first = false;
                lastTry = OsClock_GetTime();
                std::vector<uint8_t> join = Header(KIND_JOIN);
                join.resize(kHeader + 16 + 4 + 4 + 32, 0);
                std::memcpy(join.data() + kHeader, NETWORK_APP_ID, sizeof NETWORK_APP_ID);
                ByteOrder_PutU32(join.data() + kHeader + 16, nonce_);
                ByteOrder_PutU32(join.data() + kHeader + 20, cookie);
                std::snprintf(reinterpret_cast<char*>(join.data() + kHeader + 24), 32, "%s", name);
                Send(join);
            }
            std::vector<uint8_t> d;
            while (Take(&d)) {
                if (d[4] == KIND_CHALLENGE && d.size() == kHeader + 8 && ByteOrder_GetU32(d.data() + kHeader) == nonce_) {
                    cookie = ByteOrder_GetU32(d.data() + kHeader + 4);
                    lastTry = 0;
                    first = true;
                } else if (d[4] == KIND_WELCOME && d.size() == kHeader + 12) {
                    session_ = ByteOrder_GetU32(d.data() + 5);
                    id_ = ByteOrder_GetU16(d.data() + kHeader + 4);
                    return true;
                } else if (d[4] == KIND_REFUSE) {
                    refused = true;
                    return false;
                }
            }
            OsClock_Sleep(5);
        }
        return false;
    }

    // This machine's address as the game names it (the driver's form).
    NetAddress Address() const { return BrtNet_AddressOf(id_, session_); }

    // One game packet ('G' and the record) to the host, not guaranteed.
    void SendRecord(const NetMessage* m)
    {
        std::vector<uint8_t> d = Header(KIND_DATA);
        const uint32_t n = 1 + m->size;
        d.resize(kHeader + 7 + n, 0);
        ByteOrder_PutU16(d.data() + kHeader + 5, n);
        d[kHeader + 7] = 'G';
        std::memcpy(d.data() + kHeader + 8, m->bytes, m->size);
        Send(d);
    }

    // Keeps the membership (a hello every 500 ms) and collects what comes
    // for `ms` or until the host sends this machine away.
    void Listen(uint32_t ms)
    {
        const uint32_t start = OsClock_GetTime();
        while (OsClock_GetTime() - start < ms && !sentAway) {
            if (OsClock_GetTime() - lastHello_ >= 500 && session_) {
                lastHello_ = OsClock_GetTime();
                Send(Header(KIND_HELLO));
            }
            std::vector<uint8_t> d;
            while (Take(&d))
                ;
            OsClock_Sleep(10);
        }
    }

    // The game packets (data datagrams) this machine was sent.
    int DataCount() const
    {
        return int(std::count_if(seen.begin(), seen.end(), [](const std::vector<uint8_t>& d) {
            return d.size() > kHeader && d[4] == KIND_DATA;
        }));
    }
    bool Saw(const std::string& text) const
    {
        for (const std::vector<uint8_t>& d : seen)
            if (std::search(d.begin(), d.end(), text.begin(), text.end()) != d.end())
                return true;
        return false;
    }

    std::vector<std::vector<uint8_t>> seen;
    bool refused = false;
    bool sentAway = false;   // a leave from the host

private:
    static constexpr int kMaxSent = 200;

    std::vector<uint8_t> Header(uint8_t kind) const
    {
        std::vector<uint8_t> d = {'B', 'R', 'N', '1', kind, 0, 0, 0, 0, 0, 0};
        ByteOrder_PutU32(d.data() + 5, session_);
        ByteOrder_PutU16(d.data() + 9, id_);
        return d;
    }
    void Send(const std::vector<uint8_t>& d)
    {
        if (sent_ >= kMaxSent)
            return;
        ++sent_;
        OsUdp_Send(socket_, OS_UDP_LOOPBACK, hostPort_, d.data(), uint32_t(d.size()));
    }
    bool Take(std::vector<uint8_t>* d)
    {
        uint8_t buffer[2048];
        uint32_t address = 0;
        uint16_t port = 0;
        const int32_t n = OsUdp_Receive(socket_, buffer, sizeof buffer, &address, &port);
        if (n <= 0 || n > int32_t(sizeof buffer))
            return false;
        d->assign(buffer, buffer + n);
        seen.push_back(*d);
        if (n >= int32_t(kHeader) && buffer[4] == KIND_LEAVE && port == hostPort_)
            sentAway = true;
        return true;
    }

    uint16_t hostPort_;
    OsUdp socket_;
    uint32_t nonce_ = 0;
    uint32_t session_ = 0;
    uint16_t id_ = 0;
    uint32_t lastHello_ = 0;
    int sent_ = 0;
};

// One unattended copy of the program, its state lines parsed as they come.
class Machine : public MrMachine {
public:
    Machine(const std::string& tag, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env)
        : MrMachine(tag, args, env)
    {
        onLine = [this](const std::string& line) {
            if (line.find("NetPlay: state ") != std::string::npos) {
                last = nettest::ParseState(line);
                ++states;
            }
        };
    }
    bool Playing() const { return last.own > 0 && last.scenario == 2; }

    State last;
    int states = 0;
};

NetMessage* Addressed(NetMessage* m, MsgAddress dest, uint32_t source, uint32_t target)
{
    NetMsg_SetDest(m->bytes, dest);
    NetMsg_SetSource(m->bytes, source);
    NetMsg_SetTarget(m->bytes, target);
    return m;
}

// A record of a type with a zero payload of `length` bytes in all.
NetMessage* Blank(uint32_t type, uint32_t length)
{
    static NetMessage m;
    m = NetMessage{};
    m.size = length;
    NetMsg_SetType(m.bytes, type);
    return &m;
}

TEST(HostilePeerProgramTest, StrangersWithoutThePasswordNeitherSpeakForOthersNorHearTheGame)
{
    const int port = mrtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    auto env = [&](const char* secretName) {
        return std::map<std::string, std::string>{
            {"MR_NET_PLAYERS", "2"}, {"MR_NET_PORT", std::to_string(port)}, {secretName, kPassword}};
    };
    Machine host("hostile-host", {"-host", "Hoster"}, env("MR_HOST_PASSWORD"));
    ASSERT_TRUE(WaitFor({&host}, 60000, [&] { return host.last.own == 1; })) << host.text;
    Machine joiner("hostile-joiner", {"-join", "Joiner", address}, env("MR_JOIN_PASSWORD"));
    ASSERT_TRUE(WaitFor({&host, &joiner}, 60000, [&] { return host.Playing() && joiner.Playing(); }))
        << host.text << "\n" << joiner.text;
    const int joinerId = joiner.last.own;
    ASSERT_GT(joinerId, 2);

    // The forger.
    Stranger forger{uint16_t(port)};
    ASSERT_TRUE(forger.Join("Forger"));
    const NetAddress forged = forger.Address();
    GameInfo info{};
    info.levelChecksum = 0x9999;
    const uint32_t words[4] = {uint32_t(joinerId) << 11 | 1, 123, 0, 0x41414141};
    const uint32_t joinerDeadReck = (uint32_t(joinerId) | 0x400) << 11;
    forger.SendRecord(
        Addressed(NetMsg_MakeRouterSetClientAddr(7, forged.bytes, "Intruder"), 0x180000, 0x180000 | 7 << 11, 0x180000));
    forger.SendRecord(Addressed(Blank(MSG_PostNewLinearDeadReckInfo, 62), 0x200000, joinerDeadReck,
                                uint32_t(joinerId) << 11 | 1));
    forger.SendRecord(Addressed(Blank(MSG_PostArchitectureChanges, 40), 0x200000, 0x200800, 0x200800));
    forger.SendRecord(Addressed(NetMsg_MakeServerSetGameInfo(&info), 0x100800, 0x100800, 0x800));
    forger.SendRecord(Addressed(NetMsg_MakeDbmGeneric(MSG_RequestGameInfo), 0x100800, 0x100800, 0x800));
    forger.SendRecord(Addressed(NetMsg_MakeDbmAskForLogicPermission(4, words), 0x800, uint32_t(joinerId) << 11,
                                uint32_t(joinerId) << 11 | 1));
    forger.SendRecord(Addressed(NetMsg_MakeDbmGeneric(MSG_RequestEndLevel), 0x100800, 0x100800, 0x800));
    forger.Listen(1500);
    // Its own join request, without the password: refused, and sent away.
    forger.SendRecord(Addressed(NetMsg_MakeServerRequestClientID(forged.bytes, "Forger", "guess"), 0x100000,
                                0x100000, 0x100000));
    forger.Listen(4000);
    EXPECT_TRUE(forger.Saw("&5119")) << "the forger's join was not refused";
    EXPECT_TRUE(forger.sentAway) << "the refused forger was not sent away";

    // The flood.
    std::vector<std::unique_ptr<Stranger>> flood;
    int welcomed = 0, refused = 0;
    for (int i = 0; i < 30; ++i) {
        flood.push_back(std::make_unique<Stranger>(uint16_t(port)));
        if (flood.back()->Join("Flood"))
            ++welcomed;
        else
            refused += flood.back()->refused;
    }
    EXPECT_EQ(welcomed + refused, 30);
    EXPECT_LE(welcomed, 8) << "machines waiting for the game are bounded";
    const uint32_t floodStart = OsClock_GetTime();
    while (OsClock_GetTime() - floodStart < 12000) {
        bool all = true;
        for (auto& s : flood) {
            s->Listen(20);
            all = all && (s->refused || s->sentAway);
        }
        if (all)
            break;
    }
    for (auto& s : flood) {
        EXPECT_TRUE(s->refused || s->sentAway);
        EXPECT_EQ(s->DataCount(), 0);
    }

    // The eavesdropper listens while a latecomer joins with the password.
    Stranger eavesdropper{uint16_t(port)};
    ASSERT_TRUE(eavesdropper.Join("Ear"));
    Machine late("hostile-late", {"-join", "Late", address}, env("MR_JOIN_PASSWORD"));
    const uint32_t lateStart = OsClock_GetTime();
    while (OsClock_GetTime() - lateStart < 60000 && !late.Playing()) {
        eavesdropper.Listen(50);
        host.Read();
        joiner.Read();
        late.Read();
    }
    EXPECT_TRUE(late.Playing()) << late.text;
    eavesdropper.Listen(10000);
    EXPECT_EQ(eavesdropper.DataCount(), 0) << "the eavesdropper heard the game";
    EXPECT_TRUE(eavesdropper.sentAway) << "the eavesdropper was never sent away";

    // The game went on all along: two players, then three, no stranger among
    // them, the host's level never ended, and it still runs.
    const int before = host.states;
    ASSERT_TRUE(WaitFor({&host, &joiner, &late}, 20000, [&] {
        return host.states > before + 5 && host.last.clients == 3 && host.Playing() && joiner.Playing() &&
               late.Playing();
    })) << host.text;
    for (const Machine* m : {&host, &joiner}) {
        EXPECT_EQ(m->text.find("Intruder"), std::string::npos) << m->Home();
        EXPECT_EQ(m->text.find("Corrupted checksum"), std::string::npos) << m->Home();
        EXPECT_EQ(m->text.find("-> 2-"), std::string::npos) << m->Home() << ": the level ended";
    }
    EXPECT_TRUE(host.Running());
    EXPECT_TRUE(joiner.Running());
    // What the strangers sent is reported, at most once a second for each of
    // them and reason: far fewer lines than records.
    EXPECT_GT(CountOf(host.text, "Router_ReceivePacket: Dropped packet"), 0u);
    EXPECT_LT(CountOf(host.text, "Router_ReceivePacket: Dropped packet"), 40u);

    host.Kill();
    joiner.Kill();
    late.Kill();
    for (const Machine* m : {&host, &joiner, &late}) {
        EXPECT_EQ(m->text.find(kPassword), std::string::npos) << m->Home() << " logged the password";
        EXPECT_EQ(ReadFile(m->Home() + "/preferences.txt").find(kPassword), std::string::npos)
            << m->Home() << " stored the password";
    }
    for (const Stranger* s : {&forger, &eavesdropper})
        EXPECT_FALSE(s->Saw(kPassword)) << "a stranger was sent the password";
    for (const auto& s : flood)
        EXPECT_FALSE(s->Saw(kPassword)) << "a stranger was sent the password";
    if (!HasFailure())
        mrtest::RemoveScratch();
}

}  // namespace
