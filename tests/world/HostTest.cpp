// The host's traffic: the server's requests, the object database's dispatch
// of class-0 records, the critical state and the scores, on one machine that
// hosts a peer (client 3), and between two linked routers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/world/FakeNet.h"
#include "tests/world/WorldFixture.h"
#include "core/Math.h"
#include "world/DbmDispatch.h"
#include "world/DbmScore.h"
#include "world/HostHooks.h"
#include "world/Server.h"

using namespace worldtest;

namespace {

// What the neighbours were asked to do.
struct Calls {
    std::vector<std::string> created;       // createObject item names
    std::vector<std::string> fromItem;      // createActorFromItem names
    std::vector<StartPosition> spawns;
    std::vector<int> states;                // setGameState
    std::vector<std::string> started;       // startGame
    std::vector<std::string> cheats;
    std::vector<std::string> namedSounds;
    std::vector<std::string> shown;         // showStringColor
    std::vector<int> messages;              // showMessage
    std::vector<uint32_t> effects;          // spawnEffect kinds
    // Order counts here: the tests compare the whole list, so it shows which code reached the
    // logic first as well as which codes did. A permission ask, for example, must show up as the
    // permission code followed by LOGIC_MSG_NETWORK.
    std::vector<intptr_t> logicCalls;       // words[1] of the test logic
    int soundsAtActor = 0;
    // Holds just the last value passed to setGameOptions, so a call that passes 0 looks the same
    // as no call.
    uint32_t options = 0;
    // Backs both the getter and the setter hook, so flags the server sets can be read back by it
    // later in the same test.
    uint32_t cheatFlags = 0;
};
// The hook lambdas capture nothing, so whatever they record or return has to go through globals
// such as this one. They outlive a single test, which is why SetUp puts each back to its starting
// value.
Calls calls;
// Read through a hook at the time of the call, so a test may change it, or the settings below, in
// mid-run without installing the hook tables again.
int gameKind = 1;
int gameClass = 0;
int killLimit = 0;
int timeLimit = 0;
const char* password = "";
int maxPlayers = 0;
std::vector<uint32_t> randoms;   // the server's random numbers, in order; 0 once used up
// Position of the next number in randoms. A test that refills the list after numbers were drawn
// from it must also set this to 0, or the new list is read from the middle.
size_t randomAt;

// Running past the end gives 0 instead of failing, so a test that leaves the list empty still gets
// a fixed result: each draw is 0.
uint32_t NextRandom(void) { return randomAt < randoms.size() ? randoms[randomAt++] : 0; }

// Stands in for both creation hooks. createObject passes nid 0, while createActorFromItem passes
// the number it was given. Both return this actor to their caller, so the code under test works on
// a real actor with a position and a sector, and a failed allocation reaches it as null.
Actor* MakeAt(const char* name, Sector* sector, const float pos[3], uint32_t nid)
{
    Actor* a = Actor_NewWithNID(nid);
    if (!a)
        return nullptr;
    // The item name is what the tests use to tell a base from a flag, as with "bfbase". A name
    // longer than the field is cut short and stays terminated.
    std::snprintf(a->itemName, sizeof a->itemName, "%s", name);
    Actor_SetPosition(a, pos[0], pos[1], pos[2], sector);
    return a;
}

// Builds the table of neighbour functions that SetUp installs. costumeName is not filled in here;
// the two tests that need actor records to go out with a costume add it to a copy of the installed
// table.
HostHooks TestHooks()
{
    HostHooks h{};
    // Stays 1 whatever happens, because setGameState below only records its argument. A level that
    // was ended therefore still reports the same state, and a second end request has to be held
    // back by something other than the state.
    h.gameState = [] { return 1; };
    h.setGameState = [](int state, int) { calls.states.push_back(state); };
    h.joinPassword = [] { return password; };
    h.maxPlayers = [] { return maxPlayers; };
    h.killLimit = [] { return killLimit; };
    h.timeLimit = [] { return timeLimit; };
    h.setGameOptions = [](uint32_t bits) { calls.options = bits; };
    h.cheatFlags = [] { return calls.cheatFlags; };
    h.setCheatFlags = [](uint32_t f) { calls.cheatFlags = f; };
    h.startGame = [](const char* name) { calls.started.push_back(name); };
    h.spawnPlayer = [](const StartPosition* p) { calls.spawns.push_back(*p); };
    h.feedCheatText = [](const char* t) { calls.cheats.push_back(t); };
    // Objects made through this hook go into calls.created, those made through createActorFromItem
    // into calls.fromItem. The flag tests rely on the split: a host creates its flags here, while
    // a machine that receives ServerCritical makes its copies through the other hook.
    h.createObject = [](const char* name, Sector* s, const float pos[3], uint32_t, uint32_t) {
        calls.created.push_back(name);
        return MakeAt(name, s, pos, 0);
    };
    h.createActorFromItem = [](const char* name, Sector* s, const float pos[3], int, uint32_t nid, uint32_t) {
        calls.fromItem.push_back(name);
        return MakeAt(name, s, pos, nid);
    };
    h.spawnEffect = [](uint32_t kind, Sector*, const float*, int32_t) { calls.effects.push_back(kind); };
    h.showStringColor = [](const char* t, int, int) { calls.shown.push_back(t); };
    h.showMessage = [](int n) { calls.messages.push_back(n); };
    // Puts the number into the text, so a test can tell which string was looked up: the chat line
    // "~5121" must come out as "text 5121".
    h.getText = [](int n, char* out, uint32_t cap) {
        std::snprintf(out, cap, "text %d", n);
        return 0;
    };
    h.playSoundAtActor = [](WorldSound, Actor*, int, int, int) { ++calls.soundsAtActor; };
    h.playNamedSoundAtActor = [](const char* n, Actor*, int, int, int) { calls.namedSounds.push_back(n); };
    return h;
}

// SetUp registers this under the name "TestLogic", and a test attaches it with Actor_SetLogic. It
// records only the message code, so a test sees that a message arrived and in what order, but not
// its other words.
int32_t TestLogic(int32_t, intptr_t* words)
{
    calls.logicCalls.push_back(words[1]);
    return 0;
}

// The validity test comes first and && stops there when it fails, so logicClass is not read
// through a pointer to an actor that is gone. A valid actor counts as playing unless its lobby bit
// is set.
int ActorIsPlaying(void* a)
{
    auto* actor = static_cast<Actor*>(a);
    return Actor_IsValid(actor) && !(actor->logicClass & LC_IN_LOBBY);
}

// The records of a type among the packets this machine sent.
std::vector<std::vector<uint8_t>> SentOfType(uint32_t type)
{
    std::vector<std::vector<uint8_t>> out;
    // Byte 0 of a packet is the marker and the record starts at byte 1. Requiring more than
    // NETMSG_HEADER_SIZE bytes means the marker and a whole header are present before the type is
    // read. The copies leave the marker out, so they can go straight to the NetMsg_Get and
    // NetMsg_Break functions. Records inside a multiplex packet are not unpacked: such a packet
    // counts only under its own type.
    for (const SentPacket& p : sent)
        if (p.bytes.size() > NETMSG_HEADER_SIZE && NetMsg_GetType(p.bytes.data() + 1) == type)
            out.emplace_back(p.bytes.begin() + 1, p.bytes.end());
    return out;
}

// Fixture with a running server, dispatcher and score table on top of the WorldFixture level. This
// machine is client 1 and its peer is client 3. Records and requests wait in queues, so a test
// delivers them, calls Server_ProcessRequests or Dbm_ProcessRequests, and only then checks the
// result. An answer from the server to this machine needs both calls, in that order.
class HostTest : public WorldFixture {
protected:
    // The base fixture goes first because the rest builds on its level and router. The hook tables
    // are installed before the server starts, so no server code runs with the tables of an earlier
    // test. The failure checks on start-up are fatal: the tests make no sense without a server.
    void SetUp() override
    {
        WorldFixture::SetUp();
        // From here to randomAt the globals of this file return to their defaults, since
        // googletest makes a new fixture object for each test but leaves globals alone.
        calls = Calls{};
        gameKind = 1;
        gameClass = 0;
        killLimit = timeLimit = maxPlayers = 0;
        password = "";
        randoms.clear();
        randomAt = 0;
        WorldHooks w{};
        w.gameKind = [] { return gameKind; };
        w.gameClass = [] { return gameClass; };
        WorldHooks_Set(&w);
        HostHooks hooks = TestHooks();
        HostHooks_Set(&hooks);
        RouterHooks rh{};
        rh.isPlaying = ActorIsPlaying;
        rh.clearClientScore = Dbm_ClearClientScore;
        rh.addClient = [](uint32_t c) { Dbm_AddClient(c); };
        Router_SetHooks(&rh);
        Dbm_AddClient(3);   // the peer joined before the hooks were set
        Dbm_SetDispatchServices(&services);
        Dbm_ResetDispatch();
        Dbm_ResetScores();
        ASSERT_EQ(Server_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Server_SysStartup(), 0);
        // Opening and then resetting is how a fresh level begins. Tests that loop over several
        // set-ups repeat this pair for each one.
        Server_SysOpen();
        Server_ResetGame();
        // Two separate sources of chance are pinned down: the server draws from the randoms list,
        // the math library from a fixed seed. The blue base test holds the first still and varies
        // the second.
        Server_SetRandom(NextRandom, nullptr);
        Math_SetRandomState(MATH_RANDOM_SEED);
        CmmEng_AddFunc("TestLogic", TestLogic, 0);
    }
    // Undoes SetUp. Requests still queued are thrown away before the server shuts down, the hooks
    // are taken out once the server no longer runs, and the base fixture, on which the others
    // rest, goes last.
    void TearDown() override
    {
        Server_DiscardRequests();
        Server_SysShutdown();
        Server_SysTerminate();
        Server_SetRandom(nullptr, nullptr);
        HostHooks_Set(nullptr);
        Router_SetHooks(nullptr);
        Dbm_SetDispatchServices(nullptr);
        WorldFixture::TearDown();
    }

