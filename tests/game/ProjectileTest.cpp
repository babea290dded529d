// Projectiles and explosions: the lit stick, blast damage in line of sight
// with falloff, wall events, save and restore in flight, close order.
#include "tests/game/CombatFixture.h"
#include "world/Trigger.h"

using namespace combattest;

class ProjectileTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        Item("pdynam", "NULL", "NULL",
             {"FLOAT RADIUS 20", "FLOAT WALL_RADIUS 12", "FLOAT DAMAGE 10", "FLOAT MASS 2", "FLOAT RATE 8",
              "FLOAT COLLIDE_RADIUS 0.3", "FLOAT THROW_PITCH 20", "INT LIFE 4000", "INT ALLOW_BOUNCE 1"});
    }
    // A lit stick made in the player's hand.
    Actor* Light(int32_t kind = SHOT_EXPLOSIVE)
    {
        WeaponModeParams p{};
        p.rate = 20.0f;
        p.damage = 1.0f;
        ShotRequest r;
        Weapon_BuildActorShot(&r, player.actor, &p, kind);
        r.projectile = shot_LoadProjectile("pdynam");
        Actor* held = nullptr;
        uint32_t saved = player.actor->flags;
        player.actor->flags |= ACTOR_NO_COLLIDE;
        Shot_ThrowProjectile(&r, &held, 0);
        player.actor->flags = saved;
        return held;
    }
    float Speed(const Actor* a)
    {
        return std::sqrt(a->vel[0] * a->vel[0] + a->vel[1] * a->vel[1] + a->vel[2] * a->vel[2]);
    }
};

// A lit stick is held (invisible, not colliding) until thrown; thrown, it
// bounces, comes to rest, and when its fuse burns out it explodes: enemies it
// can see take damage that falls off with distance, a wall with a shatter
// trigger within reach shatters, and the projectile goes.
TEST_F(ProjectileTest, LitStickBouncesRestsExplodesDamagesAndShatters)
{
    MakePlayer(2.0f, 2.0f);
    Actor* near = MakeEnemy(0, 8.0f, 8.0f);
    Actor* ghost = MakeEnemy(0, 8.0f, 2.0f);
    ghost->flags |= ACTOR_NO_COLLIDE;
    Wall* glass = &S(1)->walls[WORLDBUILD_BOX_NORTH];
    glass->flags1 |= WALL_F1_SHATTER;
    Trigger_Create(TRIGGER_KIND_SHATTER, glass);
    Actor* stick = Light();
    ASSERT_NE(stick, nullptr);
    ProjectileState* s = Shot_GetProjectileState(stick);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->held);
    EXPECT_TRUE(stick->flags & ACTOR_NO_COLLIDE);
    EXPECT_FALSE(stick->flags & ACTOR_VISIBLE);
    EXPECT_EQ(s->fuseEnd, worldtest::gameTime + 4000);
    player.actor->yaw = 2048;   // toward +x +z
    Shot_ReleaseProjectile(stick, player.actor, 1.0f);
    EXPECT_FALSE(s->held);
    EXPECT_NEAR(Speed(stick), 20.0f, 0.01f);
    EXPECT_GT(stick->vel[1], 0.0f);
    bool rested = false;
    for (int i = 0; i < 100 && !s->explode; ++i) {
        Tick(1);
        rested = rested || (stick->flags & ACTOR_AUTO_VELOCITY);
    }
    EXPECT_TRUE(s->bounced);
    EXPECT_TRUE(rested);
    EXPECT_FALSE(s->explode);   // the fuse still burns
    Tick(100);
    ASSERT_TRUE(s->explode);
    const float P[3] = {stick->pos[0], stick->pos[1], stick->pos[2]};
    Shot_Process();   // the explosion step
    EXPECT_FALSE(Actor_IsValid(stick) && stick->logicData == s);
    std::vector<Hit> hits = TakeHits();
    EXPECT_FALSE(glass->flags1 & WALL_F1_SHATTER);
    std::vector<Hit> onNear;
    for (const Hit& h : hits)
        if (h.target == near->netId)
            onNear.push_back(h);
    for (const Hit& h : hits)
        EXPECT_NE(h.target, ghost->netId);
    ASSERT_EQ(onNear.size(), 1u);
    float dx = near->pos[0] - P[0], dy = near->pos[1] + 2.5f - P[1], dz = near->pos[2] - P[2];
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_EQ(onNear[0].shot.kind, SHOT_BLAST);
    EXPECT_NEAR(onNear[0].shot.damage, 10.0f * Shot_BlastFalloff(20.0f, d), 1e-3f);
    // The player who threw it is hurt too.
    bool playerHit = false;
    for (const Hit& h : hits)
        playerHit = playerHit || h.target == player.actor->netId;
    EXPECT_TRUE(playerHit);
}

