// The per-frame run of the actors, their destruction and claims.
#include <gtest/gtest.h>

#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

std::vector<std::pair<Actor*, int32_t>> calls;   // (actor, code) in call order
Actor* victim;                                    // destroyed by the next tick of Killer
// What both logics below return for a tick; other messages get 0.
int32_t answer;

// A logic gets the actor's address in the first word and the message code in the second.
int32_t Recorder(int32_t, intptr_t* words)
{
    calls.push_back({reinterpret_cast<Actor*>(words[0]), int32_t(words[1])});
    return words[1] == LOGIC_MSG_TICK ? answer : 0;
}

// Destroys another actor from its tick, then answers as told.
int32_t Killer(int32_t count, intptr_t* words)
{
    // Records first, so the killer's own tick is counted too; the value returned here is dropped.
    Recorder(count, words);
    if (words[1] == LOGIC_MSG_TICK && victim) {
        Actor* v = victim;
        // Cleared before the destroy, so neither a later tick nor a call from inside it can
        // destroy the same actor twice.
        victim = nullptr;
        actor_Destroy(v);
    }
    return words[1] == LOGIC_MSG_TICK ? answer : 0;
}

class WorldActors : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The recording variables live at file scope and would otherwise carry over from the test
        // before.
        calls.clear();
        victim = nullptr;
        answer = 0;
        // Actor_SetLogic picks a logic by name, so both must be registered before a test places
        // its actors.
        ASSERT_EQ(CmmEng_AddFunc("Recorder", Recorder, 0), 0);
        ASSERT_EQ(CmmEng_AddFunc("Killer", Killer, 0), 0);
    }
    // Compares addresses without reading the actor, so it may be asked about one that is already
    // destroyed.
    int Ticks(Actor* a)
    {
        int n = 0;
        for (auto& c : calls)
            n += c.first == a && c.second == LOGIC_MSG_TICK;
        return n;
    }
};

TEST_F(WorldActors, FrameTimeIsCappedAtAQuarterSecond)
{
    gameTime = 100000;
    Actor_ProcessAll();
    EXPECT_FLOAT_EQ(frameTime, 0.25f) << "the first frame";
    // Game time counts milliseconds and frameTime seconds: 40 gives 0.04, while the 900 below
    // would give 0.9 and is cut to 0.25.
    gameTime += 40;
    Actor_ProcessAll();
    EXPECT_FLOAT_EQ(frameTime, 0.04f);
    gameTime += 900;
    Actor_ProcessAll();
    EXPECT_FLOAT_EQ(Actor_GetFrameTime(), 0.25f) << "after a long pause";
}

TEST_F(WorldActors, TickAnswersTable)
{
    struct Case {
        int32_t answer;
        bool alive;
        bool processed;
    };
    // Answer 0 keeps the actor and marks it processed, 1 destroys it, 2 keeps it unmarked. An
    // unknown answer such as 7 acts like 2 and adds a console line.
    const Case cases[] = {{0, true, true}, {1, false, false}, {2, true, false}, {7, true, false}};
    for (const Case& c : cases) {
        Actor* a = Place(0, 5, 0, 5);
        Actor_SetLogic(a, "Recorder", nullptr);
        // Cleared by hand, so that a set flag afterwards can only come from this frame.
        a->flags &= ~ACTOR_PROCESSED;
        // The actor may be gone after the frame, so it is looked up by number and its old pointer
        // is left alone.
        uint32_t number = a->number;
        answer = c.answer;
        gameTime += 10;
        Actor_ProcessAll();
        Actor* found = Actor_FindByNumber(number);
        EXPECT_EQ(found != nullptr, c.alive) << c.answer;
        if (found) {
            EXPECT_EQ((found->flags & ACTOR_PROCESSED) != 0, c.processed) << c.answer;
            // Removes the survivor, which would otherwise tick again in the next case.
            Actor_Delete(found);
        }
    }
    EXPECT_NE(printed.find("answered 7"), std::string::npos) << "a wrong answer is reported, not fatal";
}

