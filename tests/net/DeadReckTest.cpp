// Dead reckoning: clock measurement between machines, actor updates with
// prediction and correction, and the bit-exact replication of the host's
// level changes, to a machine in the game and to a late joiner. The router
// hosts a session with one peer (client 3); what this machine sends to
// others is captured, and what a peer sends is handed to the receive step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "core/ByteOrder.h"
#include "engine/Slope.h"
#include "net/DeadReck.h"
#include "world/HostHooks.h"
#include "world/MechHooks.h"
#include "tests/world/WorldFixture.h"

namespace {

using worldtest::sent;

// Kept outside the fixture because the hooks are plain functions without captures and read the
// values at each call, so a test can change them midway. With 5 this machine acts as the host,
// with 4 it does not; SetUp restores both.
int gameKind = 5;
// 0x20 stands for a running level; with 0 a level change is marked but not queued for sending.
uint32_t gameFlags = 0x20;

// Runs the dead reckoning module on the world fixture's level with this machine as client 1.
// Records are exchanged by hand: a test gives one to Receive, lets DeadReck_ProcessRequests act on
// it, and looks for the answer with SentOfType.
class DeadReckTest : public worldtest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The installed hooks are copied, extended and put back, so those the module does not fill
        // keep working. The host hooks below are treated the same way, while Mech_hooks is filled
        // in place.
        WorldHooks hooks = *WorldHooks_Get();
        hooks.gameKind = [] { return gameKind; };
        hooks.gameFlags = [] { return gameFlags; };
        DeadReck_FillWorldHooks(&hooks);
        WorldHooks_Set(&hooks);
        HostHooks host = *HostHooks_Get();
        DeadReck_FillHostHooks(&host);
        HostHooks_Set(&host);
        DeadReck_FillMechHooks(&Mech_hooks);
        gameKind = 5;
        gameFlags = 0x20;
        ASSERT_EQ(DeadReck_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(DeadReck_SysStartup(), 0);
        ASSERT_EQ(DeadReck_SysOpen(), 0);
        // Registers the one peer, client 3, which the clock tests measure and RemotePlayer's actor
        // belongs to.
        Dbm_AddClient(3);
        // The first pass sends the first clock query; later passes wait 30 s.
        ASSERT_EQ(DeadReck_ProcessRequests(), 0);
        // Drops that first query, so each test counts only what it causes itself.
        sent.clear();
    }

    void TearDown() override
    {
        // Close, shutdown and terminate undo open, startup and initialize in reverse. The hooks
        // are taken out only afterwards, and the base fixture, whose level and services the module
        // uses, goes last.
        DeadReck_SysClose();
        DeadReck_SysShutdown();
        DeadReck_SysTerminate();
        HostHooks_Set(nullptr);
        Mech_hooks = MechHooks{};
        WorldFixture::TearDown();
    }

    // Hands a record to the receive step as a packet from the machine its
    // source names (this machine's own records to its own queue).
    static void Receive(const uint8_t* record, uint32_t length)
    {
        uint32_t source = NetMsg_GetSource(record);
        // The router has no peer entry to deliver this machine's own records from, so they go to
        // its local queue. The class and object of the destination are kept, but the client part
        // is replaced by this machine's: the record may be addressed to everybody or to client 3.
        if (NetMsg_AddressClient(source) == uint32_t(Router_GetOwnClientID())) {
            std::vector<uint8_t> copy(record, record + length);
            MsgAddress dest = NetMsg_GetDest(record);
            ASSERT_EQ(Router_PostMessage(NetMsg_MakeAddress(NetMsg_AddressClass(dest), NetMsg_AddressClient(source),
                                                            NetMsg_AddressObject(dest)),
                                         NetMsg_GetType(record), copy.data(), uint16_t(length)),
                      0);
            return;
        }
        std::vector<uint8_t> packet(1 + length);
        packet[0] = 'G';
        std::memcpy(packet.data() + 1, record, length);
        // The sending client must already be known to the router, since its entry is used without
        // a check. The bad update test registers client 4 for this reason.
        const uint8_t* from = Router_GetClient(NetMsg_AddressClient(NetMsg_GetSource(record)))->address;
        ASSERT_EQ(Router_ReceivePacket(packet.data(), uint32_t(packet.size()), from), 0);
    }

    // Every record of a type this machine sent since the last clear.
    static std::vector<std::vector<uint8_t>> SentOfType(uint32_t type)
    {
        // A sent packet is one leading byte and then the record, whose payload starts at 16.
        // Packets of 17 bytes or fewer have no payload and are passed over; the leading byte is
        // stripped, so offsets in the tests count from the record's start.
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (p.bytes.size() > 17 && (NetMsg_GetType(p.bytes.data() + 1) & MSG_TYPE_MASK) == type)
                out.emplace_back(p.bytes.begin() + 1, p.bytes.end());
        return out;
    }

