/*
 * Drives sector elevators through their whole life: creation on a sector, stops, a start stop,
 * messages, and then timed task runs that move a height, light, friction, slope angle or texture
 * offset. A test sends a message, which at most changes the elevator's state and target, and then
 * calls Run so that the task makes the move. Sounds, hooks, delivered messages and the save stream
 * are recorded by the fixture and read back afterwards. The stops must be added before the start
 * stop is set, since setting it puts the sector at that stop's value and picks the next target.
 */
#include <cmath>

#include "core/Math.h"

#include "tests/world/MechFixture.h"
#include "world/Phys.h"

using namespace mechtest;
using worldtest::gameTime;

namespace {

class ElevatorTest : public MechFixture {};

// A floor lift with stops at 0 (wait), 5 and 8, started at stop 0.
Elevator* MakeLift(Sector* s)
{
    Elevator* e = Elevator_Create(s, ELEV_MOVE_FLOOR);
    Elevator_SetStopHold(Elevator_AddStop(e, 0.0f), ELEV_HOLD_WAIT);
    Elevator_SetStopHold(Elevator_AddStop(e, 5.0f), ELEV_HOLD_WAIT);
    Elevator_SetStopHold(Elevator_AddStop(e, 8.0f), ELEV_HOLD_WAIT);
    // This has to follow the stops: it sets the floor to 0 and leaves stop 1 as the target. With
    // the wait hold the lift then rests until a message sends it off.
    Elevator_SetStartStop(e, 0);
    return e;
}

// A run moves the floor by speed times a quarter second, 8 * 0.25 = 2, cut short at the target.
// From 0 to 3 that gives 2 and then 3; from 4 down to 0.5 it gives 2 and then 0.5, as a full
// second step would overshoot to 0.
TEST_F(ElevatorTest, MoveStepsAreClampedBySpeedAndFrameTime)
{
    struct Case {
        float from, to;
        std::vector<float> heights;   // floor after each task run
    } cases[] = {
        {0.0f, 1.0f, {1.0f}},
        {0.0f, 3.0f, {2.0f, 3.0f}},
        {4.0f, 0.5f, {2.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        S(0)->floorHeight = c.from;
        Elevator* e = Elevator_Create(S(0), ELEV_MOVE_FLOOR);
        ASSERT_NE(e, nullptr);
        Elevator_SetStopHold(Elevator_AddStop(e, c.from), ELEV_HOLD_WAIT);
        Elevator_SetStopHold(Elevator_AddStop(e, c.to), ELEV_HOLD_WAIT);
        Elevator_SetStartStop(e, 0);
        // ELEV_WAITING as the depart time means no departure is scheduled, so running the task
        // alone would not start the lift.
        EXPECT_EQ(e->departTime, ELEV_WAITING);
        Send(e, MECH_EVENT, DB_EVENT_ENTER);
        for (float h : c.heights) {
            Run(10);
            EXPECT_FLOAT_EQ(S(0)->floorHeight, h);
        }
        EXPECT_FALSE(e->state & ELEV_STATE_MOVING);
        EXPECT_EQ(e->departTime, ELEV_WAITING);
        // The cases share sector 0, so each lift is freed before the next one is made to drive the
        // same floor.
        Elevator_Free(e);
    }
}

// A stop whose value the movers cannot reach exactly by adding steps in
// floats is still reached: the friction from 1.0 to 0.2 and back, a light
// and a height with such values, each arriving and moving on.
TEST_F(ElevatorTest, StopsWhoseValuesTheStepsMissByARoundingAreReached)
{
    // From 1.0 to 0.2 the float difference is rounded, and adding it back gives about 0.19999999
    // instead of 0.2f. An arrival test by plain equality on that sum would miss the stop, so the
    // value has to be set to the stop's own.
    const struct {
        int32_t moverClass;
        float from, to;
    } cases[] = {
        {ELEV_CHANGE_FRICTION, 1.0f, 0.2f},
        {ELEV_CHANGE_FRICTION, 0.3f, 0.7f},
        {ELEV_MOVE_FLOOR, 0.1f, 3.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Elevator* e = Elevator_Create(S(0), c.moverClass);
        ASSERT_NE(e, nullptr);
        e->speed = 0.0f;   // each move in one step: value + (target - value)
        Elevator_SetStopHold(Elevator_AddStop(e, c.from), ELEV_HOLD_WAIT);
        Elevator_SetStopHold(Elevator_AddStop(e, c.to), ELEV_HOLD_WAIT);
        Elevator_SetStartStop(e, 0);
        // With two stops, the first NEXT_STOP goes to stop 1 and the second wraps back to stop 0,
        // so both directions are tried.
        for (float target : {c.to, c.from}) {
            Send(e, MECH_NEXT_STOP, 0);
            Run(10);
            // Compared exactly, not within a tolerance, because the rounding error is what is
            // being tested. Reading through pValue works for both kinds: friction is kept in the
            // elevator's own value, the floor height in the sector.
            EXPECT_EQ(*e->pValue, target);
            EXPECT_FALSE(e->state & ELEV_STATE_MOVING) << "arrived and waits at its stop";
        }
        Elevator_Free(e);
    }
}

TEST_F(ElevatorTest, StopPicksWrapBothWays)
{
    Elevator* e = MakeLift(S(0));
    // After the start at stop 0 the target is stop 1.
    EXPECT_EQ(Elevator_StopIndex(e, e->pTargetStop), 1);
    // The rows run in order and share the cursor, which starts at 1. Nonzero steps move it around
    // the ring of three: 1 + 1 = 2, then 0, then back to 2. With zero steps, n picks a stop by
    // number, 4 mod 3 = 1, and moves the cursor there. An n of -1 picks the last stop but leaves
    // the cursor alone, as the final row shows: stop 2 with the cursor still at 1.
    struct Step {
        int32_t steps, n, index, cursor;
    } steps[] = {
        {1, 0, 2, 2}, {1, 0, 0, 0}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 4, 1, 1}, {-3, 0, 1, 1}, {0, -1, 2, 1},
    };
    for (const Step& s : steps) {
        ElevatorStop* stop = elevator_PickStop(e, s.steps, s.n);
        EXPECT_EQ(Elevator_StopIndex(e, stop), s.index) << s.steps << " " << s.n;
        EXPECT_EQ(e->stopCursor, s.cursor);
    }
    // An elevator without stops has nothing to pick and gives null. Elevator_GetStop does not wrap
    // as the pick does: index 3 of three stops is null, not stop 0.
    Elevator* none = Elevator_Create(S(1), ELEV_MOVE_FLOOR);
    EXPECT_EQ(elevator_PickStop(none, 1, 0), nullptr);
    EXPECT_EQ(Elevator_GetStop(e, 3), nullptr);
    EXPECT_EQ(Elevator_GetStop(e, -1), nullptr);
}

TEST_F(ElevatorTest, ClassesDriveTheirValue)
{
    // The defaults a new elevator gets from its class. A null driven pointer means the class works
    // on the elevator's own value field, not directly on a sector height.
    struct Case {
        int32_t cls;
        float speed;
        int32_t activation;
        float* driven;
    };
    Sector* s = S(0);
    // Distinct values, so that the checks after the loop can tell that a new light or friction
    // elevator starts from what the sector has.
    s->light = 20;
    s->friction = 0.5f;
    const Case cases[] = {
        {ELEV_MOVE_CEILING, 8.0f, 1, &s->ceilingHeight}, {ELEV_MOVE_FLOOR, 8.0f, 0, &s->floorHeight},
        {ELEV_MOVE_FC, 8.0f, 0, &s->floorHeight},        {ELEV_MOVE_WALL, 15.0f, 0, nullptr},
        {ELEV_ROTATE_WALL, 1024.0f, 0, nullptr},         {ELEV_SCROLL_FLOOR, 4.0f, 0, nullptr},
        {ELEV_CHANGE_LIGHT, 32.0f, -1, nullptr},         {ELEV_CHANGE_FRICTION, 0.1f, -1, nullptr},
        {ELEV_VELOCITY_Y, 8.0f, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Elevator* e = Elevator_Create(s, c.cls);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->speed, c.speed);
        EXPECT_EQ(e->activation, c.activation);
        EXPECT_EQ(e->pValue, c.driven ? c.driven : &e->value);
        EXPECT_EQ(e->pNode->classMask, 0x10u);
        EXPECT_TRUE(e->state & ELEV_STATE_MASTER);
        Elevator_Free(e);
    }
    EXPECT_FLOAT_EQ(Elevator_Create(s, ELEV_CHANGE_LIGHT)->value, 20.0f);
    EXPECT_FLOAT_EQ(Elevator_Create(s, ELEV_CHANGE_FRICTION)->value, 0.5f);
    ASSERT_NE(s->velocity, nullptr);   // the velocity classes give the sector a vector
    // Refused: a class outside 0..16, a slope class on a sector without that slope.
    EXPECT_EQ(Elevator_Create(s, 17), nullptr);
    EXPECT_EQ(Elevator_Create(s, -1), nullptr);
    EXPECT_EQ(Elevator_Create(s, ELEV_SLOPE_FLOOR), nullptr);
    EXPECT_EQ(Elevator_Create(s, ELEV_SLOPE_CEILING), nullptr);
    EXPECT_NE(Elevator_Create(S(WORLDBUILD_SLOPE), ELEV_SLOPE_FLOOR), nullptr);
}

TEST_F(ElevatorTest, ChangeLightKeepsFirstAndLastStopAndMovesTheLight)
{
    // For this class centerX and centerZ hold the values of the first and last stop, here 0 and
    // 31, and not a position. The middle stop of 20 must not end up in either.
    Elevator* e = Elevator_Create(S(0), ELEV_CHANGE_LIGHT);
    Elevator_AddStop(e, 0.0f);
    Elevator_AddStop(e, 20.0f);
    Elevator_SetStopHold(Elevator_AddStop(e, 31.0f), ELEV_HOLD_WAIT);
    EXPECT_FLOAT_EQ(e->centerX, 0.0f);
    EXPECT_FLOAT_EQ(e->centerZ, 31.0f);
    Elevator_SetStartStop(e, 2);
    EXPECT_EQ(S(0)->light, 31);
}

TEST_F(ElevatorTest, DoorOpensHoldsAndCloses)
{
    Sector* s = S(1);
    Elevator* e = Elevator_CreatePreset(s, ELEV_PRESET_DOOR);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(s->ceilingHeight, s->floorHeight);   // starts closed
    EXPECT_EQ(e->departTime, ELEV_WAITING);
    EXPECT_EQ(e->pNode->eventMask, 0x1C30u);
    EXPECT_EQ(e->pNode->classMask, 0x210u);
    Send(e, MECH_EVENT, DB_EVENT_USE, 1, 0);
    // The run count bounds the loop, so a door that never moves fails the check below instead of
    // hanging the test.
    int runs = 0;
    while (s->ceilingHeight < 10.0f && runs++ < 20)
        Run(250);
    EXPECT_FLOAT_EQ(s->ceilingHeight, 10.0f);
    // A second event while open does not move it (it goes to the last stop, where it is).
    Send(e, MECH_EVENT, DB_EVENT_USE, 1, 0);
    Run(1000);
    EXPECT_FLOAT_EQ(s->ceilingHeight, 10.0f);
    // Run returns the wait until the task's next run, which cannot exceed the door's hold of 4000
    // ms. Together with the run before and the one after, 1000 + 1000 + 2100 = 4100 ms pass, just
    // beyond that hold.
    EXPECT_LE(Run(1000), 4000);
    Run(2100);   // the hold of 4000 ms has run out
    runs = 0;
    while (s->ceilingHeight > s->floorHeight && runs++ < 20)
        Run(250);
    EXPECT_FLOAT_EQ(s->ceilingHeight, s->floorHeight);
    EXPECT_EQ(e->departTime, ELEV_WAITING);
}

TEST_F(ElevatorTest, ExplodeOpensAtOnceAndFreesItself)
{
    Sector* s = S(1);
    Elevator* e = Elevator_CreatePreset(s, ELEV_PRESET_EXPLODE);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(s->ceilingHeight, s->floorHeight);
    // One short run is enough to open fully. The elevator is gone after it, so the checks below
    // read only the sector and no longer touch e.
    Send(e, MECH_EVENT, 0x40);
    Run(10);
    EXPECT_FLOAT_EQ(s->ceilingHeight, 10.0f);
    EXPECT_EQ(s->logics, nullptr);   // freed on arrival
}

TEST_F(ElevatorTest, StartStopWithTerminateHoldFreesAtOnce)
{
    Elevator* e = Elevator_Create(S(0), ELEV_MOVE_FLOOR);
    Elevator_SetStopHold(Elevator_AddStop(e, 2.0f), ELEV_HOLD_TERMINATE);
    // Setting the start stop counts as arriving there: the floor takes the value 2 first, then the
    // terminate hold frees the elevator inside this call. From here on e may only be passed to
    // Elevator_IsLive, not read.
    Elevator_SetStartStop(e, 0);
    EXPECT_FLOAT_EQ(S(0)->floorHeight, 2.0f);
    EXPECT_EQ(S(0)->logics, nullptr);
    EXPECT_FALSE(Elevator_IsLive(e));
}

TEST_F(ElevatorTest, StopMessagesSteerTheElevator)
{
    Elevator* e = MakeLift(S(0));
    auto target = [&] { return Elevator_StopIndex(e, e->pTargetStop); };
    // The waiting lift already has stop 1 as its target, so NEXT_STOP sends it there and does not
    // skip on to stop 2.
    Send(e, MECH_NEXT_STOP);
    EXPECT_EQ(target(), 1);
    Elevator* f = MakeLift(S(1));
    Send(f, MECH_PREV_STOP);
    EXPECT_EQ(Elevator_StopIndex(f, f->pTargetStop), 2);   // wraps back from stop 0
    // GOTO to the stop it stands at does nothing; a number past the count wraps.
    Elevator* g = MakeLift(S(2));
    const float floor = S(2)->floorHeight;
    Send(g, MECH_GOTO_STOP, 0, 0);
    EXPECT_FALSE(g->state & ELEV_STATE_MOVING);
    EXPECT_EQ(Elevator_StopIndex(g, g->pTargetStop), 1);
    Send(g, MECH_GOTO_STOP, 0, 5);   // 5 mod 3 = stop 2
    EXPECT_EQ(Elevator_StopIndex(g, g->pTargetStop), 2);
    // The 8 units take four runs of a quarter second at speed 8. The remaining runs show that the
    // lift stays at a stop with the wait hold.
    for (int i = 0; i < 10; ++i)
        Run(250);
    EXPECT_FLOAT_EQ(S(2)->floorHeight, 8.0f);
    (void)floor;
}

// A GOTO that sends a rotating sector on its way plays the stop sound where
// its sounds play: at the rotation centre, not at the first corner.
TEST_F(ElevatorTest, GotoStopPlaysTheStopSoundAtTheSoundPosition)
{
    Elevator* e = Elevator_Create(S(2), ELEV_ROTATE_WALL);
    ASSERT_NE(e, nullptr);
    e->centerX = 7.0f;
    e->centerZ = 9.0f;
    e->stopSound = reinterpret_cast<WorldSound>(3);
    Elevator_SetStopHold(Elevator_AddStop(e, 0.0f), ELEV_HOLD_WAIT);
    Elevator_SetStopHold(Elevator_AddStop(e, 1024.0f), ELEV_HOLD_WAIT);
    Elevator_SetStartStop(e, 0);
    ASSERT_GT(S(2)->vertexCount, 0);
    // If the first corner lay at the rotation centre, the position checks below could not tell the
    // two apart.
    ASSERT_FALSE(S(2)->vertices[0] == 7.0f && S(2)->vertices[1] == 9.0f);
    played.clear();
    // No Run follows: the sound is played while the message itself is handled.
    Send(e, MECH_GOTO_STOP, 0, 1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, e->stopSound);
    EXPECT_FLOAT_EQ(played[0].x, 7.0f);
    EXPECT_FLOAT_EQ(played[0].z, 9.0f);
    EXPECT_FLOAT_EQ(played[0].y, S(2)->floorHeight);
}

TEST_F(ElevatorTest, DisabledElevatorIgnoresAllButMasterOn)
{
    Elevator* e = MakeLift(S(0));
    // Messages to a disabled elevator are dropped, not queued, so switching it on again leaves it
    // at rest until a new event comes.
    Send(e, MECH_MASTER_OFF);
    Send(e, MECH_EVENT, DB_EVENT_ENTER);
    Send(e, MECH_NEXT_STOP);
    Run(250);
    EXPECT_FALSE(e->state & ELEV_STATE_MOVING);
    EXPECT_FLOAT_EQ(S(0)->floorHeight, 0.0f);
    Send(e, MECH_MASTER_ON);
    Run(250);
    EXPECT_FLOAT_EQ(S(0)->floorHeight, 0.0f);   // the earlier event is not replayed
    Send(e, MECH_EVENT, DB_EVENT_ENTER);
    Run(250);
    EXPECT_GT(S(0)->floorHeight, 0.0f);
}

TEST_F(ElevatorTest, KeyRequiredRefusesOtherItemsAndPlaysTheirFailSound)
{
    static WorldSound failSound = reinterpret_cast<WorldSound>(0x77);
    static int soundsAtActor;
    // The hooks are plain function pointers, so their lambdas cannot capture and the counter has
    // to be static. It is reset here because a static keeps its count when the test is repeated in
    // one process.
    soundsAtActor = 0;
    // The player holds both 7 and 9, so the refusal below depends on the item offered in the
    // event, not on what the player carries.
    Mech_hooks.playerHasItem = [](int32_t id) { return id == 7 || id == 9 ? 1 : 0; };
    Mech_hooks.itemUseSound = [](int32_t, int which) { return which == 0 ? failSound : nullptr; };
    Mech_hooks.playSoundAtActor = [](WorldSound s, Actor*, int, int, int) { soundsAtActor += s == failSound; };
    Elevator* e = MakeLift(S(0));
    e->keyId = 7;
    e->flags |= TRIGGER_KEY_REQUIRED | TRIGGER_KEY_TOGGLE_ONCE;
    Send(e, MECH_EVENT, DB_EVENT_USE, 1, 9);   // the wrong item
    EXPECT_EQ(soundsAtActor, 1);
    EXPECT_FALSE(e->state & ELEV_STATE_MOVING);
    Send(e, MECH_EVENT, DB_EVENT_USE, 1, 7);   // the key: moves and drops the requirement
    EXPECT_TRUE(e->state & ELEV_STATE_MOVING);
    EXPECT_FALSE(e->flags & TRIGGER_KEY_REQUIRED);
}

TEST_F(ElevatorTest, StopMessagesAreSentOnArrivalAndHoldZeroPassesThrough)
{
    Elevator* e = Elevator_Create(S(0), ELEV_MOVE_FLOOR);
    e->startSound = reinterpret_cast<WorldSound>(1);
    e->stopSound = reinterpret_cast<WorldSound>(3);
    Elevator_SetStopHold(Elevator_AddStop(e, 0.0f), ELEV_HOLD_WAIT);
    // A hold of zero makes this a stop on the way: the floor is still set to exactly 1.0 in one
    // run, though a full step would reach 2, but the lift keeps moving and plays no stop sound.
    Elevator_SetStopHold(Elevator_AddStop(e, 1.0f), 0);
    ElevatorStop* top = Elevator_AddStop(e, 2.0f);
    Elevator_SetStopHold(top, ELEV_HOLD_WAIT);
    TargetMessage* m = Elevator_AddStopMessage(top);
    m->pTarget = S(1);
    m->code = MECH_NEXT_STOP;
    Elevator_SetStartStop(e, 0);
    DB_AddLogic(S(1), nullptr, 99, worldtest::RecordHandler);   // a listener on room B
    Send(e, MECH_EVENT, DB_EVENT_ENTER);
    Run(10);   // to 1.0, passing through
    EXPECT_TRUE(e->state & ELEV_STATE_MOVING);
    size_t stops = 0;
    for (const Played& p : played)
        stops += p.sound == e->stopSound;
    EXPECT_EQ(stops, 0u);
    EXPECT_EQ(Run(10), 0);   // arrives with a message: the task runs again next frame
    EXPECT_FLOAT_EQ(S(0)->floorHeight, 2.0f);
    stops = 0;
    for (const Played& p : played)
        stops += p.sound == e->stopSound;
    EXPECT_EQ(stops, 1u);
    // The stop's message is delivered to the listener on sector 1 only when the event queue is
    // drained.
    worldtest::DrainEvents();
    ASSERT_EQ(worldtest::delivered.size(), 1u);
    EXPECT_EQ(worldtest::delivered[0].code, uint32_t(MECH_NEXT_STOP));
}

TEST_F(ElevatorTest, SpeedQueriesAskTheFirstFloorElevator)
{
    // New nodes go in front: the lift made last is the first.
    Elevator* moving = Elevator_Create(S(0), ELEV_MOVE_FLOOR);
    moving->state |= ELEV_STATE_MOVING;
    Elevator* hold = MakeLift(S(0));
    EXPECT_FLOAT_EQ(Elevator_GetFloorSpeed(S(0)), 0.0f);   // the first (a waiting one) decides
    hold->state |= ELEV_STATE_MOVING;
    EXPECT_FLOAT_EQ(Elevator_GetFloorSpeed(S(0)), 8.0f);
    // A floor lift does not count for the ceiling, even while it moves.
    EXPECT_FLOAT_EQ(Elevator_GetCeilingSpeed(S(0)), 0.0f);
}

TEST_F(ElevatorTest, ScrollFloorWithoutStopsScrollsUntilDisabled)
{
    Math_BuildTables();
    Elevator* e = Elevator_Create(S(0), ELEV_SCROLL_FLOOR);
    Elevator_SetDirection(e, 4096);   // along +x
    Send(e, MECH_EVENT, DB_EVENT_ENTER);
    Run(10);
    Run(10);
    const float u = S(0)->texU[SECTOR_TEX_FLOOR];
    // Two runs at 4 units a second for a quarter second each, times 0.125 texture units per world
    // unit: 2 * 4 * 0.25 * 0.125 = 0.25.
    EXPECT_NEAR(u, 2 * 4.0f * 0.25f * 0.125f, 1e-5) << u;
    Send(e, MECH_MASTER_OFF);
    Run(10);
    EXPECT_FLOAT_EQ(S(0)->texU[SECTOR_TEX_FLOOR], u);
}

TEST_F(ElevatorTest, SaveInMidMoveRestoresToTheSameStopAtTheSameTime)
{
    // Sounds travel by a number of their own.
    WorldHooks hooks = *WorldHooks_Get();
    // The sounds here are small made-up handles, so a 32-bit number carries them through the
    // stream and back unchanged.
    hooks.saveDigiRef = [](SaveTransferFunc t, WorldSound s) {
        uint32_t v = uint32_t(reinterpret_cast<uintptr_t>(s));
        return Elevator_TransferDword(t, &v);
    };
    hooks.restoreDigiRef = [](SaveTransferFunc t, WorldSound* s) {
        uint32_t v = 0;
        int r = Elevator_TransferDword(t, &v);
        *s = reinterpret_cast<WorldSound>(uintptr_t(v));
        return r;
    };
    WorldHooks_Set(&hooks);
    Elevator* e = MakeLift(S(0));
    e->moveSound = reinterpret_cast<WorldSound>(2);
    Send(e, MECH_NEXT_STOP);   // toward 5.0
    // Two quarter seconds at speed 8 bring the floor to 4, still short of 5, so the save catches
    // the lift between stops.
    Run(250);
    Run(250);
    ASSERT_TRUE(e->state & ELEV_STATE_MOVING);
    const float savedFloor = S(0)->floorHeight;
    const uint32_t savedTime = gameTime;
    worldtest::BeginSave();
    ASSERT_EQ(DB_SysSave(worldtest::Transfer), 0);
    // Used once after the save and again after the restore. The two lists are compared exactly, so
    // the restored lift must reach each height on the same run.
    auto track = [&] {
        std::vector<float> heights;
        for (int i = 0; i < 6; ++i) {
            Run(250);
            heights.push_back(S(0)->floorHeight);
        }
        return heights;
    };
    const std::vector<float> original = track();
    EXPECT_FLOAT_EQ(original.back(), 5.0f);
    // Back to the moment of the save: the sector's heights come from the
    // level's own section, the elevator from the world's.
    S(0)->floorHeight = savedFloor;
    // The clock has to go back as well, or times saved with the elevator would be measured against
    // a later moment.
    gameTime = savedTime;
    worldtest::BeginRestore();
    ASSERT_EQ(DB_SysRestore(worldtest::Transfer), 0);
    ASSERT_NE(S(0)->logics, nullptr);
    // The restored elevator is taken from the sector's logic list; the pointer e from before the
    // restore is not used again.
    auto* r = static_cast<Elevator*>(S(0)->logics->data);
    EXPECT_TRUE(r->state & ELEV_STATE_MOVING);
    // The handle of the playing sound does not survive the save. It starts at 0, and the next run
    // starts the move sound anew.
    EXPECT_EQ(r->hMoveSound, 0);
    EXPECT_EQ(r->stopCount, 3);
    played.clear();
    EXPECT_EQ(track(), original);
    ASSERT_FALSE(played.empty());   // the looped move sound started again
    EXPECT_EQ(played[0].sound, r->moveSound);
    EXPECT_EQ(played[0].flags & 1, 1);
}

TEST_F(ElevatorTest, RestoreRefusesRecordsThatDoNotFitTheLevel)
{
    // The words follow the record's order: the first is the class, the third the sector, the ninth
    // the stop count, then the slave count and the slave sectors. Each case spoils one of them or
    // cuts the record short.
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    } cases[] = {
        {"class above 16", {17, 0, 0}},
        {"sector outside the level", {1, 0, 99}},
        {"negative sector", {1, 0, 0xFFFFFFFF}},
        {"slave outside the level", {1, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 1, 77}},
        {"stream ends", {1, 0, 0, 0, 0}},
        {"absurd stop count", {1, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        worldtest::stream.clear();
        // Each word goes into the stream low byte first, so 17 becomes the bytes 17, 0, 0, 0.
        for (uint32_t w : c.words)
            for (int b = 0; b < 4; ++b)
                worldtest::stream.push_back(uint8_t(w >> (8 * b)));
        worldtest::BeginRestore();
        // A result of 1 reports the refusal.
        EXPECT_EQ(Elevator_RestoreElevator(worldtest::Transfer, level, S(0)), 1);
    }
}

TEST_F(ElevatorTest, SlopeFloorTurnsTheSlope)
{
    static int calcs;
    calcs = 0;
    // The hook stands in for the plane calculation and only counts its calls, returning 0.
    Mech_hooks.slopeCalcPlane = [](Slope*) { return ++calcs, 0; };
    Sector* s = S(WORLDBUILD_SLOPE);
    const uint16_t start = s->floorSlope->angle;
    Elevator* e = Elevator_Create(s, ELEV_SLOPE_FLOOR);
    Elevator_SetStopHold(Elevator_AddStop(e, float(start)), ELEV_HOLD_WAIT);
    Elevator_SetStopHold(Elevator_AddStop(e, float(start) + 100.0f), ELEV_HOLD_WAIT);
    Elevator_SetStartStop(e, 0);
    Send(e, MECH_NEXT_STOP);
    Run(10);
    // The angle has 16 bits, so the expected value is cast to wrap in the same way if start + 100
    // goes past 65535.
    EXPECT_EQ(s->floorSlope->angle, uint16_t(start + 100));
    // At least one call, not exactly one, since setting the start stop may recalculate the plane
    // too.
    EXPECT_GE(calcs, 1);
}

}  // namespace

TEST_F(ElevatorTest, ABodyMeetsAMovingLiftFloorAtTheFloorsSpeed)
{
    float still[3] = {0.0f, -4.0f, 0.0f};
    // The still floor has to be measured before the lift exists, because its result supplies the
    // elasticity for the moving case.
    Physics_ReflectOffFloor(S(0), still, PHYSICS_MODE_NORMAL);
    Elevator* lift = MakeLift(S(0));
    lift->state |= ELEV_STATE_MOVING;
    ASSERT_FLOAT_EQ(Elevator_GetFloorSpeed(S(0)), 8.0f);
    float moving[3] = {0.0f, -4.0f, 0.0f};
    Physics_ReflectOffFloor(S(0), moving, PHYSICS_MODE_NORMAL);
    // v' = s + e (v - s): the still floor gives the elasticity e.
    const float e = -still[1] / 4.0f;
    // With s = 8 and v = -4 the formula gives 8 + e * (-4 - 8) = 8 - 12e. A bounce makes e
    // negative: if the still floor returned 2, e would be -0.5 and the moving floor would return
    // 14.
    EXPECT_FLOAT_EQ(moving[1], 8.0f - 12.0f * e);
    EXPECT_NE(moving[1], still[1]);
}
