/*
 * Exercises the router through the records it posts and receives: queues by class, sessions and
 * client ids, purging, multiplex packets, checks on incoming packets, joins, chat and life cycle.
 * The fixture runs one or two router contexts in one process, tied together by a fake network that
 * keeps what an endpoint sent. The router works on the selected context, so a two-sided test
 * switches context, lets Router_ProcessMessages fetch what arrived and then empties the queues
 * with TakeAll. Time is a manual clock that stands still until a test or a hook advances it, which
 * makes pacing and once-a-second limits exact. Console lines gather in one shared text, which
 * tests clear before they look for a new message.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/List.h"
#include "core/Module.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "core/Term.h"
#include "platform/OsClock.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "tests/core/TermLines.h"
#include "tests/world/FakeNet.h"

namespace {

using namespace fakenet;

termlines::Text printed;   // the console's lines since the mark

// Taken records of a class, in order, each as its bytes; frees them.
std::vector<std::vector<uint8_t>> TakeAll(uint32_t cls)
{
    // Router_GetMessage hands over a handle that stays with the caller until Router_FreeMessage,
    // and null once the class is empty, which ends the loop. The bytes are copied while the handle
    // is locked, so the returned vectors outlive the freed records. Records of other classes stay
    // waiting.
    std::vector<std::vector<uint8_t>> out;
    while (MHANDLE h = Router_GetMessage(cls)) {
        uint32_t n = Router_GetMessageLength(h);
        auto* p = static_cast<uint8_t*>(Memory_LockHandle(h));
        out.emplace_back(p, p + n);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
    }
    return out;
}

void ServeHost();

// The host's context exists in each test, started by SetUp but without a session; a test that
// needs one calls Router_JoinSession itself. The joiner's context stays null until a test or
// JoinBoth starts it. TearDown takes down whichever of the two exist, so a test that starts a
// joiner must store it in joinerContext.
class RouterTest : public ::testing::Test {
public:
    ModuleServices services{};
    Endpoint host{}, joiner{};
    RouterContext* hostContext = nullptr;
    RouterContext* joinerContext = nullptr;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        // With the clock under manual control no time passes during a test unless it calls
        // OsClock_Advance. The start at 100000 leaves room for a router that compares with times
        // still at 0.
        OsClock_SetManual(1);
        OsClock_SetTime(100000);
        // The list system goes up before the first router and, in TearDown, comes down after the
        // last one.
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        for (int i = 0; i < 16; ++i) {
            // The two addresses differ in all 16 bytes, 0x10 to 0x1F against 0x40 to 0x4F. Tests
            // that invent further machines fill all 16 bytes with one value, which cannot equal
            // either of these.
            host.address[i] = uint8_t(0x10 + i);
            joiner.address[i] = uint8_t(0x40 + i);
        }
        host.context = hostContext = StartRouter(&host, "Hosting Hal");
    }
    void TearDown() override
    {
        // Null entries are normal here: tests with one router leave joinerContext empty, and
        // googletest runs TearDown even when an ASSERT in SetUp failed before the host was
        // started.
        for (RouterContext* c : {hostContext, joinerContext}) {
            if (!c)
                continue;
            // Shutdown and terminate work on the selected context, so each router has to be
            // selected before it is taken down. The selection is dropped again before the free, so
            // that no freed context stays selected.
            Router_SelectContext(c);
            Router_SysShutdown();
            Router_SysTerminate();
            Router_SelectContext(nullptr);
            Router_FreeContext(c);
        }
        // The network holds pointers to the endpoints, which are members of this fixture object.
        // Left in place, they would dangle as soon as the next test builds its own fixture.
        network.clear();
        List_SysShutdown();
        List_SysTerminate();
        Term_ClearMark();
        Services_debugFlags = 0;
        OsClock_SetManual(0);
    }

    // Brings up one router in the order its module needs, then gives it a driver, a name and a
    // fresh session table, and leaves the new context selected. Callers rely on that last effect:
    // the tests that start a joiner go straight on to Router_JoinSession for it. The checks are
    // EXPECT because googletest's ASSERT macros can only be used in functions that return void.
    RouterContext* StartRouter(Endpoint* e, const char* name)
    {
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
    }
    void Use(RouterContext* c) { Router_SelectContext(c); }
    // The host opens a session and the joiner joins it; the joiner's context
    // stays selected.
    void JoinBoth();

    // A record of `length` bytes of `type`, its payload filled with `seed`.
    static std::vector<uint8_t> Raw(uint32_t type, uint32_t length, uint8_t seed)
    {
        // The first 16 bytes are the record header and are zeroed, so apart from the type no
        // header field carries the seed. `length` must therefore be at least 16; the payload
        // starts at offset 16, where tests overwrite the first word with a serial number.
        std::vector<uint8_t> r(length, seed);
        std::memset(r.data(), 0, 16);
        NetMsg_SetType(r.data(), type);
        return r;
    }
};

// Addresses with the router's own client id, 1 here, stay in this machine: nothing reaches the
// driver, and each class has its own queue. The size 28 is the 16-byte header plus three 4-byte
// values, the first of which is the serial number read back at offset 16.
TEST_F(RouterTest, PostsToSelfLandInTheirClassQueueOldestFirst)
{
    for (uint8_t i = 1; i <= 3; ++i) {
        NetMessage* m = NetMsg_MakeDbmMessage(2006, i, 0, 0);
        EXPECT_EQ(NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 1, 5), 0, m), 0);
    }
    NetMessage* s = NetMsg_MakeServerRequestNewIt(3);
    EXPECT_EQ(NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_SERVER, 1, 0), MSG_RELIABLE, s), 0);

    // Asking for a class without records gives null and does not fall back to the classes that
    // have some.
    EXPECT_EQ(Router_GetMessage(1), nullptr);
    auto dbm = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(dbm.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dbm[i].size(), 28u);
        EXPECT_EQ(ByteOrder_GetU32(dbm[i].data() + 16), i + 1);
        EXPECT_EQ(NetMsg_GetDest(dbm[i].data()), NetMsg_MakeAddress(MSG_CLASS_DBM, 1, 5));
    }
    auto server = TakeAll(MSG_CLASS_SERVER);
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(NetMsg_GetType(server[0].data()), 1012u);   // the reliable flag is not stored
    EXPECT_TRUE(host.sent.empty());

    // A handle freed twice is ignored the second time.
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 1, 0), 0, NetMsg_MakeDbmGeneric(1023));
    MHANDLE h = Router_GetMessage(MSG_CLASS_DBM);
    ASSERT_NE(h, nullptr);
    Router_FreeMessage(h);
    Router_FreeMessage(h);
    EXPECT_EQ(Router_CountWaiting(16), 0u);
}

// Before a session is joined, a post to everybody (address 0) fails with 1, reliable or not, and
// so does a post to a client id that is not in the table. A post to the own id works, which is why
// the combined post leaves one record behind although it returns 1.
TEST_F(RouterTest, WithoutASessionOnlyTheOwnQueuesWork)
{
    NetMessage* m = NetMsg_MakeDbmActorSetPos(1, 2, 3, 4);
    EXPECT_EQ(NetMsg_Post(0, 0, m), 1);
    EXPECT_EQ(NetMsg_Post(0, MSG_RELIABLE, m), 1);
    EXPECT_EQ(NetMsg_Post(NetMsg_MakeAddress(0, 5, 0), 0, m), 1);
    EXPECT_NE(printed.find("(E) Router_PostMessage: Invalid client id 5.\n"), std::string::npos);
    EXPECT_EQ(NetMsg_PostToSelfAndAll(0x800, 0, m), 1);   // the second post fails
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(TakeAll(MSG_CLASS_DBM).size(), 1u);
}

// The first argument of Router_JoinSession is 1 to open a session as its host and 0 to join one.
// The host takes client id 1 and the first machine admitted gets 3; id 2 is not handed out.
TEST_F(RouterTest, PostsToEverybodyAreSentAndNotQueuedForSelf)
{
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    EXPECT_EQ(Router_GetOwnClientID(), 1);
    uint8_t other[16];
    std::memset(other, 0x77, 16);
    ASSERT_EQ(Router_AssignClientID(other, nullptr, "Other"), 3);
    host.sent.clear();
    // Posting writes the address into the message itself, so after the call m->bytes can be
    // compared directly with what went out. The packet is one byte longer than the record because
    // the marker 'G' stands in front of it.
    NetMessage* m = NetMsg_MakeDbmFXSpawn(1, 2, 3, nullptr);
    EXPECT_EQ(NetMsg_Post(0, 0, m), 0);
    EXPECT_EQ(Router_CountWaiting(16), 0u);
    // One packet to the one client of the table, none to every machine of
    // the driver's session.
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_FALSE(host.sent[0].toAll);
    EXPECT_FALSE(host.sent[0].guaranteed);
    ASSERT_EQ(host.sent[0].bytes.size(), m->size + 1);
    EXPECT_EQ(host.sent[0].bytes[0], 'G');
    EXPECT_EQ(0, std::memcmp(host.sent[0].bytes.data() + 1, m->bytes, m->size));

    // To self and everybody: queued once here, sent once; dest keeps the second address.
    host.sent.clear();
    // The client id 9 in the first address does not matter: the copy for this machine is stamped
    // with the own id, so it reads 1 << 11 = 0x800. The message then goes through the second
    // address, 0, which is what remains in it.
    EXPECT_EQ(NetMsg_PostToSelfAndAll(NetMsg_MakeAddress(0, 9, 0), 0, m), 0);
    EXPECT_EQ(NetMsg_GetDest(m->bytes), 0u);
    auto mine = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(NetMsg_GetDest(mine[0].data()), 0x800u);
    EXPECT_EQ(host.sent.size(), 1u);
}

// Reliable delivery to everybody is made of one guaranteed packet per client of the table, here
// three, instead of one packet to the whole driver session. Ids follow the order of assignment, 3,
// 4 and 5, and the address is the key: asking again with the second address gives 4 and reports it
// as not new.
TEST_F(RouterTest, AReliablePostToEverybodyGoesToEachKnownClient)
{
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t addresses[3][16];
    for (int p = 0; p < 3; ++p) {
        std::memset(addresses[p], 0x70 + p, 16);
        int isNew = 0;
        EXPECT_EQ(Router_AssignClientID(addresses[p], &isNew, "p"), 3 + p);
        EXPECT_EQ(isNew, 1);
    }
    // The same machine asking again keeps its id.
    int isNew = 1;
    EXPECT_EQ(Router_AssignClientID(addresses[1], &isNew, "p"), 4);
    EXPECT_EQ(isNew, 0);
    host.sent.clear();
    EXPECT_EQ(NetMsg_Post(0, MSG_RELIABLE, NetMsg_MakeDbmGeneric(1023)), 0);
    ASSERT_EQ(host.sent.size(), 3u);
    for (const Packet& p : host.sent) {
        EXPECT_TRUE(p.guaranteed);
        EXPECT_FALSE(p.toAll);
        EXPECT_EQ(NetMsg_GetType(p.bytes.data() + 1), 1023u);
    }
    EXPECT_EQ(Router_GetHighestClientID(), 5);
}

// What the score hooks were asked, in order.
std::vector<std::string> scoreCalls;

// The order of the calls is part of the check. A new client's scores are cleared first, then the
// table is sorted, the client added and the result posted, so stale scores of an earlier holder of
// the id are gone before anything is shown. Opening a session clears and posts for the host alone.
TEST_F(RouterTest, HostAndNewlyAssignedClientsStartWithClearedScores)
{
    RouterHooks hooks{};
    hooks.clearClientScore = [](uint32_t client) { scoreCalls.push_back("clear " + std::to_string(client)); };
    hooks.sortScores = [] { scoreCalls.push_back("sort"); };
    hooks.postScores = [] { scoreCalls.push_back("post"); };
    hooks.addClient = [](uint32_t client) { scoreCalls.push_back("add " + std::to_string(client)); };
    Router_SetHooks(&hooks);
    scoreCalls.clear();
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    EXPECT_EQ(scoreCalls, (std::vector<std::string>{"clear 1", "post"}));

    uint8_t address[16];
    std::memset(address, 0x71, 16);
    scoreCalls.clear();
    EXPECT_EQ(Router_AssignClientID(address, nullptr, "p"), 3);
    EXPECT_EQ(scoreCalls, (std::vector<std::string>{"clear 3", "sort", "add 3", "post"}));
    // A machine that already has its id keeps its scores.
    scoreCalls.clear();
    EXPECT_EQ(Router_AssignClientID(address, nullptr, "p"), 3);
    EXPECT_TRUE(scoreCalls.empty());
    Router_SetHooks(nullptr);
}

TEST_F(RouterTest, ClosingTheSessionForgetsEveryClientAndReadiesTheTableAgain)
{
    // A lambda without captures can reach a local variable only if it is static. Static storage
    // also outlives the test, hence the reset on the next line. Its address serves below as a
    // pActor that is merely not null.
    static int clears;
    clears = 0;
    RouterHooks hooks{};
    hooks.clearScores = [] { ++clears; };
    Router_SetHooks(&hooks);
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t address[16];
    std::memset(address, 0x72, 16);
    ASSERT_EQ(Router_AssignClientID(address, nullptr, "Guest"), 3);
    Router_GetClient(3)->pActor = &clears;
    ASSERT_TRUE(host.open);

    EXPECT_EQ(Router_CloseSession(), 0);
    EXPECT_FALSE(host.open) << "the driver's session is closed";
    EXPECT_FALSE(Router_IsSessionOpen());
    // Checks the host's own entry as well as the guest's: closing wipes both, with 0xFF in the
    // address as the mark of a free entry. The highest id falls back from 3 to 1.
    for (uint32_t id : {1u, 3u}) {
        const ClientRecord* c = Router_GetClient(id);
        EXPECT_EQ(c->address[0], 0xFF) << id;
        EXPECT_EQ(c->name[0], '\0') << id;
        EXPECT_EQ(c->pActor, nullptr) << id;
        EXPECT_EQ(c->lastHeard, 0u) << id;
    }
    EXPECT_EQ(Router_GetHighestClientID(), 1);
    // A second close does nothing; the table can be readied once more.
    host.open = true;
    EXPECT_EQ(Router_CloseSession(), 0);
    EXPECT_TRUE(host.open);
    host.open = false;
    // Closing does not touch the scores; clearing them belongs to Router_ResetSessionTable. Of two
    // resets in a row just the first does the work, so the count ends at 1. The reset in SetUp is
    // not counted, because the hook was set later.
    EXPECT_EQ(clears, 0);
    Router_ResetSessionTable();
    Router_ResetSessionTable();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(Router_GetOwnClientID(), 1);
    EXPECT_EQ(Router_GetClientCount(), 0);
    Router_SetHooks(nullptr);
}

// Fills the router's heap until it has to give up records. Position updates may be thrown away to
// make room, comments may not, so a new comment is refused only when no position is left to free.
// The first phase mixes 500 of each and must get by without a refusal.
TEST_F(RouterTest, AFloodedHeapPurgesThePurgeableTypesOldestFirst)
{
    // Alternate purgeable position updates with comments, which must survive.
    const uint32_t size = 400;
    int positions = 0, comments = 0;
    for (int i = 0; i < 500; ++i) {
        auto pos = Raw(MSG_ActorSetPos, size, uint8_t(i));
        ByteOrder_PutU32(pos.data() + 16, uint32_t(i));
        Router_PostMessage(0x800, MSG_ActorSetPos, pos.data(), size);
        ++positions;
        auto note = Raw(MSG_PostComment, size, 'c');
        Router_PostMessage(0x800, MSG_PostComment, note.data(), size);
        ++comments;
    }
    EXPECT_EQ(printed.find("Memory allocation failure"), std::string::npos);
    // Keep adding comments until the positions have all been sacrificed.
    int before = int(Router_CountWaiting(16));
    // The refusal is seen by its console line, not by the return value: the post that is refused
    // still returns 0 and is still counted. That is why one comment fewer than `comments` is found
    // waiting at the end. The bound of 5000 ends the loop if the heap never fills, and the ASSERT
    // after it then fails.
    while (printed.find("Memory allocation failure") == std::string::npos && comments < 5000) {
        auto note = Raw(MSG_PostComment, size, 'c');
        EXPECT_EQ(Router_PostMessage(0x800, MSG_PostComment, note.data(), size), 0);
        ++comments;
    }
    ASSERT_LT(comments, 5000);
    EXPECT_GT(before, 0);
    EXPECT_NE(printed.find("(E) Router_AddMessageToQueues: Memory allocation failure\n"), std::string::npos);
    // Every comment but the refused last one is still waiting, no position is.
    auto all = TakeAll(MSG_CLASS_DBM);
    int waitingComments = 0, waitingPositions = 0;
    for (const auto& r : all)
        (NetMsg_GetType(r.data()) == MSG_PostComment ? waitingComments : waitingPositions)++;
    EXPECT_EQ(waitingComments, comments - 1);
    EXPECT_EQ(waitingPositions, 0);
}

TEST_F(RouterTest, PurgingStopsOnceEnoughIsFreedAndSparesTakenRecords)
{
    for (uint32_t i = 0; i < 4; ++i) {
        // Record 1 is of a type that is not purged, the others are sounds, which are. With record
        // 0 taken, the waiting records are 1, 2 and 3. The purge passes over 1 although it is
        // older, frees 2, and stops there because its 100 bytes already cover the one byte asked
        // for.
        auto pos = Raw(i == 1 ? MSG_EndLevel : MSG_PlaySoundActor, 100, uint8_t(i));
        ByteOrder_PutU32(pos.data() + 16, i);
        Router_PostMessage(0x800, NetMsg_GetType(pos.data()), pos.data(), 100);
    }
    MHANDLE taken = Router_GetMessage(MSG_CLASS_DBM);   // record 0
    ASSERT_NE(taken, nullptr);
    // Asking for one byte frees exactly the oldest purgeable waiting record (2).
    EXPECT_GT(Router_PurgeCallback(1), 0);
    auto rest = TakeAll(MSG_CLASS_DBM);
    std::vector<uint32_t> order;
    for (const auto& r : rest)
        order.push_back(ByteOrder_GetU32(r.data() + 16));
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3}));
    // A taken record belongs to its holder. Though of a purgeable type and the oldest of all, it
    // keeps its handle and its length until Router_FreeMessage.
    EXPECT_EQ(Router_GetMessageLength(taken), 100u);
    Router_FreeMessage(taken);
}

// The two sound records go and the position update between them stays, so the drop picks by type.
// The start of the level's end then empties the queues whatever the type, but the record taken
// before it is still whole, at 30 bytes, and has to be freed by its holder.
TEST_F(RouterTest, LevelEndAndSoundDropFreeOnlyWaitingRecords)
{
    // Raw returns a temporary that is destroyed at the end of the statement, so its bytes are good
    // only for the length of the call.
    Router_PostMessage(0x800, MSG_PlaySoundActor, Raw(MSG_PlaySoundActor, 23, 1).data(), 23);
    Router_PostMessage(0x800, MSG_ActorSetPos, Raw(MSG_ActorSetPos, 30, 1).data(), 30);
    Router_PostMessage(0x800, MSG_PlaySoundPosition, Raw(MSG_PlaySoundPosition, 37, 1).data(), 37);
    Router_DropQueuedSounds();
    EXPECT_EQ(Router_CountWaiting(0), 1u);
    MHANDLE taken = Router_GetMessage(0);
    Router_PostMessage(0x800, MSG_ActorSetPos, Raw(MSG_ActorSetPos, 30, 1).data(), 30);
    Router_BeginLevelEnd();
    EXPECT_TRUE(Router_IsLevelEnding());
    EXPECT_EQ(Router_CountWaiting(16), 0u);
    EXPECT_EQ(Router_GetMessageLength(taken), 30u);
    Router_FreeMessage(taken);
}

// Both records end up in the router's own class, where it has no use for them. The first is
// reported by its type name, the second is dropped without a line; both are freed, so that the
// class cannot fill up with records nobody takes.
TEST_F(RouterTest, UnhandledRouterClassRecordsAreLoggedAndFreed)
{
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_ROUTER, 1, 0), 0, NetMsg_MakeDbmFXSpawn(1, 2, 3, nullptr));
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_ROUTER, 1, 0), 0, NetMsg_MakeRouterGeneric(MSG_HealthPacket));
    Router_ProcessMessages();
    EXPECT_NE(printed.find("(E) Router_ProcessMessages: Unhandled message FXSpawn\n"), std::string::npos);
    EXPECT_EQ(printed.find("HealthPacket"), std::string::npos);
    EXPECT_EQ(Router_CountWaiting(16), 0u);
}

// ---- Two routers ---------------------------------------------------------------

RouterTest* current;

// Plays the host's part of a frame while the joiner is inside Router_JoinSession, which calls it
// through the serviceFrame hook. It is entered with the joiner selected and must leave it
// selected, or the join would go on with the host's state. The 50 ms at the end move the joiner's
// wait forward, since no other clock runs.
void ServeHost()
{
    RouterContext* joinerSide = Router_SelectContext(current->hostContext);
    Router_ProcessMessages();
    // The host's server answers join requests.
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER)) {
        // The record is copied out and its handle freed before the request is answered, so nothing
        // below depends on router memory.
        uint32_t n = Router_GetMessageLength(h);
        std::vector<uint8_t> r(n);
        std::memcpy(r.data(), Memory_LockHandle(h), n);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        uint8_t address[16];
        char name[20], password[20];
        // The type is tested first and the request is taken apart only if it matches. `address`
        // and `name` are filled by a successful break, so the client is assigned only after it
        // returned 0.
        if (NetMsg_GetType(r.data()) == MSG_RequestClientID &&
            NetMsg_BreakServerRequestClientID(r.data(), n, address, name, 20, password, 20) == 0)
            Router_AssignClientID(address, nullptr, name);
    }
    Router_SelectContext(joinerSide);
    OsClock_Advance(50);
}

// The host has to be in its session before the joiner asks, and `current` has to be set before the
// join starts, because ServeHost uses it to find the host's context. The join itself then runs
// both sides, frame by frame, within one call. An ASSERT that fails here leaves only this helper;
// the calling test continues, so tests check the client id themselves.
void RouterTest::JoinBoth()
{
    Use(hostContext);
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    joinerContext = StartRouter(&joiner, "Joining Jo");
    current = this;
    RouterHooks hooks{};
    hooks.serviceFrame = ServeHost;
    Router_SetHooks(&hooks);
    ASSERT_EQ(Router_JoinSession(0, "game"), 1);
}

// The joiner gets id 3, the first one the host gives out, and both tables then name both machines.
// The checks up to the first post read the joiner's table, as JoinBoth leaves that context
// selected.
TEST_F(RouterTest, TwoRoutersJoinAndExchangeRecords)
{
    JoinBoth();
    EXPECT_EQ(Router_GetOwnClientID(), 3);
    EXPECT_EQ(Router_GetClientCount(), 2);
    EXPECT_STREQ(Router_GetClient(1)->name, "Hosting Hal");
    EXPECT_STREQ(Router_GetClient(3)->name, "Joining Jo");
    EXPECT_EQ(0, std::memcmp(Router_GetClient(1)->address, host.address, 16));

    // The joiner tells the host where it stands; the host hears it in class 0.
    NetMessage* m = NetMsg_MakeDbmActorSetPos(4, 5, 6, 7);
    // 0x1801 is 3 << 11 plus 1: an address of client 3 with 1 in the low bits. The source read at
    // the host, 3 << 11, was not set by the test; the joiner's router filled it in on posting.
    NetMsg_SetTarget(m->bytes, 0x1801);
    EXPECT_EQ(NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 1, 0), 0, m), 0);
    Use(hostContext);
    Router_ProcessMessages();
    auto got = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(got.size(), 1u);
    float x, y, z;
    uint32_t sector;
    ASSERT_EQ(NetMsg_BreakDbmActorSetPos(got[0].data(), uint32_t(got[0].size()), &x, &y, &z, &sector), 0);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(sector, 7u);
    EXPECT_EQ(NetMsg_GetSource(got[0].data()), 3u << 11);

    // The host announces itself; the joiner's table keeps the name.
    Router_SetPlayerName("Hal Renamed");
    Router_AnnounceSelf();
    Use(joinerContext);
    Router_ProcessMessages();
    EXPECT_STREQ(Router_GetClient(1)->name, "Hal Renamed");
}

// While a list is open, posts for its client gather in it and nothing is sent, not even for the
// reliable first record or when the list is closed. Sending starts when the list is queued, one
// packet for each due pass. Each record takes 28 bytes plus a 2-byte length, so 30 of them need
// 900 bytes; with 21 bytes of marker, header and count, at most 16 fit below 512, and more than
// one packet is needed.
TEST_F(RouterTest, MultiplexListsTravelInPacketsBelowTheLimit)
{
    JoinBoth();
    ASSERT_EQ(Router_GetOwnClientID(), 3);
    joiner.sent.clear();
    Use(hostContext);
    host.sent.clear();
    LIST list = Router_NewMultiplexList(3);
    Router_SetOpenMultiplexList(list);
    const int count = 30;
    for (int i = 0; i < count; ++i) {
        NetMessage* r = NetMsg_MakeDbmMessage(2006, uint32_t(i), 0, 0);
        EXPECT_EQ(NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 3, 0), i == 0 ? MSG_RELIABLE : 0, r), 0);
    }
    Router_SetOpenMultiplexList(nullptr);
    EXPECT_TRUE(host.sent.empty());
    Router_QueueMultiplexList(list);
    int passes = 0;
    // Each round sends one packet, then tries again 50 ms later, when nothing may go out, and
    // waits another 50 ms. If the early try did send, the number of packets would exceed `passes`.
    // The first round without a new packet means that the list is used up; the bound of 10 guards
    // against one that never is.
    while (passes < 10) {
        size_t before = host.sent.size();
        Router_ProcessMessages();
        if (host.sent.size() == before)
            break;
        OsClock_Advance(50);
        Router_ProcessMessages();   // paced: nothing within 100 ms
        OsClock_Advance(50);
        ++passes;
    }
    EXPECT_GT(passes, 1);
    EXPECT_EQ(host.sent.size(), size_t(passes));
    for (const Packet& p : host.sent) {
        EXPECT_LE(p.bytes.size(), 512u);
        EXPECT_EQ(NetMsg_GetType(p.bytes.data() + 1), uint32_t(MSG_MultiplexPacket));
        EXPECT_EQ(p.to, 1);
    }
    Use(joinerContext);
    Router_ProcessMessages();
    auto got = TakeAll(MSG_CLASS_DBM);
    // The serial numbers must come out as 0 to 29, so order holds within a packet and from one
    // packet to the next. The reliable flag of record 0 is gone from its type on arrival.
    ASSERT_EQ(got.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(ByteOrder_GetU32(got[i].data() + 16), uint32_t(i));
        EXPECT_EQ(NetMsg_GetType(got[i].data()), 2006u);
    }
    EXPECT_TRUE(joiner.sent.empty());
}

TEST_F(RouterTest, MalformedPacketsAreDroppedWithAWarning)
{
    auto packet = [](std::vector<uint8_t> record) {
        record.insert(record.begin(), 'G');
        return record;
    };
    // Builds a plain record: a 16-byte header with the given address and type, client 3 as its
    // source, then the payload as it stands, without any check of its length.
    auto rec = [](uint32_t dest, uint32_t type, std::vector<uint8_t> payload) {
        std::vector<uint8_t> r(16, 0);
        NetMsg_SetDest(r.data(), dest);
        NetMsg_SetSource(r.data(), 3 << 11);
        NetMsg_SetType(r.data(), type);
        r.insert(r.end(), payload.begin(), payload.end());
        return r;
    };
    // Builds the payload of a multiplex packet: a 4-byte count, then for each record a 2-byte
    // length and its bytes. `count` and `lengthSkew` let the stated figures differ from the real
    // ones: with a skew of 1 a record of 28 bytes is announced as 29.
    auto carry = [](uint32_t count, std::vector<std::vector<uint8_t>> records, int lengthSkew) {
        std::vector<uint8_t> p(4);
        ByteOrder_PutU32(p.data(), count);
        for (const auto& r : records) {
            uint8_t n[2];
            ByteOrder_PutU16(n, uint32_t(int(r.size()) + lengthSkew));
            p.insert(p.end(), n, n + 2);
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    };
    // They come from a client of the table (id 3) and name it as their source.
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t peer[16];
    std::memset(peer, 0x99, 16);
    ASSERT_EQ(Router_AssignClientID(peer, nullptr, "Peer"), 3);
    std::vector<uint8_t> good = rec(0x800, 2006, std::vector<uint8_t>(12, 1));
    std::vector<uint8_t> wrongMarker = packet(good);
    wrongMarker[0] = 'H';
    // Each row spoils one thing in a packet whose sender and source are in order, so that the form
    // alone can be the cause of the drop. The text row lacks its closing zero, the count rows
    // announce more than follows, and the long row adds 16 header bytes to a payload already at
    // the maximum. Carried records must pass the same checks as single ones, and a multiplex
    // packet inside another is refused even if its content is good.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"marker only", {'G'}},
        {"short header", packet(std::vector<uint8_t>(15, 0))},
        {"wrong marker", wrongMarker},
        {"unknown type", packet(rec(0x800, 1500, {}))},
        {"reliable bit", packet(rec(0x800, 2006 | MSG_RELIABLE, std::vector<uint8_t>(12, 1)))},
        {"short payload", packet(rec(0x800, MSG_FXSpawn, std::vector<uint8_t>(17, 1)))},
        {"unterminated text", packet(rec(0x800, MSG_PostComment, {'h', 'i'}))},
        {"logic count", packet(rec(0x800, MSG_AskForLogicPermission, {3, 0, 0, 0, 0}))},
        {"too long", packet(rec(0x800, MSG_PostComment, std::vector<uint8_t>(NETMSG_MAX_RECORD, 0)))},
        {"multiplex count", packet(rec(0x180800, MSG_MultiplexPacket, carry(2, {good}, 0)))},
        {"multiplex length", packet(rec(0x180800, MSG_MultiplexPacket, carry(1, {good}, 1)))},
        {"multiplex short record", packet(rec(0x180800, MSG_MultiplexPacket, carry(1, {{1, 2, 3}}, 0)))},
        {"multiplex bad inner", packet(rec(0x180800, MSG_MultiplexPacket, carry(1, {rec(0, 1500, {})}, 0)))},
        {"nested multiplex",
         packet(rec(0x180800, MSG_MultiplexPacket,
                    carry(1, {rec(0x180800, MSG_MultiplexPacket, carry(1, {good}, 0))}, 0)))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        printed.clear();
        EXPECT_EQ(Router_ReceivePacket(row.bytes.data(), uint32_t(row.bytes.size()), peer), 1);
        EXPECT_NE(printed.find("(W) Router_ReceivePacket: Dropped packet"), std::string::npos);
        EXPECT_EQ(Router_CountWaiting(16), 0u);
        OsClock_Advance(1000);   // one line per machine and reason a second
    }
    // The counterpart to the rows: the record used inside several of them is accepted on its own,
    // so it was not the reason for their rejection.
    std::vector<uint8_t> fine = packet(good);
    EXPECT_EQ(Router_ReceivePacket(fine.data(), uint32_t(fine.size()), peer), 0);
    EXPECT_EQ(Router_CountWaiting(0), 1u);
}

// A multiplex packet of client 3 carrying the records.
std::vector<uint8_t> MultiplexFrom3(const std::vector<std::vector<uint8_t>>& records)
{
    // One marker byte, the 16-byte header and the 4-byte count make 21 bytes, which puts the count
    // at offset 17. Two records of 28 bytes bring the packet to 21 + 2 * 30 = 81. The destination
    // 0x180800 is 3 << 19 plus 1 << 11, the router's class at client 1; the source 0x181800 is the
    // same class at client 3.
    std::vector<uint8_t> p(1 + 20, 0);
    p[0] = 'G';
    NetMsg_SetDest(p.data() + 1, 0x180800);
    NetMsg_SetSource(p.data() + 1, 0x181800);
    NetMsg_SetType(p.data() + 1, MSG_MultiplexPacket);
    ByteOrder_PutU32(p.data() + 17, uint32_t(records.size()));
    for (const std::vector<uint8_t>& r : records) {
        uint8_t n[2];
        ByteOrder_PutU16(n, uint32_t(r.size()));
        p.insert(p.end(), n, n + 2);
        p.insert(p.end(), r.begin(), r.end());
    }
    return p;
}

TEST_F(RouterTest, ReceivedRecordsAreQueuedHereAndNeverSentOn)
{
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t other[16];
    std::memset(other, 0x99, 16);
    Router_AssignClientID(other, nullptr, "Other");
    host.sent.clear();
    // A multiplex packet whose records name everybody and another client,
    // reliable: they land in this machine's queues only.
    std::vector<uint8_t> a(28, 0), b(28, 0);
    for (auto* r : {&a, &b})
        NetMsg_SetSource(r->data(), 3 << 11);
    // Address 0 would go to everybody if it were posted here. On arrival only the class part
    // counts: this record lands in class 0 and the next one in class 4, whatever client they name.
    // The reliable bit is accepted inside a multiplex packet and stripped, unlike in a packet of
    // its own.
    NetMsg_SetDest(a.data(), 0);
    NetMsg_SetType(a.data(), 2006 | MSG_RELIABLE);
    NetMsg_SetDest(b.data(), NetMsg_MakeAddress(4, 3, 0));
    NetMsg_SetType(b.data(), MSG_QueryLagTime);
    std::vector<uint8_t> p = MultiplexFrom3({a, b});
    ASSERT_EQ(Router_ReceivePacket(p.data(), uint32_t(p.size()), other), 0);
    // The router gets a full pass before the check, so that a record it had put aside for sending
    // on would have reached host.sent by now.
    Router_ProcessMessages();
    EXPECT_TRUE(host.sent.empty());
    auto dbm = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(dbm.size(), 1u);
    EXPECT_EQ(NetMsg_GetType(dbm[0].data()), 2006u);
    EXPECT_EQ(TakeAll(MSG_CLASS_DEADRECK).size(), 1u);
}

TEST_F(RouterTest, ClientAddressesOutsideTheGivenIdsAreIgnored)
{
    // Refused are 0, which stands for everybody in an address, 2, which is not handed out, and
    // values at or beyond the end of the table. 300 would become 44 if it were cut to a byte, so
    // the test has to be made on the full number. Neither the client count nor the own id may
    // change.
    for (uint32_t id : {0u, 2u, 255u, 300u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        uint8_t address[16];
        std::memset(address, 0x33, 16);
        NetMessage* m = NetMsg_MakeRouterSetClientAddr(id, address, "Mallory");
        NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_ROUTER, 1, 0), 0, m);
        int countBefore = Router_GetClientCount();
        Router_ProcessMessages();
        EXPECT_EQ(Router_GetClientCount(), countBefore);
        EXPECT_EQ(Router_GetOwnClientID(), 1);
    }
    uint8_t address[16];
    std::memset(address, 0x34, 16);
    // The same kind of record with id 7 is accepted, which shows that the refusals above were due
    // to the ids and not to the way the record was posted.
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_ROUTER, 1, 0), 0, NetMsg_MakeRouterSetClientAddr(7, address, "Ok"));
    Router_ProcessMessages();
    EXPECT_STREQ(Router_GetClient(7)->name, "Ok");
}

TEST_F(RouterTest, RecordsAreBoundToTheMachineThatSentThem)
{
    // The host with client 3 at `peer`; `stranger` is a machine of the
    // driver's session that the game never admitted.
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t peer[16], stranger[16];
    std::memset(peer, 0x99, 16);
    std::memset(stranger, 0x66, 16);
    ASSERT_EQ(Router_AssignClientID(peer, nullptr, "Peer"), 3);
    // No packet comes from this machine's own address: one that claims it is forged.
    uint8_t own[16];
    std::memcpy(own, Router_GetClient(1)->address, 16);
    // Sets destination and source by hand, so a row can claim any sender. The vector is filled
    // with 'G', and the record is then copied over all but the first byte, which leaves the marker
    // in front.
    auto make = [](NetMessage* m, uint32_t dest, uint32_t source) {
        NetMsg_SetDest(m->bytes, dest);
        NetMsg_SetSource(m->bytes, source);
        std::vector<uint8_t> p(1 + m->size, 'G');
        std::memcpy(p.data() + 1, m->bytes, m->size);
        return p;
    };
    // Takes the marker off a finished packet, gives the record the wanted source and wraps it in a
    // multiplex packet from client 3. The outer packet is thus always in order, and the row tests
    // the carried record alone.
    auto multiplex = [](uint32_t source, const std::vector<uint8_t>& carried) {
        std::vector<uint8_t> record(carried.begin() + 1, carried.end());
        NetMsg_SetSource(record.data(), source);
        return MultiplexFrom3({record});
    };
    const float at[3] = {1, 1, 1};
    GameInfo info{};
    // The sender is judged by the address the packet came from, not by what the record says. A
    // machine outside the table may send one thing: a join request to the server class that names
    // its own address. Client 3 must give 3 as its source, in carried records too, and may
    // register only its own id with its own address. Game descriptions, level ends, permissions
    // and other decisions of the host are refused from a client even with the right source.
    struct Row {
        const char* name;
        const uint8_t* from;
        std::vector<uint8_t> packet;
        bool taken;
    } rows[] = {
        {"join request for itself", stranger,
         make(NetMsg_MakeServerRequestClientID(stranger, "New", ""), 0x100000, 0x100000), true},
        {"join request for another address", stranger,
         make(NetMsg_MakeServerRequestClientID(peer, "New", ""), 0x100000, 0x100000), false},
        {"join request to another class than the server", stranger,
         make(NetMsg_MakeServerRequestClientID(stranger, "New", ""), 0x200000, 0x100000), false},
        {"the host's own address speaking as the host", own,
         make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 1 << 11), false},
        {"stranger's client address", stranger,
         make(NetMsg_MakeRouterSetClientAddr(7, stranger, "Intruder"), 0x180000, 0x180000), false},
        {"stranger's actor update", stranger, make(NetMsg_MakeDbmGeneric(MSG_PostNewLinearDeadReckInfo), 0x200000,
                                                   0x201800), false},
        {"stranger's end request", stranger, make(NetMsg_MakeDbmGeneric(MSG_RequestEndLevel), 0x100800, 0x100000),
         false},
        {"client's own record", peer, make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 3 << 11), true},
        {"client speaking for another", peer, make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 4 << 11), false},
        {"client speaking for the host", peer, make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 1 << 11), false},
        {"client's own address", peer, make(NetMsg_MakeRouterSetClientAddr(3, peer, "Peer"), 0x180000, 0x181800),
         true},
        {"client naming another id", peer,
         make(NetMsg_MakeRouterSetClientAddr(5, peer, "Peer"), 0x180000, 0x181800), false},
        {"client naming another address", peer,
         make(NetMsg_MakeRouterSetClientAddr(3, stranger, "Peer"), 0x180000, 0x181800), false},
        {"client's game description", peer, make(NetMsg_MakeServerSetGameInfo(&info), 0x100800, 0x101800), false},
        {"client's end request", peer, make(NetMsg_MakeDbmGeneric(MSG_RequestEndLevel), 0x100800, 0x101800), false},
        {"client's level change", peer, make(NetMsg_MakeDbmGeneric(MSG_PostArchitectureChanges), 0x200000,
                                             0x201800), false},
        {"client's permission grant", peer,
         make(NetMsg_MakeDbmGrantLogicPermission(3, std::array<uint32_t, 3>{1, 133, 3}.data()), 0x800, 3 << 11),
         false},
        {"client's level end", peer, make(NetMsg_MakeDBMEndLevel("~5122"), 0x800, 3 << 11), false},
        {"client's critical state", peer,
         make(NetMsg_MakeServerCritical(1, 3, 0, std::array<NetMsgCriticalEntry, 4>{}.data()), 0, 3 << 11), false},
        {"client's corpse", peer, make(NetMsg_MakeDbmCreateCorpse("x", 0, 0, at), 0x800, 3 << 11), false},
        {"client's own records carried", peer,
         multiplex(3 << 11, make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 3 << 11)), true},
        {"another's record carried", peer,
         multiplex(4 << 11, make(NetMsg_MakeDbmMessage(2006, 0, 0, 0), 0x800, 4 << 11)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        printed.clear();
        // Drop lines are limited to one a second for each machine and reason. Several rows share
        // both, so without this step the later ones would be dropped silently and the check for
        // the line would fail.
        OsClock_Advance(1000);
        EXPECT_EQ(Router_ReceivePacket(row.packet.data(), uint32_t(row.packet.size()), row.from), row.taken ? 0 : 1);
        EXPECT_EQ(Router_CountWaiting(16), row.taken ? 1u : 0u);
        EXPECT_EQ(printed.find("Dropped packet") != std::string::npos, !row.taken);
        // Empties the queues of an accepted row, so that the next row counts from zero.
        Router_FlushQueues();
    }
}

// The limit is kept for each machine and reason, so 200 packets from each of two machines give two
// lines. Of a's packets one was reported and 199 were not; the next one, a second later, is
// reported and carries that number along. b stays silent after its first line, which brings the
// total to 3.
TEST_F(RouterTest, ADroppedRecordIsReportedOnceASecondForEachMachineAndReason)
{
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    uint8_t a[16], b[16];
    std::memset(a, 0x61, 16);
    std::memset(b, 0x62, 16);
    NetMessage* m = NetMsg_MakeDbmGeneric(MSG_RequestEndLevel);
    std::vector<uint8_t> p(1 + m->size, 'G');
    std::memcpy(p.data() + 1, m->bytes, m->size);
    auto lines = [] {
        size_t n = 0;
        for (size_t at = printed.find("Dropped packet"); at != std::string::npos; at = printed.find("Dropped", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 200; ++i) {
        Router_ReceivePacket(p.data(), uint32_t(p.size()), a);
        Router_ReceivePacket(p.data(), uint32_t(p.size()), b);
    }
    EXPECT_EQ(lines(), 2u);
    OsClock_Advance(1000);
    Router_ReceivePacket(p.data(), uint32_t(p.size()), a);
    EXPECT_EQ(lines(), 3u);
    EXPECT_NE(printed.find("sender not in the game (199 more)"), std::string::npos) << printed;
}

TEST_F(RouterTest, AJoiningMachineTakesOnlyTheHostsIntroductionAndItsRecords)
{
    // A machine that waits for its id (-1) before the host spoke.
    Use(hostContext);
    joinerContext = StartRouter(&joiner, "Jo");
    current = this;
    RouterHooks hooks{};
    // Runs with the joiner's context selected, so the packets handed in here are received by the
    // joiner. They go in on the first pass only; later calls return at once.
    hooks.serviceFrame = [] {
        // While the joiner waits: the host introduces itself, a second
        // machine claims to be the host and names the joiner's id, and the
        // host's record of the joiner follows in the same pass.
        const uint8_t* hostAddress = current->host.address;
        uint8_t fake[16];
        std::memset(fake, 0x66, 16);
        static int pass = 0;
        if (++pass > 1)
            return;
        // Each packet claims client 1 as its source, 0x180800, whether it comes from the host or
        // the other machine. Only the `from` address tells them apart.
        auto send = [](NetMessage* m, const uint8_t* from) {
            NetMsg_SetDest(m->bytes, 0x180800);
            NetMsg_SetSource(m->bytes, 0x180800);
            std::vector<uint8_t> p(1 + m->size, 'G');
            std::memcpy(p.data() + 1, m->bytes, m->size);
            return Router_ReceivePacket(p.data(), uint32_t(p.size()), from);
        };
        uint8_t own[16];
        std::memcpy(own, Router_GetOwnAddress(), 16);
        // The order matters. The first introduction ties id 1 to the host's address; from then on
        // the same claim from another address is refused, and so is an id for the joiner that does
        // not come from the host. The joiner therefore ends up with 6 and not 7, and its table
        // holds two clients.
        EXPECT_EQ(send(NetMsg_MakeRouterSetClientAddr(1, hostAddress, "Hal"), hostAddress), 0);
        EXPECT_EQ(send(NetMsg_MakeRouterSetClientAddr(1, fake, "Fake"), fake), 1);
        EXPECT_EQ(send(NetMsg_MakeRouterSetClientAddr(7, own, "Jo"), fake), 1);
        EXPECT_EQ(send(NetMsg_MakeRouterSetClientAddr(6, own, "Jo"), hostAddress), 0);
    };
    Router_SetHooks(&hooks);
    ASSERT_EQ(Router_JoinSession(0, "game"), 1);
    EXPECT_EQ(Router_GetOwnClientID(), 6);
    EXPECT_STREQ(Router_GetClient(1)->name, "Hal");
    EXPECT_EQ(0, std::memcmp(Router_GetClient(1)->address, host.address, 16));
    EXPECT_EQ(Router_GetClientCount(), 2);
}

// Message boxes shown during a join, each as prompt and choice with a bar between them.
std::vector<std::string> boxes;
void Box(const char* prompt, const char* choice) { boxes.push_back(std::string(prompt) + "|" + choice); }
// Each frame of the wait takes a second, so a join without an answer runs through its requests and
// gives up without real waiting.
void Wait() { OsClock_Advance(1000); }
void TextOf(int number, char* out, uint32_t cap) { snprintf(out, cap, "text %d", number); }

// A failed join has to leave no trace: it returns 0, the driver's session is closed again and the
// own id is back at 1. The user sees one box, whose text is still in its "&" form because no
// getText hook is set.
TEST_F(RouterTest, AJoinWithoutAnswerGivesUpAfterSeventeenRequests)
{
    Use(hostContext);   // the host stays closed: nobody answers
    joinerContext = StartRouter(&joiner, "Jo");
    boxes.clear();
    RouterHooks hooks{};
    hooks.serviceFrame = Wait;
    hooks.messageBox = Box;
    Router_SetHooks(&hooks);
    EXPECT_EQ(Router_JoinSession(0, "game"), 0);
    int requests = 0;
    for (const Packet& p : joiner.sent)
        requests += NetMsg_GetType(p.bytes.data() + 1) == MSG_RequestClientID;
    EXPECT_EQ(requests, 17);
    EXPECT_EQ(Router_GetOwnClientID(), 1);
    EXPECT_FALSE(joiner.open);
    EXPECT_EQ(boxes, (std::vector<std::string>{"&5128|&6131"}));
}

// Stands in for a host that turns everybody away. It switches to the host and back as ServeHost
// does. The answer goes straight to the address named in the request, since a machine that was not
// admitted has no client id to post to.
void RejectFromHost()
{
    RouterContext* joinerSide = Router_SelectContext(current->hostContext);
    Router_ProcessMessages();
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER)) {
        uint8_t address[16];
        uint32_t n = Router_GetMessageLength(h);
        std::vector<uint8_t> r(n);
        std::memcpy(r.data(), Memory_LockHandle(h), n);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        NetMsg_BreakServerRequestClientID(r.data(), n, address, nullptr, 0, nullptr, 0);
        NetMessage* no = NetMsg_MakeRouterRejectJoin("~5130");
        NetMsg_SetDest(no->bytes, 0x180000);
        NetMsg_SendRaw('G', address, 1, no);
    }
    Router_SelectContext(joinerSide);
}

// The reason arrives as "~5130" and is turned into text by the getText hook before it reaches the
// box, while the choice "&6131" is passed on unchanged. As in the join without an answer, the
// result is 0 and a single box.
TEST_F(RouterTest, ARejectedJoinShowsTheHostsReason)
{
    Use(hostContext);
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    joinerContext = StartRouter(&joiner, "Jo");
    current = this;
    boxes.clear();
    RouterHooks hooks{};
    hooks.serviceFrame = RejectFromHost;
    hooks.messageBox = Box;
    hooks.getText = TextOf;
    Router_SetHooks(&hooks);
    EXPECT_EQ(Router_JoinSession(0, "game"), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"text 5130|&6131"}));
}

std::vector<std::pair<std::string, MsgAddress>> comments;
void Comment(const char* line, MsgAddress address) { comments.push_back({line, address}); }
// The actor pointers in the chat test are plain numbers, and the number is the team; nothing reads
// through them.
uint32_t TeamOf(void* actor) { return uint32_t(reinterpret_cast<uintptr_t>(actor)); }

TEST_F(RouterTest, ChatLinesReachTheirRecipients)
{
    ASSERT_EQ(Router_JoinSession(1, "game"), 1);
    RouterHooks hooks{};
    hooks.postComment = Comment;
    hooks.actorTeam = TeamOf;
    Router_SetHooks(&hooks);
    uint8_t a[16], b[16];
    std::memset(a, 0x61, 16);
    std::memset(b, 0x62, 16);
    Router_AssignClientID(a, nullptr, "RedRider");
    Router_AssignClientID(b, nullptr, "BlueBill");
    Router_GetClient(3)->pActor = reinterpret_cast<void*>(uintptr_t(1));
    Router_GetClient(4)->pActor = reinterpret_cast<void*>(uintptr_t(2));
    Router_GetClient(1)->pActor = reinterpret_cast<void*>(uintptr_t(2));

    // Client 3 is on team 1, client 4 and the host on team 2. Text before a colon picks a client
    // by part of the name, whatever the case: "rider" finds RedRider. "#" and a letter pick a
    // team, r for 1 and b for 2, followed by a space or a colon; an unknown or absent letter
    // reaches nobody. A line for all is given twice, to address 0 and to the own id, because a
    // post to everybody is not queued for the sender.
    struct Row {
        const char* text;
        std::vector<std::pair<std::string, MsgAddress>> expected;
    } rows[] = {
        {"rider:hi there", {{"Hosting Hal : hi there", 3u << 11}}},
        {"#B go", {{"Hosting Hal : go", 1u << 11}, {"Hosting Hal : go", 4u << 11}}},
        {"#r:attack", {{"Hosting Hal : attack", 3u << 11}}},
        {"#x lost", {}},
        {"#", {}},
        {"hello all", {{"Hosting Hal : hello all", 0}, {"Hosting Hal : hello all", 1u << 11}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        comments.clear();
        // A full second has to lie between two lines, or the second one is dropped; the 999 ms
        // used after the loop are just too short.
        OsClock_Advance(1000);
        Router_PostComment(row.text);
        EXPECT_EQ(comments, row.expected);
    }
    // A second line within a second is dropped.
    comments.clear();
    OsClock_Advance(999);
    Router_PostComment("again");
    EXPECT_TRUE(comments.empty());
}

TEST_F(RouterTest, SaveWritesOnlyTheHeader)
{
    // The stream callbacks have no context argument, so the lambdas reach the buffer and the read
    // position through static variables, which are reset at the start of the test.
    static std::vector<uint8_t> stream;
    static size_t readPos;
    stream.clear();
    readPos = 0;
    auto write = [](void* buffer, uint32_t count) {
        auto* p = static_cast<uint8_t*>(buffer);
        stream.insert(stream.end(), p, p + count);
        return 0;
    };
    // Reports failure with 1 when fewer bytes are left than asked for. As the saved stream is 12
    // bytes long, the restore that returns 0 has read no more than those.
    auto read = [](void* buffer, uint32_t count) {
        if (readPos + count > stream.size())
            return 1;
        std::memcpy(buffer, stream.data() + readPos, count);
        readPos += count;
        return 0;
    };
    EXPECT_EQ(Router_SysSave(write), 0);
    EXPECT_EQ(stream, (std::vector<uint8_t>{'R', 't', 'r', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Router_SysRestore(read), 0);
    // One wrong byte in the leading tag is enough for the restore to fail. The position is rewound
    // so that the tag is read again from the start.
    stream[0] = 'X';
    readPos = 0;
    EXPECT_EQ(Router_SysRestore(read), 1);
}

}  // namespace

namespace {

// The text makes a record of 16 + 481 = 497 bytes, with the closing zero. In a multiplex packet it
// would need 21 + 2 more, 520 in all, above the limit of 512, so it is sent as a packet of its
// own. The short record after it still travels in a multiplex packet, in the same pass and in the
// right order.
TEST_F(RouterTest, ARecordTooLongForAnyMultiplexPacketGoesAlone)
{
    JoinBoth();
    Use(hostContext);
    host.sent.clear();
    LIST list = Router_NewMultiplexList(3);
    Router_SetOpenMultiplexList(list);
    std::string text(480, 'w');
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 3, 0), 0, NetMsg_MakeDbmComment(text.c_str()));
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 3, 0), 0, NetMsg_MakeDbmShatterWall(1, 2));
    Router_SetOpenMultiplexList(nullptr);
    Router_QueueMultiplexList(list);
    Router_ProcessMessages();
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(NetMsg_GetType(host.sent[0].bytes.data() + 1), uint32_t(MSG_PostComment));
    EXPECT_EQ(NetMsg_GetType(host.sent[1].bytes.data() + 1), uint32_t(MSG_MultiplexPacket));
    OsClock_Advance(100);
    Router_ProcessMessages();
    EXPECT_EQ(host.sent.size(), 2u);   // the ring is empty again
    Use(joinerContext);
    Router_ProcessMessages();
    auto got = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 16u + 481);
}

// All 20 lists are queued before the router gets a pass, each with one record. They must come out
// as 20 packets, neither merged nor lost, and in the order of queueing. The 40 passes at 100 ms
// are twice what one packet a pass needs.
TEST_F(RouterTest, MoreQueuedMultiplexListsThanTheRingHoldsLoseNoRecord)
{
    JoinBoth();
    Use(hostContext);
    host.sent.clear();
    const int lists = 20;
    for (int i = 0; i < lists; ++i) {
        LIST list = Router_NewMultiplexList(3);
        Router_SetOpenMultiplexList(list);
        NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, 3, 0), 0, NetMsg_MakeDbmMessage(2006, uint32_t(i), 0, 0));
        Router_SetOpenMultiplexList(nullptr);
        Router_QueueMultiplexList(list);
    }
    for (int pass = 0; pass < 2 * lists; ++pass) {
        Router_ProcessMessages();
        OsClock_Advance(100);
    }
    EXPECT_EQ(host.sent.size(), size_t(lists));
    Use(joinerContext);
    Router_ProcessMessages();
    auto got = TakeAll(MSG_CLASS_DBM);
    ASSERT_EQ(got.size(), size_t(lists));
    for (int i = 0; i < lists; ++i)
        EXPECT_EQ(ByteOrder_GetU32(got[i].data() + 16), uint32_t(i));
}

TEST_F(RouterTest, LifeCycleLinesAndEntries)
{
    // A context of its own is used because the fixture's router is already running, and the test
    // needs to see the calls that come too early as well as those that come twice.
    RouterContext* c = Router_NewContext();
    RouterContext* previous = Router_SelectContext(c);
    printed.clear();
    // Startup before initialize fails without printing, which is why the expected text begins with
    // the line of the first initialize.
    EXPECT_EQ(Router_SysStartup(), 1);
    ModuleDesc desc;
    EXPECT_EQ(Router_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.startup, Router_SysStartup);
    EXPECT_EQ(desc.restore, Router_SysRestore);
    EXPECT_EQ(desc.pause(), 0);
    EXPECT_EQ(Router_SysInitialize(&services, nullptr), 1);
    EXPECT_EQ(Router_SysStartup(), 0);
    EXPECT_EQ(Router_SysStartup(), 1);
    Router_SysShutdown();
    Router_SysShutdown();
    Router_SysTerminate();
    // The whole text is compared, so order and number of lines count. A repeated initialize or
    // startup prints its "(Fail)" line before the error and returns 1; a repeated shutdown prints
    // the normal line and then the error.
    EXPECT_EQ(printed,
              "(S) Initialize: Router System (S) (Success)\n"
              "(S) Initialize: Router System (S) (Fail)\n"
              "(E) Router_SysInitialize: Attempt to reinitialize Router system\n"
              "(S) Startup: Router System (S) (Success)\n"
              "(S) Startup: Router System (S) (Fail)\n"
              "(E) Router_SysStartup: Attempt to restart Router system\n"
              "(S) Shutdown: Router System.\n"
              "(S) Shutdown: Router System.\n"
              "(E) Router_SysShutdown: Attempt to shutdown stopped Router module\n"
              "(S) Terminate: Router System.\n");
    // The fixture's context is selected again before this one is freed, so the selection does not
    // point at freed memory.
    Router_SelectContext(previous);
    Router_FreeContext(c);

    printed.clear();
    // `desc` is filled anew for the other module. It has no startup or save step, and these
    // entries must come back null rather than keep the router's functions from before.
    EXPECT_EQ(NetMsg_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.terminate, NetMsg_SysTerminate);
    EXPECT_EQ(desc.startup, nullptr);
    EXPECT_EQ(desc.save, nullptr);
    NetMsg_SysTerminate();
    EXPECT_EQ(printed, "(S) Initialize: NetMsg System (S) (Success)\n(S) Terminate: NetMsg System.\n");
}

}  // namespace