    // Builds a clock record addressed to this machine. After the header come the flags at 16 (1
    // asks for an answer back), the responder's clock at 20 and the querier's clock at 24. In a
    // query the responder's clock is not known yet and is 0.
    static std::vector<uint8_t> Lag(uint32_t type, uint32_t from, uint32_t target, uint32_t flags, uint32_t responder,
                                    uint32_t querier)
    {
        std::vector<uint8_t> r(DEADRECK_LAG_SIZE);
        NetMsg_SetDest(r.data(), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 1, 0));
        NetMsg_SetSource(r.data(), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, from, 0));
        NetMsg_SetTarget(r.data(), target);
        NetMsg_SetType(r.data(), type);
        ByteOrder_PutU32(r.data() + 16, flags);
        ByteOrder_PutU32(r.data() + 20, responder);
        ByteOrder_PutU32(r.data() + 24, querier);
        return r;
    }

    // An update of actor (client, object) at pos with velocity vel.
    static std::vector<uint8_t> Update(uint32_t from, uint32_t client, uint32_t object, uint16_t sector,
                                       const float pos[3], const float vel[3], uint32_t stamp = 0)
    {
        // The speaker (from) and the owner of the actor (client) are separate arguments so that a
        // test can let one machine speak for another's actor. Position floats start at 20, the yaw
        // is at 34, velocity floats start at 38 and the time stamp is at 50.
        std::vector<uint8_t> r(DEADRECK_UPDATE_SIZE);
        NetMsg_SetDest(r.data(), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 0, object));
        NetMsg_SetSource(r.data(), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, from, object));
        NetMsg_SetTarget(r.data(), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, client, object));
        NetMsg_SetType(r.data(), MSG_PostNewLinearDeadReckInfo);
        ByteOrder_PutU16(r.data() + 16, sector);
        for (int i = 0; i < 3; ++i) {
            ByteOrder_PutF32(r.data() + 20 + 4 * i, pos[i]);
            ByteOrder_PutF32(r.data() + 38 + 4 * i, vel[i]);
        }
        ByteOrder_PutU16(r.data() + 34, 4096);
        ByteOrder_PutU32(r.data() + 50, stamp);
        ByteOrder_PutU32(r.data() + 54, ACTOR_VISIBLE);
        ByteOrder_PutU32(r.data() + 58, LC_PLAYER);
        return r;
    }

    // A remote player (client 3, object 5) standing in room A.
    Actor* RemotePlayer(float x, float z)
    {
        // The id matches what Update(3, 3, 5, ...) names, so those updates find this actor.
        Actor* a = Actor_NewWithNID(NetMsg_MakeAddress(0, 3, 5));
        EXPECT_NE(a, nullptr);
        a->logicClass = LC_PLAYER;
        a->radius = 0.5f;
        a->height = 2.0f;
        Actor_SetPosition(a, x, 0.0f, z, S(WORLDBUILD_ROOM_A));
        return a;
    }
};

// ---- Clocks -------------------------------------------------------------------------------

TEST_F(DeadReckTest, UnmeasuredMachinesAreAskedEverySecondOthersEveryThirty)
{
    // Client 3 has not answered the first query: a second later it is asked alone.
    EXPECT_TRUE(SentOfType(MSG_QueryLagTime).empty());
    // 999 ms is one short of the second and must bring nothing; the next millisecond completes it.
    OsClock_Advance(999);
    DeadReck_ProcessRequests();
    EXPECT_TRUE(SentOfType(MSG_QueryLagTime).empty());
    OsClock_Advance(1);
    DeadReck_ProcessRequests();
    auto q = SentOfType(MSG_QueryLagTime);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(NetMsg_GetDest(q[0].data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 3, 0));
    // Once measured, it hears only the query to everybody, 30 s after the first.
    deadreck_OnLagResponse(3, 5000, OsClock_GetTime());
    sent.clear();
    // 1000 ms have gone already, so this reaches 29999 and the next step 30000, counted from the
    // query SetUp caused.
    OsClock_Advance(28999);
    DeadReck_ProcessRequests();
    EXPECT_TRUE(SentOfType(MSG_QueryLagTime).empty());
    OsClock_Advance(1);
    DeadReck_ProcessRequests();
    q = SentOfType(MSG_QueryLagTime);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].size(), DEADRECK_LAG_SIZE);
    // Client 0 in the destination means everybody, unlike the 3 of the query above.
    EXPECT_EQ(NetMsg_GetDest(q[0].data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 0, 0));
    EXPECT_EQ(NetMsg_GetTarget(q[0].data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 1, 0));
    // The query carries this machine's clock, which the answer returns, so no record of the send
    // time is needed to work out the round trip.
    EXPECT_EQ(ByteOrder_GetU32(q[0].data() + 24), OsClock_GetTime());
}