    // Queues a record as if it arrived from the machine its source names (a
    // join request from the address it carries); this machine's own records
    // are posted to its own queue.
    static int Deliver(NetMessage* m, MsgAddress dest, uint32_t source, uint32_t target)
    {
        // The three fields are written over whatever the Make function left there, so a test can
        // claim any sender. The result is 0 for a record that was accepted and 1 for one refused
        // on arrival; tests that expect a refusal call this directly instead of Receive.
        NetMsg_SetDest(m->bytes, dest);
        NetMsg_SetSource(m->bytes, source);
        NetMsg_SetTarget(m->bytes, target);
        // The client number sits above the low 11 bits of an address: 0x800 is client 1, this
        // machine, and takes the queue, while 3 << 11 is client 3 and goes on as a packet. The
        // queue address keeps the class and object of dest but takes the client from the source. A
        // join request stays out of this branch whatever source it carries, because its sender is
        // known by its network address and not by a client number.
        if (NetMsg_GetType(m->bytes) != MSG_RequestClientID &&
            NetMsg_AddressClient(source) == uint32_t(Router_GetOwnClientID()))
            return Router_PostMessage(NetMsg_MakeAddress(NetMsg_AddressClass(dest), NetMsg_AddressClient(source),
                                                         NetMsg_AddressObject(dest)),
                                      NetMsg_GetType(m->bytes), m->bytes, uint16_t(m->size));
        // A packet is one marker byte followed by the record, so the record is copied to offset 1.
        // SentOfType takes the same byte off again.
        std::vector<uint8_t> packet(1 + m->size);
        packet[0] = NETMSG_PACKET_MARKER;
        std::memcpy(packet.data() + 1, m->bytes, m->size);
        // The router is told which address the packet came from, and that has to fit the claimed
        // source. A join request carries its address right after the header. For other records it
        // is looked up in the client table, so the source must be a client that already has an
        // entry, such as 3, or 4 once a test has assigned it.
        const uint8_t* from = NetMsg_GetType(m->bytes) == MSG_RequestClientID
                                  ? m->bytes + NETMSG_HEADER_SIZE
                                  : Router_GetClient(NetMsg_AddressClient(source))->address;
        return Router_ReceivePacket(packet.data(), uint32_t(packet.size()), from);
    }
    // A void wrapper, because the ASSERT macros can only be used in functions that return nothing.
    // A failure here marks the test as failed and leaves this helper, but the test body carries
    // on.
    static void Receive(NetMessage* m, MsgAddress dest, uint32_t source, uint32_t target)
    {
        ASSERT_EQ(Deliver(m, dest, source, target), 0);
    }

    // Each row is sector, x, y, z; the sector travels as a float so that a row fits one array. The
    // queued additions are processed before returning, so the table is complete when the caller
    // asks for a start. Anything else waiting in the server's queue is handled at the same time.
    void AddStarts(const std::vector<std::array<float, 4>>& starts)
    {
        for (const auto& s : starts) {
            StartPosition p{uint32_t(s[0]), s[1], s[2], s[3], 0, 0, 0};
            Server_AddStartPosition(&p);
        }
        Server_ProcessRequests();
    }

    // A player actor of a client, registered as the client's actor.
    Actor* Player(uint32_t client, uint32_t object, int sector, float x)
    {
        // The object number fills the low 11 bits: client 3 with object 1 gives 3 << 11 | 1 =
        // 6145.
        Actor* a = Actor_NewWithNID(client << 11 | object);
        a->logicClass = LC_PLAYER;
        Actor_SetPosition(a, x, 0, 5, S(sector));
        Actor_AddPlayer(a);
        // Scores and flag carriers are looked up through the client's entry, so an actor that is
        // not registered here does not count as that client's player. The client must already have
        // an entry.
        Router_GetClient(client)->pActor = a;
        return a;
    }
};

// ---- Local game through the queues -------------------------------------------------------

TEST_F(HostTest, ALocalGameSpawnsAtEntryZeroAndEndsItsLevel)
{
    AddStarts({{1, 12, 0, 4}, {0, 3, 0, 3}});
    ASSERT_EQ(Server_GetStartCount(), 2);
    // One request makes a round trip: the server takes it from its queue and posts a start record,
    // and the dispatcher then turns that record into the spawn. Leaving out either Process call
    // would leave calls.spawns empty.
    Server_RequestStartPosition(0);
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    ASSERT_EQ(calls.spawns.size(), 1u);
    EXPECT_EQ(calls.spawns[0].sectorId, 1u);
    EXPECT_EQ(calls.spawns[0].x, 12.0f);
    EXPECT_NE(Server_GetGameStartTime(), 0u);

    Server_RequestEndLevel();
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.states, std::vector<int>{2});
    // A second request within 10 s does nothing.
    OsClock_Advance(5000);
    Server_RequestEndLevel();
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.states.size(), 1u);
}

// The quiet window after a level's end belongs to that level: the next level
// (a pushed one, or the game popped back after it) ends when it asks, even
// within ten seconds.
TEST_F(HostTest, ALevelOpenedSoonAfterAnEndStillEndsWhenItAsks)
{
    Server_RequestEndLevel();
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    ASSERT_EQ(calls.states, std::vector<int>{2});
    Server_SysClose();
    Server_SysOpen();
    OsClock_Advance(2000);
    // Only 2 s have gone by since the first end, so this request would be dropped if closing and
    // opening had not cleared the time of that end.
    Server_RequestEndLevel();
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.states, (std::vector<int>{2, 2}));
    // Within the new level the window holds again.
    OsClock_Advance(2000);
    Server_RequestEndLevel();
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.states.size(), 2u);
}

// Seventeen additions are one more than fits, and the extra one is dropped without disturbing the
// count. Setting a position afterwards overwrites entry 0 in place, so the count stays at 16. The
// x values repeat after eight entries and stay within 11 to 18.
TEST_F(HostTest, TheStartTableHoldsSixteenAndSetReplacesEntryZero)
{
    std::vector<std::array<float, 4>> many;
    for (int i = 0; i < 17; ++i)
        many.push_back({1, float(11 + i % 8), 0, 2});
    AddStarts(many);
    EXPECT_EQ(Server_GetStartCount(), 16);
    StartPosition p{2, 21, 1, 2, 0, 0, 0};
    Server_SetStartPosition(&p);
    Server_ProcessRequests();
    EXPECT_EQ(Server_GetStartPosition(0)->sectorId, 2u);
    EXPECT_EQ(Server_GetStartCount(), 16);
}

