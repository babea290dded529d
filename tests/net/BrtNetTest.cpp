// The UDP network driver's sessions over the loopback: joining (the return
// route checked, the game's admission awaited), sending reliable and plain
// packets between members, leaving and falling silent, session listing, and
// the refusal of malformed datagrams.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "platform/OsClock.h"
#include "platform/OsUdp.h"
#include "standins/BrtNetSession.h"

namespace {

// One delivered payload together with the sender BrtNet_Receive named for it. Driver notices such
// as NETWORK_PEER_LEFT land here in the same form, as a payload of one byte.
struct Packet {
    std::vector<uint8_t> bytes;
    NetAddress from;
};

// A global because the callback BrtNet_Join takes has no argument to carry the session. Join sets
// it before each call; the listing test relies on the value SetUp's joins left behind. It does not
// own the session.
BrtNetSession* joinHost;

// Runs one receive step on the host so that it can answer a joiner on the same thread. The payload
// is thrown away, so a packet whose arrival at the host is to be checked must be sent after the
// joins are over.
void ServiceJoinHost(void)
{
    uint8_t buffer[BRTNET_MAX_PAYLOAD];
    uint32_t length = sizeof buffer;
    BrtNet_Receive(joinHost, buffer, &length, nullptr);
}

// Compares all 16 bytes, so two addresses are the same here only if they are bit for bit
// identical.
bool SameAddress(const NetAddress& x, const NetAddress& y)
{
    return std::memcmp(x.bytes, y.bytes, 16) == 0;
}

// Three sessions with real sockets in one process. Nothing moves by itself: a session takes in
// packets and keeps its timers only while a test calls its receive step, normally through Pump.
// Googletest builds a new fixture for each test, so the sessions below are fresh each time.
class BrtNetTest : public ::testing::Test {
protected:
    BrtNetSession* host = BrtNet_Create();
    BrtNetSession* a = BrtNet_Create();
    BrtNetSession* b = BrtNet_Create();
    NetAddress hostAddress{}, aAddress{}, bAddress{};
    uint16_t port = 0;
    // Filled by Pump and never emptied by it, so packets pile up over several Pump calls until a
    // test clears the boxes.
    std::vector<Packet> atHost, atA, atB;

    void SetUp() override
    {
        // Port 0 is asked for, so the port really in use must be read back below before anybody
        // can join.
        ASSERT_EQ(BrtNet_Host(host, OS_UDP_LOOPBACK, 0, NETWORK_APP_ID, "Test Game", "Hoster", &hostAddress),
                  nullptr);
        port = BrtNet_GetPort(host);
        ASSERT_NE(port, 0);
        ASSERT_EQ(Join(a, &aAddress, "Alpha"), nullptr);
        ASSERT_EQ(Join(b, &bAddress, "Beta"), nullptr);
        // The host's game admits both (it speaks to each); every member then
        // learns of every other from the host's list.
        Admit(aAddress);
        Admit(bAddress);
        // A session does not count itself: for A the two are the host and B, for B the host and A,
        // and for the host A and B.
        ASSERT_TRUE(Pump([&] { return BrtNet_GetMemberCount(a) == 2 && BrtNet_GetMemberCount(b) == 2; }));
        // The packets that admitted the members are waited for and cleared, or they would show up
        // as an extra first packet in the tests' counts.
        ASSERT_TRUE(Pump([&] { return atA.size() == 1 && atB.size() == 1; }));
        atA.clear();
        atB.clear();
        EXPECT_EQ(BrtNet_GetMemberCount(host), 2);
        EXPECT_EQ(BrtNet_GetPendingCount(host), 0);
    }

    // Admission has no call of its own: a packet the host addresses to a waiting member is what
    // admits it. The last argument asks for reliable delivery, so SetUp can count on one such
    // packet reaching each member.
    void Admit(const NetAddress& who)
    {
        const uint8_t welcome[] = {'G', 0};
        ASSERT_EQ(BrtNet_Send(host, welcome, sizeof welcome, &who, 1), nullptr);
    }

    void TearDown() override
    {
        // Back to the running clock whatever happened, since the silent member test holds it and
        // does not release it itself; the next test's joins and waits expect time to pass.
        OsClock_SetManual(0);
        BrtNet_Destroy(host);
        // A may already have been closed by its test, so destroying a closed session has to be
        // allowed.
        BrtNet_Destroy(a);
        BrtNet_Destroy(b);
    }

