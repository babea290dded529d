// Enemies in a test level: descriptors and difficulty, sight, the fire
// throttle, hits, death with its drop and corpse, the kill count, and the
// state stack through a save and restore in the middle of an action.
#include "tests/game/GameFixture.h"

#include <strings.h>

#include "game/LogicPrivate.h"
#include "tools/WorldBuild.h"

using namespace gametest;
using worldtest::gameTime;

namespace {

class EnemyTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // A long hall (0..100 x 0..40) with a second one behind it, joined,
        // and a closed room (sector 2) that nothing sees into.
        WorldBuild* b = WorldBuild_New(3);
        WorldBuild_AddBox(b, 0, 0, 100, 40, 0, 20);
        WorldBuild_AddBox(b, 100, 0, 200, 40, 0, 20);
        WorldBuild_AddBox(b, 0, 100, 40, 140, 0, 20);
        WorldBuild_JoinAll(b);
        WorldBuild_Finish(b);
        UseLevel(b);
        PutItem("bgy", "BGY_New", "enemy.nwx", {"FLOAT HEALTH 4.0", "STR DROP_ITEM gdrop1.itm"});
        PutItem("gdrop1", "Inv_GroundObject", "thing.nwx", {"STR PICKUP iammo", "INT COUNT 5"});
    }

    Actor* Enemy(float x, float z, uint16_t yaw, const char* item = "bgy")
    {
        Actor* a = CreateObject(item, S(x >= 100.0f ? 1 : 0), x, 0.0f, z);
        EXPECT_NE(a, nullptr);
        if (a) {
            a->yaw = yaw;
            LogicOf(a)->yaw = yaw;
        }
        return a;
    }

    // A hit of one point at the body's middle, off the centre line (location factor 1).
    static EnemyHit Hit(Actor* shooter, float damage = 1.0f)
    {
        EnemyHit h{};
        h.kind = 1;
        h.damage = damage;
        h.offset = 0.3f;
        h.height = 3.0f;
        h.shooter = shooter;
        return h;
    }

    // Lets the hit reaction end: the hit chor's end, then a tick pops the state.
    void EndReaction(Actor* a)
    {
        Advance(20);
        Tick(a);   // the reaction starts its chor
        Call(a, 99);
        Advance(20);
        Tick(a);
    }
};

TEST_F(EnemyTest, KindCopyIsScaledOnceByDifficulty)
{
    struct Case {
        uint32_t difficulty;
        float health;
        int32_t aggressiveness;
        uint32_t shootTimer;
    } cases[] = {
        {0x100000, 4.0f, 2, 4000},
        {0x200000, 3.0f, 5, 4000},
        {0x400000, 4.0f, 7, 1000},
        {0x800000, 4.0f, 8, 3000},
    };
    PutItem("bold", "BGY_New", "enemy.nwx", {"FLOAT HEALTH 4.0", "INT AGGRESSIVENESS 7"});
    for (const Case& c : cases) {
        Logic_SysClose();
        ASSERT_EQ(Logic_SysOpen(), 0);
        difficulty = c.difficulty;
        Actor* a = Enemy(10, 10, 0, "bold");
        Actor* b = Enemy(20, 10, 0, "bold");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(LogicOf(a)->kind, LogicOf(b)->kind) << "one copy per descriptor";
        EXPECT_FLOAT_EQ(LogicOf(b)->kind->health, c.health) << std::hex << c.difficulty;
        EXPECT_FLOAT_EQ(LogicOf(b)->health, c.health);
        EXPECT_EQ(LogicOf(b)->kind->aggressiveness, c.aggressiveness);
        EXPECT_EQ(LogicOf(b)->kind->shootTimer, c.shootTimer);
        EXPECT_NE(LogicOf(b)->kind, &BGYStatic);
        EXPECT_FLOAT_EQ(BGYStatic.health, 2.0f) << "the template stays";
        actor_Destroy(a);
        actor_Destroy(b);
    }
    EXPECT_FLOAT_EQ(Logic_GetLevelTotal(), 2.0f);
}