TEST_F(WorldActors, LogicsRunOnlyWhenDueAndAwake)
{
    Actor* due = Place(0, 1, 0, 1);
    Actor* later = Place(0, 2, 0, 2);
    Actor* lobby = Place(0, 3, 0, 3);
    Actor* off = Place(0, 4, 0, 4);
    for (Actor* a : {due, later, lobby, off})
        Actor_SetLogic(a, "Recorder", nullptr);
    // The timer holds an absolute game time. The first frame runs at +10, before it is due, and
    // the second at +610, after it.
    later->timer = gameTime + 500;
    lobby->logicClass |= LC_IN_LOBBY;
    Actor_ClearFlags(off, ACTOR_LOGIC_ON);
    gameTime += 10;
    Actor_ProcessAll();
    EXPECT_EQ(Ticks(due), 1);
    EXPECT_EQ(Ticks(later), 0);
    EXPECT_EQ(Ticks(lobby), 0);
    EXPECT_EQ(Ticks(off), 0);
    gameTime += 600;
    Actor_ProcessAll();
    EXPECT_EQ(Ticks(later), 1);
}

TEST_F(WorldActors, ALogicMayDestroyTheActorAfterIt)
{
    for (int32_t a : {0, 1, 2}) {
        // The killer destroys the actor after it, whatever it answers itself.
        Actor* killer = Place(0, 1, 0, 1);
        Actor* v = Place(0, 2, 0, 2);
        Actor* last = Place(0, 3, 0, 3);
        Actor_SetLogic(killer, "Killer", nullptr);
        Actor_SetLogic(v, "Recorder", nullptr);
        Actor_SetLogic(last, "Recorder", nullptr);
        // The victim must come directly after the killer: a walk that had fetched the next actor
        // before the tick would then step onto the destroyed one.
        ASSERT_EQ(killer->worldNext, v);
        victim = v;
        answer = a;
        calls.clear();
        gameTime += 10;
        Actor_ProcessAll();
        EXPECT_EQ(Ticks(v), 0) << a;
        EXPECT_EQ(Ticks(last), 1) << "the walk goes on past the destroyed actor, answer " << a;
    }
}

TEST_F(WorldActors, DestroyRunsOnceAndTellsTheLogic)
{
    // Static, because the callback is a plain function pointer and its lambda can capture nothing.
    static int deleted = 0;
    deleted = 0;
    Actor_AddDeleteCallback([](Actor* a) {
        ++deleted;
        // Without a guard against this nested call the destroy would call the callback again
        // without end.
        actor_Destroy(a);   // a second destroy from inside the first is harmless
    });
    Actor* a = Place(0, 5, 0, 5);
    Actor_SetLogic(a, "Recorder", &deleted);
    Actor_AddPlayer(a);
    ASSERT_EQ(Actor_GetFirstPlayer(), a);
    actor_Destroy(a);
    EXPECT_EQ(deleted, 1);
    // No frame has run, so the single message is the one that tells the logic to let go, with no
    // tick before it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, LOGIC_MSG_FREE);
    // The destroy also takes the actor off the player list and out of its sector's list.
    EXPECT_EQ(Actor_GetFirstPlayer(), nullptr);
    EXPECT_EQ(S(0)->actors, nullptr);
}