    // Joins through the host's real port and returns null on success or the driver's error text.
    // Success means the network join alone; the game's admission is still to come, and until then
    // the host counts the machine as pending.
    const char* Join(BrtNetSession* s, NetAddress* own, const char* name)
    {
        joinHost = host;   // the host answers from its receive step, run between the tries
        return BrtNet_Join(s, OS_UDP_LOOPBACK, port, NETWORK_APP_ID, name, own, ServiceJoinHost);
    }

    // Services the given sessions (default all three) until done or 3 s pass;
    // on a held clock every round is exactly 2 ms of the sessions' time.
    bool Pump(const std::function<bool()>& done, std::vector<BrtNetSession*> only = {})
    {
        // An explicit empty list means the same as leaving the argument out: all three sessions
        // are serviced. Naming fewer is how a test lets a member fall silent.
        if (only.empty())
            only = {host, a, b};
        // The unsigned difference from the start stays right even if the millisecond counter wraps
        // during the wait.
        uint32_t start = OsClock_GetTime();
        while (OsClock_GetTime() - start < 3000) {
            for (BrtNetSession* s : only) {
                // Whatever is neither the host nor A is filed under B, so only the fixture's own
                // sessions may be passed in.
                std::vector<Packet>* box = s == host ? &atHost : s == a ? &atA : &atB;
                // BrtNet_Receive hands out one packet per call, so the session is drained until it
                // reports length 0. The length goes in as the buffer's capacity and comes out as
                // the packet's size, which is why it is set again on each turn.
                for (;;) {
                    uint8_t buffer[BRTNET_MAX_PAYLOAD];
                    uint32_t length = sizeof buffer;
                    NetAddress from{};
                    EXPECT_EQ(BrtNet_Receive(s, buffer, &length, &from), nullptr);
                    if (length == 0)
                        break;
                    box->push_back({std::vector<uint8_t>(buffer, buffer + length), from});
                }
            }
            // Asked only after each session in the list has been drained, so a condition sees
            // whole rounds. One that already holds returns without letting any time pass.
            if (done())
                return true;
            // On a held clock this is the only thing that moves time in the loop; without it a
            // condition that never comes true would spin forever. With it the wait ends after 1500
            // rounds of 2 ms.
            OsClock_Advance(2);   // sleeps on the running clock
        }
        return false;
    }
};

TEST_F(BrtNetTest, MembersHaveDistinctAddressesAndReachEachOther)
{
    EXPECT_FALSE(SameAddress(hostAddress, aAddress));
    EXPECT_FALSE(SameAddress(aAddress, bAddress));

    // A reliable packet from the host to everybody, one from A to everybody
    // (a member's goes to the host alone), a plain one from B to A alone.
    const uint8_t all[] = {'G', 7};
    // A null destination means everybody. The sender is not among them: the host's box must hold
    // A's packet and nothing else at the end.
    ASSERT_EQ(BrtNet_Send(host, all, sizeof all, nullptr, 1), nullptr);
    const uint8_t hello[] = {'G', 1, 2, 3};
    ASSERT_EQ(BrtNet_Send(a, hello, sizeof hello, nullptr, 1), nullptr);
    const uint8_t note[] = {'G', 9};
    ASSERT_EQ(BrtNet_Send(b, note, sizeof note, &aAddress, 0), nullptr);
    ASSERT_TRUE(Pump([&] { return atHost.size() == 1 && atB.size() == 1 && atA.size() == 2; }));
    // The condition never holds, so this runs the full 3 s and gives a repeat or a misdirected
    // copy time to arrive. The counts are then checked again, since the first wait stopped as soon
    // as they matched.
    Pump([] { return false; }, {});   // nothing more comes
    ASSERT_EQ(atHost.size(), 1u);
    EXPECT_EQ(atHost[0].bytes, std::vector<uint8_t>(hello, hello + 4));
    EXPECT_TRUE(SameAddress(atHost[0].from, aAddress));
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].bytes, std::vector<uint8_t>(all, all + 2));
    EXPECT_TRUE(SameAddress(atB[0].from, hostAddress));
    ASSERT_EQ(atA.size(), 2u);
    // The host's packet was sent before B's note, and A is expected to see them in that order.
    EXPECT_EQ(atA[0].bytes, std::vector<uint8_t>(all, all + 2));
    EXPECT_EQ(atA[1].bytes, std::vector<uint8_t>(note, note + 2));
    EXPECT_TRUE(SameAddress(atA[1].from, bAddress));
}