TEST_F(DeadReckTest, AnswerMeasuresTheOffsetAndAnswersBack)
{
    // Client 3 answered our query (sent at 100000) with its clock at 50000,
    // 40 ms after the query left, and wants our answer in turn.
    uint32_t asked = OsClock_GetTime();
    OsClock_Advance(40);
    auto r = Lag(MSG_ResponseLagTime, 3, NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 1, 0), 1, 50000, asked);
    Receive(r.data(), uint32_t(r.size()));
    DeadReck_ProcessRequests();
    EXPECT_EQ(DeadReck_GetRoundTrip(3), 40u);
    // Half the round trip is taken as the time the answer travelled. With the query at 100000, the
    // answer arrives at 100040 and was written at about 100020, when the peer's clock said 50000:
    // the offset is 50020.
    EXPECT_EQ(DeadReck_GetClockOffset(3), int32_t(asked + 40 - 20 - 50000));
    EXPECT_EQ(DeadReck_ToLocalTime(3, 50000), asked + 20);
    // This machine's own times need no conversion and come back unchanged.
    EXPECT_EQ(DeadReck_ToLocalTime(1, 50000), 50000u);

    // The flag in the answer asked for one in turn. Ours carries flag 0, which ends the exchange;
    // another 1 would keep the two machines answering each other.
    auto back = SentOfType(MSG_ResponseLagTime);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(NetMsg_GetDest(back[0].data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 3, 0));
    EXPECT_EQ(ByteOrder_GetU32(back[0].data() + 16), 0u);             // no further answer wanted
    EXPECT_EQ(ByteOrder_GetU32(back[0].data() + 20), asked + 40);     // our clock
    EXPECT_EQ(ByteOrder_GetU32(back[0].data() + 24), 50000u);         // its time, for its round trip
}

TEST_F(DeadReckTest, QueryFromAnUnmeasuredMachineAsksForAnAnswerBack)
{
    auto q = Lag(MSG_QueryLagTime, 3, NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 3, 0), 0, 0, 7777);
    Receive(q.data(), uint32_t(q.size()));
    DeadReck_ProcessRequests();
    auto a = SentOfType(MSG_ResponseLagTime);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(NetMsg_GetDest(a[0].data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 3, 0));
    // The flag is 1 because client 3's clock is still unmeasured here, so our answer doubles as a
    // question.
    EXPECT_EQ(ByteOrder_GetU32(a[0].data() + 16), 1u);
    EXPECT_EQ(ByteOrder_GetU32(a[0].data() + 20), OsClock_GetTime());
    // The querier's own time is echoed untouched; only the querier can make sense of it.
    EXPECT_EQ(ByteOrder_GetU32(a[0].data() + 24), 7777u);
}

TEST_F(DeadReckTest, RoundTripOfZeroAndAnswersToNoQueryOfOurs)
{
    uint32_t now = OsClock_GetTime();
    // Called directly with a query time equal to now. A round trip of 0 is a valid measurement,
    // and the offset is then just the difference of the two clocks.
    deadreck_OnLagResponse(4, 1000, now);
    EXPECT_EQ(DeadReck_GetClockOffset(4), int32_t(now - 1000));
    // A querier time ahead of now, or older than the query interval, measures nothing.
    deadreck_OnLagResponse(5, 1000, now + 10);
    // One millisecond older than a query may be. A rejected answer leaves the offset at 0, the
    // same value a client number never heard of gives.
    deadreck_OnLagResponse(6, 1000, now - DEADRECK_LAG_INTERVAL - 1);
    EXPECT_EQ(DeadReck_GetClockOffset(5), 0);
    EXPECT_EQ(DeadReck_GetClockOffset(6), 0);
    EXPECT_EQ(DeadReck_GetClockOffset(999), 0);
}

// ---- Actor updates -----------------------------------------------------------------------

TEST_F(DeadReckTest, UpdatePredictsFromTheBaseAndTheInputFuncFollows)
{
    Actor* a = RemotePlayer(2.0f, 5.0f);
    const float pos[3] = {2.5f, 0.0f, 5.0f}, vel[3] = {10.0f, 0.0f, 0.0f};
    auto u = Update(3, 3, 5, WORLDBUILD_ROOM_A, pos, vel);
    Receive(u.data(), uint32_t(u.size()));
    DeadReck_ProcessRequests();
    auto* s = static_cast<DeadReckState*>(a->pDeadReck);
    // The state is attached by the first accepted update; the actor had none before.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->basePos[0], 2.5f);
    EXPECT_EQ(s->lastUpdated, OsClock_GetTime());
    EXPECT_EQ(a->pos[0], 2.0f);   // near enough: not snapped
    EXPECT_EQ(a->yaw, 4096);

    OsClock_Advance(250);
    ASSERT_EQ(DeadReck_PredictPosition(a), 0);
    // 10 units a second for 250 ms is 2.5, added to the base of 2.5. The prediction starts from
    // the update's position, not from the actor's own 2.0.
    EXPECT_FLOAT_EQ(s->xtrapPos[0], 5.0f);
    frameTime = 0.05f;
    intptr_t words[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_TICK, 0};
    EXPECT_EQ(DeadReck_InputFunc(3, words), 0);
    // One tick of 0.05 s carries the actor from 2.0 to the predicted 5.0. A step at its own
    // velocity would have covered just 0.5.
    EXPECT_NEAR(a->pos[0], 5.0f, 0.01f);
    EXPECT_NEAR(a->pos[2], 5.0f, 0.01f);

    // Before the base time nothing moves backwards; codes but the tick are ignored.
    s->lastUpdated = OsClock_GetTime() + 500;
    DeadReck_PredictPosition(a);
    EXPECT_EQ(s->xtrapPos[0], s->basePos[0]);
    float x = a->pos[0];
    words[1] = LOGIC_MSG_CREATE;
    DeadReck_InputFunc(3, words);
    EXPECT_EQ(a->pos[0], x);
}

