// Actors crossing walls, the events that reach logic nodes, the repeat guard,
// floor lifts and the object ids.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

// A logic that walks its actor 0.5 units along +x per tick and keeps it in
// the sector that holds its new position.
int32_t Walker(int32_t count, intptr_t* words)
{
    // The callback receives its arguments as raw words: here words[0] is the actor pointer and
    // words[1] the message code.
    auto* actor = reinterpret_cast<Actor*>(words[0]);
    // The logic moves its actor on tick messages only; other codes, or a call with fewer than two
    // words, return 0 without a step.
    if (count < 2 || words[1] != LOGIC_MSG_TICK)
        return 0;
    float x = actor->pos[0] + 0.5f;
    // The search starts from the current sector and uses the new position before the actor is
    // moved there. When it finds nothing, the actor still moves but stays listed in its old
    // sector, so pSector never becomes null here.
    Sector* next = Sector_FindNearPoint(actor->pSector, x, actor->pos[1], actor->pos[2]);
    Actor_SetPosition(actor, x, actor->pos[1], actor->pos[2], next ? next : actor->pSector);
    return 0;
}

using WorldEvents = WorldFixture;

TEST_F(WorldEvents, ActorCrossesTheWallAndTheSectorsLogicsHearIt)
{
    ASSERT_EQ(CmmEng_AddFunc("Walker", Walker, 0), 0);
    int roomA = 0xA, roomB = 0xB, enterOnly = 0xE;
    DB_AddLogic(S(WORLDBUILD_ROOM_A), &roomA, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(S(WORLDBUILD_ROOM_B), &roomB, LOGIC_TYPE_TRIGGER, RecordHandler);
    LogicNode* picky = DB_AddLogic(S(WORLDBUILD_ROOM_A), &enterOnly, LOGIC_TYPE_TRIGGER, RecordHandler);
    // With only the enter bit set, this node must stay silent when the walker leaves room A, while
    // roomA's node with its untouched mask hears that same event.
    picky->eventMask = DB_EVENT_ENTER;

    Actor* walker = Place(WORLDBUILD_ROOM_A, 8.0f, 0.0f, 5.0f);
    ASSERT_EQ(Actor_SetLogic(walker, "Walker", nullptr), 0);
    walker->logicClass = LC_GOODGUY;   // a sender of class 0 reaches no node
    DrainEvents();   // the placement's own enter event
    delivered.clear();

    for (int tick = 0; tick < 8 && walker->pSector == S(WORLDBUILD_ROOM_A); ++tick) {
        // TestTime returns gameTime, so time stands still for the world unless the test moves it
        // forward.
        gameTime += 40;
        Actor_ProcessAll();
    }
    ASSERT_EQ(walker->pSector, S(WORLDBUILD_ROOM_B));
    // Both list heads are checked, because a sector change has to unlink the actor from A as well
    // as link it into B.
    EXPECT_EQ(S(WORLDBUILD_ROOM_B)->actors, walker);
    EXPECT_EQ(S(WORLDBUILD_ROOM_A)->actors, nullptr);
    EXPECT_GT(walker->pos[0], 10.0f);

    // Posting only queues records. The handlers run inside DrainEvents, so nothing can be in
    // delivered before this call.
    DrainEvents();
    ASSERT_EQ(delivered.size(), 2u) << "the leave reaches A's open node, the enter B's; the picky node hears nothing";
    EXPECT_EQ(delivered[0].node, &roomA);
    EXPECT_EQ(delivered[0].code, MSG_DbmEvent);
    EXPECT_EQ(delivered[0].words[0], uint32_t(DB_EVENT_LEAVE));
    EXPECT_EQ(delivered[1].node, &roomB);
    EXPECT_EQ(delivered[1].words[0], uint32_t(DB_EVENT_ENTER));
    EXPECT_FALSE(delivered[1].inDispatch);
}

// The guard counts from the latest repeat, not from the first post. The third post comes 340 ms
// after the first but only 240 ms after the second, so it is still held back; the fourth follows a
// gap of 300 ms and goes out again.
TEST_F(WorldEvents, RepeatWithin250msReachesOnlyTheOwner)
{
    int node = 1;
    DB_AddLogic(S(WORLDBUILD_ROOM_B), &node, LOGIC_TYPE_TRIGGER, RecordHandler);
    Actor* actor = Place(WORLDBUILD_ROOM_A, 5, 0, 5);
    // The sender needs a class other than 0, or the node would not be called and the delivery
    // counts below would be 0.
    actor->logicClass = LC_BADGUY;
    DrainEvents();
    delivered.clear();
    sent.clear();

    struct Step {
        uint32_t advance;
        bool toEverybody;
    };
    // First post, a repeat 100 ms later, another 240 ms after that (the
    // repeat refreshed the entry), then one after a pause of 300 ms.
    const Step steps[] = {{0, true}, {100, false}, {240, false}, {300, true}};
    for (const Step& step : steps) {
        gameTime += step.advance;
        // Clearing inside the loop makes the count cover this one post. The fixture's session has
        // a single peer, and a post to everybody shows up as one packet.
        sent.clear();
        DB_PostTriggerEvent(S(WORLDBUILD_ROOM_B), actor, DB_EVENT_ENTER);
        EXPECT_EQ(sent.size(), step.toEverybody ? 1u : 0u) << "at +" << step.advance;
        delivered.clear();
        DrainEvents();
        ASSERT_EQ(delivered.size(), 1u) << "the owner (this machine) always gets it";
        // A held-back repeat still arrives locally, but with the in-dispatch mark. DrainEvents
        // switches the dispatch state on for such a record while its handlers run.
        EXPECT_EQ(delivered[0].inDispatch, !step.toEverybody);
    }
}

TEST_F(WorldEvents, EventsWhileDispatchingOrWithoutTargetIdStayLocalOrVanish)
{
    int node = 1;
    DB_AddLogic(S(WORLDBUILD_ROOM_B), &node, LOGIC_TYPE_TRIGGER, RecordHandler);
    // Setting the state by hand imitates a post made from inside a handler. It has to be reset
    // before the next post, which would otherwise stay local too.
    DB_SetInDispatch(1);
    DB_PostTriggerEvent(S(WORLDBUILD_ROOM_B), nullptr, 0x10);
    DB_SetInDispatch(0);
    EXPECT_TRUE(sent.empty());
    // It did not enter the repeat list: the same event now goes to everybody.
    DB_PostTriggerEvent(S(WORLDBUILD_ROOM_B), nullptr, 0x10);
    EXPECT_EQ(sent.size(), 1u);
    // Room C has no logic and so no NID: nothing is posted at all.
    sent.clear();
    // This sector was given no logic node in this test, so it has no id that an event could be
    // addressed to.
    DB_PostTriggerEvent(S(WORLDBUILD_STEP), nullptr, 0x10);
    EXPECT_TRUE(sent.empty());
    // The two records are the local post and the one sent to everybody. A third would mean that
    // the post to the sector without an id had been queued after all.
    EXPECT_EQ(DrainEvents(), 2);
}

// A node is called when the event mask is 0 or shares a bit with the node's eventMask, and the
// sender's class shares a bit with its classMask. In the third case 4 and 8 share no bit; in the
// last, LC_PLAYER is common to both classes although LC_GOODGUY is not.
TEST_F(WorldEvents, NodeMasksChooseTheEvents)
{
    struct Case {
        uint32_t eventMask, classMask, mask, senderClass;
        bool called;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 8, 1, true},
        {0xFFFFFFFF, 0xFFFFFFFF, 8, 0, false},     // sender class 0 never matches
        {4, 0xFFFFFFFF, 8, 0xFFFFFFFF, false},
        {4, 0xFFFFFFFF, 0, 0xFFFFFFFF, true},      // mask 0 reaches every node
        {4, LC_PLAYER, 4, LC_BADGUY, false},
        {4, LC_PLAYER, 4, LC_PLAYER | LC_GOODGUY, true},
    };
    int data = 0;
    for (const Case& c : cases) {
        // Each case adds its own node and removes it at the end, so a count of 1 or 0 can only
        // come from the masks of this row.
        LogicNode* node = DB_AddLogic(S(0), &data, LOGIC_TYPE_ELEVATOR, RecordHandler);
        node->eventMask = c.eventMask;
        node->classMask = c.classMask;
        delivered.clear();
        // The mask travels twice: as the first word, which the handler sees, and as the separate
        // argument that the nodes are filtered by.
        const uint32_t words[3] = {c.mask, 0, 0};
        DB_SendToLogics(S(0), MSG_DbmEvent, words, c.mask, c.senderClass);
        EXPECT_EQ(delivered.size(), c.called ? 1u : 0u) << c.eventMask << " " << c.mask;
        DB_RemoveLogic(S(0), node);
    }
}

