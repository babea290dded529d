// Shots: the per-frame hit list, bullets on walls and sky, the hit message.
#include "tests/game/CombatFixture.h"

using namespace combattest;

class ShotTest : public CombatFixture {};

// Seven pellets of one blast on one enemy become one hit message whose damage
// is the sum of the seven, with the averaged hit point.
TEST_F(ShotTest, SevenPelletsOnOneEnemyGiveOneSummedHitMessage)
{
    MakePlayer();
    Actor* enemy = MakeEnemy(0, 5.0f, 8.0f);
    float sum = 0.0f;
    for (int i = 0; i < 7; ++i) {
        ShotRequest r = Request(SHOT_BULLET, 1.0f + float(i) * 0.5f, 0, uint16_t(i % 2 ? 30 : 16384 - 30));
        sum += r.damage;
        EXPECT_EQ(Throw(&r, i == 0), 1);
    }
    ASSERT_EQ(Shot_GetHitCount(), 1);
    const ShotHitRecord* rec = Shot_GetHit(0);
    EXPECT_EQ(rec->hits, 7);
    EXPECT_EQ(rec->blood, 7);
    EXPECT_FLOAT_EQ(rec->shot.damage, sum);
    EXPECT_EQ(rec->target, enemy->netId);
    EXPECT_EQ(rec->attacker, player.actor->netId);
    Shot_Process();
    EXPECT_EQ(Shot_GetHitCount(), 0);
    std::vector<Hit> hits = TakeHits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].target, enemy->netId);
    EXPECT_EQ(hits[0].attacker, player.actor->netId);
    EXPECT_EQ(hits[0].shot.kind, SHOT_BULLET);
    EXPECT_FLOAT_EQ(hits[0].shot.damage, sum);
    EXPECT_FLOAT_EQ(hits[0].shot.mass, 1.0f);
    EXPECT_NEAR(hits[0].shot.collision.hitZ, 6.0f, 0.2f);   // averaged distance along the shot
    EXPECT_EQ(stats[1], 1u);
    ASSERT_EQ(Count("blood"), 1);
    EXPECT_EQ(effects[0].count, 7);
}

// Hits of different kinds on one target stay apart; two targets get two messages.
TEST_F(ShotTest, HitsAreKeyedByTargetAndKind)
{
    MakePlayer();
    Actor* a = MakeEnemy(0, 3.0f, 8.0f);
    Actor* b = MakeEnemy(0, 7.0f, 8.0f);
    ShotRequest r = Request(SHOT_BULLET, 2.0f, 0, 0);
    r.origin[0] = 3.0f;
    Throw(&r, 1);
    r = Request(SHOT_BULLET, 2.0f, 0, 0);
    r.origin[0] = 7.0f;
    Throw(&r, 1);
    ShotRequest blast{};
    blast.kind = SHOT_BLAST;
    blast.damage = 5.0f;
    shot_AddHit(0, a->netId, &blast);
    EXPECT_EQ(Shot_GetHitCount(), 3);
    Shot_Process();
    std::vector<Hit> hits = TakeHits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].target, a->netId);
    EXPECT_EQ(hits[1].target, b->netId);
    EXPECT_EQ(hits[2].shot.kind, SHOT_BLAST);
}

// A melee probe adds three blood splashes from 3.0 damage on; hits on a
// player never bleed here.
TEST_F(ShotTest, MeleeBloodThresholdAndNoBloodOnPlayers)
{
    struct Case {
        float damage;
        uint32_t cls;
        int blood;
    } cases[] = {{2.9f, LC_BADGUY, 0}, {3.0f, LC_BADGUY, 3}, {9.0f, LC_PLAYER, 0}};
    MakePlayer();
    for (const Case& c : cases) {
        Actor* t = MakeEnemy(0, 5.0f, 4.0f, c.cls);
        ShotRequest r = Request(SHOT_TRACE, c.damage, 0, 0, 5.0f);
        EXPECT_EQ(Throw(&r, 0), 1);
        ASSERT_EQ(Shot_GetHitCount(), 1);
        EXPECT_EQ(Shot_GetHit(0)->blood, c.blood) << c.damage;
        Shot_Process();
        TakeHits();
        actor_Destroy(t);
    }
}

// Bullets on a wall leave dust for the first five impacts of a frame and a
// hole for every one; the next frame counts again.
TEST_F(ShotTest, WallImpactsMakeAtMostFiveDustPuffsAFrameButEveryHole)
{
    MakePlayer();
    for (int i = 0; i < 8; ++i) {
        ShotRequest r = Request(SHOT_BULLET, 1.0f, 0, uint16_t(i * 20));
        EXPECT_EQ(Throw(&r, i == 0), 1);
    }
    EXPECT_EQ(Count("dust"), 5);
    EXPECT_EQ(Count("hole"), 8);
    EXPECT_EQ(effects[0].count, 1);   // the first pellet's puff ricochets
    EXPECT_EQ(effects[2].count, -1);
    // The impact stands off the wall, inside the room.
    EXPECT_LT(effects[0].pos[2], 10.0f);
    EXPECT_GT(effects[0].pos[2], 9.8f);
    Shot_Process();
    effects.clear();
    ShotRequest r = Request(SHOT_BULLET, 1.0f, 0, 0);
    Throw(&r, 0);
    EXPECT_EQ(Count("dust"), 1);
}