TEST_F(DeadReckTest, FarUpdatesSnapAndNearOnesDoNot)
{
    // Both limits belong to the near side: exactly 10 units sideways or 2.5 in height is still
    // left to smooth correction, and slightly more snaps.
    struct Case {
        float dx, dy;
        bool snaps;
    } cases[] = {{10.0f, 0.0f, false}, {10.1f, 0.0f, true}, {0.0f, 2.5f, false}, {0.0f, 2.6f, true}};
    for (const Case& c : cases) {
        Actor* a = RemotePlayer(1.0f, 5.0f);
        const float pos[3] = {1.0f + c.dx, c.dy, 5.0f}, vel[3] = {0, 0, 0};
        // With a dx of 10 or more the target lies in room B, so the record must name that sector;
        // a snap has to move the actor into it as well.
        auto u = Update(3, 3, 5, c.dx > 9.0f ? WORLDBUILD_ROOM_B : WORLDBUILD_ROOM_A, pos, vel);
        Receive(u.data(), uint32_t(u.size()));
        DeadReck_ProcessRequests();
        // Both coordinates are compared because a case moves only one of them: in the height cases
        // x matches whether or not the actor snapped.
        EXPECT_EQ(a->pos[0] == pos[0] && a->pos[1] == pos[1], c.snaps) << c.dx << " " << c.dy;
        if (c.snaps && c.dx > 9.0f) {
            EXPECT_EQ(a->pSector, S(WORLDBUILD_ROOM_B));
        }
        // The next case creates an actor with the same id, so this one has to go first.
        Actor_Delete(a);
    }
}

TEST_F(DeadReckTest, BadUpdatesAreDropped)
{
    Actor* a = RemotePlayer(2.0f, 5.0f);
    const float vel[3] = {0, 0, 0};
    const float nan = std::nanf("");
    uint8_t fourth[16];
    std::memset(fourth, 0x44, 16);
    // Client 4 is made a genuine member of the session, so its update is refused because the actor
    // belongs to client 3 and not because the sender is unknown.
    ASSERT_EQ(Router_AssignClientID(fourth, nullptr, "Fourth"), 4);
    struct Case {
        const char* what;
        uint32_t from;
        uint16_t sector;
        float pos[3];
        float vel[3];
    } cases[] = {
        {"sector outside the level", 3, 60000, {2, 0, 5}, {0, 0, 0}},
        {"position not a number", 3, 0, {nan, 0, 5}, {0, 0, 0}},
        {"position far out", 3, 0, {2, 0, 5e7f}, {0, 0, 0}},
        {"velocity infinite", 3, 0, {2, 0, 5}, {INFINITY, 0, 0}},
        {"another machine speaking for the actor", 4, 0, {2, 0, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto u = Update(c.from, 3, 5, c.sector, c.pos, c.vel);
        Receive(u.data(), uint32_t(u.size()));
        DeadReck_ProcessRequests();
        // The state pointer must stay null: a bad record is turned away before anything is
        // attached to the actor, so no later prediction can start from its values.
        EXPECT_EQ(a->pDeadReck, nullptr) << c.what;
        EXPECT_EQ(a->pos[0], 2.0f) << c.what;
    }
    (void)vel;
}

TEST_F(DeadReckTest, OwnerPostsToOthersAndItsOwnCopyNeverMovesIt)
{
    // Made with id 0 where RemotePlayer names client 3; the actor then counts as this machine's
    // own.
    Actor* a = Actor_NewWithNID(0);
    a->logicClass = LC_PLAYER;
    Actor_SetPosition(a, 3.0f, 0.0f, 4.0f, S(WORLDBUILD_ROOM_A));
    a->vel[0] = 2.0f;
    DeadReck_MarkActorChanged(a);
    ASSERT_NE(a->pDeadReck, nullptr);
    EXPECT_EQ(DeadReck_PostActorUpdate(a), 0);
    auto out = SentOfType(MSG_PostNewLinearDeadReckInfo);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), DEADRECK_UPDATE_SIZE);
    EXPECT_EQ(ByteOrder_GetF32(out[0].data() + 20), 3.0f);
    EXPECT_EQ(ByteOrder_GetF32(out[0].data() + 38), 2.0f);
    EXPECT_EQ(ByteOrder_GetU32(out[0].data() + 50), 0u);
    a->pos[0] = 3.5f;   // it moved on before its own copy came back
    DeadReck_ProcessRequests();
    auto* s = static_cast<DeadReckState*>(a->pDeadReck);
    // The post also put a copy in this machine's own queue. Handling it moves the prediction base
    // to the posted 3.0, while the actor keeps the 3.5 it has reached; applying the position would
    // pull the player back.
    EXPECT_EQ(s->basePos[0], 3.0f);
    EXPECT_EQ(s->lastUpdated, OsClock_GetTime());
    EXPECT_EQ(a->pos[0], 3.5f);
}

