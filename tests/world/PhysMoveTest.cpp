// Bodies moving through the test world: landing, sliding, steps, openings,
// water, and the same end at different frame times.
#include <cstring>

#include "tests/world/PhysFixture.h"
#include "tests/world/WorldFixture.h"

using namespace phys_test;

namespace {

class PhysMoveTest : public PhysFixture {};

int splashes;
void countSplash(Sector*, const float*, int)
{
    ++splashes;
}

}  // namespace

TEST_F(PhysMoveTest, DroppedBodyLandsExactlyOnTheFloor)
{
    struct Case {
        Room where;
        float x, z, floor;
    };
    const Case cases[] = {{A, 5, 5, 0.0f}, {STEP, 22, 5, 1.0f}, {HIGH, 27, 5, 3.5f}};
    for (const Case& c : cases) {
        Actor* a = body(c.where, c.x, 7.3f, c.z);
        run(a, 2.0f, 1.0f / 30.0f);
        EXPECT_EQ(a->pos[1], c.floor) << "room " << c.where;
        EXPECT_EQ(a->vel[1], 0.0f) << "room " << c.where;
        EXPECT_EQ(a->pSector, room(c.where));
        EXPECT_EQ(a->lastFloor, c.floor);
        // At rest it stays: no gravity on the floor, no creeping.
        float x = a->pos[0], z = a->pos[2];
        run(a, 1.0f, 1.0f / 30.0f);
        EXPECT_EQ(a->pos[0], x);
        EXPECT_EQ(a->pos[1], c.floor);
        EXPECT_EQ(a->pos[2], z);
    }
}

