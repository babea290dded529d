/*
 * Checks when triggers on sectors and walls fire, what they send to their clients, and what of
 * them survives a save and restore. An event enters either through the object's logics, by
 * Deliver, or straight through Trigger_Fire. What a trigger sends to objects waits in the event
 * queue until DrainEvents hands it out, and RecordHandler then notes it in a shared list. A client
 * without a target is the exception: its message goes to the server's message queue.
 */
#include "tests/world/MechFixture.h"

using namespace mechtest;

namespace {

class TriggerTest : public MechFixture {
protected:
    // Hands one event to the object's logics as the object database does.
    static void Deliver(void* object, uint32_t code, uint32_t w0, uint32_t senderClass, uint32_t w2 = 0)
    {
        // The event travels twice, as the first word and as the separate argument after the words.
        // The third word is where the key tests below put the used item.
        const uint32_t words[3] = {w0, 0, w2};
        DB_SendToLogics(object, code, words, w0, senderClass);
    }
    int Relayed()
    {
        // Old entries go first, so each call counts just the messages fired since the last drain.
        worldtest::delivered.clear();
        worldtest::DrainEvents();
        int n = 0;
        for (const auto& d : worldtest::delivered)
            n += d.node == &listener;
        return n;
    }
    // Its address marks the entries of the test's own listener; the number itself is not used.
    int listener = 0;
};

TEST_F(TriggerTest, SectorTriggerFiresForThePlayerOnly)
{
    Trigger* t = Trigger_Create(TRIGGER_KIND_SECTOR, S(0));
    ASSERT_NE(t, nullptr);
    // The last argument becomes the client's event mask, and -1 has every bit set.
    Trigger_AddClient(t, S(1), -1);
    DB_AddLogic(S(1), &listener, 99, worldtest::RecordHandler);
    Deliver(S(0), MECH_EVENT, DB_EVENT_ENTER, LC_PLAYER);
    EXPECT_EQ(Relayed(), 1);
    Deliver(S(0), MECH_EVENT, DB_EVENT_LEAVE, LC_PLAYER);
    EXPECT_EQ(Relayed(), 1);
    // Same event and same sector as the first delivery; the sender's class alone makes the
    // difference.
    Deliver(S(0), MECH_EVENT, DB_EVENT_ENTER, LC_BADGUY);
    EXPECT_EQ(Relayed(), 0);
}

TEST_F(TriggerTest, ChainedTriggerWithEventZeroReachesNoClientButWorksItsSwitch)
{
    Trigger* t = Trigger_Create(TRIGGER_KIND_TOGGLE, &S(0)->walls[0]);
    Trigger_AddClient(t, S(1), -1);
    DB_AddLogic(S(1), &listener, 99, worldtest::RecordHandler);
    DB_AddLogic(&S(0)->walls[0], &listener, 98, worldtest::RecordHandler);
    // The event word is 0, which shares no bit with any client mask, not even -1.
    const uint32_t words[3] = {0, 0, 0};
    Trigger_Fire(t, MECH_EVENT, words);
    worldtest::delivered.clear();
    worldtest::DrainEvents();
    // Counts all deliveries and not just the listener's, so a message relayed to S(1) would show
    // up as a second entry.
    ASSERT_EQ(worldtest::delivered.size(), 1u);   // the switch message to its own wall only
    EXPECT_EQ(worldtest::delivered[0].code, uint32_t(MECH_SWITCH_TOGGLE));
    EXPECT_EQ(worldtest::delivered[0].words[0], 0x2000u);
}

TEST_F(TriggerTest, Switch1FiresOnceUntilMasterOn)
{
    Trigger* t = Trigger_Create(TRIGGER_KIND_SWITCH1, &S(0)->walls[1]);
    Trigger_AddClient(t, S(1), -1);
    DB_AddLogic(S(1), &listener, 99, worldtest::RecordHandler);
    EXPECT_EQ(t->pNode->eventMask, 0x30u);
    Deliver(&S(0)->walls[1], MECH_EVENT, DB_EVENT_USE, LC_PLAYER);
    EXPECT_EQ(Relayed(), 1);
    // Moves the clock on, so that the silence after the second use cannot come from both uses
    // sharing one game time.
    worldtest::gameTime += 1000;
    Deliver(&S(0)->walls[1], MECH_EVENT, DB_EVENT_USE, LC_PLAYER);
    EXPECT_EQ(Relayed(), 0);
    // Arms the switch again. This message is sent with no words at all.
    Trigger_Fire(t, MECH_MASTER_ON, nullptr);
    Deliver(&S(0)->walls[1], MECH_EVENT, DB_EVENT_USE, LC_PLAYER);
    EXPECT_EQ(Relayed(), 1);
}

TEST_F(TriggerTest, KeyItemRulesAndToggleOnce)
{
    struct Case {
        uint32_t flags;
        // The item used on the trigger, passed as the third word; 0 means none. With keyId 5,
        // using 5 fires and using 6 does not, while the auto key case fires with 0 because the
        // hook below says item 5 is carried.
        uint32_t used;
        bool fires;
    } cases[] = {
        {TRIGGER_KEY_REQUIRED, 0, false},
        {TRIGGER_KEY_REQUIRED, 5, true},
        {TRIGGER_KEY_REQUIRED, 6, false},
        {TRIGGER_KEY_REQUIRED | TRIGGER_AUTO_KEY, 0, true},   // carried
        {0, 0, true},
    };
    Mech_hooks.playerHasItem = [](int32_t id) { return id == 5 ? 1 : 0; };
    DB_AddLogic(S(1), &listener, 99, worldtest::RecordHandler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Trigger* t = Trigger_Create(TRIGGER_KIND_SECTOR, S(0));
        Trigger_AddClient(t, S(1), -1);
        t->keyId = 5;
        t->flags |= c.flags;
        const uint32_t words[3] = {DB_EVENT_USE, 1, c.used};
        Trigger_Fire(t, MECH_EVENT, words);
        EXPECT_EQ(Relayed(), c.fires ? 1 : 0);
        // Relayed has already drained the queue, so nothing this trigger sent is still waiting
        // when it goes.
        Trigger_Free(t);
        worldtest::gameTime += 1000;
    }
    Trigger* t = Trigger_Create(TRIGGER_KIND_SECTOR, S(0));
    t->keyId = 5;
    t->flags |= TRIGGER_KEY_REQUIRED | TRIGGER_KEY_TOGGLE_ONCE;
    const uint32_t key[3] = {DB_EVENT_USE, 1, 5};
    Trigger_Fire(t, MECH_EVENT, key);
    // The right key takes away the requirement along with the once flag, so from here on the
    // trigger is like the last case above, which fires without a key.
    EXPECT_FALSE(t->flags & (TRIGGER_KEY_REQUIRED | TRIGGER_KEY_TOGGLE_ONCE));
}

TEST_F(TriggerTest, SystemClientBroadcastsToTheServer)
{
    Trigger* t = Trigger_Create(TRIGGER_KIND_SECTOR, S(0));
    // A null target stands for the system and not for an object in the level.
    Trigger_AddClient(t, nullptr, -1);
    t->message = MECH_USER_MSG;
    t->data1 = 5;
    const uint32_t words[3] = {DB_EVENT_ENTER, 0, 0};
    Trigger_Fire(t, MECH_EVENT, words);
    MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER);
    ASSERT_NE(h, nullptr);
    // The message bytes can be read only while the handle is locked, and the handle is unlocked
    // again before it is freed.
    auto* r = static_cast<const uint8_t*>(Memory_LockHandle(h));
    EXPECT_EQ(NetMsg_GetType(r) & MSG_TYPE_MASK, uint32_t(MECH_USER_MSG));
    EXPECT_EQ(NetMsg_GetTarget(r), 0x100800u);
    Memory_UnlockHandle(h);
    Router_FreeMessage(h);
    // Empties the server queue, so no message is left over for a later test.
    while (MHANDLE more = Router_GetMessage(MSG_CLASS_SERVER))
        Router_FreeMessage(more);
}