// A jumping player (its record's flag 0x2000) sends the vertical velocity
// after this frame's gravity of its sector; other actors and a player on the
// ground send their own.
TEST_F(DeadReckTest, JumpingPlayerSendsItsVelocityAfterThisFramesGravity)
{
    // Static because the hook is a lambda without captures, which may use a static local but not
    // an ordinary one.
    static uint32_t recordFlags;
    HostHooks hooks = *HostHooks_Get();
    hooks.playerRecordFlags = [](Actor*) { return recordFlags; };
    HostHooks_Set(&hooks);
    Actor* a = Actor_NewWithNID(0);
    a->logicClass = LC_PLAYER;
    Actor_SetPosition(a, 3.0f, 0.0f, 4.0f, S(WORLDBUILD_ROOM_A));
    a->vel[1] = 7.0f;
    // Compared for exact equality below, so this must stay the same float calculation as the one
    // that fills the record.
    const float expected = 7.0f - S(WORLDBUILD_ROOM_A)->gravity * Actor_GetFrameTime();
    const struct {
        uint32_t actorFlags, recordFlags;
        float sent;
    } cases[] = {
        {ACTOR_ISEYE, DEADRECK_PLAYER_JUMPING, expected},
        {ACTOR_ISEYE, 0, 7.0f},
        {0, DEADRECK_PLAYER_JUMPING, 7.0f},   // not a player's eye: no record asked
    };
    for (const auto& c : cases) {
        // Only the eye bit is exchanged; the actor's other flags stay as they were.
        a->flags = (a->flags & ~uint32_t(ACTOR_ISEYE)) | c.actorFlags;
        recordFlags = c.recordFlags;
        sent.clear();
        ASSERT_EQ(DeadReck_PostActorUpdate(a), 0);
        auto out = SentOfType(MSG_PostNewLinearDeadReckInfo);
        ASSERT_EQ(out.size(), 1u);
        // Offset 42 is the second velocity float, the vertical one.
        EXPECT_EQ(ByteOrder_GetF32(out[0].data() + 42), c.sent) << c.actorFlags << " " << c.recordFlags;
        // Handles this actor's own queued copy, so the next case does not start with it still
        // waiting.
        DeadReck_ProcessRequests();
    }
    hooks.playerRecordFlags = nullptr;
    HostHooks_Set(&hooks);
}

// ---- Level changes -------------------------------------------------------------------------

// Every replicated word of two levels built alike, compared bit for bit.
void ExpectSameGeometry(const Level* a, const Level* b)
{
    // A failed ASSERT leaves this function, which keeps the loops from indexing past the end of a
    // level with fewer sectors. The wall count is guarded the same way.
    ASSERT_EQ(a->sectorCount, b->sectorCount);
    for (int32_t i = 0; i < a->sectorCount; ++i) {
        const Sector& x = a->sectors[i];
        const Sector& y = b->sectors[i];
        // Compared as bits because == on floats would let 0 and -0 pass as equal and would report
        // two identical NaNs as different.
        EXPECT_EQ(std::bit_cast<uint32_t>(x.floorHeight), std::bit_cast<uint32_t>(y.floorHeight)) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(x.ceilingHeight), std::bit_cast<uint32_t>(y.ceilingHeight)) << i;
        EXPECT_EQ(x.flags1, y.flags1) << i;
        // Walks over the addresses of the two slope pointers, not their values, so that the next
        // line can tell floor from ceiling even when both are null.
        for (const Slope* const* p : {&x.floorSlope, &x.ceilingSlope}) {
            const Slope* sx = *p;
            const Slope* sy = p == &x.floorSlope ? y.floorSlope : y.ceilingSlope;
            ASSERT_EQ(sx == nullptr, sy == nullptr) << i;
            if (sx) {
                EXPECT_EQ(sx->angle, sy->angle) << i;
                // Takes SLOPE_SAVED_WORDS words of 4 bytes starting at minHeight, so it depends on
                // those fields lying next to each other in Slope.
                EXPECT_EQ(std::memcmp(&sx->minHeight, &sy->minHeight, SLOPE_SAVED_WORDS * 4), 0) << i;
            }
        }
        ASSERT_EQ(x.wallCount, y.wallCount);
        for (int32_t w = 0; w < x.wallCount; ++w) {
            const Wall& u = x.walls[w];
            const Wall& v = y.walls[w];
            // Each level has its own vertices, so the 8 bytes behind the pointers are compared and
            // not the pointers.
            EXPECT_EQ(std::memcmp(u.pV1, v.pV1, 8), 0) << i << "/" << w;
            EXPECT_EQ(std::memcmp(u.pV2, v.pV2, 8), 0) << i << "/" << w;
            EXPECT_EQ(u.flags1, v.flags1) << i << "/" << w;
            EXPECT_EQ(u.angle, v.angle) << i << "/" << w;
            EXPECT_EQ(std::bit_cast<uint32_t>(u.length), std::bit_cast<uint32_t>(v.length)) << i << "/" << w;
        }
    }
}