// A handler that detaches its own node and the one after it.
LogicNode* detachSecond;
// The object that carries the nodes. The handler receives only its data word, so the test leaves
// the object here before it dispatches.
void* detachObject;
// The data word is the handler's own node, so the node removes itself while the walk is standing
// on it. A walk that read the next pointer from the removed node, or saved it before the call,
// would go wrong here.
void Detacher(void* data, uint32_t, const uint32_t*)
{
    DB_RemoveLogic(detachObject, static_cast<LogicNode*>(data));
    if (detachSecond)
        DB_RemoveLogic(detachObject, detachSecond);
    // Cleared so that a further call could not remove the same node a second time.
    detachSecond = nullptr;
}

// New nodes go to the front of the list, so the walk meets the detaching node first, then second,
// then the node added first. The handler removes the first two, which leaves exactly one delivery.
TEST_F(WorldEvents, HandlersMayDetachNodesDuringTheWalk)
{
    Wall* wall = &S(0)->walls[WORLDBUILD_BOX_EAST];
    int last = 7;
    DB_AddLogic(wall, &last, LOGIC_TYPE_TRIGGER, RecordHandler);
    LogicNode* second = DB_AddLogic(wall, &last, LOGIC_TYPE_TRIGGER, RecordHandler);
    LogicNode* first = DB_AddLogic(wall, nullptr, LOGIC_TYPE_TRIGGER, Detacher);
    // The node's address is known only after DB_AddLogic returns, so its data word is filled in
    // afterwards.
    first->data = first;
    detachSecond = second;
    detachObject = wall;
    const uint32_t words[3] = {1, 0, 0};
    DB_SendToLogics(wall, MSG_DbmEvent, words, 1, 0xFFFFFFFF);
    ASSERT_EQ(delivered.size(), 1u) << "the detached node is skipped, the one after it is still called";
    ASSERT_NE(wall->logics, nullptr);
    EXPECT_EQ(wall->logics->next, nullptr);
    // The id is copied now because the removal below sets netId to 0, and the old number is still
    // needed to show that it no longer resolves.
    uint32_t nid = wall->netId;
    EXPECT_NE(nid, 0u);
    DB_RemoveLogic(wall, wall->logics);
    EXPECT_EQ(wall->netId, 0u) << "the last node's removal frees the NID";
    EXPECT_EQ(Dbm_ResolveNID(nid), nullptr);
    // The flag outlives the id: it still says that the wall was once given one.
    EXPECT_TRUE(wall->flags2 & WALL_F2_NID_ASSIGNED);
}

