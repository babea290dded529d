// Object creation from item files, and the corpse ring.
#include "tests/game/FurnishFixture.h"

#include "game/Logic.h"

using namespace furnish;

namespace {

// Counts the create messages that reach TestLogic; SetUp puts it back to 0 for each test.
int32_t creates;

// A logic that loads nothing and answers its create by the item's OK key.
int32_t TestLogic(int32_t count, intptr_t* words)
{
    // The words are the actor, the message and, for a create, the item's handle. Other messages
    // are answered with 0 and change nothing.
    if (count < 4 || words[1] != LOGIC_MSG_CREATE)
        return 0;
    ++creates;
    auto* a = reinterpret_cast<Actor*>(words[0]);
    int32_t ok = 1;
    Item_GetDataInt(reinterpret_cast<MHANDLE>(words[2]), "OK", &ok);
    a->logicClass |= LC_LOGIC;
    // A radius that no item file here mentions, so a guard measuring 2.5 proves that the logic's
    // own value survives the rest of the creation.
    a->radius = 2.5f;
    // 0 accepts the actor and 1 refuses it; after a refusal the creation has to take the actor
    // away again and return null.
    return ok ? 0 : 1;
}

class MiscObjects : public FurnishFixture {
protected:
    // The files are chosen so that each source of a size can be told from the others: statue has a
    // costume but no item, rider an item whose HEIGHT overrides the costume, crate an item whose
    // RADIUS overrides the model, and guard no picture at all.
    void SetUp() override
    {
        FurnishFixture::SetUp();
        creates = 0;
        // Registered under the name that the guard and broken items give as their logic. The ghost
        // item names one that is not registered.
        ASSERT_EQ(CmmEng_AddFunc("TestLogic", TestLogic, 0), 0);
        WriteCostume("statue.nwx", "scale 1.0\nart figure 14 28\nposes 1\nchor 1 still\n");
        // At 14 pixels to the unit, 42 pixels are 3 units. The ghost shows this height of 3, while
        // the rider replaces it with 9.5.
        WriteCostume("rider.nwx", "scale 1.0\nart figure 14 42\nposes 1\nchor 1 still\n");
        // Two chors are needed, because the corpse tests ask for both chor 0 and chor 1.
        WriteCostume("dead.nwx", "scale 1.0\nart figure 14 28\nposes 4\nchor 5 end\nchor 5 end\n");
        WriteModel("beacon.3do", "model beacon\nbox 1 6 1 VERTEX 250\n");
        WriteItem("rider", "NULL", "RIDER.NWX", {"FLOAT HEIGHT 9.5"});
        WriteItem("crate", "NULL", "BEACON.3DO", {"FLOAT RADIUS 4"});
        WriteItem("guard", "TestLogic", "NULL", {"INT OK 1"});
        WriteItem("broken", "TestLogic", "NULL", {"INT OK 0"});
        WriteItem("ghost", "NoSuchLogic", "RIDER.NWX");
        WriteItem("hide", "Node_New", "NULL", {"STR TYPE hide"});
        OpenLevel();
    }
    const float at[3] = {5.0f, 0.0f, 5.0f};
};

// One table covers successes and failures. The actors made stay in the level, so every row
// measures the actor count against its own start and not against a fixed number.
TEST_F(MiscObjects, EveryKindOfLevelObjectIsCreated)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool made;
        uint32_t repType;
        float height;       // 0: not checked
        float radius;
        const char* line;   // a line the creation prints, "" none
    };
    // Costume sizes: a figure cell of 14 x 28 pixels at scale 1 is 1 x 2 units.
    const Case cases[] = {
        {"statue", MISC_MODE_SPRITE, true, REP_WAX, 2.0f, 0.5f, "Can't find Item descriptor statue! Static object"},
        {"beacon", MISC_MODE_3DO, true, REP_3DO, 6.0f, 3.0f, "Can't find Item descriptor beacon!"},
        {"rider", MISC_MODE_SPRITE, true, REP_WAX, 9.5f, 0.5f, ""},
        {"crate", MISC_MODE_SPRITE, true, REP_3DO, 6.0f, 4.0f, ""},
        {"guard", MISC_MODE_SPRITE, true, REP_NONE, 6.0f, 2.5f, ""},
        {"ghost", MISC_MODE_SPRITE, true, REP_WAX, 3.0f, 0.5f, "no logic <NoSuchLogic> for <ghost>"},
        {"broken", MISC_MODE_SPRITE, false, 0, 0, 0, "ERROR: Actor Not Created: broken\n"},
        {"hide", MISC_MODE_SPRITE, false, 0, 0, 0, ""},
        {"NULL", MISC_MODE_SPRITE, false, 0, 0, 0, ""},
        {"null", MISC_MODE_SPRITE, false, 0, 0, 0, ""},
        {"nothing", MISC_MODE_SPRITE, false, 0, 0, 0, "unable to load costume: <nothing.nwx>"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a message from an earlier object cannot satisfy this one.
        printed.clear();
        const int before = CountActors();
        Actor* a = Misc_CreateObject(c.name, S(A), at, c.mode, 77);
        EXPECT_EQ(a != nullptr, c.made) << c.name;
        EXPECT_EQ(CountActors(), before + (c.made ? 1 : 0)) << c.name << ": a failed creation leaves no actor";
        if (c.line[0]) {
            EXPECT_NE(printed.find(c.line), std::string::npos) << c.name << ": " << printed;
        }
        if (!c.made) {
            // Only a refusal by the logic may print this error. A hiding place, a NULL name and a
            // missing costume also return null, but without it.
            if (std::string(c.name) != "broken") {
                EXPECT_EQ(printed.find("Actor Not Created"), std::string::npos) << c.name;
            }
            // The remaining checks read the actor, so rows without one must leave here.
            continue;
        }
        EXPECT_EQ(a->repType, c.repType) << c.name;
        EXPECT_EQ(a->pSector, S(A)) << c.name;
        EXPECT_FLOAT_EQ(a->pos[0], 5.0f);
        EXPECT_NEAR(a->height, c.height, 0.01f) << c.name;
        EXPECT_NEAR(a->radius, c.radius, 0.01f) << c.name;
        EXPECT_NE(a->netId, 0u) << c.name;
    }
    // The guard and the broken item each reached the logic once; the ghost fell back to a plain
    // object without calling it.
    EXPECT_EQ(creates, 2);
    // The hiding place became a node, not an actor.
    ASSERT_EQ(Node_Count(), 1);
    EXPECT_EQ(Node_GetFirst()->type, uint32_t(NODE_HIDE));
}