// Plays both ends in one process. The fixture's level is the host's, a second standard level
// stands for the other machine's, and Deliver swaps the current level while the messages are
// applied. The module's own state, such as its queue, is shared by both ends.
class ReplicationTest : public DeadReckTest {
protected:
    // Moves the host's level: heights of A and B, the slope of D, a wall of
    // the step C, a sector's flags.
    void ChangeHostLevel(float step)
    {
        // Sector_AdjustHeights queues its change itself. The slope and the flags below are written
        // directly, so they must be queued by hand or the other machine never hears of them.
        Sector_AdjustHeights(S(WORLDBUILD_ROOM_A), step, step * 0.5f);
        Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 0.0f, -step);
        Slope* slope = S(WORLDBUILD_SLOPE)->floorSlope;
        // The mask keeps the angle within 0 to 0x3FFF. A step of 0.37 adds 13, as 13.69 is cut to
        // a whole number.
        slope->angle = uint16_t((slope->angle + int(step * 37.0f)) & 0x3FFF);
        // Plane and range are worked out from the new angle before the slope is queued, so that
        // what goes out belongs together.
        Slope_CalcPlane(slope);
        Slope_CalcRange(slope, S(WORLDBUILD_SLOPE));
        DeadReck_QueueSectorSlopes(S(WORLDBUILD_SLOPE));
        Wall_Move(&S(WORLDBUILD_STEP)->walls[WORLDBUILD_BOX_NORTH], 0.0f, step * 0.125f);
        // Toggled, so an odd number of rounds leaves the bit changed and an even number brings it
        // back.
        S(WORLDBUILD_STEP)->flags1 ^= 0x4;
        DeadReck_QueueSectorFlags(S(WORLDBUILD_STEP));
    }

    // Hands every level-change message sent since the last clear to a
    // machine holding `level`, then clears.
    void Deliver(Level* level)
    {
        // The level being changed is the current one, so the host's is set aside and put back
        // after the queue has been worked off. Putting it back before DeadReck_ProcessRequests
        // would apply the changes to the host itself.
        Level* host = DB_GetLevel();
        DB_SetLevel(level);
        // The records name this machine as their source, so Receive puts them in the local queue
        // whoever they are addressed to; those meant for client 3 work too.
        for (const auto& r : SentOfType(MSG_PostArchitectureChanges))
            Receive(r.data(), uint32_t(r.size()));
        DeadReck_ProcessRequests();
        DB_SetLevel(host);
        sent.clear();
    }
};

TEST_F(ReplicationTest, ChangesReachAPlayingMachineBitExactly)
{
    WorldBuild* other = WorldBuild_MakeStandard();
    for (int round = 1; round <= 3; ++round) {
        // Steps of 0.37, 0.74 and 1.11 have no exact binary form, so a receiver that repeated the
        // sums in another way could differ in the last bit.
        ChangeHostLevel(0.37f * float(round));
        // Queued changes are not sent at once; 101 ms later they are due.
        OsClock_Advance(101);
        DeadReck_ProcessRequests();
        auto messages = SentOfType(MSG_PostArchitectureChanges);
        ASSERT_FALSE(messages.empty());
        EXPECT_LE(messages[0].size(), size_t(NETMSG_MAX_RECORD));
        Deliver(WorldBuild_GetLevel(other));
    }
    EXPECT_EQ(DeadReck_GetPendingCount(), 0u);
    ExpectSameGeometry(level, WorldBuild_GetLevel(other));
    WorldBuild_Free(other);
}