TEST_F(BrtNetTest, AMachineTheGameNeverAdmitsHearsNothingOfTheGameAndIsSentAway)
{
    // Well inside the 3000 ms the loop below waits, so the removal must happen before the loop
    // gives up.
    BrtNet_SetAdmitTime(host, 600);
    BrtNetSession* c = BrtNet_Create();
    NetAddress cAddress{};
    // The join itself succeeds for a machine the game has not admitted; the difference shows in
    // the pending count, not in the result.
    ASSERT_EQ(Join(c, &cAddress, "Eve"), nullptr);
    EXPECT_EQ(BrtNet_GetPendingCount(host), 1);
    // Its join request reaches the host's game; the game's packets for
    // everybody and the members' own traffic do not reach it, nor does it
    // learn where the members are.
    const uint8_t ask[] = {'G', 1};
    ASSERT_EQ(BrtNet_Send(c, ask, sizeof ask, nullptr, 1), nullptr);
    const uint8_t all[] = {'G', 2};
    ASSERT_EQ(BrtNet_Send(host, all, sizeof all, nullptr, 1), nullptr);
    ASSERT_EQ(BrtNet_Send(a, all, sizeof all, nullptr, 0), nullptr);
    std::vector<std::vector<uint8_t>> atC;
    bool left = false;
    uint32_t start = OsClock_GetTime();
    while (OsClock_GetTime() - start < 3000 && !left) {
        // A condition that holds at once makes this a single service round of the host, A and B.
        // Session c is not one of the fixture's, so its packets are received by hand below.
        Pump([] { return true; });
        uint8_t buffer[BRTNET_MAX_PAYLOAD];
        uint32_t length = sizeof buffer;
        NetAddress from{};
        BrtNet_Receive(c, buffer, &length, &from);
        // Being sent away looks like the host leaving: the one-byte notice carrying the host's own
        // address. Anything else that reaches c is kept as evidence that traffic leaked to it.
        if (length == 1 && buffer[0] == NETWORK_PEER_LEFT && SameAddress(from, hostAddress))
            left = true;
        else if (length)
            atC.emplace_back(buffer, buffer + length);
        // Pump returned before its own pause, so the loop has to let time pass here.
        OsClock_Sleep(2);
    }
    EXPECT_TRUE(left) << "the host never sent it away";
    EXPECT_TRUE(atC.empty());
    EXPECT_EQ(BrtNet_GetMemberCount(a), 2);   // the host and B only
    ASSERT_FALSE(atHost.empty());
    EXPECT_EQ(atHost[0].bytes, std::vector<uint8_t>(ask, ask + 2));
    EXPECT_EQ(BrtNet_GetMemberCount(host), 2);
    EXPECT_EQ(BrtNet_GetPendingCount(host), 0);
    BrtNet_Destroy(c);
}

TEST_F(BrtNetTest, ReliablePacketsArriveOnceAndInOrder)
{
    // All 300 go out with no receive step in between, so the driver has to queue them and keep
    // their order when it catches up.
    for (uint32_t i = 0; i < 300; ++i) {
        uint8_t p[5] = {'G'};
        // The running number sits in bytes 1 to 4, behind the leading 'G', and is read back from
        // the same place.
        ByteOrder_PutU32(p + 1, i);
        ASSERT_EQ(BrtNet_Send(host, p, sizeof p, &bAddress, 1), nullptr);
    }
    // Waiting for at least 300 and then requiring exactly 300 lets a duplicate delivered in the
    // last round fail the test instead of hanging the wait.
    ASSERT_TRUE(Pump([&] { return atB.size() >= 300; }));
    ASSERT_EQ(atB.size(), 300u);
    for (uint32_t i = 0; i < 300; ++i)
        EXPECT_EQ(ByteOrder_GetU32(atB[i].bytes.data() + 1), i);
}

