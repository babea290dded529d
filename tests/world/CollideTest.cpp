// Collision queries in the motion test world: circles against walls, body
// tests, actors near a body, segment traces, sight and the walk test.
#include "tests/world/PhysFixture.h"

using namespace phys_test;

namespace {

class CollideTest : public PhysFixture {
protected:
    CollideSegment segment(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        CollideSegment s{x0, x1, y0, y1, z0, z1, 0, 0, 0};
        Collide_MakeSegment(&s);
        return s;
    }
    CollideResult fresh()
    {
        CollideResult r{};
        Collide_ResetResult(&r);
        return r;
    }
};

int everyActor(Actor*, CollideResult*)
{
    return 2;
}

}  // namespace

TEST_F(CollideTest, CircleTouchesAWallOnlyFromItsFront)
{
    Wall* west = &room(A)->walls[wallAt(A, 0, 5)];   // x = 0, running +z, the room on its right
    struct Case {
        float x, z, r;
        int touches;
        const char* what;
    };
    const Case cases[] = {
        {0.4f, 5, 0.5f, 1, "inside, closer than the radius"},
        {0.5f, 5, 0.5f, 1, "exactly a radius off"},
        {0.6f, 5, 0.5f, 0, "farther than the radius"},
        {-0.2f, 5, 0.5f, 0, "behind the wall"},
        {0.3f, -0.4f, 0.5f, 1, "beyond vertex 1 by less than the radius"},
        {0.3f, 10.4f, 0.5f, 1, "beyond vertex 2 by less than the radius"},
        {0.3f, 10.6f, 0.5f, 0, "beyond vertex 2 by more than the radius"},
    };
    for (const Case& c : cases) {
        const float circle[3] = {c.x, c.z, c.r};
        EXPECT_EQ(collide_CircleTouchesWall(circle, west), c.touches) << c.what;
    }
}

TEST_F(CollideTest, BodyAgainstASolidWallIsFreeOnlyWhenMovingAway)
{
    struct Case {
        float dx, dz;
        int blocked;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 0, "moving away from the wall"},
        {-1, 0, 1, "moving into it"},
        {0, 1, 1, "moving along it (cross product 0)"},
        {0, 0, 1, "standing"},
    };
    for (const Case& c : cases) {
        CollideResult r = fresh();
        CollideCylinder body{0.3f, 5, BODY_RADIUS, 0, BODY_HEIGHT, room(A), c.dx, c.dz, 2, COLLIDE_FAR};
        EXPECT_EQ(Collide_MoveAgainstWalls(&body, &r), c.blocked) << c.what;
        if (c.blocked) {
            EXPECT_EQ(r.hitType, uint32_t(COLLIDE_HIT_WALL)) << c.what;
            EXPECT_EQ(r.pHitWall, &room(A)->walls[wallAt(A, 0, 5)]) << c.what;
            EXPECT_EQ(r.contactDirZ, 1.0f) << c.what;
        }
    }
    // Through the opening into B the heights of B count: a floor too high for
    // the step height blocks.
    CollideResult r = fresh();
    CollideCylinder intoStep{19.8f, 5, BODY_RADIUS, 0, BODY_HEIGHT, room(B), 1, 0, 0.5f, COLLIDE_FAR};
    EXPECT_EQ(Collide_MoveAgainstWalls(&intoStep, &r), 1);
    EXPECT_EQ(r.hitType, uint32_t(COLLIDE_HIT_WALL));
    intoStep.stepHeight = 1.0f;
    EXPECT_EQ(Collide_MoveAgainstWalls(&intoStep, &r), 0);
    EXPECT_EQ(r.highFloor, 1.0f);
    EXPECT_EQ(r.lowCeiling, 10.0f);
}