TEST_F(ReplicationTest, LateJoinerGetsEveryChangeMadeSoFar)
{
    for (int round = 1; round <= 4; ++round) {
        ChangeHostLevel(0.5f * float(round));
        OsClock_Advance(101);
        DeadReck_ProcessRequests();
    }
    // Throws away everything sent while the changes were made. The late machine must be served
    // from what the level itself remembers of them.
    sent.clear();
    EXPECT_EQ(DeadReck_GetPendingCount(), 0u);
    WorldBuild* late = WorldBuild_MakeStandard();
    DeadReck_SendArchitectureTo(3);
    auto messages = SentOfType(MSG_PostArchitectureChanges);
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages)
        EXPECT_EQ(NetMsg_GetDest(m.data()), NetMsg_MakeAddress(MSG_CLASS_DEADRECK, 3, 0));
    Deliver(WorldBuild_GetLevel(late));
    ExpectSameGeometry(level, WorldBuild_GetLevel(late));
    WorldBuild_Free(late);
}

TEST_F(ReplicationTest, ChangesBeforeAPeerOnlyMarkAndTwoChangesSendTheLast)
{
    // With the level not running yet the change is only marked.
    gameFlags = 0;
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_A), 1.0f, 0.0f);
    EXPECT_EQ(DeadReck_GetPendingCount(), 0u);
    // 0x04 is the sector's mark for a changed height. It stays on the level, which is how a change
    // made this early can still reach a later joiner.
    EXPECT_TRUE(S(WORLDBUILD_ROOM_A)->flags2 & 0x04);
    gameFlags = 0x20;
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 1.0f, 0.0f);
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 1.0f, 0.0f);
    // The second change of the same height does not add a request; the one already waiting serves
    // for both.
    EXPECT_EQ(DeadReck_GetPendingCount(), 1u);
    OsClock_Advance(101);
    DeadReck_ProcessRequests();
    auto m = SentOfType(MSG_PostArchitectureChanges);
    ASSERT_EQ(m.size(), 1u);
    // The count of entries opens the payload at 16. The first entry follows with its kind at 18,
    // its sector at 19 and its value at 21. Room A's earlier change is not in it.
    ASSERT_EQ(ByteOrder_GetU16(m[0].data() + 16), 1u);
    EXPECT_EQ(m[0][18], ARCH_FLOOR_HEIGHT);
    // The height after both changes, so the first one is never sent as a step of its own.
    EXPECT_EQ(ByteOrder_GetF32(m[0].data() + 21), S(WORLDBUILD_ROOM_B)->floorHeight);
    // A machine that is not the host queues nothing.
    gameKind = 4;
    Sector_AdjustHeights(S(WORLDBUILD_ROOM_B), 1.0f, 0.0f);
    EXPECT_EQ(DeadReck_GetPendingCount(), 0u);
}

TEST_F(ReplicationTest, MessagesSplitAtTheirRoom)
{
    struct Case {
        uint32_t kind;
        // 18 bytes stand before the entries and a message may have 512. Light entries of 4 bytes
        // give 18 + 123 * 4 = 510, vertex entries of 21 bytes 18 + 23 * 21 = 501; one more of
        // either would pass the limit.
        uint32_t fitting;   // entries of one message
    } cases[] = {{ARCH_SECTOR_LIGHT, 123}, {ARCH_WALL_VERTICES, 23}};
    for (const Case& c : cases) {
        sent.clear();
        // Runs to the limit inclusive, one request more than fits, so the second message must
        // carry exactly one entry.
        for (uint32_t n = 0; n <= c.fitting; ++n) {
            // The running number in the last index keeps the requests distinct; alike ones could
            // be merged and the count would fall short.
            ArchChangeRequest r{c.kind, uint16_t(n % 4), uint16_t(n), {}};
            deadreck_AppendRequest(&r);
        }
        OsClock_Advance(101);
        DeadReck_ProcessRequests();
        auto m = SentOfType(MSG_PostArchitectureChanges);
        ASSERT_EQ(m.size(), 2u) << c.kind;
        EXPECT_EQ(ByteOrder_GetU16(m[0].data() + 16), c.fitting);
        EXPECT_EQ(ByteOrder_GetU16(m[1].data() + 16), 1u);
        EXPECT_LE(m[0].size(), 512u);
    }
}