// The blast's falloff: full within a quarter of the radius, the square of
// the remaining fraction beyond, nothing from the radius on (also above or
// below the blast, where the plan distance alone would let a target in).
TEST_F(ProjectileTest, BlastFalloff)
{
    struct Case {
        float d, f;
    } cases[] = {{0.0f, 1.0f}, {4.9f, 1.0f}, {10.0f, (0.5f / 0.75f) * (0.5f / 0.75f)}, {20.0f, 0.0f},
                 {40.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(Shot_BlastFalloff(20.0f, c.d), c.f, 1e-4f) << c.d;
}

// A target the blast cannot see takes nothing: two rooms side by side
// without an opening.
TEST_F(ProjectileTest, NoDamageWithoutLineOfSight)
{
    WorldBuild* b = WorldBuild_New(2);
    WorldBuild_AddBox(b, 0, 0, 10, 10, 0, 10);
    WorldBuild_AddBox(b, 10, 0, 20, 10, 0, 10);
    WorldBuild_Finish(b);
    UseLevel(b);
    MakePlayer(2.0f, 5.0f);
    Actor* seen = MakeEnemy(0, 8.0f, 5.0f);
    Actor* hidden = MakeEnemy(1, 12.0f, 5.0f);
    Actor* stick = Light();
    ASSERT_NE(stick, nullptr);
    Actor_SetPosition(stick, 9.0f, 0.0f, 5.0f, S(0));
    Shot_ReleaseProjectile(stick, player.actor, 0.0f);
    Shot_GetProjectileState(stick)->explode = 1;
    Shot_Process();
    std::vector<Hit> hits = TakeHits();
    bool sawSeen = false;
    for (const Hit& h : hits) {
        EXPECT_NE(h.target, hidden->netId);
        sawSeen = sawSeen || h.target == seen->netId;
    }
    EXPECT_TRUE(sawSeen);
}

// Two projectiles marked in one frame explode in two successive frames.
TEST_F(ProjectileTest, OneExplosionPerFrame)
{
    MakePlayer();
    Actor* a = Light();
    Actor* b = Light();
    Shot_GetProjectileState(a)->explode = 1;
    Shot_GetProjectileState(b)->explode = 1;
    Shot_Process();
    EXPECT_EQ(Shot_GetProjectileState(a), nullptr);
    EXPECT_NE(Shot_GetProjectileState(b), nullptr);
    Shot_Process();
    EXPECT_EQ(Shot_GetProjectileState(b), nullptr);
}

// Under water: bubbles instead of the sprite; a blast without a descriptor
// (a name from another machine) keeps its bubbles at the centre.
TEST_F(ProjectileTest, UnderWaterExplosionBubbles)
{
    MakePlayer();
    S(0)->flags1 |= 0x80;
    const float P[3] = {5.0f, 3.0f, 5.0f};
    Shot_ShowExplosion("pdynam", S(0), P);
    int n = Count("bubble");
    EXPECT_GE(n, 32);
    EXPECT_LE(n, 47);
    effects.clear();
    // No descriptor (a name from another machine) or a tiny radius: the
    // bubbles stay at the centre.
    Item("ptiny", "NULL", "NULL", {"FLOAT RADIUS 5"});
    for (const char* name : {"nosuch", "ptiny"}) {
        effects.clear();
        Shot_ShowExplosion(name, S(0), P);
        ASSERT_GE(Count("bubble"), 32) << name;
        for (const Effect& e : effects) {
            if (e.what == "bubble") {
                EXPECT_FLOAT_EQ(e.pos[0], 5.0f);
            }
        }
    }
    // Names are reduced to their base name; an unknown one is not cached.
    EXPECT_EQ(shot_LoadProjectile("../pdynam"), shot_LoadProjectile("pdynam"));
    EXPECT_EQ(shot_LoadProjectile(""), nullptr);
    EXPECT_STREQ(shot_LoadProjectile("nosuch")->fileName, "");
}

// A projectile in flight is saved by its actor's logic and read back into a
// new state: kind, fuse, thrower, damage, mass and definition.
TEST_F(ProjectileTest, SaveAndRestoreInFlight)
{
    MakePlayer();
    Actor* stick = Light();
    ProjectileState* s = Shot_GetProjectileState(stick);
    s->request.damage = 3.5f;
    Shot_ReleaseProjectile(stick, player.actor, 1.0f);
    Tick(3);
    worldtest::BeginSave();
    CmmEng_CallFunc(stick->logicFunc, 4, reinterpret_cast<intptr_t>(stick), intptr_t(LOGIC_MSG_SAVE),
                    reinterpret_cast<intptr_t>(s), reinterpret_cast<intptr_t>(worldtest::Transfer));
    ProjectileState before = *s;
    EXPECT_EQ(worldtest::stream.size(), 4u + 2 + 4 + 4 + 4 + 4 + 2 + 1 + std::strlen("PDYNAM.itm"));
    // A fresh actor reads it.
    Actor* copy = Place(0, stick->pos[0], stick->pos[1], stick->pos[2]);
    Actor_SetLogic(copy, "shot_ExpProjectileDispatch", nullptr);
    worldtest::BeginRestore();
    CmmEng_CallFunc("shot_ExpProjectileDispatch", 4, reinterpret_cast<intptr_t>(copy), intptr_t(LOGIC_MSG_RESTORE),
                    intptr_t(0), reinterpret_cast<intptr_t>(worldtest::Transfer));
    ProjectileState* r = Shot_GetProjectileState(copy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, SHOT_EXPLOSIVE);
    EXPECT_EQ(r->held, 0);
    EXPECT_EQ(r->fuseEnd, before.fuseEnd);
    EXPECT_EQ(r->request.shooter, player.actor);
    EXPECT_FLOAT_EQ(r->request.damage, 3.5f);
    EXPECT_EQ(r->def, before.def);
    // The restored stick burns on and explodes.
    Tick(200);
    EXPECT_TRUE(r->explode);
    // A cut stream is refused and leaves the actor without logic.
    worldtest::stream.resize(5);
    Actor* bad = Place(0, 1, 1, 1);
    Actor_SetLogic(bad, "shot_ExpProjectileDispatch", nullptr);
    worldtest::BeginRestore();
    CmmEng_CallFunc("shot_ExpProjectileDispatch", 4, reinterpret_cast<intptr_t>(bad), intptr_t(LOGIC_MSG_RESTORE),
                    intptr_t(0), reinterpret_cast<intptr_t>(worldtest::Transfer));
    EXPECT_EQ(Shot_GetProjectileState(bad), nullptr);
    EXPECT_EQ(bad->logicFunc[0], 0);
}

// A damaging hit message on a projectile with an explosion sprite marks it,
// credited to the message's source; an unlit stick has no fuse.
TEST_F(ProjectileTest, ShotProjectileExplodesOnlyWithAnExplosion)
{
    MakePlayer();
    Actor* stick = Light(SHOT_THROWN);
    ASSERT_NE(stick, nullptr);
    ProjectileState* s = Shot_GetProjectileState(stick);
    EXPECT_STREQ(stick->logicFunc, "shot_ProjectileDispatch");
    NetMsgShotHit hit{};
    hit.word0 = SHOT_BULLET;
    float dmg = 4.0f;
    std::memcpy(&hit.word2, &dmg, 4);
    const float point[3] = {0, 0, 0};
    NetMessage* m = NetMsg_MakeDbmShot(&hit, point, 0, 0);
    NetMsg_SetSource(m->bytes, 0x1803);
    CmmEng_CallFunc(stick->logicFunc, 3, reinterpret_cast<intptr_t>(stick), intptr_t(LOGIC_MSG_NETWORK),
                    reinterpret_cast<intptr_t>(m->bytes));
    EXPECT_FALSE(s->explode);   // no explosion sprite in its descriptor
    const_cast<ProjectileDef*>(s->def)->explosion = 1;
    CmmEng_CallFunc(stick->logicFunc, 3, reinterpret_cast<intptr_t>(stick), intptr_t(LOGIC_MSG_NETWORK),
                    reinterpret_cast<intptr_t>(m->bytes));
    EXPECT_TRUE(s->explode);
    const_cast<ProjectileDef*>(s->def)->explosion = 0;
}

// Closing the level detaches the projectiles first: the actor module's own
// close later destroys the actors without touching the freed states.
TEST_F(ProjectileTest, CloseOrderLeavesNoDanglingStates)
{
    MakePlayer();
    Actor* stick = Light();
    ASSERT_NE(stick, nullptr);
    Weapon_GetMachine()->heldProjectile = stick;
    Shot_SysClose();
    EXPECT_EQ(stick->logicFunc[0], 0);
    EXPECT_EQ(stick->logicData, nullptr);
    Weapon_SysClose();
    EXPECT_EQ(Weapon_GetMachine()->heldProjectile, nullptr);
    Actor_SysClose();   // destroys the actors; nothing reaches the freed lists
    ASSERT_EQ(Actor_SysOpen(), 0);
    ASSERT_EQ(Shot_SysOpen(), 0);
    ASSERT_EQ(Weapon_SysOpen(), 0);
    player.actor = nullptr;
    // The first throw of the next level reads its descriptor again.
    EXPECT_NE(shot_LoadProjectile("pdynam"), nullptr);
}