TEST_F(CollideTest, ActorsNearABodyAreListedWithTheirContactEdge)
{
    Actor* other = body(A, 5, 0, 5, 3, 1);
    CollideResult r = fresh();
    r.actorFilter = everyActor;
    CollideHit hits[COLLIDE_MAX_ACTORS];
    // Coming from the west (moving +x): the edge along z at x = 4, facing west.
    CollideCylinder c{3.8f, 5.2f, BODY_RADIUS, 0, BODY_HEIGHT, room(A), 1, 0, 2, COLLIDE_FAR};
    ASSERT_EQ(collide_EnumActorsNear(&r, &c, hits), 1);
    EXPECT_EQ(hits[0].actor, other);
    EXPECT_EQ(r.hitType, uint32_t(COLLIDE_HIT_ACTOR));
    EXPECT_EQ(r.contactX, 4.0f);
    EXPECT_EQ(r.contactDirX, 0.0f);
    EXPECT_EQ(r.contactDirZ, -1.0f);
    // The body lies on the front of its contact edge, as with walls.
    EXPECT_GT((c.x - r.contactX) * r.contactDirZ - (c.z - r.contactZ) * r.contactDirX, 0.0f);
    // Coming from the south (moving +z): the edge along x at z = 4.
    CollideCylinder south{5.1f, 3.8f, BODY_RADIUS, 0, BODY_HEIGHT, room(A), 0, 1, 2, COLLIDE_FAR};
    ASSERT_EQ(collide_EnumActorsNear(&r, &south, hits), 1);
    EXPECT_EQ(r.contactZ, 4.0f);
    EXPECT_EQ(r.contactDirX, 1.0f);
    EXPECT_EQ(r.contactAngle, 4096u);
    // Spans must overlap strictly: a body standing on top of the actor is not in its way.
    CollideCylinder above{5, 5, BODY_RADIUS, 3, BODY_HEIGHT, room(A), 1, 0, 2, COLLIDE_FAR};
    EXPECT_EQ(collide_EnumActorsNear(&r, &above, hits), 0);
    // Without an actor filter nothing is listed; NO_COLLIDE actors never are.
    r.actorFilter = nullptr;
    EXPECT_EQ(collide_EnumActorsNear(&r, &c, hits), 0);
    r.actorFilter = everyActor;
    other->flags |= ACTOR_NO_COLLIDE;
    EXPECT_EQ(collide_EnumActorsNear(&r, &c, hits), 0);
}

TEST_F(CollideTest, AtMostTwentyActorsAreListed)
{
    for (int i = 0; i < 25; ++i)
        body(A, 5, 0, 5, 2, 1);
    CollideResult r = fresh();
    r.actorFilter = everyActor;
    CollideHit hits[COLLIDE_MAX_ACTORS];
    CollideCylinder c{5, 5, BODY_RADIUS, 0, BODY_HEIGHT, room(A), 1, 0, 2, COLLIDE_FAR};
    EXPECT_EQ(collide_EnumActorsNear(&r, &c, hits), COLLIDE_MAX_ACTORS);
}

TEST_F(CollideTest, WalkingBodySlidesAroundAnActor)
{
    noBounce();
    body(A, 5, 0, 5, 3, 1);
    Actor* walker = body(A, 2, 0, 5.3f);
    walker->vel[0] = 8;
    run(walker, 1.0f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    // Stopped at the actor's west edge a radius off (the move is straight into it).
    EXPECT_NEAR(walker->pos[0], 4.0f - BODY_RADIUS, 0.01f);
    EXPECT_LE(walker->pos[0], 4.0f - BODY_RADIUS);
    // Items are not in the way.
    Actor* item = body(B, 15, 0, 5, 2, 1);
    item->logicClass |= LC_ITEM;
    Actor* through = body(B, 12, 0, 5);
    through->vel[0] = 8;
    run(through, 0.75f, 1.0f / 30.0f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
    EXPECT_GT(through->pos[0], 17.0f);
}

TEST_F(CollideTest, TraceReportsTheNearerOfActorAndWall)
{
    body(A, 5, 0, 5, 3, 1);
    body(STEP, 23, 1, 5, 3, 1);
    struct Case {
        CollideSegment s;
        uint32_t hit;
        float x;           // the wall hit's x, or the actor's centre x
        const char* what;
    };
    const Case cases[] = {
        {segment(8, 1, 5, -5, 1, 5), COLLIDE_HIT_ACTOR, 5, "an actor before the wall"},
        {segment(2, 1, 5, -5, 1, 5), COLLIDE_HIT_WALL, 0, "the wall before an actor behind the start"},
        {segment(15, 1, 5, 29, 1, 5), COLLIDE_HIT_WALL, 20,
         "at exactly the next floor's height the opening is closed; the actor behind it is hidden"},
        {segment(15, 1.5f, 5, 29, 1.5f, 5), COLLIDE_HIT_ACTOR, 23, "above that floor the actor is reached"},
        {segment(15, 5, 5, 35, 5, 5), COLLIDE_HIT_WALL, 30, "above the actor: on to the far wall"},
    };
    for (const Case& c : cases) {
        CollideResult r = fresh();
        Sector* start = c.s.x0 < 10 ? room(A) : room(B);
        EXPECT_EQ(Collide_TraceSegment(&c.s, start, &r), 1) << c.what;
        EXPECT_EQ(r.hitType, c.hit) << c.what;
        if (c.hit == COLLIDE_HIT_WALL) {
            EXPECT_NEAR(r.hitX, c.x, 1e-4f) << c.what;
            EXPECT_NEAR(r.hitY, c.s.y0, 1e-4f) << c.what;
        } else {
            ASSERT_NE(r.pHitActor, nullptr) << c.what;
            EXPECT_EQ(r.pHitActor->pos[0], c.x) << c.what;
            EXPECT_NEAR(r.hitZ, std::fabs(c.x - c.s.x0), 1e-4f) << c.what;
        }
    }
    // A trace that ends in free space hits nothing.
    CollideResult r = fresh();
    CollideSegment free = segment(12, 5, 2, 18, 5, 8);
    EXPECT_EQ(Collide_TraceSegment(&free, room(B), &r), 0);
    EXPECT_EQ(r.pHitSector, room(B));
    EXPECT_EQ(r.minGap, 10.0f);
}

TEST_F(CollideTest, VerticalTracesAndSightNeverDivideByZero)
{
    // A vertical shot through an actor's column hits it at the start height.
    Actor* a = body(A, 5, 0, 5, 3, 1);
    CollideSegment down = segment(5, 2, 5, 5, -1, 5);
    EXPECT_EQ(down.length, 0.0f);
    CollideResult r = fresh();
    EXPECT_EQ(Collide_SegmentHitsActor(&down, a, &r), 1);
    EXPECT_EQ(r.hitY, 2.0f);
    // Points straight above each other see each other in the same sector.
    for (uint32_t t : {1000u, 1001u}) {
        gameTime = t;
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(A), 3, 1, 3, 3, 8, 3), 1);
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(B), 3, 1, 3, 3, 8, 3), 0);
    }
}