TEST_F(MiscObjects, ModeByRepresentationNameUsesACopyAndDecidesSpriteOrModel)
{
    // A writable array, so that any change made to the text in place would show in the comparison
    // below.
    char rep[] = "beacon.3do";
    Actor* model = Misc_CreateObjectRep("beacon", rep, S(A), at, 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->repType, uint32_t(REP_3DO));
    EXPECT_STREQ(rep, "beacon.3do") << "the caller's text is left alone";
    // The costume was written as statue.nwx, so this also covers a name whose case differs.
    Actor* sprite = Misc_CreateObjectRep("statue", "STATUE.nwx", S(A), at, 0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->repType, uint32_t(REP_WAX));
}

// An enemy's drop (and a thrown item) is made in mode 99 through the enemies'
// own hook: without a descriptor its name's extension picks the model or the
// sprite.
TEST_F(MiscObjects, AnEnemysDropWithoutADescriptorIsShownAsItsNameSays)
{
    // The hooks are global and other tests may depend on them. The default set is built from an
    // empty one, so nothing installed earlier can answer the calls.
    const LogicHooks saved = Logic_hooks;
    Logic_hooks = LogicHooks{};
    Logic_FillDefaultHooks(&Logic_hooks);
    Actor* model = Logic_hooks.createObject("beacon.3do", S(A), at[0], at[1], at[2], MISC_MODE_BY_NAME);
    Actor* sprite = Logic_hooks.createObject("statue.nwx", S(A), at[0], at[1], at[2], MISC_MODE_BY_NAME);
    // Restored before the first ASSERT, because a failing ASSERT leaves the function at once and
    // would skip this line.
    Logic_hooks = saved;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->repType, uint32_t(REP_3DO));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->repType, uint32_t(REP_WAX));
}

TEST_F(MiscObjects, ConstructorsCountAcadIdsAndEffectsRemoveThemselves)
{
    WriteCostume("puff.nwx", "scale 1.0\nart puff 8 8\nposes 3\nchor 10 once\n");
    const intptr_t puff = Res_Alloc(ResType("WAXF"), "puff.nwx");
    ASSERT_NE(puff, 0);
    // Reading the next id must not use it up: the first sprite gets exactly this number and the
    // second gets one more.
    const uint32_t next = Misc_GetNextAcadId();
    Actor* a = Misc_NewSpriteObject(puff, S(A), at);
    Actor* b = Misc_NewSpriteObject(puff, S(A), at);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->acadId, next);
    EXPECT_EQ(b->acadId, next + 1);
    // A resource of 0 gives no actor instead of one without a costume.
    EXPECT_EQ(Misc_NewSpriteObject(0, S(A), at), nullptr);

    Actor* fx = misc_CreateScaledEffectActor(puff, S(A), at, 2.0f);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->netId, 0u) << "effects are local";
    EXPECT_TRUE(fx->flags & ACTOR_NO_COLLIDE);
    EXPECT_FLOAT_EQ(fx->repScale[0], 2.0f);
    // Both use the same costume, so the plain sprite's height is the measure for the scale of 2.
    EXPECT_NEAR(fx->height, 2.0f * a->height, 0.001f);
    // The number is kept because the actor is expected to vanish; looking it up later avoids
    // reading through a dead pointer.
    const uint32_t number = fx->number;
    // Three poses at ten a second take 0.3 s, and ten frames of 50 ms give 0.5 s.
    Frames(10, 50);   // three poses at ten a second, then the delete
    EXPECT_EQ(Actor_FindByNumber(number), nullptr) << "the one-shot effect removed itself";
    // The plain sprite plays the same one-shot chor and stays, so the removal belongs to the
    // effect and not to the costume.
    EXPECT_TRUE(Actor_IsValid(a));
    Res_Free(puff);
}

