// The building blocks of motion, the aiming solver, currents, footsteps, the
// named logics and the module's save section.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/world/PhysFixture.h"
#include "world/NetMsg.h"

using namespace phys_test;

namespace {

// Calls the pieces of a motion step directly with small hand-worked inputs, then reaches the same
// module from outside: through its hooks, its named logic messages and its save callbacks. Rooms,
// actors and the global frameTime come from PhysFixture, and most tests change one of these before
// the call they check. Hooks and callbacks are plain functions that carry no state of their own,
// so what they see or return lives in file-level or static variables, which the test using them
// must reset before each round.
class PhysBlocksTest : public PhysFixture {};

// Where a shot fired at (yaw, pitch) with the speed is, under gravity 60,
// when it has covered the plan distance d.
float heightAtDistance(float speed, int32_t pitch, float d)
{
    // The speed splits into a level part, speed * c, and a rising part, speed * s. The pitch must
    // not be vertical, since c = 0 would divide by zero below.
    double s = Math_Sin(pitch), c = Math_Cos(pitch);
    double t = d / (speed * c);
    // The 30 is half of gravity 60, from the usual s * t - g * t^2 / 2.
    return float(speed * s * t - 30.0 * t * t);
}

// One state serves whichever actor asks, so only one walking actor may be followed at a time, and
// it has to be cleared between actors.
DeadReckState reckoning;
DeadReckState* stateOf(Actor*)
{
    return &reckoning;
}
int footsteps;
// The volume is checked here because the hook is the only place that sees it; the count is read by
// the test after the run.
void countFootstep(Sector*, Actor*, int volume)
{
    EXPECT_EQ(volume, 25);
    ++footsteps;
}

}  // namespace

TEST_F(PhysBlocksTest, AccelerateMovesTowardTheBaseWithoutPassingIt)
{
    // With 0.1 s a frame the largest changes are 8, 12 and 8. So 10 drops to 2, while -5 + 12 and
    // 3 - 8 would cross 0 and are held there.
    frameTime = 0.1f;
    const float rates[3] = {80, 120, 80};
    float v[3] = {10, -5, 3};
    Physics_Accelerate(nullptr, v, rates, PHYSICS_MODE_NORMAL);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 0.0f) << "does not pass 0";
    EXPECT_EQ(v[2], 0.0f);

    // Both differences from the base, 4 and -4, are smaller than the step of 8, so the result must
    // be exactly the base and not 8 or -8.
    const float base[3] = {4, 0, -4};
    float w[3] = {0, 0, 0};
    Physics_Accelerate(base, w, rates, PHYSICS_MODE_NORMAL);
    EXPECT_EQ(w[0], 4.0f) << "reaches the current at once when the step is larger";
    EXPECT_EQ(w[2], -4.0f);

    // Water: the difference decays by e^(-4t); tiny remainders become 0.
    float u[3] = {10, 0, 0.00005f};
    // The exponent is 4 * 0.1 = 0.4, so 10 becomes about 6.70. The rates play no part in the
    // expected value here.
    Physics_Accelerate(nullptr, u, rates, PHYSICS_MODE_FREE);
    EXPECT_NEAR(u[0], 10.0f * std::exp(-0.4f), 1e-4f);
    EXPECT_EQ(u[2], 0.0f);
    // Other modes leave the difference.
    float k[3] = {10, 0, 0};
    Physics_Accelerate(nullptr, k, rates, PHYSICS_MODE_SPECIAL);
    EXPECT_EQ(k[0], 10.0f);
}

TEST_F(PhysBlocksTest, GravityRestsOnTheFloorAndLiftsOffWhenMovingUp)
{
    frameTime = 0.1f;
    float p[3] = {5, 0, 5};
    float vy = 0;
    EXPECT_EQ(Physics_ApplyGravity(room(A), p, &vy, 0.0f, 0.0f), 0);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(vy, 0.0f);
    vy = 10;
    EXPECT_EQ(Physics_ApplyGravity(room(A), p, &vy, 0.0f, 0.0f), 1);
    // The speed changes first, 10 - 60 * 0.1 = 4, and the position then moves by the new speed, 4
    // * 0.1 = 0.4. Moving by the old speed would give 1.0.
    EXPECT_EQ(vy, 4.0f);
    EXPECT_NEAR(p[1], 0.4f, 1e-6f);

    // A body resting in a sector whose gravity pulls up still gets it.
    room(B)->gravity = 60;
    float q[3] = {15, 0, 5};
    float qy = 0;
    EXPECT_EQ(Physics_ApplyGravity(room(B), q, &qy, 0.0f, 0.0f), 1);
    EXPECT_GT(q[1], 0.0f);
}