// A delete callback given a second time is refused with a line, and runs
// once for each destroyed actor, freed sector and freed wall.
TEST_F(WorldActors, ADeleteCallbackGivenTwiceIsKeptOnceAndRunsOnce)
{
    static int actorRuns, sectorRuns, wallRuns;
    actorRuns = sectorRuns = wallRuns = 0;
    // Each callback is kept in a constant, so that the second registration passes the very same
    // pointer.
    const ActorDeleteFunc onActor = [](Actor*) { ++actorRuns; };
    const SectorDeleteFunc onSector = [](Sector*) { ++sectorRuns; };
    const WallDeleteFunc onWall = [](Wall*) { ++wallRuns; };
    EXPECT_EQ(Actor_AddDeleteCallback(onActor), 0);
    EXPECT_EQ(Sector_AddDeleteCallback(onSector), 0);
    EXPECT_EQ(Wall_AddDeleteCallback(onWall), 0);
    printed.clear();
    EXPECT_EQ(Actor_AddDeleteCallback(onActor), 1);
    EXPECT_EQ(Sector_AddDeleteCallback(onSector), 1);
    EXPECT_EQ(Wall_AddDeleteCallback(onWall), 1);
    for (const char* line : {"Actor_AddDeleteCallback: the callback is already registered\n",
                             "Sector_AddDeleteCallback: the callback is already registered\n",
                             "Wall_AddDeleteCallback: the callback is already registered\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;

    // Placed in sector 0 and not on the slope, so its callback run comes from this destroy and not
    // from freeing the sector.
    actor_Destroy(Place(0, 5, 0, 5));
    Sector* slope = S(WORLDBUILD_SLOPE);
    // With no walls the count below would compare 0 with 0 and prove nothing.
    ASSERT_GT(slope->wallCount, 0);
    Sector_Free(slope);
    EXPECT_EQ(actorRuns, 1);
    EXPECT_EQ(sectorRuns, 1);
    EXPECT_EQ(wallRuns, slope->wallCount);
}

TEST_F(WorldActors, KillingSectorsRemoveAllButPlayersAndShots)
{
    S(WORLDBUILD_STEP)->flags1 |= SECTOR_F1_KILL;
    Actor* monster = Place(WORLDBUILD_STEP, 22, 1, 5);
    Actor_SetLogic(monster, "Recorder", nullptr);
    Actor* player = Place(WORLDBUILD_STEP, 22, 1, 6);
    // The class is what spares an actor here; the player and the shot stand in the same killing
    // sector as the monster.
    player->logicClass = LC_PLAYER;
    Actor* shot = Place(WORLDBUILD_STEP, 22, 1, 7);
    shot->logicClass = LC_PROJECTILE;
    uint32_t number = monster->number;
    gameTime += 10;
    Actor_ProcessAll();
    // The tick comes before the sector's kill, so the logic still runs once in the actor's last
    // frame.
    EXPECT_EQ(Ticks(monster), 1) << "destroyed after its tick";
    EXPECT_EQ(Actor_FindByNumber(number), nullptr);
    EXPECT_TRUE(Actor_IsValid(player));
    EXPECT_TRUE(Actor_IsValid(shot));
}

TEST_F(WorldActors, SectorListsFollowTheMoves)
{
    Actor* a = Place(WORLDBUILD_ROOM_A, 1, 0, 1);
    Actor* b = Place(WORLDBUILD_ROOM_A, 2, 0, 2);
    Actor* c = Place(WORLDBUILD_ROOM_A, 3, 0, 3);
    EXPECT_EQ(S(0)->actors, c) << "new members go in front";
    // Placing the actors has its own events, which must be out of the way before the silent move
    // is checked.
    DrainEvents();
    sent.clear();
    Actor_SetSector(b, S(WORLDBUILD_ROOM_A));
    EXPECT_TRUE(sent.empty()) << "no events for a move into the same sector";
    // A move into the same sector must not relink the actor either, or b would now be in front of
    // c.
    EXPECT_EQ(S(0)->actors, c);
    Actor_SetSector(b, S(WORLDBUILD_ROOM_B));
    // The list was c, b, a. Taking b out of the middle has to mend the links in both directions.
    EXPECT_EQ(c->sectorNext, a);
    EXPECT_EQ(a->sectorPrev, c);
    EXPECT_EQ(S(1)->actors, b);
    // Freeing a sector frees its actors.
    Sector_Free(S(WORLDBUILD_ROOM_A));
    EXPECT_FALSE(Actor_IsValid(a));
    EXPECT_FALSE(Actor_IsValid(c));
    EXPECT_TRUE(Actor_IsValid(b));
}

// A local effect (a bullet's sparks) has no number: its moves tell the
// sectors nothing, since an event from it would reach their triggers as one
// from no actor, which passes a filter meant for the player alone.
TEST_F(WorldActors, OnlyActorsWithANumberTellTheSectorsTheyComeAndGo)
{
    // Both rooms get an id, so the silence about the spark can be put down to the spark's missing
    // number.
    for (int room : {WORLDBUILD_ROOM_A, WORLDBUILD_ROOM_B})
        S(room)->netId = Dbm_NewLocalObjectID(S(room));
    Actor* spark = Actor_New();
    ASSERT_NE(spark, nullptr);
    ASSERT_EQ(spark->netId, 0u);
    Actor* rider = Place(WORLDBUILD_ROOM_A, 1, 0, 1);
    // Discards the event of the rider's arrival, which would spoil the count of 0 below.
    DrainEvents();
    Actor_SetPosition(spark, 2, 0, 2, S(WORLDBUILD_ROOM_A));
    Actor_SetSector(spark, S(WORLDBUILD_ROOM_B));
    EXPECT_EQ(DrainEvents(), 0) << "the spark's moves";
    EXPECT_EQ(S(WORLDBUILD_ROOM_B)->actors, spark) << "it is still listed in its sector";
    Actor_SetSector(rider, S(WORLDBUILD_ROOM_B));
    EXPECT_EQ(DrainEvents(), 2) << "the rider leaves one room and enters the other";
}

TEST_F(WorldActors, ClaimsLastTwoSecondsInNetworkGames)
{
    Actor* a = Place(0, 1, 0, 1);
    EXPECT_EQ(Actor_Claim(3, a), 0);
    EXPECT_EQ(Actor_Claim(4, a), 0) << "outside network games every claim is granted";
    WorldHooks hooks{};
    // With this hook in place a claim binds the others, where before every one was granted.
    hooks.gameKind = [] { return 5; };
    WorldHooks_Set(&hooks);
    // Wipes what the unbound claims may have left, so that the next one starts without a holder.
    a->claimedBy = 0;
    a->claimExpires = 0;
    EXPECT_EQ(Actor_Claim(3, a), 0);
    // Claims run on the platform clock and not on game time. The claim of 3 at 0 lasts until 2000,
    // so 4 is refused at 1999; the renewal then moves the end to 3999, which refuses 4 at 3998 and
    // lets it in at 4000.
    OsClock_Advance(1999);
    EXPECT_EQ(Actor_Claim(4, a), 1);
    EXPECT_EQ(Actor_Claim(3, a), 0) << "the holder renews at any time";
    OsClock_Advance(1999);
    EXPECT_EQ(Actor_Claim(4, a), 1);
    OsClock_Advance(2);
    EXPECT_EQ(Actor_Claim(4, a), 0);
    EXPECT_EQ(a->claimedBy, 4u);
}

// Dead reckoning stand-in: one state, always predicted at its base position.
DeadReckState drState;
int drPosts;
// Changes nothing, so the predicted position stays where the test puts it.
int Predict(Actor*) { return 0; }
DeadReckState* GetState(Actor*) { return &drState; }
int PostUpdate(Actor*) { return ++drPosts, 0; }

TEST_F(WorldActors, NetworkActorsPostUpdatesWhenTheyStrayFromTheirPrediction)
{
    WorldHooks hooks{};
    hooks.gameKind = [] { return 5; };
    hooks.predictPosition = Predict;
    hooks.getActorState = GetState;
    hooks.postActorUpdate = PostUpdate;
    WorldHooks_Set(&hooks);
    Actor* shot = Place(0, 5, 0, 5);
    shot->logicClass = LC_PROJECTILE;
    Actor_SetLogic(shot, "Recorder", nullptr);
    struct Step {
        uint32_t advance;       // platform ms since the last step
        float x;                // the shot's position
        bool posted;
    };
    // Tolerance 0.2: a move of 0.1 stays quiet; 0.5 posts, but not within
    // 150 ms of the last post.
    const Step steps[] = {{200, 5.1f, false}, {10, 5.5f, true}, {100, 6.5f, false}, {60, 6.5f, true}};
    drState = DeadReckState{};
    drState.posTolerance = 0.2f;
    drState.velTolerance = 0.2f;
    drState.angleTolerance = 910;
    // Sector, flags and class agree with the shot, so that only its position can call for a post.
    drState.sectorIndex = 0;
    drState.actorFlags = 0;
    drState.logicClass = LC_PROJECTILE;
    drState.xtrapPos[0] = 5;
    drState.xtrapPos[2] = 5;
    drState.lastPosted = OsClock_GetTime();
    drPosts = 0;
    for (const Step& st : steps) {
        OsClock_Advance(st.advance);
        shot->pos[0] = st.x;
        drState.actorFlags = shot->flags | ACTOR_PROCESSED;   // the tick sets PROCESSED
        int before = drPosts;
        gameTime += 10;
        Actor_ProcessAll();
        EXPECT_EQ(drPosts - before, st.posted ? 1 : 0) << st.x;
        if (st.posted) {
            // After a post the prediction starts from the posted position, so the next step is
            // measured from there: 6.5 against 5.5.
            drState.xtrapPos[0] = st.x;
        }
    }
}

std::vector<void*> colorMaps;
int SetColorMap(void*, void* map)
{
    // A null map is recorded as well, since that is how a cleared map shows up.
    colorMaps.push_back(map);
    return 0;
}

TEST_F(WorldActors, PlayersShowTheirTeamAndCheatersBlink)
{
    static int gameClass = 1;
    WorldHooks hooks{};
    hooks.waxSetColorMap = SetColorMap;
    hooks.gameClass = [] { return gameClass; };
    WorldHooks_Set(&hooks);
    // Only the addresses matter: they serve as distinct maps to compare.
    int red = 0, blue = 0, cheat = 0, instance = 0;
    level->teamColorMaps[0] = &red;
    level->teamColorMaps[1] = &blue;
    level->teamColorMaps[2] = &cheat;
    Actor* p = Place(0, 5, 0, 5);
    p->logicClass = LC_PLAYER | LC_BLUE_TEAM;
    p->repType = REP_WAX;
    p->pRepInstance = &instance;
    colorMaps.clear();
    gameTime += 10;
    Actor_ProcessAll();
    ASSERT_EQ(colorMaps.size(), 1u);
    EXPECT_EQ(colorMaps[0], &blue);
    EXPECT_EQ(p->showFlags, 1);
    gameTime += 100;
    Actor_ProcessAll();
    EXPECT_EQ(colorMaps.size(), 1u) << "no change within 500 ms";
    // A cheater alternates between the cheater map and the team's.
    Actor_AddFlags(p, ACTOR_CHEATER);
    // Blue was shown last, so the first change brings the cheater map, and each further one swaps
    // the two.
    std::vector<void*> expected = {&cheat, &blue, &cheat};
    colorMaps.clear();
    for (size_t i = 0; i < expected.size(); ++i) {
        // One more than the 500 ms between changes, so each pass gives exactly one call.
        gameTime += 501;
        Actor_ProcessAll();
    }
    EXPECT_EQ(colorMaps, expected);
    // In a class without teams the map is cleared.
    gameClass = 2;
    Actor_ClearFlags(p, ACTOR_CHEATER);
    colorMaps.clear();
    gameTime += 501;
    Actor_ProcessAll();
    ASSERT_EQ(colorMaps.size(), 1u);
    EXPECT_EQ(colorMaps[0], nullptr);
    // The instance is a local variable, so the actor must let go of it before the test ends and
    // the fixture cleans up.
    p->pRepInstance = nullptr;
    // The static keeps its value, so a repeated run in the same process would otherwise start in
    // the class without teams.
    gameClass = 1;
}

// Physics stand-in: moves the actor by its velocity over the frame.
int StepActor(Actor* actor, int, intptr_t)
{
    for (int i = 0; i < 3; ++i)
        actor->pos[i] += actor->vel[i] * frameTime;
    return 0;
}

TEST_F(WorldActors, MovingSectorsCarryTheirActors)
{
    WorldHooks hooks{};
    hooks.stepActor = StepActor;
    WorldHooks_Set(&hooks);
    // The sector holds its velocity by pointer, so the block comes from the services' allocator
    // and is handed over to it.
    auto* v = static_cast<float*>(services.memAlloc(3 * sizeof(float)));
    v[0] = 4;
    v[1] = 0;
    v[2] = 0;
    S(0)->velocity = v;
    Actor* rider = Place(0, 2, 0, 5);
    Actor_AddFlags(rider, ACTOR_AUTO_VELOCITY);
    Actor* flyer = Place(0, 2, 3, 6);
    Actor_AddFlags(flyer, ACTOR_AUTO_VELOCITY);
    // Has no automatic velocity, so it stays put although it stands on the same moving floor as
    // the rider.
    Actor* fixed = Place(0, 2, 0, 7);
    S(0)->flags1 |= SECTOR_F1_RIDE_FLOOR_ONLY;
    // Far beyond the cap, so the frame lasts 0.25 seconds: at speed 4 the rider moves by 1, from 2
    // to 3.
    gameTime += 100000;
    Actor_ProcessAll();   // a quarter second
    EXPECT_FLOAT_EQ(rider->pos[0], 3.0f);
    EXPECT_FLOAT_EQ(flyer->pos[0], 2.0f) << "only actors on the floor ride";
    EXPECT_FLOAT_EQ(fixed->pos[0], 2.0f);
}

}  // namespace