// A start record with sector and position all zero means there is no place to start. The second
// row uses negative zero, which equals zero as a number but has different bits, so comparing the
// raw bytes would wrongly spawn it. A single value other than zero, whether x = 1 or sector 3, is
// enough for a spawn.
TEST_F(HostTest, StartHereOfAllZerosEndsTheGameAndOneWithAPositionSpawns)
{
    struct Row {
        StartPosition position;
        bool spawns;
    } rows[] = {
        {{0, 0, 0, 0, 0, 0, 0}, false},
        {{0, -0.0f, 0, -0.0f, 0, 0, 0}, false},
        {{0, 1, 0, 0, 0, 0, 0}, true},
        {{3, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Row& row : rows) {
        calls = Calls{};
        printed.clear();
        Receive(NetMsg_MakeDbmStartHere(&row.position), 0x800, 0x100800, 0x800);
        Dbm_ProcessRequests();
        EXPECT_EQ(calls.spawns.size(), row.spawns ? 1u : 0u) << row.position.x;
        EXPECT_EQ(calls.states, row.spawns ? std::vector<int>{} : std::vector<int>{8});
        // Both sides are bools, so this demands the error line for the rows that do not spawn and
        // its absence for those that do.
        EXPECT_EQ(printed.find("Invalid start position") != std::string::npos, !row.spawns);
    }
}

// With nothing in the table the server still answers, using an all-zero position. The dispatcher
// then treats that as an invalid start and asks for state 8, so the requester leaves the game
// instead of waiting.
TEST_F(HostTest, AnEmptyStartTableAnswersZerosOnTheNetworkHost)
{
    gameKind = 5;
    gameClass = 5;
    Server_RequestStartPosition(0);
    Server_ProcessRequests();
    EXPECT_NE(printed.find("Server_ProcessRequests: No start positions found!\n"), std::string::npos);
    Dbm_ProcessRequests();
    EXPECT_TRUE(calls.spawns.empty());
    EXPECT_EQ(calls.states, std::vector<int>{8});
}

TEST_F(HostTest, ABaseClassStartRequestWithoutALevelIsLeftForTheNextAsk)
{
    // Capture the flag and the document game place their bases in the
    // running level: a request that comes before it runs gets no answer
    // (the requester asks again), never the all-zero answer that would
    // send it out of the game.
    static bool running;
    // A copy of the installed hooks with one entry changed, so gameKind and gameClass keep
    // working. The flag it reads is static because a lambda without captures cannot reach an
    // ordinary local variable.
    WorldHooks w = *WorldHooks_Get();
    w.gameFlags = [] { return running ? 0x20u : 0u; };
    WorldHooks_Set(&w);
    gameKind = 5;
    for (int cls : {1, 4}) {
        gameClass = cls;
        Server_SysOpen();
        Server_ResetGame();
        calls = Calls{};
        sent.clear();
        AddStarts({{1, 12, 0, 4}, {1, 16, 0, 4}});
        running = false;
        Server_RequestStartPosition(0);
        Server_ProcessRequests();
        Dbm_ProcessRequests();
        EXPECT_TRUE(calls.spawns.empty()) << cls;
        EXPECT_TRUE(calls.states.empty()) << cls;
        EXPECT_TRUE(calls.created.empty()) << cls;
        running = true;
        // A new request is needed because the first was dropped and not kept in the queue. That is
        // why exactly one spawn follows and not two.
        Server_RequestStartPosition(0);
        Server_ProcessRequests();
        Dbm_ProcessRequests();
        EXPECT_EQ(calls.spawns.size(), 1u) << cls;
        EXPECT_FALSE(calls.created.empty()) << cls;
    }
}

// ---- Capture the flag ---------------------------------------------------------------------

TEST_F(HostTest, TheBlueBaseIsAmongTheFarthestEntriesAndNeverMissing)
{
    gameKind = 5;
    gameClass = 1;
    // Each row gives the number of start entries and the entries the blue base may take. With
    // eight entries the distances from entry 0 are 0 to 7, and the three farthest, 5, 6 and 7, are
    // allowed.
    struct Row {
        int count;
        std::vector<int> allowed;
    } rows[] = {
        {8, {5, 6, 7}},   // entries at x = 11..18 from the red base at entry 0
        {2, {1}},
        {1, {0}},         // nothing lies away: the red base's entry stands in
    };
    for (const Row& row : rows) {
        // The choice among the far entries is random, so several seeds are tried and the result is
        // checked against the allowed set instead of one fixed index.
        for (uint32_t seed = 0; seed < 6; ++seed) {
            Server_SysOpen();
            Server_ResetGame();
            // The server's draw of 0 puts the red base at entry 0, which the distances in the
            // table above depend on. The index goes back to 0 with it, as the previous round may
            // have used up the list.
            randoms = {0};
            randomAt = 0;
            Math_SetRandomState(MATH_RANDOM_SEED + seed);
            std::vector<std::array<float, 4>> starts;
            for (int i = 0; i < row.count; ++i)
                starts.push_back({1, float(11 + i), 0, 5});
            AddStarts(starts);
            Server_RequestStartPosition(2);
            Server_ProcessRequests();
            EXPECT_EQ(Server_GetBaseIndex(1), 0);
            int blue = Server_GetBaseIndex(2);
            EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), blue), row.allowed.end())
                << row.count << " positions gave " << blue;
            Dbm_ProcessRequests();
            ASSERT_FALSE(calls.spawns.empty());
            // Entry i lies at x = 11 + i, so the spawn position tells which entry was used: start
            // kind 2 must land on the blue base. The spawn list is not cleared between rounds,
            // hence the look at its last element.
            EXPECT_EQ(calls.spawns.back().x, float(11 + blue));
        }
    }
}

TEST_F(HostTest, CaptureTheFlagCreatesFlagsAndBasesAndTheHostCopiesItsPointers)
{
    gameKind = 5;
    gameClass = 1;
    // Entry 0 becomes the red base, and both other entries count as away from it. The blue base
    // may thus stand at x = 18 or x = 12, which is why the check below only rules out x = 2.
    AddStarts({{0, 2, 0, 2}, {1, 18, 0, 8}, {1, 12, 0, 2}});
    randoms = {0, 0};
    Server_RequestStartPosition(1);
    Server_ProcessRequests();
    EXPECT_EQ(calls.created, (std::vector<std::string>{"rfbase", "grflag", "bfbase", "gbflag"}));
    const CriticalState* s = Server_GetCriticalState();
    ASSERT_TRUE(s->pRedFlag && s->pBlueFlag && s->pRedBase && s->pBlueBase);
    EXPECT_STREQ(s->pBlueBase->itemName, "bfbase");
    EXPECT_NE(s->pBlueBase->pos[0], 2.0f);    // one of the entries away from the red base
    Dbm_ProcessRequests();
    ASSERT_EQ(calls.spawns.size(), 1u);
    EXPECT_EQ(calls.spawns[0].x, 2.0f);        // kind 1: the red base

    // Client 3 picks the red flag up: ServerCritical marks its actor as the
    // carrier; on the host it copies the pointers and creates nothing.
    Actor* carrier = Player(3, 1, 1, 14);
    Server_GetCriticalState()->redHolder = 3;
    // Changing redHolder by hand tells nobody. This call sends the state to the peer and also
    // queues it for this machine, where the dispatcher updates its own copy and marks the carrier.
    Server_PostCritical();
    Dbm_ProcessRequests();
    const CriticalState* copy = Dbm_GetCriticalCopy();
    EXPECT_EQ(copy->redHolder, 3u);
    EXPECT_EQ(copy->pRedFlag, s->pRedFlag);
    EXPECT_EQ(copy->pBlueBase, s->pBlueBase);
    EXPECT_TRUE(calls.fromItem.empty());
    EXPECT_TRUE(carrier->logicClass & LC_HAS_RED_FLAG);
    ASSERT_EQ(SentOfType(MSG_ServerCritical).size(), 1u);

    // The carrier's actor is deleted by its owner: the flag drops where it stood.
    calls.created.clear();
    // The delete comes from client 3, which owns the actor. The carrier stood at x = 14, so the
    // new flag has to appear there, the holder is cleared and the client's entry lets go of its
    // actor.
    Receive(NetMsg_MakeDbmGeneric(MSG_ActorDelete), 0x800, 3 << 11, carrier->netId);
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.created, std::vector<std::string>{"grflag"});
    EXPECT_EQ(Server_GetCriticalState()->redHolder, 0u);
    EXPECT_EQ(Server_GetCriticalState()->pRedFlag->pos[0], 14.0f);
    EXPECT_EQ(Router_GetClient(3)->pActor, nullptr);
}

// The two red requests arrive at 0 and 4 s, so the second falls within ten seconds and adds
// nothing. The clock then moves on to 15 s, which is past the window whether it is counted from
// the first request or from the refused one, and the blue team scores.
TEST_F(HostTest, TwoCapturesWithinTenSecondsScoreOnce)
{
    gameKind = 5;
    gameClass = 1;
    Actor* red = Actor_NewWithNID(0);
    Server_GetCriticalState()->pRedFlag = red;
    Server_GetCriticalState()->redHolder = 3;
    for (int i = 0; i < 2; ++i) {
        Receive(NetMsg_MakeDbmGeneric(MSG_RequestRedWonLevel), SERVER_ADDRESS, 0x101800, 3 << 11);
        Server_ProcessRequests();
        OsClock_Advance(4000);
    }
    EXPECT_EQ(Dbm_GetTeamScore(1), 1);
    EXPECT_FALSE(Actor_IsValid(red));
    EXPECT_EQ(Server_GetCriticalState()->pRedFlag, nullptr);
    EXPECT_EQ(Server_GetCriticalState()->redHolder, 0u);
    OsClock_Advance(7000);
    Receive(NetMsg_MakeDbmGeneric(MSG_RequestBlueWonLevel), SERVER_ADDRESS, 0x101800, 3 << 11);
    Server_ProcessRequests();
    EXPECT_EQ(Dbm_GetTeamScore(2), 1);
}

// The requests arrive at 0, 100, 2100 and 6100 ms. The ignored one for client 0 does not start the
// waiting time, or client 3 would be refused 100 ms later. Client 1 is refused 2000 ms after the
// last change and accepted 6000 ms after it.
TEST_F(HostTest, ANewItIsPickedOncePerFiveSecondsAndNeverForClientZero)
{
    gameKind = 5;
    gameClass = 2;
    Player(3, 1, 0, 3);
    struct Step {
        uint32_t client;
        uint32_t advance;
        uint32_t expectedIt;
    } steps[] = {
        {0, 0, 0},        // client 0: ignored
        {3, 100, 3},
        {1, 2000, 3},     // within 5 s of the last
        {1, 4000, 1},
    };
    for (const Step& s : steps) {
        OsClock_Advance(s.advance);
        Receive(NetMsg_MakeServerRequestNewIt(s.client), SERVER_ADDRESS, 0x100800, 0x100800);
        Server_ProcessRequests();
        EXPECT_EQ(Server_GetCriticalState()->itClient, s.expectedIt) << s.client;
    }
}

// ---- Joins and configuration ---------------------------------------------------------------

TEST_F(HostTest, JoinsAreRefusedForAWrongPasswordOrAFullGameAndThePasswordNeverPrinted)
{
    // The first row shows that letter case in the password does not matter, and that a maximum of
    // 0 is no limit. In the third row the limit of 2 is already taken up by this machine and its
    // peer.
    struct Row {
        const char* wanted;
        const char* given;
        int max;
        const char* reason;   // 0: accepted
    } rows[] = {
        {"Secret", "sECRET", 0, nullptr},
        {"Secret", "wrong1", 0, "&5119"},
        {"", "anything", 2, "&5127"},
        {"", "", 4, nullptr},
    };
    uint8_t address[16];
    int n = 0;
    for (const Row& row : rows) {
        sent.clear();
        printed.clear();
        password = row.wanted;
        maxPlayers = row.max;
        // Each row gets sixteen bytes of its own, 0x80 to 0x8F for the first and 0x90 to 0x9F for
        // the second, so each join comes from a different machine.
        for (int i = 0; i < 16; ++i)
            address[i] = uint8_t(0x80 + n * 16 + i);
        ++n;
        Receive(NetMsg_MakeServerRequestClientID(address, "Newcomer", row.given), 0x100000, 0x100000, 0);
        // Taken after the request has arrived but before the server handles it, so a difference in
        // the count comes from the server's decision.
        int before = Router_GetClientCount();
        Server_ProcessRequests();
        auto rejects = SentOfType(MSG_RejectJoin);
        if (row.reason) {
            ASSERT_EQ(rejects.size(), 1u) << row.given;
            char text[40];
            ASSERT_EQ(NetMsg_BreakRouterRejectJoin(rejects[0].data(), uint32_t(rejects[0].size()), text, 40), 0);
            EXPECT_STREQ(text, row.reason);
            EXPECT_EQ(Router_GetClientCount(), before);
        } else {
            EXPECT_TRUE(rejects.empty());
            EXPECT_EQ(Router_GetClientCount(), before + 1);
        }
        // Searching for an empty string succeeds at position 0 in any text, so the check makes
        // sense only when something was typed.
        if (row.given[0]) {
            EXPECT_EQ(printed.find(row.given), std::string::npos);
        }
    }
}