TEST_F(EnemyTest, InheritAppliesTheDeepestFirstAndACycleIsRefused)
{
    PutItem("base", "BGY_New", "enemy.nwx", {"FLOAT HEALTH 9.0", "FLOAT WALK_SPEED 3.0", "STR WEAPON shotgun"});
    PutItem("mid", "BGY_New", "enemy.nwx", {"STR INHERIT base", "FLOAT HEALTH 5.0"});
    PutItem("top", "BGY_New", "enemy.nwx", {"STR INHERIT mid", "FLOAT RUN_SPEED 20.0"});
    PutItem("loopa", "BGY_New", "enemy.nwx", {"STR INHERIT loopb", "FLOAT HEALTH 7.0"});
    PutItem("loopb", "BGY_New", "enemy.nwx", {"STR INHERIT loopa", "FLOAT WALK_SPEED 2.0"});
    difficulty = 0x400000;   // walk and run x1.2, health x1.0
    Actor* top = Enemy(10, 10, 0, "top");
    ASSERT_NE(top, nullptr);
    const EnemyKind* k = LogicOf(top)->kind;
    EXPECT_FLOAT_EQ(k->health, 5.0f);
    EXPECT_FLOAT_EQ(k->walkSpeed, 3.0f * 1.2f) << "inherited, scaled once";
    EXPECT_FLOAT_EQ(k->runSpeed, 20.0f * 1.2f);
    EXPECT_EQ(k->weaponSlot, ENEMY_SLOT_SHOTGUN);
    Actor* loop = Enemy(20, 10, 0, "loopa");
    ASSERT_NE(loop, nullptr) << "a cycle ends instead of recursing";
    EXPECT_FLOAT_EQ(LogicOf(loop)->kind->health, 7.0f);
    EXPECT_FLOAT_EQ(LogicOf(loop)->kind->walkSpeed, 2.0f * 1.2f);
    // Caught where loopb names loopa again, before loopa is read a second time.
    std::string log = worldtest::printed;
    for (char& ch : log)
        ch = char(tolower(uint8_t(ch)));
    EXPECT_NE(log.find("inherit of <loopa.itm> comes back to itself"), std::string::npos) << log;
    EXPECT_EQ(log.find("inherit of <loopb.itm>"), std::string::npos) << log;
}

TEST_F(EnemyTest, NoticesThePlayerOnlyInsideItsFieldOfViewRangeAndLight)
{
    PutItem("myope", "BGY_New", "enemy.nwx", {"FLOAT FOV_DIST 30.0"});
    struct Case {
        const char* name;
        const char* item;
        float ex, ez;
        uint16_t yaw;
        int playerSector;
        float px, pz;
        int32_t light;
        bool noticed;
    } cases[] = {
        {"in front", "bgy", 20, 20, 4096, 0, 60, 20, 31, true},
        {"other hall", "bgy", 60, 20, 4096, 1, 150, 20, 31, true},
        {"behind", "bgy", 60, 20, 4096, 0, 10, 20, 31, false},
        {"beyond range", "myope", 20, 20, 4096, 0, 60, 20, 31, false},
        {"within range", "myope", 20, 20, 4096, 0, 40, 20, 31, true},
        {"in the dark", "bgy", 20, 20, 4096, 0, 60, 20, 0, false},
        {"dark but close", "bgy", 20, 20, 4096, 0, 24, 20, 0, true},
        {"closed room", "bgy", 20, 20, 0, 2, 20, 120, 31, false},
    };
    for (const Case& c : cases) {
        S(0)->light = S(1)->light = S(2)->light = c.light;
        Actor* p = MakePlayer(c.playerSector, c.px, c.pz);
        Actor* e = Enemy(c.ex, c.ez, c.yaw, c.item);
        ASSERT_TRUE(p && e);
        Advance(100);
        Tick(e);
        EnemyLogic* l = LogicOf(e);
        EXPECT_EQ(l->targetVisible != 0, c.noticed) << c.name;
        EXPECT_EQ(l->stance == (STANCE_FIGHT | STATE_ENTER), c.noticed) << c.name;
        if (c.noticed) {
            EXPECT_EQ(l->target, p) << c.name;
        }
        actor_Destroy(e);
        Player_SetCurrent(nullptr);
        Player_Free(playerRecord);
        playerRecord = nullptr;
        actor_Destroy(p);
    }
}

TEST_F(EnemyTest, AllEnemiesTogetherFireNoFasterThanTheThrottle)
{
    Actor* p = MakePlayer(0, 60, 20);
    Actor* a = Enemy(20, 20, 4096);
    Actor* b = Enemy(20, 30, 4096);
    ASSERT_TRUE(p && a && b);
    Advance(100);
    Tick(a);
    Tick(b);
    ASSERT_EQ(LogicOf(a)->target, p);
    ASSERT_EQ(LogicOf(b)->target, p);
    // The firing frame of the shooting chor at these times (ms after the first).
    struct Step {
        Actor* who;
        uint32_t at;
        bool fires;
    } steps[] = {{a, 0, true},  {a, 20, false}, {b, 40, false}, {b, 51, true},
                 {a, 70, false}, {a, 102, true}, {b, 103, false}};
    uint32_t start = gameTime + 1000;
    for (const Step& s : steps) {
        gameTime = start + s.at;
        Tick(s.who);   // the tick sets the time the firing frame sees
        size_t before = fired.size();
        Call(s.who, LOGIC_MSG_FIRE);
        EXPECT_EQ(fired.size() - before, s.fires ? 1u : 0u) << "at " << s.at;
    }
    // The shots leave toward the player.
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired[0].damage, LogicOf(a)->kind->damage);
}