TEST_F(PhysBlocksTest, BallisticSolverHitsTheTargetWithBothArcs)
{
    struct Case {
        float to[3];
        float speed;
    };
    // The targets lie level, above and below the start, at plan distances of 40, 50 and about 39.
    // Each is within reach of its speed; the first, for example, has a level range of 60 * 60 / 60
    // = 60.
    const Case cases[] = {{{40, 0, 0}, 60}, {{0, 10, 50}, 80}, {{-30, -20, 25}, 50}};
    const float from[3] = {0, 0, 0};
    for (const Case& c : cases) {
        int32_t yaw = -1, p1 = -1, p2 = -1;
        ASSERT_EQ(Physics_SolveBallistic(from, c.to, c.speed, &yaw, &p1, &p2), 1) << c.to[0];
        EXPECT_EQ(yaw, Math_ArcTan2(c.to[0], c.to[2]));
        float d = std::sqrt(c.to[0] * c.to[0] + c.to[2] * c.to[2]);
        // The solver is checked by flying its answer: the height reached over the target must
        // match the target's own height. The tolerance grows with the plan distance, 2 units for a
        // distance of 40.
        EXPECT_NEAR(heightAtDistance(c.speed, p1, d), c.to[1], 0.05f * d) << "low arc (from q+)";
        EXPECT_NEAR(heightAtDistance(c.speed, p2, d), c.to[1], 0.05f * d) << "high arc (from q-)";
        // A downward pitch may come back as a large positive number, so both are folded into
        // -8192..8191 before comparing. For example 16000 + 8192 = 24192, masked 7808, less 8192
        // gives -384, which sorts below a pitch upward.
        EXPECT_LT(((p1 + 8192) & 0x3FFF) - 8192, ((p2 + 8192) & 0x3FFF) - 8192) << "signed 14-bit pitches";
    }
    int32_t yaw, p1, p2;
    const float high[3] = {10, 70, 0};   // 60 * 70 > 60^2
    EXPECT_EQ(Physics_SolveBallistic(from, high, 60, &yaw, &p1, &p2), 0);
    const float far[3] = {1000, 0, 0};   // beyond the range speed^2 / 60
    EXPECT_EQ(Physics_SolveBallistic(from, far, 60, &yaw, &p1, &p2), 0);
    const float above[3] = {0, 5, 0};    // straight up: no arc
    EXPECT_EQ(Physics_SolveBallistic(from, above, 60, &yaw, &p1, &p2), 0);
    // A target on the start has no plan distance and no direction, and a speed of 0 never arrives;
    // both must be answered with 0 like the unreachable targets.
    EXPECT_EQ(Physics_SolveBallistic(from, from, 60, &yaw, &p1, &p2), 0);
    EXPECT_EQ(Physics_SolveBallistic(from, cases[0].to, 0, &yaw, &p1, &p2), 0);
}

TEST_F(PhysBlocksTest, WallBounceDampsHardImpacts)
{
    Wall* west = &room(A)->walls[wallAt(A, 0, 5)];   // direction (0, 1)
    struct Case {
        float into, back;
    };
    // perp = -vx for this wall; damping 0 below 30, (perp - 30) * 0.03 to 60, else 0.9.
    const Case cases[] = {{-20, 20 * 0.5f}, {-40, 40 * 0.7f * 0.5f}, {-100, 100 * 0.1f * 0.5f}};
    for (const Case& c : cases) {
        float v[3] = {c.into, 0, 3};
        // The return value is the speed into the wall before damping and elasticity, which is what
        // a caller needs to judge the impact. The speed along the wall, 3, has to stay as it was.
        EXPECT_NEAR(physics_WallBounce(v, west, 0.5f), -c.into, 1e-4f);
        EXPECT_NEAR(v[0], c.back, 1e-3f) << c.into;
        EXPECT_NEAR(v[2], 3.0f, 1e-5f);
    }
    // A move parallel to the wall is not clipped (no division by zero).
    const float from[3] = {1, 0, 2};
    float to[3] = {1, 0, 8};
    float delta[2];
    physics_ClipToWall(from, to, delta, west);
    EXPECT_EQ(to[2], 8.0f);
    EXPECT_EQ(delta[1], 6.0f);
    // This move goes from x = 1 to x = -2 through the wall at x = 0. The end is pulled back onto
    // the wall, and delta holds the shortened move, -1, not the wanted -3.
    float cut[3] = {-2, 0, 2};
    physics_ClipToWall(from, cut, delta, west);
    EXPECT_NEAR(cut[0], 0.0f, 1e-6f);
    EXPECT_NEAR(delta[0], -1.0f, 1e-6f);
}