// Unlike DB_RemoveLogic, which frees the id with the last node, removal by type leaves netId in
// place even when the list ends up empty.
TEST_F(WorldEvents, RemovingNodesByTypeKeepsTheId)
{
    int a = 0;
    DB_AddLogic(S(1), &a, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(S(1), &a, LOGIC_TYPE_ATX, RecordHandler);
    // The ATX node now sits between two trigger nodes, so the removal has to unlink both the head
    // and the tail of the list.
    DB_AddLogic(S(1), &a, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_RemoveLogicsByType(S(1), LOGIC_TYPE_TRIGGER);
    ASSERT_NE(S(1)->logics, nullptr);
    EXPECT_EQ(S(1)->logics->logicType, uint32_t(LOGIC_TYPE_ATX));
    // Type 0 stands for every type, so the remaining ATX node goes as well.
    DB_RemoveLogicsByType(S(1), 0);
    EXPECT_EQ(S(1)->logics, nullptr);
    EXPECT_NE(S(1)->netId, 0u);
    EXPECT_EQ(DB_AddLogic(Place(0, 1, 0, 1), &a, LOGIC_TYPE_TRIGGER, RecordHandler), nullptr)
        << "only walls and sectors carry nodes";
}

// Hooks that record the replication queued by height moves.
std::vector<std::string> queued;
// Each hook leaves its own word in queued, so a test can tell which kind of height update was
// chosen and how many were made.
void QueueHeights(Sector*) { queued.push_back("both"); }
void QueueFloor(Sector*) { queued.push_back("floor"); }
void QueueCeiling(Sector*) { queued.push_back("ceiling"); }

// Room A's floor goes from 0 to 2, then 3.5, and stays there through the last two moves. Only an
// actor that is in the moved sector and has ACTOR_AUTO_VELOCITY goes with it: other lacks the
// flag, and elsewhere has it but stands in room B.
TEST_F(WorldEvents, FloorLiftCarriesItsRider)
{
    WorldHooks hooks{};
    hooks.queueHeights = QueueHeights;
    hooks.queueFloorHeight = QueueFloor;
    hooks.queueCeilingHeight = QueueCeiling;
    WorldHooks_Set(&hooks);
    Actor* rider = Place(WORLDBUILD_ROOM_A, 5, 0, 5);
    Actor_AddFlags(rider, ACTOR_AUTO_VELOCITY);
    Actor* other = Place(WORLDBUILD_ROOM_A, 6, 0, 6);
    Actor_ClearFlags(other, ACTOR_AUTO_VELOCITY);
    Actor* elsewhere = Place(WORLDBUILD_ROOM_B, 15, 0, 5);
    Actor_AddFlags(elsewhere, ACTOR_AUTO_VELOCITY);

    struct Move {
        float dFloor, dCeiling;
        const char* queuedAs;
    };
    // A change of both heights is queued as one update, not two. The last row uses negative zero,
    // which compares equal to 0, so it must count as no move and queue nothing.
    const Move moves[] = {{2.0f, 2.0f, "both"}, {1.5f, 0.0f, "floor"}, {0.0f, -1.0f, "ceiling"}, {-0.0f, 0.0f, ""}};
    float expected = 0;
    for (const Move& m : moves) {
        queued.clear();
        Sector_AdjustHeights(S(WORLDBUILD_ROOM_A), m.dFloor, m.dCeiling);
        expected += m.dFloor;
        EXPECT_FLOAT_EQ(rider->pos[1], expected);
        EXPECT_FLOAT_EQ(S(WORLDBUILD_ROOM_A)->floorHeight, expected);
        // An empty queue reads as an empty string, so the row that expects no update needs no
        // branch of its own.
        EXPECT_EQ(queued.empty() ? std::string() : queued[0], m.queuedAs);
        EXPECT_LE(queued.size(), 1u);
    }
    EXPECT_FLOAT_EQ(other->pos[1], 0.0f);
    EXPECT_FLOAT_EQ(elsewhere->pos[1], 0.0f);
    // The wall between A and B now has a lower part on B's side.
    EXPECT_TRUE(S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_WEST].adjoinType & WALL_ADJ_LOWER);
    // Part heights are eight to a world unit: the floor difference of 3.5 gives 28.
    EXPECT_FLOAT_EQ(S(WORLDBUILD_ROOM_B)->walls[WORLDBUILD_BOX_WEST].partHeight[WALL_PART_LOWER], 3.5f * 8.0f);
}

// An id holds the client number above the low 11 bits and the object number within them, so number
// 5 of client 7 is 7 * 2048 + 5 = 14341. Freed numbers are handed out again in the order they were
// freed, not by size.
TEST_F(WorldEvents, ObjectIdsComeBackInIssuingOrder)
{
    const uint32_t client = 7;
    ASSERT_EQ(Dbm_AddClient(client), 0);
    EXPECT_EQ(Dbm_AddClient(client), 1);
    EXPECT_EQ(Dbm_AddClient(CLIENT_HOST), 1);
    EXPECT_NE(printed.find("Dbm_AddClient: Client 1 already exists.\n"), std::string::npos);
    // One distinct address for each number, so a lookup can be checked against the exact record it
    // was bound to.
    int records[2047];
    for (uint32_t expected = 1; expected <= 3; ++expected) {
        uint32_t n = Dbm_NewObjectID(client);
        EXPECT_EQ(n, expected);
        Dbm_SetObjectPtr(client << 11 | n, &records[n]);
    }
    for (uint32_t n = 4; n <= DBM_LAST_ISSUED; ++n) {
        // An assertion ends the test at the first wrong number instead of reporting every later
        // one too.
        ASSERT_EQ(Dbm_NewObjectID(client), n);
        Dbm_SetObjectPtr(client << 11 | n, &records[n]);
    }
    Dbm_FreeNID(client << 11 | 5);
    // Moving the clock between the frees gives them different times, which makes 5 the oldest,
    // then 9, then 3.
    OsClock_Advance(10);
    Dbm_FreeNID(client << 11 | 9);
    OsClock_Advance(10);
    Dbm_FreeNID(client << 11 | 3);
    EXPECT_EQ(Dbm_NewObjectID(client), 5u) << "the one freed longest ago";
    // Each reissued number is bound again at once; the later check for a full list depends on no
    // number being left unbound.
    Dbm_SetObjectPtr(client << 11 | 5, &records[5]);
    EXPECT_EQ(Dbm_NewObjectID(client), 9u);
    Dbm_SetObjectPtr(client << 11 | 9, &records[9]);
    EXPECT_EQ(Dbm_NewObjectID(client), 3u);
    Dbm_SetObjectPtr(client << 11 | 3, &records[3]);
    // Every number bound: no number, and the program goes on.
    EXPECT_EQ(Dbm_NewObjectID(client), 0u);
    EXPECT_EQ(Dbm_GetObjectPtr(client, 9), &records[9]);
    printed.clear();
    // A negative number gives null without printing anything. 5000, beyond what 11 bits can hold,
    // gives null as well.
    EXPECT_EQ(Dbm_GetObjectPtr(client, -1), nullptr);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(Dbm_GetObjectPtr(client, 5000), nullptr);
    EXPECT_EQ(Dbm_NewObjectID(300), 0u);
    EXPECT_EQ(Dbm_NewObjectID(9), 0u) << "a client without a list";
}

// The two ways to end an actor differ on the network: actor_Destroy tells the other machines,
// while Actor_Delete sends nothing.
TEST_F(WorldEvents, LocalIdsAreBoundToTheirRecords)
{
    Actor* a = Actor_NewWithNID(0);
    EXPECT_EQ(NetMsg_AddressClient(a->netId), 1u);
    EXPECT_EQ(Dbm_ResolveNID(a->netId), a);
    // Copied first, because the actor must not be read after actor_Destroy.
    uint32_t nid = a->netId;
    sent.clear();
    actor_Destroy(a);
    EXPECT_EQ(Dbm_ResolveNID(nid), nullptr);
    ASSERT_EQ(sent.size(), 1u) << "a destroyed actor with a NID is announced once";
    // The message starts one byte into the packet, and the mask strips the flag bits that share
    // the word with the type.
    EXPECT_EQ(NetMsg_GetType(sent[0].bytes.data() + 1) & MSG_TYPE_MASK, uint32_t(MSG_ActorDelete));
    Actor* b = Actor_NewWithNID(0);
    sent.clear();
    Actor_Delete(b);
    EXPECT_TRUE(sent.empty()) << "a deletion the owner announced is not announced again";
}

// Walls and sectors get an id with their first logic node, so the two nodes added here are what
// bring a sector line and a wall line into the dump.
TEST_F(WorldEvents, UsageDumpListsTheBoundObjects)
{
    int data = 0;
    DB_AddLogic(S(WORLDBUILD_ROOM_B), &data, LOGIC_TYPE_TRIGGER, RecordHandler);
    DB_AddLogic(&S(WORLDBUILD_STEP)->walls[2], &data, LOGIC_TYPE_TRIGGER, RecordHandler);
    Actor* a = Place(WORLDBUILD_ROOM_A, 1.5f, 0, 2.5f);
    // Two class bits are set because the dump writes the names of all set classes on one line.
    a->logicClass = LC_PLAYER | LC_ITEM;
    // The process id in the name keeps test runs that share a temporary directory from using the
    // same file.
    std::string path = ::testing::TempDir() + "mr_world_usage_" + std::to_string(getpid()) + ".txt";
    MFILE f = services.fileOpen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    Dbm_DumpNetUsage(f);
    // The file has to be closed before it is read back, so that buffered output has reached it.
    services.fileClose(f);
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Reading goes on until a read returns 0, so the dump may be longer than the buffer.
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    std::remove(path.c_str());
    // Each line is searched for on its own; their order and whatever stands between them are not
    // checked.
    for (const char* line : {"Mesarider Network Usage Dump:\n", "Level:fixture.lvt\n", "Server Client Id: 1\n",
                             "Client Number: 1 - SERVER CLIENT\n", "Client Number: 2 - STATIC ID's CLIENT\n",
                             "\t\tSECTOR: 1\n", "\t\tWALL: 2 in Sector: 2\n", "PLAYER ITEM \n",
                             "\t\tAt X: 1.500000\tY: 0.000000\tZ: 2.500000\n", "Client Number: 254 \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