TEST_F(BrtNetTest, SendRefusesBadLengthsAndStrangers)
{
    // One byte more than a payload may have. The calls below use the same buffer with length 0,
    // and with a permitted length of 4.
    uint8_t big[BRTNET_MAX_PAYLOAD + 1] = {'G'};
    EXPECT_NE(BrtNet_Send(a, big, sizeof big, nullptr, 0), nullptr);
    EXPECT_NE(BrtNet_Send(a, big, 0, nullptr, 0), nullptr);
    NetAddress stranger = aAddress;
    // Flipping bits with a nonzero mask gives an address that is sure to differ from A's. The
    // length sent to it is a good one, so the address alone can cause the refusal.
    stranger.bytes[4] ^= 0x55;
    EXPECT_NE(BrtNet_Send(host, big, 4, &stranger, 0), nullptr);
}

TEST_F(BrtNetTest, LeavingMemberIsReportedToTheOthers)
{
    BrtNet_Close(a);
    // A is closed and therefore left out of the servicing; the host and B must learn of it by
    // themselves.
    ASSERT_TRUE(Pump([&] { return !atHost.empty() && !atB.empty(); }, {host, b}));
    for (const std::vector<Packet>* box : {&atHost, &atB}) {
        ASSERT_EQ(box->size(), 1u);
        // The notice is one byte and says nothing of who left. That is told by the sender, which
        // is the leaver's address even when the news reaches B.
        EXPECT_EQ((*box)[0].bytes, std::vector<uint8_t>{NETWORK_PEER_LEFT});
        EXPECT_TRUE(SameAddress((*box)[0].from, aAddress));
    }
    EXPECT_EQ(BrtNet_GetMemberCount(host), 1);
    EXPECT_EQ(BrtNet_GetMemberCount(b), 1);
}

TEST_F(BrtNetTest, SilentMemberIsDroppedByTheHost)
{
    // The sessions' time is held and moves only with the rounds of servicing,
    // so a loaded machine does not silence B as well: B's hellos (every
    // 500 ms) keep it within the timeout, A falls silent.
    OsClock_SetManual(1);
    const uint32_t start = OsClock_GetTime();
    BrtNet_SetTimeout(host, 1500);
    // A stops servicing its session (as a killed process would).
    ASSERT_TRUE(Pump([&] { return !atHost.empty() && !atB.empty(); }, {host, b}));
    // Rounds fall on multiples of 2 ms from the start. If A is not yet dropped at 1500, the round
    // at 1502 is the first one past the timeout.
    EXPECT_LE(OsClock_GetTime() - start, 1502u);   // dropped as soon as the timeout has passed
    ASSERT_EQ(atHost.size(), 1u);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(BrtNet_GetMemberCount(host), 1);
    EXPECT_EQ(atHost[0].bytes, std::vector<uint8_t>{NETWORK_PEER_LEFT});
    EXPECT_TRUE(SameAddress(atHost[0].from, aAddress));
    EXPECT_TRUE(SameAddress(atB[0].from, aAddress));
    EXPECT_EQ(BrtNet_GetMemberCount(b), 1);
}

TEST_F(BrtNetTest, ListingAndDescriptionReachTheHost)
{
    const char desc[] = "mission=demo1";
    // The size includes the terminating zero, 14 bytes in all, and the same 14 must come back from
    // BrtNet_GetDesc.
    ASSERT_EQ(BrtNet_PostDesc(host, desc, sizeof desc), nullptr);
    // The host answers probes from its receive step, on a thread of its own here.
    bool stop = false;
    // BrtNet_List and BrtNet_GetDesc take no callback as BrtNet_Join does, so while they wait on
    // this thread something else must run the host. Until the thread is joined, the test itself
    // must not touch the host's session.
    std::thread service([&] {
        while (!stop) {
            ServiceJoinHost();
            OsClock_Sleep(1);
        }
    });
    char list[64];
    const char* listed = BrtNet_List(OS_UDP_LOOPBACK, port, NETWORK_APP_ID, list, sizeof list);
    uint8_t got[64];
    // Capacity on the way in, size of the description on the way out.
    uint32_t size = sizeof got;
    const char* described = BrtNet_GetDesc(OS_UDP_LOOPBACK, port, NETWORK_APP_ID, "Test Game", got, &size);
    stop = true;
    // Joined before any result is checked: a failing ASSERT returns at once, and destroying a
    // thread that is still joinable ends the whole program. That is why both results are stored
    // first.
    service.join();
    ASSERT_EQ(listed, nullptr);
    EXPECT_STREQ(list, "Test Game");
    // A second zero follows the name's own, so the list is a run of terminated strings closed by
    // an empty one.
    EXPECT_EQ(list[strlen(list) + 1], 0);
    ASSERT_EQ(described, nullptr);
    ASSERT_EQ(size, sizeof desc);
    EXPECT_EQ(std::memcmp(got, desc, sizeof desc), 0);
}