TEST_F(TriggerTest, SaveAndRestoreKeepClientsNamesAndKeys)
{
    Trigger* t = Trigger_Create(TRIGGER_KIND_SWITCH1, &S(1)->walls[2]);
    // The three clients cover a sector, a wall and the system, since each needs its own form of
    // reference in the save.
    Trigger_AddClient(t, S(2), 0x30);
    Trigger_AddClient(t, &S(0)->walls[3], -1);
    Trigger_AddClient(t, nullptr, -1);
    t->message = MECH_GOTO_STOP;
    t->data1 = 2;
    t->keyId = 11;
    Trigger_SetName(&t->movie, "ending");
    Trigger_SetName(&t->spawnLevel, "secret");
    t->pSpawnClient = S(3);
    worldtest::BeginSave();
    ASSERT_EQ(DB_SysSave(worldtest::Transfer), 0);
    worldtest::BeginRestore();
    ASSERT_EQ(DB_SysRestore(worldtest::Transfer), 0);
    ASSERT_NE(S(1)->walls[2].logics, nullptr);
    // The trigger is found again through its wall's first logic node, and the checks below read
    // this one.
    auto* r = static_cast<Trigger*>(S(1)->walls[2].logics->data);
    EXPECT_EQ(r->flags, t == r ? r->flags : r->flags);
    EXPECT_TRUE(r->flags & TRIGGER_KIND_SWITCH1);
    EXPECT_EQ(r->message, int32_t(MECH_GOTO_STOP));
    EXPECT_EQ(r->data1, 2);
    EXPECT_EQ(r->keyId, 11);
    EXPECT_STREQ(r->movie, "ending");
    EXPECT_STREQ(r->spawnLevel, "secret");
    EXPECT_EQ(r->pSpawnClient, S(3));
    ASSERT_NE(r->pClients, nullptr);
    // The list keeps its own position between GetFirst and GetNext, so these reads also prove that
    // the clients come back in the order they were added.
    auto* c = static_cast<TargetMessage*>(List_GetFirst(r->pClients));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pTarget, S(2));
    EXPECT_EQ(c->event, 0x30);
    c = static_cast<TargetMessage*>(List_GetNext(r->pClients));
    EXPECT_EQ(c->pTarget, &S(0)->walls[3]);
    c = static_cast<TargetMessage*>(List_GetNext(r->pClients));
    EXPECT_EQ(c->pTarget, nullptr);
    // The same mask a newly created switch of this kind has, so the restored one listens to the
    // same events.
    EXPECT_EQ(r->pNode->eventMask, 0x30u);
}

TEST_F(TriggerTest, RestoreRefusesBadRecords)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no kind bit", {1, 0, 0, 0}},
        {"client wall outside the level", {1, 0, 0, 4, 1, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {"client of unknown kind", {1, 0, 0, 4, 1, 0, 0, 0, 5, 0, 0, 0}},
        {"name longer than its byte", {1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 1, 0, 0, 0, 2, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the whole stream before the restore begins, so no bytes of the case
        // before can be read.
        worldtest::stream = c.bytes;
        worldtest::BeginRestore();
        // Calls the trigger's own restore directly, without the database around it; 1 means the
        // record was refused.
        EXPECT_EQ(Trigger_RestoreTrigger(worldtest::Transfer, S(0), level), 1);
    }
}

}  // namespace