// ---- Corpses ------------------------------------------------------------------------------------

TEST_F(MiscObjects, TheThirtyFirstCorpseEvictsTheOldestOutOfSight)
{
    // The player stands in the closed room: the corpses in A are out of sight,
    // except those the test places beside the player.
    listener = Stand(H, 5, 25);
    Actor* first = nullptr;
    for (int i = 0; i < 30; ++i) {
        // A grid eight corpses wide: number 29 stands at x = 1 + 5 = 6 and z = 1 + 3 = 4.
        const float where[3] = {1.0f + float(i % 8), 0.0f, 1.0f + float(i / 8)};
        Actor* victim = Stand(A, where[0], where[2]);
        // The victim is dressed by hand, because its costume and chor are what the corpse is made
        // from. The instance needs the resource, so hRep comes first.
        victim->hRep = Res_Alloc(ResType("WAXF"), "dead.nwx");
        victim->pRepInstance = Wax_CreateInstance(victim->hRep);
        victim->repType = REP_WAX;
        Wax_SetChor(static_cast<WaxInstance*>(victim->pRepInstance), 1);
        misc_CreateCorpseFromActor(victim);
        // The corpse is an actor of its own, so the victim can go as soon as it has been copied.
        actor_Destroy(victim);
        // Taken while the ring holds just one corpse, which is therefore the oldest in slot 0.
        if (i == 0)
            first = Misc_GetCorpse(0);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->logicClass, uint32_t(LC_CORPSE));
    EXPECT_TRUE(first->flags & ACTOR_DEAD);
    EXPECT_EQ(Wax_GetChor(static_cast<WaxInstance*>(first->pRepInstance)), 1);
    for (int s = 0; s < MISC_CORPSE_SLOTS; ++s)
        ASSERT_NE(Misc_GetCorpse(s), nullptr) << s;
    // The first pointer is no longer usable after the eviction, so the number is noted now. It
    // also tells the corpses apart if the new one should get the same memory.
    const uint32_t firstNumber = first->number;
    Actor* last = Misc_GetCorpse(29);

    printed.clear();
    Misc_CreateCorpse("dead.nwx", 1, S(A), at);
    EXPECT_EQ(Actor_FindByNumber(firstNumber), nullptr) << "the oldest corpse went";
    ASSERT_NE(Misc_GetCorpse(0), nullptr);
    EXPECT_NE(Misc_GetCorpse(0)->number, firstNumber) << "a new corpse took the slot";
    EXPECT_EQ(Misc_GetCorpse(29), last) << "the most recent corpse stays";
    EXPECT_NE(printed.find("Creating corpse in slot 0\n"), std::string::npos) << printed;

    // Corpses in sight are never taken: with the player among them in A and
    // every corpse visible, no new corpse is made.
    Actor_SetPosition(listener, 5, 0, 5, S(A));
    const int before = CountActors();
    Misc_CreateCorpse("dead.nwx", 1, S(A), at);
    EXPECT_EQ(CountActors(), before);
}

TEST_F(MiscObjects, CorpseRingIsSmallerInANetworkGameAndFreedCorpsesLeaveTheirSlots)
{
    gameKind = 5;
    // One more than the ring of a network game holds, so the sixteenth has to evict one and the
    // count stays at 15.
    for (int i = 0; i < 16; ++i)
        Misc_CreateCorpse("dead.nwx", 0, S(A), at);
    int used = 0;
    for (int s = 0; s < MISC_CORPSE_SLOTS; ++s)
        used += Misc_GetCorpse(s) != nullptr;
    EXPECT_EQ(used, 15) << "without a player every corpse is out of sight, and the ring holds 15";
    Actor* c = Misc_GetCorpse(3);
    actor_Destroy(c);
    EXPECT_EQ(Misc_GetCorpse(3), nullptr) << "the free message clears the slot";

    // A restore re-seats a corpse; without a slot it goes instead of writing through none.
    Actor* moved = Misc_GetCorpse(4);
    // The message is sent by hand, as a restore would send it. Slot 3 was emptied just above and
    // the other slots of the ring are taken, so the corpse found in slot 4 can only be seated
    // there.
    intptr_t words[4] = {reinterpret_cast<intptr_t>(moved), LOGIC_MSG_RESTORE, 0, 0};
    EXPECT_EQ(misc_CorpseDispatch(4, words), 0);
    EXPECT_TRUE(Actor_IsValid(moved));
    EXPECT_EQ(Misc_GetCorpse(3), moved);
}

TEST_F(MiscObjects, MissingCorpseCostumeMakesNothing)
{
    const int before = CountActors();
    // A costume that cannot be loaded must not leave a half-made actor behind.
    Misc_CreateCorpse("gone.nwx", 0, S(A), at);
    EXPECT_EQ(CountActors(), before);
}

}  // namespace