TEST_F(HostTest, OnlyTheHostItselfSetsTheGameConfiguration)
{
    calls.cheatFlags = 0;
    // A peer's is refused on arrival, and by the server had it been queued.
    EXPECT_EQ(Deliver(NetMsg_MakeSetConfiguration(0x7F | 0x80 | 0x20000), SERVER_ADDRESS, 3 << 11, 0), 1);
    NetMessage* peers = NetMsg_MakeSetConfiguration(0x7F | 0x80 | 0x20000);
    NetMsg_SetSource(peers->bytes, 3 << 11);
    NetMsg_Post(SERVER_ADDRESS, 0, peers);
    Server_ProcessRequests();
    EXPECT_EQ(calls.options, 0u);
    EXPECT_EQ(calls.cheatFlags, 0u);
    // The same kind of record from client 1, this machine, is obeyed. The low value 0x5 comes back
    // unchanged as options, while the three higher bits come back as three cheat flags with other
    // values, so the two sets of numbers must not be mixed.
    Receive(NetMsg_MakeSetConfiguration(0x5 | 0x80 | 0x4000 | 0x20000), SERVER_ADDRESS, 1 << 11, 0);
    Server_ProcessRequests();
    EXPECT_EQ(calls.options, 0x5u);
    EXPECT_EQ(calls.cheatFlags, 0x1u | 0x80u | 0x200u);
}

// ---- Dispatch ---------------------------------------------------------------------------------

TEST_F(HostTest, AMessageForAnUnknownObjectAsksTheSenderOncePerTwoSeconds)
{
    NID unknown = 3 << 11 | 44;
    for (uint32_t advanceMs : {0u, 500u, 1600u}) {
        // This limit runs on the game's time and not on the OsClock used by the level and capture
        // limits. The messages come at 0, 500 and 2100 ms, and the middle one is too soon for
        // another ask.
        gameTime += advanceMs;
        Receive(NetMsg_MakeDbmActorSetPos(1, 2, 3, 0), 0x800, 3 << 11, unknown);
        Dbm_ProcessRequests();
    }
    auto asks = SentOfType(MSG_ObjectRequest);
    ASSERT_EQ(asks.size(), 2u);   // at 0 and at 2100 ms
    EXPECT_EQ(NetMsg_GetTarget(asks[0].data()), unknown);
    EXPECT_EQ(NetMsg_AddressClient(NetMsg_GetDest(asks[0].data())), 3u);
}

TEST_F(HostTest, AnActorMessageIsHandledAndStillReachesTheLogic)
{
    Actor* a = Place(0, 2, 0, 2);
    Actor_SetLogic(a, "TestLogic", nullptr);
    a->flags |= ACTOR_LOGIC_ON;
    Receive(NetMsg_MakeDbmActorSetPos(15, 1, 5, 1), 0x800, 3 << 11, a->netId);
    Dbm_ProcessRequests();
    EXPECT_EQ(a->pos[0], 15.0f);
    EXPECT_EQ(a->pSector, S(1));
    // Handling the position does not use the message up: the logic gets it too, once, under the
    // network code.
    EXPECT_EQ(calls.logicCalls, std::vector<intptr_t>{LOGIC_MSG_NETWORK});
    // A sector index outside the level leaves the actor where it is.
    Receive(NetMsg_MakeDbmActorSetPos(99, 1, 5, 4000), 0x800, 3 << 11, a->netId);
    Dbm_ProcessRequests();
    EXPECT_EQ(a->pos[0], 15.0f);
}

TEST_F(HostTest, ObjectListsDeleteStaleCopiesAndAskForMissingOnes)
{
    uint8_t fourth[16];
    std::memset(fourth, 0x44, 16);
    ASSERT_EQ(Router_AssignClientID(fourth, nullptr, "Fourth"), 4);
    // Assigning a client sends packets of its own; they are dropped so that the asks can be
    // counted exactly.
    sent.clear();
    std::vector<Actor*> copies;
    // Object numbers 2, 3, 5 and 9 of client 4. The temporary array lives until the end of the
    // full expression, which covers the call that reads its data.
    for (uint32_t n : {2u, 3u, 5u, 9u})
        copies.push_back(MakeAt("copy", S(0), std::array<float, 3>{1, 0, 1}.data(), 4 << 11 | n));
    // 0xFFFF at both ends means the list is complete, with nothing before its first or after its
    // last number. The copies 2, 5 and 9 are not in it and are deleted, 3 stays, and 7 is named
    // but has no copy here, so it is asked for.
    uint16_t list[] = {0xFFFF, 3, 7, 0xFFFF};
    Receive(NetMsg_MakeDbmObjectList(4, list), 0x800, 4 << 11, (4 | 0x200) << 11);
    Dbm_ProcessRequests();
    EXPECT_FALSE(Actor_IsValid(copies[0]));
    EXPECT_TRUE(Actor_IsValid(copies[1]));
    EXPECT_FALSE(Actor_IsValid(copies[2]));
    EXPECT_FALSE(Actor_IsValid(copies[3]));
    // The missing 7 is asked of client 4; the list of a sender naming this
    // machine's own objects is not believed.
    auto asks = SentOfType(MSG_ObjectRequest);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(NetMsg_GetTarget(asks[0].data()), 4u << 11 | 7);
    Actor* own = Place(0, 1, 0, 1);
    // A complete list without a single number says that client 1 has no objects. Believing it
    // would delete this machine's own actor.
    uint16_t ownList[] = {0xFFFF, 0xFFFF};
    Receive(NetMsg_MakeDbmObjectList(2, ownList), 0x800, 1 << 11, (1 | 0x200) << 11);
    Dbm_ProcessRequests();
    EXPECT_TRUE(Actor_IsValid(own));
}

// Nothing of client 3 exists here at first, so both numbers in the list are missing and are asked
// for one by one, in list order.
TEST_F(HostTest, ObjectListsFromAPeerAskForItsMissingActors)
{
    uint16_t list[] = {0xFFFF, 3, 7, 0xFFFF};
    Receive(NetMsg_MakeDbmObjectList(4, list), 0x800, 3 << 11, (3 | 0x200) << 11);
    Dbm_ProcessRequests();
    auto asks = SentOfType(MSG_ObjectRequest);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(NetMsg_GetTarget(asks[0].data()), 3u << 11 | 3);
    EXPECT_EQ(NetMsg_GetTarget(asks[1].data()), 3u << 11 | 7);
}

TEST_F(HostTest, RemoteActorCreatesNeverReplaceThisMachinesObjects)
{
    Actor* own = Place(0, 1, 0, 1);
    // One set of fields serves all the rows, with only the number changed. LC_PLAYER matters for
    // the accepted row: the copy must also become the player actor in client 3's entry.
    NetMsgActorFields f{};
    f.pos[0] = 3;
    f.logicClass = LC_PLAYER;
    struct Row {
        uint32_t nid;
        bool creates;
    } rows[] = {
        {own->netId, false},            // one of this machine's own numbers
        {3u << 11, false},              // object number 0
        {200u << 11 | 4, false},        // a client without a table
        {3u << 11 | 4, true},
    };
    for (const Row& row : rows) {
        f.netId = row.nid;
        Receive(NetMsg_MakeDbmActorCreateNew(&f, 0, 0, "kyle.wax", "", ""), 0x800, 3 << 11, 0);
        Dbm_ProcessRequests();
        void* bound = Dbm_ResolveNID(row.nid);
        // The first row's number does resolve, but to the actor that was there before, so finding
        // something is not enough: it must also be a different object.
        EXPECT_EQ(bound != nullptr && bound != own, row.creates) << row.nid;
    }
    EXPECT_TRUE(Actor_IsValid(own));
    Actor* copy = static_cast<Actor*>(Dbm_ResolveNID(3u << 11 | 4));
    EXPECT_EQ(Router_GetClient(3)->pActor, copy);
    // A copy naming a bound wall is dropped instead of deleting the wall.
    Wall* wall = &S(0)->walls[0];
    NID wallNid = 3u << 11 | 20;
    Dbm_SetObjectPtr(wallNid, wall);
    f.netId = wallNid;
    Receive(NetMsg_MakeDbmActorCreateNew(&f, 0, 0, "kyle.wax", "", ""), 0x800, 3 << 11, 0);
    Dbm_ProcessRequests();
    EXPECT_EQ(Dbm_ResolveNID(wallNid), wall);
}