TEST_F(CollideTest, SightPassesOpeningsOnlyBetweenFloorAndCeiling)
{
    for (uint32_t t : {1000u, 1001u}) {   // even and odd clock: with and without the early list test
        gameTime = t;
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(B), 5, 5, 5, 15, 5, 5), 1);
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(STEP), 5, 5, 5, 22, 5, 5), 1);
        EXPECT_EQ(Collide_SectorsVisible(room(B), room(HIGH), 15, 2, 5, 28, 2, 5), 0) << "below HIGH's floor";
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(LOW), 5, 1, 5, 5, 1, -3), 1);
        EXPECT_EQ(Collide_SectorsVisible(room(A), room(LOW), 5, 5, 5, 5, 1.5f, -3), 0) << "above LOW's ceiling";
    }
    Actor* viewer = body(A, 5, 0, 5);
    Actor* target = body(B, 15, 0, 5);
    EXPECT_EQ(Collide_ActorVisible(viewer, target, 1.5f), 1);
    Actor* hidden = body(HIGH, 28, 3.5f, 5);
    EXPECT_EQ(Collide_ActorVisible(viewer, hidden, 0.2f), 1);
    Actor* low = body(STEP, 24, 1, 5, 1, 0.5f);
    Actor* eye = body(HIGH, 29, 3.5f, 5, 1, 0.5f);
    EXPECT_EQ(Collide_ActorVisible(eye, low, 0.5f), 0) << "the riser hides a low body";
}

TEST_F(CollideTest, WalkSegmentFollowsFloorsWithinTheRiseLimits)
{
    const float from[3] = {5, 0, 5};
    struct Case {
        float to[3];
        float maxRise, minRise;
        int expected;   // room, or -1 for none
    };
    const Case cases[] = {
        {{8, 0, 5}, 1, -1, A},
        {{15, 0, 5}, 1, -1, B},
        {{22, 0, 5}, 1, -1, STEP},
        {{22, 0, 5}, 0.5f, -1, -1},
        {{28, 0, 5}, 5, -5, HIGH},
        {{28, 0, 5}, 3, -5, -1},
    };
    for (const Case& c : cases) {
        Sector* end = Collide_WalkSegment(room(A), from, c.to, c.maxRise, c.minRise);
        EXPECT_EQ(end, c.expected < 0 ? nullptr : room(c.expected)) << c.to[0] << " rise " << c.maxRise;
    }
}

TEST_F(CollideTest, PathTestFollowsWallsAndOpenings)
{
    Actor* a = body(A, 5, 0, 5);
    float toB[3] = {15, 0, 5};
    float toWall[3] = {-3, 0, 5};
    float toLow[3] = {5, 0, -3};
    float here[3] = {5, 0, 5};
    const float from[3] = {5, 0, 5};
    EXPECT_EQ(Physics_TestPath(a, from, toB), 1);
    EXPECT_EQ(toB[0], 15.0f) << "the end point is given back";
    EXPECT_EQ(Physics_TestPath(a, from, toWall), 0);
    EXPECT_EQ(Physics_TestPath(a, from, toLow), 0);
    EXPECT_EQ(Physics_TestPath(a, from, here), 1);
    Actor* nowhere = Actor_New();
    EXPECT_EQ(Physics_TestPath(nowhere, from, toB), 0);
}
