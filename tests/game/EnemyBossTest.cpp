// The hiding boss: one boss for several placements (the others are hiding
// points), hidden until more than half of the counted enemies are dead, then
// shadowing the player 50 to 150 units away, then shown at the nearest
// hidden point once more than four fifths are dead; and the burst fire of
// the BossCStatic kind: one to four shots a burst, never more.
#include "tests/game/GameFixture.h"

#include <cmath>

#include "game/EnemyPrivate.h"
#include "game/LogicPrivate.h"
#include "tools/WorldBuild.h"

using namespace gametest;

namespace {

class EnemyBossTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // A wide open yard (sector 0) and, beside it and joined to it by a
        // short wall gap, a walled room (sector 1) whose far corner the yard
        // cannot see.
        WorldBuild* b = WorldBuild_New(2);
        WorldBuild_AddBox(b, 0, 0, 400, 400, 0, 40);
        WorldBuild_AddBox(b, 400, 0, 440, 40, 0, 40);
        WorldBuild_JoinAll(b);
        WorldBuild_Finish(b);
        UseLevel(b);
        PutItem("hboss", "Shade_New", "enemy.nwx", {"FLOAT HEALTH 4.0"});
    }

    // The level's counted enemies and kills set to these numbers.
    static void Counts(float total, float killed)
    {
        logic_AdjustLevelTotal(total - Logic_GetLevelTotal());
        while (Logic_GetKilled() < killed)
            logic_CountKill();
    }
    static float Distance(const Actor* a, const Actor* b)
    {
        return std::hypot(a->pos[0] - b->pos[0], a->pos[2] - b->pos[2]);
    }
};

TEST_F(EnemyBossTest, ThreePlacementsMakeOneHiddenBossAndThreeHidingPoints)
{
    Actor* boss = Make("hboss", 0, 300, 300);
    Actor* second = Make("hboss", 0, 20, 380);
    Actor* third = Make("hboss", 1, 430, 30);
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(boss->flags & ACTOR_VISIBLE);
    EXPECT_TRUE(boss->flags & ACTOR_NO_COLLIDE);
    EXPECT_TRUE(boss->logicClass & LC_BOSS);
    for (Actor* dummy : {second, third}) {
        EXPECT_TRUE(dummy->flags & ACTOR_IS_DUMMY);
        EXPECT_FALSE(dummy->logicClass & LC_BOSS);
    }
    const HidingPoint* points = nullptr;
    ASSERT_EQ(Logic_GetHidingPoints(&points), 3u);
    EXPECT_FLOAT_EQ(points[0].x, 300.0f);
    EXPECT_FLOAT_EQ(points[2].x, 430.0f);
}

TEST_F(EnemyBossTest, HiddenUntilHalfShadowsThenShowsAtTheNearestHiddenPoint)
{
    // Points: the boss's own far in the yard (seen), one in the room's far
    // corner (hidden, nearer), one in the yard nearest of all (seen).
    Actor* boss = Make("hboss", 0, 380, 380);
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(Make("hboss", 1, 435, 35), nullptr);
    ASSERT_NE(Make("hboss", 0, 330, 200), nullptr);
    Actor* me = MakePlayer(0, 300, 150);
    Counts(100, 50);
    Advance(100);
    Tick(boss);
    EXPECT_FLOAT_EQ(boss->pos[0], 380.0f) << "50 of 100: still waiting";
    EXPECT_FALSE(boss->flags & ACTOR_VISIBLE);
    // 51 of 100: shadowing, 50 to 150 units from the player, still hidden.
    Counts(100, 51);
    for (int i = 0; i < 5; ++i) {
        Advance(60000);
        Tick(boss);
        const float d = Distance(boss, me);
        EXPECT_GE(d, 50.0f - 0.5f);
        EXPECT_LE(d, 150.0f + 0.5f);
        EXPECT_FLOAT_EQ(boss->pos[1], me->pos[1]);
        EXPECT_EQ(boss->pSector, me->pSector);
        EXPECT_FALSE(boss->flags & ACTOR_VISIBLE);
    }
    // 80 of 100 is not yet more than four fifths.
    Counts(100, 80);
    Advance(60000);
    Tick(boss);
    EXPECT_FALSE(boss->flags & ACTOR_VISIBLE);
    // 81: shown at the hidden point, not at the nearest seen one.
    Counts(100, 81);
    Advance(3000);
    Tick(boss);
    EXPECT_TRUE(boss->flags & ACTOR_VISIBLE);
    EXPECT_FALSE(boss->flags & ACTOR_NO_COLLIDE);
    EXPECT_FLOAT_EQ(boss->pos[0], 435.0f);
    EXPECT_FLOAT_EQ(boss->pos[2], 35.0f);
    EXPECT_EQ(LogicOf(boss)->target, me);
}