TEST_F(ReplicationTest, MalformedChangeMessagesStopAtTheirEnd)
{
    float floorA = S(WORLDBUILD_ROOM_A)->floorHeight;
    // A height entry of 7 bytes: kind, sector, float.
    auto entryHeight = [](uint16_t sector, float h) {
        std::vector<uint8_t> e(7);
        e[0] = ARCH_FLOOR_HEIGHT;
        ByteOrder_PutU16(e.data() + 1, sector);
        ByteOrder_PutF32(e.data() + 3, h);
        return e;
    };
    // Builds the payload without the record header, as deadreck_ApplyChanges takes it. The count
    // is passed apart from the entries so that it can claim more than there are.
    auto message = [](uint16_t count, std::vector<std::vector<uint8_t>> entries) {
        std::vector<uint8_t> p(2);
        ByteOrder_PutU16(p.data(), count);
        for (auto& e : entries)
            p.insert(p.end(), e.begin(), e.end());
        return p;
    };
    // The length of an entry follows from its kind, so nothing behind an unknown kind can be
    // located and the rest is given up. An entry with a bad sector or wall has a known length and
    // can be stepped over.
    std::vector<uint8_t> unknown = {200, 0, 0};
    std::vector<uint8_t> wallOut = {ARCH_WALL_FLAGS, 0, 0, 99, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        float expectA;
        float expectB;
    } cases[] = {
        {"count beyond the entries", message(5, {entryHeight(0, 2.0f)}), 2.0f, 0.0f},
        {"entry cut by the end", [&] {
             // The second entry loses its last byte. The first is complete and still applied, so A
             // becomes 3 while B keeps its 0.
             auto p = message(2, {entryHeight(0, 3.0f), entryHeight(1, 4.0f)});
             p.pop_back();
             return p;
         }(), 3.0f, 0.0f},
        {"unknown kind ends the message", message(3, {entryHeight(0, 5.0f), unknown, entryHeight(1, 6.0f)}), 5.0f,
         0.0f},
        {"sector outside the level is passed over", message(2, {entryHeight(900, 7.0f), entryHeight(1, 8.0f)}),
         5.0f, 8.0f},
        {"wall outside its sector is passed over", message(2, {wallOut, entryHeight(0, 9.0f)}), 9.0f, 8.0f},
        {"height not a number", message(1, {entryHeight(0, std::nanf(""))}), 9.0f, 8.0f},
    };
    (void)floorA;
    // The level is not restored between cases, so an expected value may come from an earlier one:
    // A is still 5 in the fourth case, and B keeps its 8 from there to the end. Changing the order
    // changes the numbers.
    for (const Case& c : cases) {
        deadreck_ApplyChanges(c.payload.data(), uint32_t(c.payload.size()));
        EXPECT_EQ(S(WORLDBUILD_ROOM_A)->floorHeight, c.expectA) << c.what;
        EXPECT_EQ(S(WORLDBUILD_ROOM_B)->floorHeight, c.expectB) << c.what;
    }
}

TEST_F(ReplicationTest, RollingResendGoesTwentyFiveAtATime)
{
    // Every item of the level marked changed: both marks of every wall, the
    // height and flags marks of every sector, the slope mark of D (41 items).
    uint32_t items = 0;
    // The items are counted while they are marked, so the expectations below follow the standard
    // level if its walls change.
    for (int32_t i = 0; i < level->sectorCount; ++i) {
        S(i)->flags2 |= 0x04 | 0x08;
        items += 2;
        for (int32_t w = 0; w < S(i)->wallCount; ++w, items += 2)
            S(i)->walls[w].flags2 |= 0x02 | 0x04;
    }
    S(WORLDBUILD_SLOPE)->flags2 |= 0x02;
    ++items;
    // More than one pass and less than two full ones: the second pass must then come up short, and
    // the third starts over. With 41 items the passes send 25, 16, 25 and 16.
    ASSERT_GT(items, 25u);
    ASSERT_LT(items, 50u);
    // Adds up the entry counts, since one pass may be spread over several messages, and clears
    // them so that the next pass is counted by itself.
    auto entries = [] {
        uint32_t n = 0;
        for (const auto& m : SentOfType(MSG_PostArchitectureChanges))
            n += ByteOrder_GetU16(m.data() + 16);
        sent.clear();
        return n;
    };
    uint32_t counts[4];
    for (uint32_t& c : counts) {
        DeadReck_RefreshArchitecture();
        c = entries();
    }
    // 25, the rest, then from the first item again.
    EXPECT_EQ(counts[0], 25u);
    EXPECT_EQ(counts[1], items - 25);
    EXPECT_EQ(counts[2], 25u);
    EXPECT_EQ(counts[3], items - 25);
}

TEST_F(ReplicationTest, ShatteredWallOnTheHostShattersHere)
{
    Wall* wall = &S(WORLDBUILD_ROOM_A)->walls[WORLDBUILD_BOX_WEST];
    wall->flags1 |= WALL_F1_SHATTER;
    // A count of 1, then the entry: kind, sector 0, the wall's index and four bytes for the flags,
    // filled in on the next line at 2 + 5.
    std::vector<uint8_t> p = {1, 0, ARCH_WALL_FLAGS, 0, 0, WORLDBUILD_BOX_WEST, 0, 0, 0, 0, 0};
    // The host's flags equal the local ones except for the shatter bit, so that bit's absence is
    // the single difference the receiver has to act on.
    ByteOrder_PutU32(p.data() + 2 + 5, wall->flags1 & ~WALL_F1_SHATTER);
    deadreck_ApplyChanges(p.data(), uint32_t(p.size()));
    // Queued for the next service pass; the local intact bit stays until then.
    EXPECT_TRUE(wall->flags1 & WALL_F1_SHATTER);
    // The wall is broken in this pass, and that is what clears the bit; applying the message
    // merely put the wall on the list.
    DeadReck_ProcessShatterList();
    EXPECT_FALSE(wall->flags1 & WALL_F1_SHATTER);
}

}  // namespace