// ---- Malformed datagrams -------------------------------------------------------------

constexpr uint32_t kSession = 0xC0FFEE01;
constexpr uint32_t kHostIp = OS_UDP_LOOPBACK;
constexpr uint16_t kHostPort = 4000;

// Builds a datagram with the 11-byte header: four fixed bytes, the kind at 4, the session at 5 to
// 8, the sender's id at 9 and 10, then the body. The kinds used below are 1 probe, 3 join, 4
// welcome, 5 member list, 7 data, 8 ack and 9 hello.
std::vector<uint8_t> Datagram(uint8_t kind, uint32_t session, uint16_t sender, std::vector<uint8_t> body)
{
    std::vector<uint8_t> d = {'B', 'R', 'N', '1', kind, 0, 0, 0, 0, 0, 0};
    ByteOrder_PutU32(d.data() + 5, session);
    ByteOrder_PutU16(d.data() + 9, sender);
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// Seven bytes stand before the payload: the reliable flag, the sequence number at 1 to 4 and the
// payload length at 5 and 6. lengthDelta makes that length lie: with two payload bytes and a delta
// of 1 the field says 3.
std::vector<uint8_t> DataBody(uint8_t reliable, uint32_t seq, std::vector<uint8_t> payload, int lengthDelta = 0)
{
    std::vector<uint8_t> b(7);
    b[0] = reliable;
    ByteOrder_PutU32(b.data() + 1, seq);
    ByteOrder_PutU16(b.data() + 5, uint32_t(int(payload.size()) + lengthDelta));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A join body has 56 bytes: the application id in the first 16, padded with zeros, the nonce at
// 16, the cookie at 20, and 32 bytes left zero. An id of 16 characters or more is cut and has no
// terminator.
std::vector<uint8_t> JoinBody(const char* app, uint32_t nonce = 0, uint32_t cookie = 0)
{
    std::vector<uint8_t> b(16 + 4 + 4 + 32, 0);
    std::memcpy(b.data(), app, std::min<size_t>(strlen(app), 16));
    ByteOrder_PutU32(b.data() + 16, nonce);
    ByteOrder_PutU32(b.data() + 20, cookie);
    return b;
}

// A joined member (the test's datagrams come from its endpoint) in a session
// hosted without a socket; the member's id is 2.
class BrtNetReceiveTest : public ::testing::Test {
protected:
    BrtNetSession* s = BrtNet_Create();
    const uint32_t memberIp = 0x7F000002;
    const uint16_t memberPort = 5000;

    void SetUp() override
    {
        // The 1 makes this session a host; the member list test passes 0 to play a member.
        BrtNet_SetUpForTest(s, 1, kSession, kHostIp, kHostPort);
        ASSERT_EQ(Join(memberIp, memberPort, 7), 0);
        ASSERT_EQ(BrtNet_GetMemberCount(s), 1);
    }

    // A join from an endpoint that echoes the cookie it was given.
    int Join(uint32_t ip, uint16_t port, uint32_t nonce)
    {
        // A joiner knows neither the session nor an id yet, so both header fields are 0. The
        // cookie is asked of the session directly, in place of the exchange a real joiner goes
        // through.
        auto join = Datagram(3, 0, 0, JoinBody(NETWORK_APP_ID, nonce, BrtNet_CookieFor(s, ip, port, nonce)));
        // A result of 0 says only that the datagram was not dropped as malformed. Whether it made
        // a member has to be read from the member count, as a join with a wrong cookie also gives
        // 0.
        return BrtNet_HandleDatagram(s, join.data(), uint32_t(join.size()), ip, port);
    }
    void TearDown() override { BrtNet_Destroy(s); }

    // Drains the session and returns how many packets were waiting. It is also a receive step, so
    // the timing tests call it just to let the session act on the time that has passed.
    uint32_t Waiting()
    {
        uint32_t count = 0;
        for (;;) {
            uint8_t buffer[BRTNET_MAX_PAYLOAD];
            uint32_t length = sizeof buffer;
            BrtNet_Receive(s, buffer, &length, nullptr);
            if (length == 0)
                return count;
            ++count;
        }
    }
};

TEST_F(BrtNetReceiveTest, SoundDataIsTakenAndEveryMalformedDatagramDropped)
{
    // The sound datagram is proved to be taken first; otherwise the cases below could be refused
    // for a reason they all share.
    auto good = Datagram(7, kSession, 2, DataBody(0, 0, {'G', 1, 2}));
    ASSERT_EQ(BrtNet_HandleDatagram(s, good.data(), uint32_t(good.size()), memberIp, memberPort), 0);
    EXPECT_EQ(Waiting(), 1u);

    std::vector<uint8_t> tooLong(BRTNET_MAX_PAYLOAD + 1, 'G');
    auto badMagic = good;
    badMagic[3] = '2';
    // Each case spoils one thing and keeps the rest plausible. The member list, for example, has
    // the right size for one entry (a count and 8 bytes) and is refused because the receiver is
    // the host.
    struct Case {
        const char* what;
        std::vector<uint8_t> d;
        uint32_t ip;
        uint16_t port;
    } cases[] = {
        {"shorter than a header", {'B', 'R', 'N', '1', 7}, memberIp, memberPort},
        {"wrong magic", badMagic, memberIp, memberPort},
        {"unknown kind", Datagram(77, kSession, 2, {}), memberIp, memberPort},
        {"other session", Datagram(7, kSession + 1, 2, DataBody(0, 0, {'G'})), memberIp, memberPort},
        {"stranger's data", Datagram(7, kSession, 2, DataBody(0, 0, {'G'})), memberIp, uint16_t(memberPort + 1)},
        {"sender id not the endpoint's", Datagram(7, kSession, 3, DataBody(0, 0, {'G'})), memberIp, memberPort},
        {"length beyond the datagram", Datagram(7, kSession, 2, DataBody(0, 0, {'G', 1}, 1)), memberIp, memberPort},
        {"length short of the datagram", Datagram(7, kSession, 2, DataBody(0, 0, {'G', 1}, -1)), memberIp,
         memberPort},
        {"empty payload", Datagram(7, kSession, 2, DataBody(0, 0, {})), memberIp, memberPort},
        {"payload too long", Datagram(7, kSession, 2, DataBody(0, 0, tooLong)), memberIp, memberPort},
        {"reliable flag not 0 or 1", Datagram(7, kSession, 2, DataBody(2, 0, {'G'})), memberIp, memberPort},
        {"member list to the host", Datagram(5, kSession, 2, {1, 1, 0, 0, 0, 0, 0, 0, 0}), memberIp, memberPort},
        {"join for another game", Datagram(3, 0, 0, JoinBody("OTHER-GAME")), 0x7F000003, 6000},
        {"join of a wrong size", Datagram(3, 0, 0, {1, 2, 3}), 0x7F000003, 6000},
        {"probe shorter than its reply", Datagram(1, 0, 0, JoinBody(NETWORK_APP_ID)), 0x7F000003, 6000},
        {"welcome to a host", Datagram(4, kSession, 1, std::vector<uint8_t>(12)), memberIp, memberPort},
        {"ack of a wrong size", Datagram(8, kSession, 2, {1, 2}), memberIp, memberPort},
        {"hello with a body", Datagram(9, kSession, 2, {1}), memberIp, memberPort},
    };
    // A refused datagram must return 1, raise the dropped count by exactly one and leave nothing
    // for the game to receive.
    for (const Case& c : cases) {
        uint32_t before = BrtNet_GetDroppedCount(s);
        EXPECT_EQ(BrtNet_HandleDatagram(s, c.d.data(), uint32_t(c.d.size()), c.ip, c.port), 1) << c.what;
        EXPECT_EQ(BrtNet_GetDroppedCount(s), before + 1) << c.what;
        EXPECT_EQ(Waiting(), 0u) << c.what;
    }
    EXPECT_EQ(BrtNet_GetMemberCount(s), 1);
}

TEST_F(BrtNetReceiveTest, ReliableDataIsTakenOnceInOrder)
{
    auto p0 = Datagram(7, kSession, 2, DataBody(1, 0, {'G', 0}));
    auto p1 = Datagram(7, kSession, 2, DataBody(1, 1, {'G', 1}));
    // Ahead of its turn: not taken (it comes again); a repeat: not taken twice.
    EXPECT_EQ(BrtNet_HandleDatagram(s, p1.data(), uint32_t(p1.size()), memberIp, memberPort), 0);
    EXPECT_EQ(Waiting(), 0u);
    // The first p0 is taken and makes 1 the next number due; its repeat is ignored. The first p1
    // is then in turn and taken, its repeat ignored, which leaves two packets.
    for (const auto* p : {&p0, &p0, &p1, &p1})
        BrtNet_HandleDatagram(s, p->data(), uint32_t(p->size()), memberIp, memberPort);
    EXPECT_EQ(Waiting(), 2u);
}

TEST_F(BrtNetReceiveTest, OnlyAJoinEchoingItsEndpointsCookieMakesAMember)
{
    const uint32_t ip = 0x7F000005;
    const uint16_t port = 7000;
    const uint32_t nonce = 99;
    // The cookie is bound to the address, the port and the nonce together. The middle cases take a
    // genuine cookie for an endpoint or join that differs in one of the three.
    struct Case {
        const char* what;
        uint32_t cookie;
        uint32_t ip;
        uint16_t port;
        uint32_t nonce;
    } cases[] = {
        {"no cookie", 0, ip, port, nonce},
        {"another endpoint's cookie", BrtNet_CookieFor(s, ip, uint16_t(port + 1), nonce), ip, port, nonce},
        {"another machine's cookie", BrtNet_CookieFor(s, ip + 1, port, nonce), ip, port, nonce},
        {"another join's cookie", BrtNet_CookieFor(s, ip, port, nonce + 1), ip, port, nonce},
        {"a guess", 0x12345678, ip, port, nonce},
    };
    for (const Case& c : cases) {
        auto join = Datagram(3, 0, 0, JoinBody(NETWORK_APP_ID, c.nonce, c.cookie));
        EXPECT_EQ(BrtNet_HandleDatagram(s, join.data(), uint32_t(join.size()), c.ip, c.port), 0) << c.what;
        EXPECT_EQ(BrtNet_GetMemberCount(s), 1) << c.what;
    }
    EXPECT_EQ(Join(ip, port, nonce), 0);
    EXPECT_EQ(BrtNet_GetMemberCount(s), 2);
    // Two are pending because nothing in this test admits the fixture's member, so it waits along
    // with the new one.
    EXPECT_EQ(BrtNet_GetPendingCount(s), 2);
}

TEST_F(BrtNetReceiveTest, JoinsWaitingForTheGameAreFewAndGoUnlessAdmitted)
{
    OsClock_SetManual(1);
    OsClock_SetTime(50000);
    // No member here ever sends anything, so the silence timeout is put far out of reach; what
    // removes members is then the refusal or the admit time.
    BrtNet_SetTimeout(s, 1000000);
    BrtNet_SetAdmitTime(s, 5000);
    // The member of the fixture is admitted (the game spoke to it); then as
    // many machines as may wait join, and one more is told to try later.
    NetAddress member = BrtNet_AddressOf(2, kSession);
    const uint8_t hi[] = {'G', 1};
    // A plain packet admits as well as a reliable one.
    ASSERT_EQ(BrtNet_Send(s, hi, sizeof hi, &member, 0), nullptr);
    EXPECT_EQ(BrtNet_GetPendingCount(s), 0);
    for (uint32_t i = 0; i < BRTNET_MAX_PENDING; ++i)
        ASSERT_EQ(Join(0x7F000010 + i, 8000, i + 1), 0);
    EXPECT_EQ(BrtNet_GetPendingCount(s), int(BRTNET_MAX_PENDING));
    // The join over the limit is answered and not counted as malformed, but makes no member: the
    // count stays at the admitted one plus the waiting ones.
    ASSERT_EQ(Join(0x7F000030, 8000, 77), 0);
    EXPECT_EQ(BrtNet_GetMemberCount(s), int(1 + BRTNET_MAX_PENDING));
    // The game refuses the first of them: it goes after a moment; the others
    // go when their time to be admitted has run out; the admitted one stays.
    NetAddress first = BrtNet_AddressOf(3, kSession);
    EXPECT_EQ(BrtNet_DeletePlayer(s, &first), nullptr);
    OsClock_Advance(1500);
    Waiting();
    EXPECT_EQ(BrtNet_GetMemberCount(s), int(BRTNET_MAX_PENDING));
    // 1500 and 4000 make 5500 ms since the joins, past the 5000 allowed. At the first check only
    // 1500 had gone, so only the refused machine was missing.
    OsClock_Advance(4000);
    Waiting();
    EXPECT_EQ(BrtNet_GetMemberCount(s), 1);
    EXPECT_EQ(BrtNet_GetPendingCount(s), 0);
    // Room again.
    ASSERT_EQ(Join(0x7F000030, 8000, 78), 0);
    EXPECT_EQ(BrtNet_GetPendingCount(s), 1);
    // This fixture's TearDown leaves the clock alone, so the test has to release it for those that
    // follow.
    OsClock_SetManual(0);
}

TEST(BrtNetMembersTest, MemberListsFromTheHostAreChecked)
{
    BrtNetSession* s = BrtNet_Create();
    BrtNet_SetUpForTest(s, 0, 0, kHostIp, kHostPort);
    // The welcome (nonce 0x1234) makes this machine member 5 of the session.
    std::vector<uint8_t> welcome(12);
    // The nonce takes bytes 0 to 3 and the id given to this machine bytes 4 and 5; the rest stays
    // zero.
    ByteOrder_PutU32(welcome.data(), 0x1234);
    ByteOrder_PutU16(welcome.data() + 4, 5);
    auto w = Datagram(4, kSession, 1, welcome);
    ASSERT_EQ(BrtNet_HandleDatagram(s, w.data(), uint32_t(w.size()), kHostIp, kHostPort), 0);
    // The driver opens the session once welcomed; the test does the same.
    auto list = [](std::vector<std::array<uint32_t, 3>> entries, int countDelta = 0) {
        // A list body is a count byte and then 8 bytes for each entry: id, address, port.
        // countDelta falsifies the count alone, so two entries can claim to be three or one.
        std::vector<uint8_t> b = {uint8_t(int(entries.size()) + countDelta)};
        for (auto& e : entries) {
            uint8_t x[8];
            ByteOrder_PutU16(x, e[0]);
            ByteOrder_PutU32(x + 2, e[1]);
            ByteOrder_PutU16(x + 6, e[2]);
            b.insert(b.end(), x, x + 8);
        }
        return Datagram(5, kSession, 1, b);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> d;
        uint32_t ip;
    } cases[] = {
        {"from a member, not the host", list({{1, kHostIp, kHostPort}, {5, 9, 9}}), 0x7F000009},
        {"count beyond the entries", list({{1, kHostIp, kHostPort}, {5, 9, 9}}, 1), kHostIp},
        {"count short of the entries", list({{1, kHostIp, kHostPort}, {5, 9, 9}}, -1), kHostIp},
        {"host not first", list({{5, 9, 9}, {1, kHostIp, kHostPort}}), kHostIp},
        {"this machine not listed", list({{1, kHostIp, kHostPort}, {6, 9, 9}}), kHostIp},
        {"an id twice", list({{1, kHostIp, kHostPort}, {5, 9, 9}, {5, 8, 8}}), kHostIp},
        {"id 0", list({{1, kHostIp, kHostPort}, {5, 9, 9}, {0, 8, 8}}), kHostIp},
    };
    // Set up and welcomed afresh, so the cases start from a session that knows only the host.
    BrtNet_SetUpForTest(s, 0, 0, kHostIp, kHostPort);
    ASSERT_EQ(BrtNet_HandleDatagram(s, w.data(), uint32_t(w.size()), kHostIp, kHostPort), 0);
    for (const Case& c : cases) {
        uint32_t before = BrtNet_GetDroppedCount(s);
        BrtNet_HandleDatagram(s, c.d.data(), uint32_t(c.d.size()), c.ip, kHostPort);
        EXPECT_EQ(BrtNet_GetDroppedCount(s), before + 1) << c.what;
        EXPECT_EQ(BrtNet_GetMemberCount(s), 1) << c.what;   // the host only
    }
    auto sound = list({{1, kHostIp, kHostPort}, {5, 9, 9}, {7, 8, 8}});
    EXPECT_EQ(BrtNet_HandleDatagram(s, sound.data(), uint32_t(sound.size()), kHostIp, kHostPort), 0);
    // Three entries make two members, the host and 7, because this machine's own entry 5 is not
    // counted.
    EXPECT_EQ(BrtNet_GetMemberCount(s), 2);
    BrtNet_Destroy(s);
}

}  // namespace