TEST_F(EnemyTest, FightingEnemyShootsThroughItsCostumeAndKeepsTheThrottle)
{
    Actor* p = MakePlayer(0, 50, 20);
    Actor* e = Enemy(20, 20, 4096);
    ASSERT_TRUE(p && e);
    for (int frame = 0; frame < 1500; ++frame) {   // 30 s at 20 ms
        Advance(20);
        Wax_Tick();
        Actor_ProcessAll();
        ASSERT_TRUE(Actor_IsValid(e));
    }
    ASSERT_FALSE(fired.empty()) << "an enemy that sees the player fires";
    for (size_t i = 1; i < fired.size(); ++i)
        EXPECT_GE(fired[i].time - fired[i - 1].time, 50u);
    EXPECT_EQ(LogicOf(e)->stance & ~STATE_ENTER, STANCE_FIGHT);
}

TEST_F(EnemyTest, DiesWhenItsScaledHealthIsUsedUpDropsItsItemAndBecomesACorpse)
{
    struct Case {
        uint32_t difficulty;
        int hitsToDie;
    } cases[] = {{0x200000, 3}, {0x400000, 4}};
    for (const Case& c : cases) {
        Logic_SysClose();
        ASSERT_EQ(Logic_SysOpen(), 0);
        difficulty = c.difficulty;
        created.clear();
        corpses.clear();
        stats.clear();
        Actor* p = MakePlayer(1, 150, 20);   // farther than 7: no close-range factor
        Actor* e = Enemy(20, 20, 4096);
        ASSERT_TRUE(p && e);
        created.clear();
        Advance(100);
        Tick(e);
        int hits = 0;
        while (LogicOf(e)->stance != (STANCE_DEAD | STATE_ENTER) && hits < 10) {
            EnemyHit h = Hit(p);
            Logic_TakeHit(e, LogicOf(e), &h);
            ++hits;
            if (LogicOf(e)->stance != (STANCE_DEAD | STATE_ENTER))
                EndReaction(e);
        }
        EXPECT_EQ(hits, c.hitsToDie) << std::hex << c.difficulty;
        EXPECT_TRUE(e->flags & ACTOR_NO_COLLIDE);
        // A second fatal hit on the dead body changes nothing.
        float health = LogicOf(e)->health;
        EnemyHit again = Hit(p, 5.0f);
        Logic_TakeHit(e, LogicOf(e), &again);
        EXPECT_EQ(LogicOf(e)->health, health);
        // The death chor runs to its end, the body rests: the drop, the corpse, the count.
        Advance(20);
        EXPECT_EQ(Tick(e), 0);
        Call(e, 99);
        Advance(20);
        EXPECT_EQ(Tick(e), 1) << "the body at rest goes";
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(strcasecmp(created[0].item.c_str(), "gdrop1.itm"), 0) << created[0].item;
        EXPECT_EQ(created[0].mode, 99) << "the drop's name decides its representation";
        EXPECT_NE(created[0].actor, nullptr);
        ASSERT_EQ(corpses.size(), 1u);
        EXPECT_EQ(corpses[0], e);
        EXPECT_FLOAT_EQ(Logic_GetKilled(), 1.0f);
        int kills = 0, wounds = 0;
        for (auto& s : stats)
            (s.first == 2 ? kills : wounds) += s.second;
        EXPECT_EQ(kills, 1);
        EXPECT_EQ(wounds, c.hitsToDie - 1);
        actor_Destroy(e);
        Player_SetCurrent(nullptr);
        Player_Free(playerRecord);
        playerRecord = nullptr;
        actor_Destroy(p);
        for (auto& cr : created)
            if (cr.actor && Actor_IsValid(cr.actor))
                actor_Destroy(cr.actor);
    }
}