TEST_F(HostTest, PeersCannotDeleteThisMachinesPlayerOrRewriteTheHostsScores)
{
    // Both actors belong to this machine and both deletes come from the peer. The item goes, since
    // others may remove items, but the player's own actor stays.
    Actor* mine = Player(1, 0, 0, 2);
    Actor* item = Place(0, 3, 0, 3);
    Receive(NetMsg_MakeDbmGeneric(MSG_ActorDelete), 0x800, 3 << 11, mine->netId);
    Receive(NetMsg_MakeDbmGeneric(MSG_ActorDelete), 0x800, 3 << 11, item->netId);
    Dbm_SetScore(3, 4, 0);
    uint16_t teams[2] = {0, 0};
    // Frags and a second value for clients 0 to 3 in turn, so index 6 holds client 3's frags. The
    // peer tries to raise itself from 4 to 99 and is refused on arrival; the same record from this
    // machine is applied.
    uint16_t pairs[8] = {0, 0, 0, 0, 0, 0, 99, 0};
    EXPECT_EQ(Deliver(NetMsg_MakeDbmFragUpdate(2, teams, 4, pairs), 0x800, 3 << 11, 0), 1);
    Dbm_ProcessRequests();
    EXPECT_TRUE(Actor_IsValid(mine));
    EXPECT_FALSE(Actor_IsValid(item));
    EXPECT_EQ(Dbm_GetFrags(3), 4);
    Receive(NetMsg_MakeDbmFragUpdate(2, teams, 4, pairs), 0x800, 1 << 11, 0);
    Dbm_ProcessRequests();
    EXPECT_EQ(Dbm_GetFrags(3), 99);
}

// The allowance of three starts again when the dispatcher runs. Two of the first five posts are
// dropped, not delayed: after the next frame's single post the total is 4.
TEST_F(HostTest, OnlyTheFirstThreeEffectsOfAFrameArePosted)
{
    float pos[3] = {1, 0, 1};
    for (int i = 0; i < 5; ++i)
        Dbm_PostFXSpawn(2, 0, pos, 1);
    EXPECT_EQ(SentOfType(MSG_FXSpawn).size(), 3u);
    Dbm_ProcessRequests();
    Dbm_PostFXSpawn(2, 0, pos, 1);
    EXPECT_EQ(SentOfType(MSG_FXSpawn).size(), 4u);
}

TEST_F(HostTest, ReceivedEffectsAreBoundedAndCheatsOfPeersIgnored)
{
    float pos[3] = {1, 0, 1};
    // The first record carries the largest 32-bit value and the third names sector 999. The three
    // together may lead to no more than 33 spawns, so a received number cannot keep the dispatcher
    // looping.
    Receive(NetMsg_MakeDbmFXSpawn(1, 0, 0xFFFFFFFFu, pos), 0x800, 3 << 11, 3 << 11);
    Receive(NetMsg_MakeDbmFXSpawn(5, 0, 7, pos), 0x800, 3 << 11, 3 << 11);
    Receive(NetMsg_MakeDbmFXSpawn(0, 999, 7, pos), 0x800, 3 << 11, 3 << 11);
    Receive(NetMsg_MakeDbmCheat("dumpall"), 0x800, 3 << 11, 0);
    Receive(NetMsg_MakeDbmCheat("mine"), 0x800, 1 << 11, 0);
    Dbm_ProcessRequests();
    EXPECT_LE(calls.effects.size(), 33u);
    EXPECT_EQ(calls.effects.back(), 4u);
    EXPECT_EQ(calls.cheats, std::vector<std::string>{"mine"});
}

TEST_F(HostTest, ChatLinesShowAndWaveTauntsPlayInsteadOfBeingSent)
{
    Receive(NetMsg_MakeDbmComment("~5121"), 0x800, 3 << 11, 0);
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.shown, std::vector<std::string>{"text 5121"});

    WorldHooks w = *WorldHooks_Get();
    // The lambda has no captures and so needs a static to count in. The address of that static
    // also serves as the sound handle, because a successful registration must return something
    // other than null. It is set to 0 by hand, as a static keeps its value from run to run.
    static int registered;
    registered = 0;
    w.registerDigi = [](const char*, uint32_t, int) -> WorldSound {
        ++registered;
        return &registered;
    };
    WorldHooks_Set(&w);
    Player(1, 0, 0, 2);
    sent.clear();
    // A comment that names a wave file plays at this player's actor, which is why client 1 was
    // given one. It does not go out as a chat record, whereas the plain line after it does.
    Dbm_PostComment("Hal: taunt\\HAHA.WAV", 0);
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(calls.soundsAtActor, 1);
    EXPECT_TRUE(SentOfType(MSG_PostComment).empty());
    Dbm_PostComment("hello", 0);
    EXPECT_EQ(SentOfType(MSG_PostComment).size(), 1u);
}

TEST_F(HostTest, RemoteNamesThatArePathsAreNotUsed)
{
    Player(1, 0, 0, 2);
    uint32_t a = 1, b = 2, c = 3;
    // A name with path parts is dropped, while the bare file name sent the same way is played, so
    // the path is the reason for the refusal.
    Receive(NetMsg_MakeSoundPlayActor("..\\..\\x.wav", a, b, c), 0x800, 3 << 11, 0);
    Receive(NetMsg_MakeSoundPlayActor("boom.wav", a, b, c), 0x800, 3 << 11, 0);
    GameInfo info{};
    std::snprintf(info.name, sizeof info.name, "../evil.rcp");
    // This record has client 1, this machine, as its source, so the name is checked even when the
    // sender is allowed to start a game.
    Receive(NetMsg_MakeDbmSetGameInfo(&info), 0x800, 0x100800, 0);
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.namedSounds, std::vector<std::string>{"boom.wav"});
    EXPECT_TRUE(calls.started.empty());
}

TEST_F(HostTest, SetAndClearBitsChangeWallAndSectorFlagsAndLogicsHearEvents)
{
    Sector* sector = S(1);
    Wall* wall = &S(0)->walls[2];
    NID sectorNid = 2 << 11 | 40, wallNid = 2 << 11 | 41;
    Dbm_SetObjectPtr(sectorNid, sector);
    Dbm_SetObjectPtr(wallNid, wall);
    sector->flags1 = wall->flags1 = 0;
    sector->flags2 = wall->flags2 = 0;
    // The word w2 picks flags1 or flags2, and w3 holds the bits. The flags are not reset between
    // rows, so the expected values build up and the order matters. Sector flags1 goes 0x30, then
    // 0x20 once 0x10 is cleared. Changing flags1 also sets a bit in flags2, 0x8 for a sector and
    // 0x4 for a wall, which is why the third row expects 0x108. The last row clears the wall's 0x4
    // again.
    struct Row {
        NID target;
        uint32_t type, w2, w3;
        uint32_t flags1, flags2;
    } rows[] = {
        {sectorNid, MSG_DbmSetBits, 1, 0x30, 0x30, 0x8},
        {sectorNid, MSG_DbmClearBits, 1, 0x10, 0x20, 0x8},
        {sectorNid, MSG_DbmSetBits, 2, 0x100, 0x20, 0x108},
        {wallNid, MSG_DbmSetBits, 1, 0x5, 0x5, 0x4},
        {wallNid, MSG_DbmClearBits, 2, 0x4, 0x5, 0x0},
    };
    for (const Row& row : rows) {
        Receive(NetMsg_MakeDbmMessage(row.type, 0, row.w2, row.w3), 0x800, 3 << 11, row.target);
        Dbm_ProcessRequests();
        bool isWall = row.target == wallNid;
        EXPECT_EQ(isWall ? wall->flags1 : sector->flags1, row.flags1) << row.type << " " << row.w3;
        EXPECT_EQ(isWall ? wall->flags2 : sector->flags2, row.flags2) << row.type << " " << row.w3;
    }
    delivered.clear();
    DB_AddLogic(sector, sector, LOGIC_TYPE_TRIGGER, RecordHandler);
    // The type carries the in-dispatch bit on top of the event number. The handler must see the
    // plain number, and the dispatching state must be off again once the queue is empty.
    Receive(NetMsg_MakeDbmMessage(MSG_DbmEvent | MSG_IN_DISPATCH, DB_EVENT_ENTER, 7, 8), 0x800, 3 << 11, sectorNid);
    Dbm_ProcessRequests();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].code, uint32_t(MSG_DbmEvent));
    EXPECT_EQ(delivered[0].words[1], 7u);
    EXPECT_FALSE(DB_GetInDispatch());
}

TEST_F(HostTest, ObjectRequestsAreAnsweredForActorsWallsAndSectorsOfThisMachine)
{
    Actor* own = Place(0, 1, 0, 1);
    own->hRep = 77;
    HostHooks h = *HostHooks_Get();
    h.costumeName = [](intptr_t) { return "barrel.wax"; };
    HostHooks_Set(&h);
    // A sector has no network number until it is given one, so it gets a local one here. The
    // answer for it carries that number as the source of the record and is a different type from
    // the answer for an actor.
    NID sectorNid = Dbm_NewLocalObjectID(S(2));
    S(2)->netId = sectorNid;
    Receive(NetMsg_MakeDbmGeneric(MSG_ObjectRequest), 0x800, 3 << 11, own->netId);
    Receive(NetMsg_MakeDbmGeneric(MSG_ObjectRequest), 0x800, 3 << 11, sectorNid);
    Dbm_ProcessRequests();
    auto creates = SentOfType(MSG_ActorCreateNew);
    ASSERT_EQ(creates.size(), 1u);
    NetMsgActorFields f;
    uint32_t chor;
    char costume[32], logic[32], item[20];
    ASSERT_EQ(NetMsg_BreakDbmActorCreateNew(creates[0].data(), uint32_t(creates[0].size()), &f, &chor, costume, 32,
                                            logic, 32, item, 20),
              0);
    EXPECT_EQ(f.netId, own->netId);
    EXPECT_STREQ(costume, "barrel.wax");
    EXPECT_EQ(NetMsg_AddressClient(NetMsg_GetDest(creates[0].data())), 3u);
    auto nids = SentOfType(MSG_SectorSetNID);
    ASSERT_EQ(nids.size(), 1u);
    EXPECT_EQ(NetMsg_GetSource(nids[0].data()), sectorNid);

    // Asking for everything answers every own actor in multiplex packets.
    sent.clear();
    Place(1, 12, 0, 2)->hRep = 78;
    // Target 0 asks for everything instead of one object. The answers are gathered into a
    // multiplex packet, which is looked for after Router_ProcessMessages has run, and the two
    // actors share one packet. SentOfType does not look inside, so it finds no separate create
    // records.
    Receive(NetMsg_MakeDbmGeneric(MSG_ObjectRequest), 0x800, 3 << 11, 0);
    Dbm_ProcessRequests();
    Router_ProcessMessages();
    EXPECT_TRUE(SentOfType(MSG_ActorCreateNew).empty());
    EXPECT_EQ(SentOfType(MSG_MultiplexPacket).size(), 1u);
}