TEST_F(PhysBlocksTest, CurrentCarriesABodyInTheAir)
{
    float current[3] = {6, -2, 0};
    room(B)->velocity = static_cast<float*>(phs.memAlloc(sizeof current));
    std::memcpy(room(B)->velocity, current, sizeof current);
    // Without gravity the current is the only cause of motion. At -2 for half a second the body
    // sinks at most about 1 unit from its height of 5, so it stays clear of the floor throughout.
    room(B)->gravity = 0;
    Actor* a = body(B, 12, 5, 5);
    run(a, 0.5f, 1.0f / 30.0f);
    EXPECT_GT(a->pos[0], 12.5f) << "carried in the air";
    EXPECT_NEAR(a->vel[0], 6.0f, 1e-4f);
    EXPECT_NEAR(a->vel[1], -2.0f, 1e-4f) << "the fall is held at the current's vertical speed";

    // With the sector's floor-only bit, a body in the air is not carried.
    room(B)->flags1 |= SECTOR_F1_RIDE_FLOOR_ONLY;
    Actor* b = body(B, 12, 5, 5);
    run(b, 0.2f, 1.0f / 30.0f);
    EXPECT_EQ(b->pos[0], 12.0f);
}

TEST_F(PhysBlocksTest, FootstepsEveryFifteenUnitsWalked)
{
    // The hooks in force are copied and one entry replaced, so the world's other hooks go on
    // working during the walk.
    WorldHooks world = *WorldHooks_Get();
    world.getActorState = stateOf;
    WorldHooks_Set(&world);
    PhysicsHooks hooks{};
    hooks.playFootstep = countFootstep;
    Physics_SetHooks(&hooks);
    struct Case {
        float seconds;
        int steps;
    };
    for (const Case& c : {Case{1.4f, 0}, Case{1.6f, 1}}) {
        // Both cases share this state and counter, so distance or steps left from the first walk
        // would spoil the second.
        reckoning = DeadReckState{};
        footsteps = 0;
        Actor* a = body(A, 1, 0, 0.9f);
        a->vel[2] = 10;   // along z: 14 and 16 units up to the slope and beyond
        a->vel[0] = 0;
        // Without deceleration the speed stays 10, so the seconds set the distance: 14 units stay
        // short of the first step at 15, and 16 pass it once without nearing a second at 30.
        run(a, c.seconds, 0.1f, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_NO_DECEL);
        EXPECT_EQ(footsteps, c.steps) << c.seconds;
        actor_Destroy(a);
    }
}

TEST_F(PhysBlocksTest, NamedLogicsBindAndTick)
{
    Actor* a = body(A, 5, 3, 5);
    // A logic call takes three words: the actor, the message code and a word whose meaning depends
    // on the message. For creation it is the item, and 0 means there is none.
    intptr_t create[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_CREATE, 0};
    EXPECT_EQ(CmmEng_CallFuncArgv("Physics_LogicNew", 3, create), 0);
    EXPECT_STREQ(a->logicFunc, "Physics_Dispatch");
    EXPECT_EQ(CmmEng_CallFuncArgv("Physics_LogicNew", 3, create), 1) << "a bound actor is refused";

    intptr_t tick[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_TICK, 0};
    EXPECT_EQ(CmmEng_CallFuncArgv("Physics_Dispatch", 3, tick), 0);
    EXPECT_LT(a->pos[1], 3.0f);
    EXPECT_EQ(a->timer, 0u) << "falling: due again at once";
    // Sixty ticks at the fixture's 1/30 s are 2 seconds, while a fall of 3 units under gravity 60
    // takes about a third of a second, so the body has long settled.
    for (int i = 0; i < 60; ++i)
        CmmEng_CallFuncArgv("Physics_Dispatch", 3, tick);
    EXPECT_EQ(a->pos[1], 0.0f);
    EXPECT_EQ(a->timer, 1000u) << "at rest";

    // Losing mastership clears the flag and puts the timer at the largest 32-bit value; regaining
    // it sets the flag and makes the body due at once. The record's address travels in the third
    // word.
    NetMessage off{};
    NetMsg_SetType(off.bytes, MSG_DbmMasterOff);
    intptr_t net[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_NETWORK, reinterpret_cast<intptr_t>(off.bytes)};
    CmmEng_CallFuncArgv("Physics_Dispatch", 3, net);
    EXPECT_FALSE(a->flags & ACTOR_MASTER);
    EXPECT_EQ(a->timer, 0xFFFFFFFFu);
    NetMessage on{};
    NetMsg_SetType(on.bytes, MSG_DbmMasterOn);
    net[2] = reinterpret_cast<intptr_t>(on.bytes);
    CmmEng_CallFuncArgv("Physics_Dispatch", 3, net);
    EXPECT_TRUE(a->flags & ACTOR_MASTER);
    EXPECT_EQ(a->timer, 0u);
    net[2] = 0;   // no record: an unknown type
    CmmEng_CallFuncArgv("Physics_Dispatch", 3, net);
    EXPECT_EQ(a->timer, 1000u);
    // The actor module's floor riding steps through physics (the wiring's filler).
    WorldHooks world{};
    Physics_FillWorldHooks(&world);
    EXPECT_EQ(world.stepActor, Physics_StepActor);
}