TEST_F(EnemyTest, HealthLostWhileAStateIsPushedComesBackWhenItPops)
{
    Actor* p = MakePlayer(1, 150, 20);
    Actor* e = Enemy(20, 20, 4096);
    ASSERT_TRUE(p && e);
    Advance(100);
    Tick(e);
    EnemyLogic* l = LogicOf(e);
    float start = l->health;
    EnemyHit h = Hit(p);
    Logic_TakeHit(e, l, &h);   // pushed after the damage: the reaction keeps it
    EXPECT_EQ(l->stance, STANCE_HIT | STATE_ENTER);
    EXPECT_EQ(Logic_StackDepth(l), 1u);
    Logic_TakeHit(e, l, &h);   // during the reaction: undone by the pop
    EXPECT_FLOAT_EQ(l->health, start - 2.0f);
    EndReaction(e);
    EXPECT_EQ(Logic_StackDepth(l), 0u);
    EXPECT_FLOAT_EQ(l->health, start - 1.0f);
}

TEST_F(EnemyTest, SaveAndRestoreDuringAnActionKeepTheStateStack)
{
    Actor* p = MakePlayer(0, 60, 20);
    Actor* e = Enemy(20, 20, 4096);
    ASSERT_TRUE(p && e);
    EnemyLogic* l = LogicOf(e);
    Advance(100);
    Tick(e);
    // The shooting opportunity is due: the decision is interrupted by a shooting action.
    for (int i = 0; i < 5 && (l->action & ~STATE_ENTER) != ACTION_SHOOT; ++i) {
        l->nextShot = gameTime;
        Advance(20);
        Tick(e);
    }
    ASSERT_EQ(l->action & ~STATE_ENTER, ACTION_SHOOT);
    // One more level: a hit reaction on top of the shooting.
    EnemyHit h = Hit(p);
    Logic_TakeHit(e, l, &h);
    ASSERT_EQ(Logic_StackDepth(l), 2u);
    EnemyLogic before = *l;
    uint32_t innerAction = l->stateStack->action, outerAction = l->stateStack->stateStack->action;
    float innerHealth = l->stateStack->health;

    worldtest::BeginSave();
    ASSERT_EQ(Call(e, LOGIC_MSG_SAVE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    // An actor with the costume, as the actor module restores it, whose logic is then restored.
    Actor* copy = Enemy(20, 20, 4096);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(Call(copy, LOGIC_MSG_FREE), 0);
    ASSERT_EQ(Actor_SetLogic(copy, "BGY_New", nullptr), 0);
    worldtest::BeginRestore();
    ASSERT_EQ(Call(copy, LOGIC_MSG_RESTORE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    EXPECT_EQ(worldtest::readAt, worldtest::stream.size()) << "the restore reads what the save wrote";
    EnemyLogic* r = LogicOf(copy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stance, before.stance);
    EXPECT_EQ(r->action, before.action);
    EXPECT_EQ(r->target, p);
    EXPECT_EQ(r->kind, before.kind) << "the kind is found again by its name";
    EXPECT_FLOAT_EQ(r->health, before.health);
    ASSERT_EQ(Logic_StackDepth(r), 2u);
    EXPECT_EQ(r->stateStack->action, innerAction);
    EXPECT_FLOAT_EQ(r->stateStack->health, innerHealth);
    EXPECT_EQ(r->stateStack->stateStack->action, outerAction);
    // The restored enemy goes on: the reaction pops back into the shooting.
    EndReaction(copy);
    EXPECT_EQ(Logic_StackDepth(r), 1u);
    EXPECT_EQ(r->action & ~STATE_ENTER, ACTION_SHOOT);
}

TEST_F(EnemyTest, ARestoreOfABrokenStreamFailsWithoutLeaks)
{
    Actor* e = Enemy(20, 20, 4096);
    ASSERT_NE(e, nullptr);
    worldtest::BeginSave();
    ASSERT_EQ(Call(e, LOGIC_MSG_SAVE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    std::vector<uint8_t> whole = worldtest::stream;
    // Every cut of the stream fails cleanly; a pushed-state count no game has is refused.
    for (size_t cut : {size_t(0), size_t(3), whole.size() / 2, whole.size() - 1}) {
        worldtest::stream.assign(whole.begin(), whole.begin() + long(cut));
        Actor* copy = Place(0, 20, 0, 20);
        ASSERT_EQ(Actor_SetLogic(copy, "BGY_New", nullptr), 0);
        worldtest::BeginRestore();
        EXPECT_EQ(Call(copy, LOGIC_MSG_RESTORE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 1) << cut;
        EXPECT_EQ(copy->logicData, nullptr);
        EXPECT_EQ(Tick(copy), 1) << "an enemy without its record goes";
        actor_Destroy(copy);
    }
}

// The level statistics count the enemies in the level as the level total
// does: each counted enemy made adds one, the kinds that are not counted and
// a generated one take theirs back.
TEST_F(EnemyTest, TheLevelsStatisticsCountTheEnemiesOfTheLevelTotal)
{
    static int32_t enemies;
    enemies = 0;
    Logic_hooks.addLevelStat = [](int32_t word, int32_t amount) {
        if (word == LOGIC_STAT_ENEMIES)
            enemies += amount;
    };
    PutItem("hen", "Chicken_New", "enemy.nwx", {});
    PutItem("law", "Marshal_New", "enemy.nwx", {});
    for (const char* item : {"bgy", "hen", "bgy", "law", "bgy"})
        ASSERT_NE(Enemy(20, 20, 0, item), nullptr) << item;
    EXPECT_EQ(enemies, 3);
    Actor* generated = Enemy(30, 20, 0);
    ASSERT_NE(generated, nullptr);
    Logic_UncountGenerated(generated);
    EXPECT_EQ(enemies, 3);
    EXPECT_FLOAT_EQ(Logic_GetLevelTotal(), 3.0f);
}

TEST_F(EnemyTest, DecisionTableColumnsAndRows)
{
    struct Case {
        float courage;
        int32_t aggressiveness;
        int32_t choice;
    } cases[] = {{0.0f, 0, 4}, {0.0f, 7, 1}, {2.5f, 7, 2}, {3.5f, 3, 1}, {7.0f, 0, 1},
                 {7.0f, 2, 2}, {5.0f, 0, 4}, {0.0f, 8, 1}, {4.0f, 8, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Logic_Decide(c.courage, c.aggressiveness), c.choice) << c.courage << " " << c.aggressiveness;
}

// The courage a sighting after a long time unseen costs grows with the time
// unseen and with the angle off the enemy's facing, the same to either side
// (across the wrap of the angle too).
TEST_F(EnemyTest, SurpriseGrowsWithTimeUnseenAndTheAngleToEitherSide)
{
    struct Case {
        uint32_t since;
        int32_t sight, yaw;
        float loss;
    } cases[] = {
        {3000, 8192, 0, 0.0f},                       // not long enough
        {4000, 1000, 1000, 1.0f},                    // dead ahead
        {4000, 1000 + 2048, 1000, 1.25f},            // a quarter turn right...
        {4000, 1000 - 2048, 1000, 1.25f},            // ...and left
        {6000, 100, 16284, 2.0f * (1.0f + 200.0f / 8192.0f)},   // just left of north, across the wrap
        {6000, 16284, 100, 2.0f * (1.0f + 200.0f / 8192.0f)},   // just right of it
        {15000, 8192, 0, 6.0f},                      // from behind
        {25000, 0, 0, 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Logic_SurpriseLoss(c.since, uint16_t(c.sight & 0x3FFF), uint16_t(c.yaw & 0x3FFF)), c.loss, 1e-4f)
            << c.since << " " << c.sight << " " << c.yaw;
}

TEST_F(EnemyTest, ChickensMarshalsAndCiviliansAreNotCounted)
{
    PutItem("hen", "Chicken_New", "enemy.nwx", {});
    PutItem("law", "Marshal_New", "enemy.nwx", {});
    PutItem("folk", "Civilian_New", "enemy.nwx", {});
    PutItem("lower", "bgy_new", "enemy.nwx", {});
    for (const char* item : {"hen", "law", "folk", "bgy"})
        ASSERT_NE(Enemy(20, 20, 0, item), nullptr) << item;
    EXPECT_FLOAT_EQ(Logic_GetLevelTotal(), 1.0f);
    EXPECT_EQ(CivilianStatic.shootChor, -1);
    EXPECT_STREQ(ChickenStatic.dropItem, "");
    EnemyKind* kind = nullptr;
    const char* bound = nullptr;
    intptr_t lower = Res_Alloc(ResType("ITEM"), "lower.itm");
    ASSERT_NE(lower, 0);
    Enemy_LookupKindByFunc(reinterpret_cast<MHANDLE>(lower), &kind, &bound);
    EXPECT_EQ(kind, &BGYStatic);
    EXPECT_STREQ(bound, "BGY_New");
    Res_Free(lower);
    Enemy_LookupKindByName("bossbstatic", &kind, &bound);
    EXPECT_EQ(kind, &BossBStatic);
    Enemy_LookupKindByName("nobody", &kind, &bound);
    EXPECT_EQ(kind, &BGYStatic);
}

}  // namespace