TEST_F(HostTest, AskingForEverythingLeavesTheListThatWasOpenOpen)
{
    Place(0, 1, 0, 1)->hRep = 77;
    HostHooks h = *HostHooks_Get();
    h.costumeName = [](intptr_t) { return "barrel.wax"; };
    HostHooks_Set(&h);
    // A list is open around the dispatch (as while the object database
    // answers another machine): the answer goes into a list of its own and
    // the open one stays open afterwards.
    LIST outer = Router_NewMultiplexList(3);
    Router_SetOpenMultiplexList(outer);
    Receive(NetMsg_MakeDbmGeneric(MSG_ObjectRequest), 0x800, 3 << 11, 0);
    Dbm_ProcessRequests();
    // The setter hands back the list that was open before, so passing null both reads the current
    // one and closes it.
    EXPECT_EQ(Router_SetOpenMultiplexList(nullptr), outer);
    EXPECT_EQ(List_GetNth(outer, 1), nullptr);   // only its first item, the client
    // The list was not handed to the router for sending, so the test still owns it and has to free
    // it.
    List_Destroy(outer);
}

TEST_F(HostTest, ObjectListsGoOutInPartsThatResumeWhereTheLastEnded)
{
    std::vector<Actor*> actors;
    for (int i = 0; i < 250; ++i)
        actors.push_back(Place(0, 1, 0, 1));
    std::vector<std::vector<uint16_t>> parts;
    for (int part = 0; part < 3; ++part) {
        sent.clear();
        Dbm_PostObjectList();
        auto lists = SentOfType(MSG_ObjectList);
        ASSERT_EQ(lists.size(), 1u);
        // Larger than the 200 entries a part can hold. count goes in as the capacity and comes
        // back as the number of entries read.
        uint16_t numbers[256];
        uint32_t count = 256;
        ASSERT_EQ(NetMsg_BreakDbmObjectList(lists[0].data(), uint32_t(lists[0].size()), &count, numbers), 0);
        parts.emplace_back(numbers, numbers + count);
    }
    ASSERT_EQ(parts[0].size(), 200u);
    EXPECT_EQ(parts[0][0], 0xFFFF);
    EXPECT_EQ(parts[1][0], parts[0].back());   // consecutive parts overlap by one
    EXPECT_EQ(parts[1].back(), 0xFFFF);        // the pass ended
    // The first part has the 0xFFFF start mark and 199 numbers. The second repeats the last of
    // those, adds the 51 that remain and closes with 0xFFFF, which makes 250 - 199 + 1 + 1 = 53.
    // The repeated number lets a receiver see that no range between the two parts was skipped.
    EXPECT_EQ(parts[1].size(), 250u - 199u + 1u + 1u);
    EXPECT_EQ(parts[2][0], 0xFFFF);            // a new pass
}

TEST_F(HostTest, LogicPermissionsTravelToTheHostAndBackToTheAsker)
{
    Actor* a = Place(0, 1, 0, 1);
    Actor_SetLogic(a, "TestLogic", nullptr);
    // A logic passes its actor as a pointer in word 0. A pointer means nothing on another machine,
    // so the record carries the actor's network number in that place, as the next test's hand-made
    // records show.
    intptr_t ask[] = {reinterpret_cast<intptr_t>(a), 55, 66};
    ASSERT_EQ(Dbm_AskLogicPermission(3, ask), 0);
    Dbm_ProcessRequests();   // the host is this machine: the record comes back here
    ASSERT_EQ(calls.logicCalls.size(), 2u);
    EXPECT_EQ(calls.logicCalls[0], LOGIC_MSG_ASK_PERMISSION);
    // Fourteen words are too many for one record, so the call returns 1 instead of cutting them
    // short.
    intptr_t tooMany[14] = {reinterpret_cast<intptr_t>(a)};
    EXPECT_EQ(Dbm_AskLogicPermission(14, tooMany), 1);
    // Word 2 names the client that asked, and the grant goes to that client alone: with 3 there,
    // the record's destination must be client 3.
    intptr_t grant[] = {reinterpret_cast<intptr_t>(a), 0, 3, 9};
    ASSERT_EQ(Dbm_GrantLogicPermission(4, grant), 0);
    auto grants = SentOfType(MSG_GrantLogicPermission);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(NetMsg_AddressClient(NetMsg_GetDest(grants[0].data())), 3u);
}

TEST_F(HostTest, APermissionRecordReachesALogicOnlyWithItsOwnCodeAndAsker)
{
    // A peer chooses the words of the record: only the permission code
    // itself, asked for the client that sent it, reaches the actor's logic;
    // a grant only comes from the host.
    Actor* a = Place(0, 1, 0, 1);
    Actor_SetLogic(a, "TestLogic", nullptr);
    struct Row {
        const char* what;
        uint32_t type;
        std::vector<uint32_t> words;   // word 0 is the actor
        bool delivered;                // through the router
        std::vector<intptr_t> logic;   // codes the logic saw
    } rows[] = {
        {"ask", MSG_AskForLogicPermission, {0, LOGIC_MSG_ASK_PERMISSION, 3, 103}, true,
         {LOGIC_MSG_ASK_PERMISSION, LOGIC_MSG_NETWORK}},
        {"save code", MSG_AskForLogicPermission, {0, LOGIC_MSG_SAVE, 0, 0x41414141}, true, {LOGIC_MSG_NETWORK}},
        {"free code", MSG_AskForLogicPermission, {0, LOGIC_MSG_FREE, 3}, true, {LOGIC_MSG_NETWORK}},
        {"grant code in an ask", MSG_AskForLogicPermission, {0, LOGIC_MSG_PERMISSION_GRANTED, 3, 103}, true,
         {LOGIC_MSG_NETWORK}},
        {"ask for another client", MSG_AskForLogicPermission, {0, LOGIC_MSG_ASK_PERMISSION, 4, 103}, true,
         {LOGIC_MSG_NETWORK}},
        {"short ask", MSG_AskForLogicPermission, {0, LOGIC_MSG_ASK_PERMISSION}, true, {LOGIC_MSG_NETWORK}},
        {"grant from a peer", MSG_GrantLogicPermission, {0, LOGIC_MSG_PERMISSION_GRANTED, 3, 103}, false, {}},
    };
    // Each delivered record reaches the logic as a plain network message, whatever its words are.
    // Only the honest ask also gets its own code through, ahead of that message. The peer's grant
    // is refused by the router, so the logic hears nothing at all.
    for (const Row& row : rows) {
        calls.logicCalls.clear();
        std::vector<uint32_t> words = row.words;
        // The 0 in the table only keeps the place; the actor's number is not known until the actor
        // exists.
        words[0] = a->netId;
        NetMessage* m = row.type == MSG_AskForLogicPermission
                            ? NetMsg_MakeDbmAskForLogicPermission(uint32_t(words.size()), words.data())
                            : NetMsg_MakeDbmGrantLogicPermission(uint32_t(words.size()), words.data());
        EXPECT_EQ(Deliver(m, 0x800, 3 << 11, a->netId), row.delivered ? 0 : 1) << row.what;
        Dbm_ProcessRequests();
        EXPECT_EQ(calls.logicCalls, row.logic) << row.what;
    }
    // This machine's own grant (word 1 as a logic built it) still works.
    calls.logicCalls.clear();
    uint32_t grant[4] = {a->netId, LOGIC_MSG_PERMISSION_GRANTED, 1, 103};
    Receive(NetMsg_MakeDbmGrantLogicPermission(4, grant), 0x800, 1 << 11, a->netId);
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.logicCalls, (std::vector<intptr_t>{LOGIC_MSG_PERMISSION_GRANTED, LOGIC_MSG_NETWORK}));
}