TEST_F(PhysMoveTest, WalkingIntoAWallSlidesAlongIt)
{
    // Diagonally into A's west wall (x = 0): x stops a radius off the wall,
    // z keeps going.
    noBounce();
    Actor* a = body(A, 2, 0, 3);
    a->vel[0] = -12;
    a->vel[2] = 6;
    run(a, 0.5f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_NEAR(a->pos[0], BODY_RADIUS, 0.01f);
    EXPECT_GE(a->pos[0], BODY_RADIUS);
    EXPECT_GT(a->pos[2], 5.5f);
    EXPECT_EQ(a->pSector, room(A));

    // Into the corner of A (west and south walls): it stops in the corner.
    Actor* b = body(A, 3, 0, 3);
    b->vel[0] = -20;
    b->vel[2] = -20;
    run(b, 1.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_NEAR(b->pos[0], BODY_RADIUS, 0.01f);
    EXPECT_GE(b->pos[2], BODY_RADIUS - 0.01f);
    EXPECT_LT(b->pos[2], BODY_RADIUS + 0.1f) << "south of A is the low opening, which it must not enter";
    EXPECT_EQ(b->pSector, room(A));
}

TEST_F(PhysMoveTest, WallsBounceBodiesByTheSectorsElasticity)
{
    room(A)->elasticity = 0.5f;
    Actor* a = body(A, 2, 0, 5);
    a->vel[0] = -12;
    a->vel[2] = 4;
    float impacts = 0;
    frameTime = 0.25f;
    Physics_StepActor(a, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL, reinterpret_cast<intptr_t>(&impacts));
    // The speed into the wall (12, below 30: no damping) comes back halved;
    // the speed along it stays; the impact is counted once.
    EXPECT_NEAR(a->vel[0], 6.0f, 1e-4f);
    EXPECT_NEAR(a->vel[2], 4.0f, 1e-4f);
    EXPECT_NEAR(impacts, 12.0f, 1e-4f);
    EXPECT_GE(a->pos[0], BODY_RADIUS);
}

TEST_F(PhysMoveTest, StepsBelowTheStepHeightAreClimbedHigherOnesStop)
{
    // B to STEP rises 1 (below the body's height 2, its step height): climbed.
    noBounce();
    Actor* a = body(B, 17, 0, 5);
    a->vel[0] = 10;
    run(a, 1.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_EQ(a->pSector, room(STEP));
    EXPECT_EQ(a->pos[1], 1.0f);

    // STEP to HIGH rises 2.5: the body stays in STEP against the riser.
    run(a, 2.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_EQ(a->pSector, room(STEP));
    EXPECT_LE(a->pos[0], 25.0f - BODY_RADIUS);
    EXPECT_GT(a->pos[0], 25.0f - BODY_RADIUS - 0.1f);
    EXPECT_EQ(a->pos[1], 1.0f);
}

TEST_F(PhysMoveTest, OpeningsAreTestedAgainstTheBodyHeight)
{
    // LOW's ceiling is 0.001 below the body's top: A's south wall stops it.
    Actor* a = body(A, 5, 0, 3);
    a->vel[2] = -10;
    run(a, 1.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_EQ(a->pSector, room(A));
    EXPECT_GE(a->pos[2], BODY_RADIUS - 0.01f);

    // FIT's ceiling is exactly the body's top: it goes in.
    Actor* b = body(B, 15, 0, 3);
    b->vel[2] = -10;
    run(b, 0.6f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_EQ(b->pSector, room(FIT));
    EXPECT_LT(b->pos[2], 0.0f);

    // The body test itself: exactly as tall as the gap fits, 0.001 taller not.
    CollideResult r{};
    Collide_ResetResult(&r);
    CollideCylinder fits{15, -2.5f, BODY_RADIUS, 0, 2.0f, room(FIT), 0, 0, 2.0f, COLLIDE_FAR};
    EXPECT_EQ(Collide_MoveAgainstWalls(&fits, &r), 0);
    EXPECT_EQ(r.minGap, 2.0f);
    CollideCylinder tall = fits;
    tall.height = 2.001f;
    EXPECT_EQ(Collide_MoveAgainstWalls(&tall, &r), 1);
    EXPECT_EQ(r.hitType, uint32_t(COLLIDE_HIT_SECTOR));
    // At the opening from A, the block is reported on the wall.
    CollideCylinder atOpening{5, 0.3f, BODY_RADIUS, 0, 2.0f, room(A), 0, -1, 2.0f, COLLIDE_FAR};
    Collide_ResetResult(&r);
    EXPECT_EQ(Collide_MoveAgainstWalls(&atOpening, &r), 1);
    EXPECT_EQ(r.hitType, uint32_t(COLLIDE_HIT_WALL));
}

TEST_F(PhysMoveTest, FallingIntoStackedWaterSplashesOnce)
{
    PhysicsHooks hooks{};
    hooks.smallSplash = countSplash;
    Physics_SetHooks(&hooks);
    splashes = 0;
    Actor* a = body(AIR, 45, 6, 5);
    run(a, 3.0f, 1.0f / 30.0f);
    EXPECT_EQ(splashes, 1);
    EXPECT_EQ(a->pSector, room(WATER));
    EXPECT_EQ(a->pos[1], -10.0f);

    // Leaving the water upward changes the sector without a splash.
    a->vel[1] = 80;
    for (int i = 0; i < 60 && a->pSector == room(WATER); ++i)
        Physics_StepActor(a, PHYSICS_STEP_GRAVITY, 0);
    EXPECT_EQ(a->pSector, room(AIR));
    EXPECT_EQ(splashes, 1);
}

TEST_F(PhysMoveTest, FrameTimesReachTheSamePlace)
{
    // Sub-steps are about one radius long: the end may differ by that much.
    struct Case {
        const char* what;
        float vx, vz;
        int32_t flags;
    };
    const Case cases[] = {
        {"gliding across two rooms and up a step to the riser", 40, 0,
         PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL},
        {"sliding to a stop by friction", 20, 7, PHYSICS_STEP_GRAVITY},
        {"diagonally into a wall and along it", -25, 10, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL},
    };
    noBounce();
    for (const Case& c : cases) {
        float end[2][3];
        Sector* where[2];
        const float times[2] = {1.0f / 30.0f, 1.0f / 200.0f};
        for (int k = 0; k < 2; ++k) {
            Actor* a = body(A, 4, 0, 4);
            a->vel[0] = c.vx;
            a->vel[2] = c.vz;
            run(a, 1.5f, times[k], c.flags);
            for (int i = 0; i < 3; ++i)
                end[k][i] = a->pos[i];
            where[k] = a->pSector;
            actor_Destroy(a);
        }
        EXPECT_EQ(where[0], where[1]) << c.what;
        float dx = end[0][0] - end[1][0], dy = end[0][1] - end[1][1], dz = end[0][2] - end[1][2];
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), BODY_RADIUS)
            << c.what << ": " << end[0][0] << ", " << end[0][1] << ", " << end[0][2] << " against " << end[1][0]
            << ", " << end[1][1] << ", " << end[1][2];
    }
}

TEST_F(PhysMoveTest, BadNumbersNeverEnterTheStep)
{
    const float bad[] = {NAN, INFINITY, -INFINITY, 3.0e7f};
    for (float value : bad) {
        for (int field = 0; field < 6; ++field) {
            Actor* a = body(A, 5, 0, 5);
            float* target = field < 3 ? &a->pos[field] : &a->vel[field - 3];
            *target = value;
            float before[6] = {a->pos[0], a->pos[1], a->pos[2], a->vel[0], a->vel[1], a->vel[2]};
            Physics_StepActor(a, PHYSICS_STEP_GRAVITY, 0);
            const float after[6] = {a->pos[0], a->pos[1], a->pos[2], a->vel[0], a->vel[1], a->vel[2]};
            for (int i = 0; i < 6; ++i)
                EXPECT_TRUE(std::memcmp(&before[i], &after[i], sizeof(float)) == 0) << value << " in " << field;
            EXPECT_EQ(a->pSector, room(A));
            actor_Destroy(a);
        }
    }
    // Frame times of 0 and NaN move nothing; a body of radius 0 moves in one step.
    Actor* a = body(A, 5, 0, 5);
    a->vel[0] = 3;
    for (float t : {0.0f, NAN, -1.0f}) {
        frameTime = t;
        Physics_StepActor(a, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL, 0);
        EXPECT_EQ(a->pos[0], 5.0f);
    }
    Actor* thin = body(A, 5, 0, 5, BODY_HEIGHT, 0.0f);
    thin->vel[0] = 30;
    run(thin, 0.1f, 0.1f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_NEAR(thin->pos[0], 8.0f, 0.001f);
}

// A body walking from A into B crosses the wall between them once, and the
// wall hears that crossing once (a line trigger on it fires once), however
// many sub-steps the frame's move is cut into; a path test crosses nothing.
TEST_F(PhysMoveTest, AWallCrossedByAMoveHearsTheCrossingOnce)
{
    Sector* a = room(A);
    Wall* between = nullptr;
    for (int32_t i = 0; i < a->wallCount; ++i)
        if (a->walls[i].pAdjoin == room(B))
            between = &a->walls[i];
    ASSERT_NE(between, nullptr);
    int node = 0;
    DB_AddLogic(between, &node, LOGIC_TYPE_TRIGGER, worldtest::RecordHandler);
    worldtest::DrainEvents();
    worldtest::delivered.clear();
    auto crossings = [&] {
        worldtest::DrainEvents();
        int n = 0;
        for (const worldtest::Delivered& d : worldtest::delivered)
            n += d.node == &node && d.code == MSG_DbmEvent && (d.words[0] & 1);
        worldtest::delivered.clear();
        return n;
    };

    // A path test through the wall posts nothing.
    Actor* probe = body(A, 8, 0, 5);
    float to[3] = {12, 0, 5};
    EXPECT_EQ(Physics_TestPath(probe, probe->pos, to), 1);
    EXPECT_EQ(crossings(), 0);

    // One unit a frame at a radius of 0.5: each frame's move is five sub-steps.
    noBounce();
    Actor* walker = body(A, 8.8f, 0, 5);
    walker->vel[0] = 30;
    int frames = 0;
    for (; frames < 10 && walker->pSector != room(B); ++frames)
        run(walker, 1.0f / 30.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    ASSERT_EQ(walker->pSector, room(B));
    EXPECT_EQ(crossings(), 1);
}