// Where a bullet ends decides what it leaves.
TEST_F(ShotTest, WhatABulletLeavesByWhereItStrikes)
{
    struct Case {
        const char* name;
        uint32_t sectorFlags;
        uint32_t wallFlags;
        uint16_t pitch;
        int dust, holes;
    } cases[] = {
        {"wall", 0, 0, 0, 1, 1},
        {"wall without holes", 0, 0x40, 0, 1, 0},
        {"sector without wall holes", 0x4, 0, 0, 1, 0},
        {"ceiling", 0, 0, 2200, 1, 1},
        {"open sky", 0x1, 0, 2200, 0, 0},
        {"floor", 0, 0, 16384 - 2200, 1, 1},
        {"floor without holes", 0x40, 0, 16384 - 2200, 1, 0},
    };
    MakePlayer();
    for (const Case& c : cases) {
        effects.clear();
        S(0)->flags1 = c.sectorFlags;
        for (int w = 0; w < S(0)->wallCount; ++w)
            S(0)->walls[w].flags1 = c.wallFlags;
        ShotRequest r = Request(SHOT_BULLET, 1.0f, c.pitch, 0, 40.0f);
        EXPECT_EQ(Throw(&r, 1), 1) << c.name;
        EXPECT_EQ(Count("dust"), c.dust) << c.name;
        EXPECT_EQ(Count("hole"), c.holes) << c.name;
        Shot_Process();
    }
}

// A shot that hits nothing answers 0; a request without effects leaves nothing.
TEST_F(ShotTest, MissAndNoEffects)
{
    MakePlayer();
    ShotRequest r = Request(SHOT_BULLET, 1.0f, 0, 0, 3.0f);
    EXPECT_EQ(Throw(&r, 1), 0);
    r = Request(SHOT_BULLET, 1.0f, 0, 0);
    r.effects = 0;
    EXPECT_EQ(Throw(&r, 1), 1);
    EXPECT_TRUE(effects.empty());
}

// In a team network game without team damage a shot on a team-mate is lost.
TEST_F(ShotTest, TeamMatesAreSparedInTeamGamesOnly)
{
    MakePlayer();
    player.actor->logicClass |= 2;
    Actor* mate = MakeEnemy(0, 5.0f, 8.0f, LC_PLAYER | 2);
    (void)mate;
    for (int type : {1, 5}) {
        ShotHooks h = *Shot_GetHooks();
        static int gameType;
        gameType = type;
        h.gameType = [] { return gameType; };
        Shot_SetHooks(&h);
        ShotRequest r = Request(SHOT_BULLET, 1.0f, 0, 0);
        EXPECT_EQ(Throw(&r, 1), type == 1 ? 1 : 0);
        EXPECT_EQ(Shot_GetHitCount(), type == 1 ? 1 : 0);
        Shot_Process();
        TakeHits();
    }
}

// The push of a received hit.
TEST_F(ShotTest, ImpulseOfAHit)
{
    ShotRequest r{};
    r.mass = 2.0f;
    r.rate = 10.0f;
    r.yaw = 4096;   // along +x
    r.pitch = 0;
    float v[3];
    Shot_ComputeImpulse(&r, 4.0f, 1.0f, v);
    EXPECT_NEAR(v[0], 5.0f, 1e-3f);
    EXPECT_NEAR(v[1], 0.0f, 1e-3f);
    EXPECT_NEAR(v[2], 0.0f, 1e-3f);
}

// The module's saved section is exactly its 12-byte header.
TEST_F(ShotTest, SavedSectionsAreTwelveBytes)
{
    struct Case {
        int (*save)(SaveTransferFunc);
        int (*restore)(SaveTransferFunc);
        const char* tag;
    } cases[] = {{Shot_SysSave, Shot_SysRestore, "ShoB"}, {Weapon_SysSave, Weapon_SysRestore, "WpnB"}};
    for (auto [save, restore, tag] : cases) {
        worldtest::BeginSave();
        EXPECT_EQ(save(worldtest::Transfer), 0);
        ASSERT_EQ(worldtest::stream.size(), 12u);
        EXPECT_EQ(std::memcmp(worldtest::stream.data(), tag, 4), 0);
        worldtest::BeginRestore();
        EXPECT_EQ(restore(worldtest::Transfer), 0);
        worldtest::stream[4] = 2;
        worldtest::BeginRestore();
        EXPECT_EQ(restore(worldtest::Transfer), 1);
    }
}