TEST_F(HostTest, APeersGameDescriptionAndLevelEndAreRefusedAndADamagedChecksumIsNoCrash)
{
    gameKind = 5;
    GameInfo* info = Server_GetGameInfo();
    // The description holds its checksum twice, and the two have to agree before the server will
    // hand it out. Setting both gives a valid one, and changing just levelChecksum further down
    // makes it count as damaged.
    info->checksumCopy = info->levelChecksum = 0x1234;
    GameInfo forged{};
    forged.levelChecksum = 0x9999;
    // Through the network: refused before the server sees them.
    EXPECT_EQ(Deliver(NetMsg_MakeServerSetGameInfo(&forged), SERVER_ADDRESS, 0x101800, 3 << 11), 1);
    EXPECT_EQ(Deliver(NetMsg_MakeDbmGeneric(MSG_RequestEndLevel), SERVER_ADDRESS, 0x101800, 3 << 11), 1);
    // Had they reached the server's queue, it would refuse them too.
    NetMessage* set = NetMsg_MakeServerSetGameInfo(&forged);
    NetMsg_SetSource(set->bytes, 0x101800);
    NetMsg_Post(SERVER_ADDRESS, 0, set);
    NetMessage* end = NetMsg_MakeDbmGeneric(MSG_RequestEndLevel);
    NetMsg_SetSource(end->bytes, 0x101800);
    NetMsg_Post(SERVER_ADDRESS, 0, end);
    // A peer may ask for the description even though it may not change it. The answer also proves
    // that the server went on working after it refused the two records ahead of this one.
    Receive(NetMsg_MakeDbmGeneric(MSG_RequestGameInfo), SERVER_ADDRESS, 0x101800, 3 << 11);
    Server_ProcessRequests();
    EXPECT_EQ(info->levelChecksum, 0x1234u);
    EXPECT_TRUE(SentOfType(MSG_EndLevel).empty());
    ASSERT_EQ(SentOfType(MSG_SetClientGameInfo).size(), 1u);

    // A description damaged on this machine is an error line and no answer.
    sent.clear();
    printed.clear();
    info->levelChecksum = 0x5555;
    Receive(NetMsg_MakeDbmGeneric(MSG_RequestGameInfo), SERVER_ADDRESS, 0x101800, 3 << 11);
    Server_ProcessRequests();
    EXPECT_NE(printed.find("(E) Server_ProcessRequests: Corrupted checksum value!"), std::string::npos) << printed;
    EXPECT_TRUE(SentOfType(MSG_SetClientGameInfo).empty());
}

TEST_F(HostTest, AFlagWhoseCarrierVanishedGoesBackToItsBaseAfterAGracePass)
{
    gameKind = 5;
    gameClass = 1;
    AddStarts({{0, 2, 0, 2}, {1, 18, 0, 8}});
    randoms = {0, 0};
    Server_RequestStartPosition(1);
    Server_ProcessRequests();
    Dbm_ProcessRequests();
    CriticalState* s = Server_GetCriticalState();
    // Deleting the actor also clears the server's pointer to it, so the state does not point at
    // freed memory while the flag is being carried.
    Actor_Delete(s->pRedFlag);   // picked up by client 3
    ASSERT_EQ(s->pRedFlag, nullptr) << "a deleted flag is forgotten";
    s->redHolder = 3;            // which then leaves: no player actor
    calls.created.clear();
    OsClock_Advance(11000);
    Server_ProcessRequests();    // first pass: grace
    EXPECT_EQ(s->redHolder, 3u);
    // The carrier may be missing for one pass without losing the flag, so it takes a second, later
    // pass to clear the holder and create a new flag where the red base stands.
    OsClock_Advance(2600);
    Server_ProcessRequests();    // second pass: lost, back at the base
    EXPECT_EQ(s->redHolder, 0u);
    EXPECT_EQ(calls.created, std::vector<std::string>{"grflag"});
    ASSERT_TRUE(s->pRedFlag);
    EXPECT_EQ(s->pRedFlag->pos[0], s->pRedBase->pos[0]);
}

TEST_F(HostTest, TagAndBallClassesSetTeamsOfTheHolder)
{
    Actor* mine = Player(1, 0, 0, 2);
    Actor* peer = Player(3, 1, 0, 3);
    struct Row {
        int gameClass;
        uint32_t holder;
        uint32_t bit;
    } rows[] = {{2, 3, LC_IS_IT}, {3, 1, LC_HAS_BALL}, {3, 0, LC_HAS_BALL}};
    for (const Row& row : rows) {
        gameClass = row.gameClass;
        NetMsgCriticalEntry entries[4] = {};
        NetMessage* m = NetMsg_MakeServerCritical(uint32_t(row.gameClass), row.holder, 0, entries);
        NetMsg_ApplyServerCritical(m->bytes, m->size, Dbm_GetCriticalCopy());
        for (Actor* a : {mine, peer}) {
            bool holds = NetMsg_AddressClient(a->netId) == row.holder;
            EXPECT_EQ((a->logicClass & row.bit) != 0, holds) << row.gameClass << " " << row.holder;
            EXPECT_EQ(a->logicClass & LC_TEAM_MASK, holds ? 1u : 2u);
        }
    }
}

TEST_F(HostTest, TheServerSavesItsActiveFlag)
{
    Server_Activate("host");
    BeginSave();
    ASSERT_EQ(Server_SysSave(Transfer), 0);
    // Restoring reads the same 13 bytes back and must turn the flag on again after
    // Server_Deactivate cleared it. With one byte missing the restore reports failure instead of
    // accepting part of the data.
    EXPECT_EQ(stream.size(), 13u);
    Server_Deactivate();
    BeginRestore();
    ASSERT_EQ(Server_SysRestore(Transfer), 0);
    EXPECT_EQ(Server_IsActive(), 1);
    stream.resize(12);
    BeginRestore();
    EXPECT_EQ(Server_SysRestore(Transfer), 1);
}

// ---- Scores --------------------------------------------------------------------------------------

TEST_F(HostTest, SortedListsFollowTheGameClass)
{
    Player(3, 1, 0, 2);
    uint8_t peer4[16];
    for (int i = 0; i < 16; ++i)
        peer4[i] = uint8_t(0x60 + i);
    ASSERT_EQ(Router_AssignClientID(peer4, nullptr, "Quinn"), 4);   // "Peer" < "Quinn"
    Player(4, 1, 0, 3);
    // Clients 3 and 4 tie on frags and differ only in the third value, 10 against 20. Class 5
    // therefore falls back on the name and puts "Peer" first, while class 3 looks at the third
    // value and puts client 4 first.
    Dbm_SetScore(1, -1, 0);
    Dbm_SetScore(3, 5, 10);
    Dbm_SetScore(4, 5, 20);
    struct Row {
        int gameClass;
        std::vector<uint32_t> order;
    } rows[] = {{5, {3, 4}}, {3, {4, 3}}, {2, {3, 4}}};
    for (const Row& row : rows) {
        gameClass = row.gameClass;
        Dbm_SortScores();
        ASSERT_EQ(Dbm_GetSortedCount(), 2) << "client 1 has no player actor";
        EXPECT_EQ(Dbm_GetSorted(0), row.order[0]) << row.gameClass;
        EXPECT_EQ(Dbm_GetSorted(1), row.order[1]);
    }
}

TEST_F(HostTest, TheHostPostsScoresEveryFiveSecondsAndAKillLimitEndsTheLevelOnce)
{
    gameKind = 5;
    gameClass = 1;
    killLimit = 10;
    NetMsgUpkeep upkeep{};
    upkeep.gameType = [] { return gameKind; };
    upkeep.levelRunning = [] { return 1; };
    upkeep.postScores = Dbm_PostScores;
    NetMsg_SetUpkeep(&upkeep);
    std::vector<uint32_t> postedAt;
    // 130 steps of 100 ms cover 13 s, long enough for at least two posts. A post is noticed by
    // comparing the number of sent records before and after each pass.
    for (int step = 0; step < 130; ++step) {
        size_t before = SentOfType(MSG_PostFragUpdate).size();
        NetMsg_Process();
        if (SentOfType(MSG_PostFragUpdate).size() > before)
            postedAt.push_back(OsClock_GetTime());
        OsClock_Advance(100);
    }
    // Taken out before the assertions, because a failing ASSERT leaves the test at once and would
    // otherwise leave the upkeep installed for the tests that follow.
    NetMsg_SetUpkeep(nullptr);
    ASSERT_GE(postedAt.size(), 2u);
    for (size_t i = 1; i < postedAt.size(); ++i)
        EXPECT_NEAR(double(postedAt[i] - postedAt[i - 1]), 5000.0, 400.0);
    EXPECT_TRUE(SentOfType(MSG_EndLevel).empty());

    // A team game ends on the team score, not on a player's frags.
    Dbm_AddTeamScore(1, 10);
    Dbm_PostScores();
    Dbm_PostScores();
    auto ends = SentOfType(MSG_EndLevel);
    ASSERT_EQ(ends.size(), 1u);
    char text[40];
    ASSERT_EQ(NetMsg_BreakDBMEndLevel(ends[0].data(), uint32_t(ends[0].size()), text, 40), 0);
    EXPECT_STREQ(text, "~5126");
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.states, std::vector<int>{2});
}

TEST_F(HostTest, FragReportsFromPeersAreBoundedAndCounted)
{
    gameKind = 5;
    gameClass = 6;   // frags, not in teams
    killLimit = 3;
    Player(3, 1, 0, 2);
    // The expected frags build up from row to row: 2, unchanged for the unknown client, unchanged
    // for the unknown team, then 2 + 1 = 3. That last report meets the kill limit of 3 and ends
    // the level. It is also the only accepted one that names a team, so team 1 has a score of 1.
    struct Row {
        uint32_t client, team, delta;
        int16_t frags3;
    } rows[] = {
        {3, 0xFFFFFFFFu, 2, 2},
        {300, 0xFFFFFFFFu, 2, 2},   // no such client
        {3, 9, 2, 2},               // no such team
        {3, 1, 1, 3},
    };
    for (const Row& row : rows) {
        Receive(NetMsg_MakeDbmFragDelta(row.client, row.team, row.delta), 0x800, 3 << 11, 0);
        Dbm_ProcessRequests();
        EXPECT_EQ(Dbm_GetFrags(3), row.frags3) << row.client << " " << row.team;
    }
    EXPECT_EQ(Dbm_GetTeamScore(1), 1);
    EXPECT_EQ(SentOfType(MSG_EndLevel).size(), 1u);
}