TEST_F(PhysBlocksTest, SaveSectionsAreHeadersOnly)
{
    static std::vector<uint8_t> saved;
    // The vector is static so that the lambda can reach it without a capture and still convert to
    // a plain function pointer. It therefore outlives the test and must be emptied if the test
    // runs again.
    saved.clear();
    auto write = [](void* buffer, uint32_t count) {
        auto* b = static_cast<uint8_t*>(buffer);
        saved.insert(saved.end(), b, b + count);
        return 0;
    };
    EXPECT_EQ(Physics_SysSave(write), 0);
    EXPECT_EQ(Collide_SysSave(write), 0);
    // Each section is 12 bytes: a four-character tag, a byte of 1 and seven zero bytes. Physics
    // comes first, and the restore calls below must follow the same order because the reader only
    // moves forward.
    const uint8_t expected[] = {'P', 'h', 'y', 'B', 1, 0, 0, 0, 0, 0, 0, 0,
                                'C', 'l', 'd', 'B', 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(saved.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(saved.data(), expected, sizeof expected), 0);
    static size_t at;
    at = 0;
    auto read = [](void* buffer, uint32_t count) {
        // A read past the end fails with 1 and leaves the position alone, so a section that asks
        // for more than was saved cannot pass unnoticed.
        if (at + count > saved.size())
            return 1;
        std::memcpy(buffer, saved.data() + at, count);
        at += count;
        return 0;
    };
    EXPECT_EQ(Physics_SysRestore(read), 0);
    EXPECT_EQ(Collide_SysRestore(read), 0);
    // Rewinding puts the physics tag in front of the collision reader, which must refuse it
    // instead of taking any 12 bytes.
    at = 0;
    EXPECT_EQ(Collide_SysRestore(read), 1) << "the physics header is not the collision one";
}

// The creation's item descriptor (its third word) reaches the costume loader
// and the MASTER field; MASTER OFF keeps the body from ever ticking.
namespace {
intptr_t g_costumeItem;
const char* g_master;
}  // namespace

TEST_F(PhysBlocksTest, ANewPhysicsObjectTakesItsCostumeAndMasterFromItsItem)
{
    PhysicsHooks hooks{};
    hooks.loadCostume = [](Actor*, intptr_t item) { g_costumeItem = item; };
    // Answers 1 for a field the item lacks and 0 for one it has, with the text cut to the caller's
    // buffer and ended by a zero. A null g_master stands for an item without MASTER.
    hooks.itemField = [](intptr_t, const char* key, char* buffer, int32_t size) {
        if (std::strcmp(key, "MASTER") != 0 || !g_master)
            return 1;
        std::snprintf(buffer, size_t(size), "%s", g_master);
        return 0;
    };
    Physics_SetHooks(&hooks);
    struct Case {
        const char* master;
        bool ticks;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"ON", true}, Case{"off", false}}) {
        g_master = c.master;
        // Cleared each time, so the value recorded in the previous case cannot satisfy the check
        // in this one.
        g_costumeItem = 0;
        Actor* a = body(A, 5, 3, 5);
        // The flag is set beforehand so that the creation has something to take away: a missing
        // field and "ON" must leave it, and "off", in lower case, must clear it.
        a->flags |= ACTOR_MASTER;
        intptr_t create[3] = {reinterpret_cast<intptr_t>(a), LOGIC_MSG_CREATE, 0x5150};
        EXPECT_EQ(CmmEng_CallFuncArgv("Physics_LogicNew", 3, create), 0);
        EXPECT_EQ(g_costumeItem, 0x5150) << "the costume comes from the creation's item";
        EXPECT_EQ((a->flags & ACTOR_MASTER) != 0, c.ticks) << (c.master ? c.master : "no MASTER");
        actor_Destroy(a);
    }
}