TEST_F(EnemyBossTest, WhenEveryPointIsSeenTheBossShowsAtTheFirst)
{
    Actor* boss = Make("hboss", 0, 380, 380);
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(Make("hboss", 0, 320, 160), nullptr);
    MakePlayer(0, 300, 150);
    Counts(10, 9);
    Advance(3000);
    Tick(boss);
    EXPECT_TRUE(boss->flags & ACTOR_VISIBLE);
    EXPECT_FLOAT_EQ(boss->pos[0], 380.0f);
    EXPECT_FLOAT_EQ(boss->pos[2], 380.0f);
}

TEST_F(EnemyBossTest, WithoutAPlayerNothingMoves)
{
    Actor* boss = Make("hboss", 0, 380, 380);
    ASSERT_NE(boss, nullptr);
    Counts(10, 9);
    Advance(3000);
    Tick(boss);
    EXPECT_FALSE(boss->flags & ACTOR_VISIBLE);
    EXPECT_FLOAT_EQ(boss->pos[0], 380.0f);
}

TEST_F(EnemyBossTest, ABurstFiresOneToFourShots)
{
    PutItem("gat", "Gatling_New", "enemy.nwx", {});
    Actor* gunner = Make("gat", 0, 100, 100);
    ASSERT_NE(gunner, nullptr);
    EnemyLogic* logic = LogicOf(gunner);
    ASSERT_NE(logic, nullptr);
    ASSERT_EQ(logic->kind->behaviour, Enemy_BurstBehaviour);
    logic->target = MakePlayer(0, 120, 100);
    logic->targetVisible = 1;
    int seen[5] = {};
    for (int burst = 0; burst < 200; ++burst) {
        // The shoot timer far off and no taunt: only the burst moves the state.
        logic_call.now = worldtest::gameTime;
        logic->nextShot = logic_call.now + 1000000;
        logic->nextTaunt = 0;
        logic->stance &= ~STATE_ENTER;
        logic->action = 0x80000005u;   // a burst begins: its first shot
        Enemy_BurstBehaviour(gunner, logic, SHOOTER_TICK);
        int shots = logic->action == 5 ? 1 : 0;
        // After each shot the shooter reports it; the next tick fires again
        // until the count is spent.
        for (int i = 0; i < 10 && logic->action == 5; ++i) {
            Enemy_BurstBehaviour(gunner, logic, SHOOTER_FIRED);
            Enemy_BurstBehaviour(gunner, logic, SHOOTER_TICK);
            shots += logic->action == 5 ? 1 : 0;
        }
        EXPECT_EQ(logic->action, 0x80000008u) << "burst " << burst;
        ASSERT_GE(shots, 1);
        ASSERT_LE(shots, 4);
        ++seen[shots];
        Enemy_BurstBehaviour(gunner, logic, SHOOTER_TICK);
        EXPECT_EQ(logic->action, 8u) << "resting";
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_GT(seen[n], 0) << n << " shots";
    // (first & 3) + 1 = 4 gives 3, so three shots come most often.
    EXPECT_GT(seen[3], seen[1]);
    EXPECT_GT(seen[3], seen[4]);
}

}  // namespace