TEST_F(HostTest, AClientAddsWholeSecondsOfHoldTimeAndKeepsTheRest)
{
    gameKind = 4;
    gameClass = 3;
    Player(1, 0, 0, 2);
    Player(3, 1, 0, 3);
    // Hold time goes to the client named in this machine's copy of the critical state, so the copy
    // is filled in by hand instead of waiting for a record from a host.
    Dbm_GetCriticalCopy()->ballHolder = 3;
    uint16_t teams[2] = {0, 0};
    uint16_t pairs[8] = {};
    Receive(NetMsg_MakeDbmFragUpdate(2, teams, 4, pairs), 0x800, 1 << 11, 0);
    Dbm_ProcessRequests();   // the update time is now; this drain adds nothing yet
    EXPECT_EQ(Dbm_GetHoldTime(3), 0);
    // 2500 ms count as 2 s and leave 500 ms over. The next 600 ms make 1100 with that rest, enough
    // for a third second; if the rest were lost, 600 ms alone would add nothing.
    OsClock_Advance(2500);
    Dbm_UpdateHoldTime(0);
    EXPECT_EQ(Dbm_GetHoldTime(3), 2);
    OsClock_Advance(600);
    Dbm_UpdateHoldTime(0);
    EXPECT_EQ(Dbm_GetHoldTime(3), 3);
}

TEST_F(HostTest, TheScoreboardKeepsFiftyNamesAndRanksThem)
{
    gameClass = 5;
    Player(3, 1, 0, 2);
    ClientRecord* peer = Router_GetClient(3);
    // One client is renamed for each round, so 51 different players pass through the board. The
    // first fifty fill it in the order they came, and the last finds no room and does not push
    // anybody out.
    for (int i = 0; i < 51; ++i) {
        std::snprintf(peer->name, sizeof peer->name, "Player %02d", i);
        Dbm_SetScore(3, int16_t(i % 7), 0);
        Dbm_UpdateScoreboard();
    }
    const ScoreboardEntry* board = Dbm_GetScoreboard();
    EXPECT_STREQ(board[49].name, "Player 49");
    for (int i = 0; i < 50; ++i)
        EXPECT_STRNE(board[i].name, "Player 50");
    char name[100];
    int32_t frags = 0;
    // Ranks start at 1. The scores run from 0 to 6 over and over, so the best is 6, first reached
    // by "Player 06"; later players with 6 rank behind it. Asking for rank 51 returns 0, as only
    // fifty are stored.
    ASSERT_EQ(Dbm_GetRankedPlayer(1, name, nullptr, nullptr, &frags, nullptr), 1);
    EXPECT_EQ(frags, 6);
    EXPECT_STREQ(name, "Player 06");
    EXPECT_EQ(Dbm_GetRankedPlayer(51, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// ---- Two linked routers ---------------------------------------------------------------------------

RouterContext* hostSide;

// Gives the host one turn while the joiner waits, since both live in one thread. The host's
// context has to be selected during the turn so that its answers leave from its own endpoint, and
// the caller's context is put back afterwards. Moving the clock on by 50 ms lets a waiting loop
// see time pass.
void ServeHostSide()
{
    RouterContext* back = Router_SelectContext(hostSide);
    Router_ProcessMessages();
    Server_ProcessRequests();
    Router_SelectContext(back);
    OsClock_Advance(50);
}

TEST_F(HostTest, AJoinerGetsItsIdTheGameInfoAndCopiesOfTheHostsActors)
{
    using namespace fakenet;
    gameKind = 4;
    gameClass = 1;
    Endpoint host{}, joiner{};
    for (int i = 0; i < 16; ++i) {
        host.address[i] = uint8_t(0x10 + i);
        joiner.address[i] = uint8_t(0x40 + i);
    }
    // Router calls act on the selected context, so the new one is selected before it is set up,
    // and it is still selected on return. The checks are EXPECT and not ASSERT because the lambda
    // returns a value. The endpoint joins the network here but takes no packets until its driver
    // is opened.
    auto start = [&](Endpoint* e, const char* name) {
        RouterContext* c = Router_NewContext();
        Router_SelectContext(c);
        EXPECT_EQ(Router_SysInitialize(&services, nullptr), 0);
        EXPECT_EQ(Router_SysStartup(), 0);
        RouterNetDriver driver = DriverFor(e);
        Router_SetNetDriver(&driver);
        Router_SetPlayerName(name);
        Router_ResetSessionTable();
        network.push_back(e);
        return c;
    };
    hostSide = start(&host, "Hosting Hal");
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    RouterContext* joinerSide = start(&joiner, "Joining Jo");
    RouterHooks hooks{};
    // Joining blocks until the host answers. This hook is what lets the host run in the meantime;
    // without it nobody would handle the join request.
    hooks.serviceFrame = ServeHostSide;
    Router_SetHooks(&hooks);
    ASSERT_EQ(Router_JoinSession(0, "game"), 1);
    EXPECT_EQ(Router_GetOwnClientID(), 3);

    // The game info.
    GameInfo* info = Server_GetGameInfo();
    info->levelChecksum = info->checksumCopy = 77;
    info->gameClass = 1;
    std::snprintf(info->name, sizeof info->name, "ctf.rcp");
    // The request goes through four steps: the joiner sends it, the host's turn answers it, the
    // joiner's router takes the answer from its inbox, and its dispatcher starts the game. The two
    // checksums set above must match, or the server would not answer.
    Server_RequestGameInfo();
    ServeHostSide();
    Router_ProcessMessages();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.started, std::vector<std::string>{"ctf.rcp"});
    EXPECT_EQ(Dbm_GetClientGameInfo()->levelChecksum, 77u);

    // The host announces a player and an item; an object list then drops the item.
    Router_SelectContext(hostSide);
    // Both actors are numbered under client 1, the host, as 1 << 11 | 5 and 1 << 11 | 9. The
    // fields are used again for the item with only the class and number changed.
    NetMsgActorFields f{};
    f.sector = 1;
    f.pos[0] = 14;
    f.logicClass = LC_PLAYER;
    f.netId = 1 << 11 | 5;
    MsgAddress toJoiner = NetMsg_MakeAddress(MSG_CLASS_DBM, 3, 0);
    NetMsg_Post(toJoiner, 0, NetMsg_MakeDbmActorCreateNew(&f, 1, 0, "kyle.wax", "", ""));
    f.logicClass = LC_ITEM;
    f.netId = 1 << 11 | 9;
    NetMsg_Post(toJoiner, 0, NetMsg_MakeDbmActorCreateNew(&f, 1, 0, "medkit.wax", "", "medkit"));
    // What the host posted is waiting in the joiner's inbox. It is read only with the joiner's
    // context selected, and the copies appear only after its dispatcher has run.
    Router_SelectContext(joinerSide);
    Router_ProcessMessages();
    Dbm_ProcessRequests();
    auto* player = static_cast<Actor*>(Dbm_ResolveNID(1 << 11 | 5));
    auto* item = static_cast<Actor*>(Dbm_ResolveNID(1 << 11 | 9));
    ASSERT_TRUE(Actor_IsValid(player));
    ASSERT_TRUE(Actor_IsValid(item));
    EXPECT_EQ(Router_GetClient(1)->pActor, player);
    EXPECT_EQ(player->pSector, S(1));
    EXPECT_EQ(player->playerIdentity, 'K');

    Router_SelectContext(hostSide);
    // A complete list that names 5 but not 9: the player's copy stays, and the item's copy is
    // stale and goes.
    uint16_t list[] = {0xFFFF, 5, 0xFFFF};
    NetMessage* m = NetMsg_MakeDbmObjectList(3, list);
    NetMsg_SetTarget(m->bytes, (1 | 0x200) << 11);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, m);
    Router_SelectContext(joinerSide);
    Router_ProcessMessages();
    Dbm_ProcessRequests();
    EXPECT_TRUE(Actor_IsValid(player));
    EXPECT_FALSE(Actor_IsValid(item));

    // ServerCritical makes the flag's copy here, then moves it to its carrier.
    Router_SelectContext(hostSide);
    NetMsgCriticalEntry entries[4] = {};
    // The first record names a number the joiner does not know, so a copy is made at x = 12. The
    // second uses the same number with client 1 as the holder, so that copy is moved to x = 14 and
    // not made again: "grflag" appears once in calls.fromItem.
    entries[0] = {1 << 11 | 30, {12, 0, 4}, 1};
    NetMsg_Post(toJoiner, 0, NetMsg_MakeServerCritical(1, 0, 0, entries));
    entries[0] = {1 << 11 | 30, {14, 0, 5}, 1};
    NetMsg_Post(toJoiner, 0, NetMsg_MakeServerCritical(1, 1, 0, entries));
    Router_SelectContext(joinerSide);
    Router_ProcessMessages();
    Dbm_ProcessRequests();
    EXPECT_EQ(calls.fromItem, (std::vector<std::string>{"medkit", "grflag"}));
    Actor* flag = Dbm_GetCriticalCopy()->pRedFlag;
    ASSERT_TRUE(Actor_IsValid(flag));
    EXPECT_EQ(flag->pos[0], 14.0f);
    EXPECT_EQ(Dbm_GetCriticalCopy()->redHolder, 1u);
    EXPECT_TRUE(player->logicClass & LC_HAS_RED_FLAG);

    // Each router is shut down with its own context selected, because the calls work on the
    // current one. Null is selected before freeing, so the current context is not the one being
    // released.
    for (RouterContext* c : {joinerSide, hostSide}) {
        Router_SelectContext(c);
        Router_SetHooks(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
        Router_SelectContext(nullptr);
        Router_FreeContext(c);
    }
    // The list is global but points at the two endpoints on this test's stack, so it has to be
    // emptied before they go out of scope.
    network.clear();
}

}  // namespace
