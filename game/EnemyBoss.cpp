// The hiding boss (one per level: invisible at marked points, shadowing the
// player once half the counted enemies are dead, showing itself once four
// fifths are), the burst-fire behaviour, and the registration of the enemy
// constructors' names.
#include <cstring>

#include "core/Math.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Gen.h"
#include "game/Logic.h"
#include "game/LogicPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/Sector.h"

namespace {

// Runs the hiding boss, steers burst fire and binds constructor names to functions. After
// enemy_ClearHidingBoss, the first hiding-boss create claims the boss; later creates leave just
// their position as a hiding point. While the boss's actor is invisible, HidingBoss_New sends its
// ticks to enemy_HidingStep and drops messages outside the life cycle; once it is visible, those
// and the ticks go on to Logic_UpdateEnemy. The burst behaviour is a separate state machine kept
// in the EnemyLogic.
bool enemy_hidingBossCreated;
bool enemy_hidingBossShown;
int32_t enemy_endScreen;

// J(T, M, K) of the boss timers, computed signed.
uint32_t enemy_Jitter(uint32_t t, uint32_t mask, uint32_t k)
{
    // The first draw just decides whether the result is 0; the delay comes from a second,
    // independent draw. With t = 3000, mask = 0x7FF and k = 1024 the result lies between 1976 and
    // 4023. When t is below k, either draw can give 0.
    int64_t r1 = int64_t(Math_Random() & mask);
    if (r1 + int64_t(t) - int64_t(k) < 0)
        return 0;
    int64_t d = int64_t(Math_Random() & mask) + int64_t(t) - int64_t(k);
    return d < 0 ? 0 : uint32_t(d);
}

void enemy_HidingStep(Actor* actor, EnemyLogic* logic)
{
    // The caller must have set logic_call.now, because each delay below is counted from it.
    uint32_t now = logic_call.now;
    Actor* player = logic_LocalPlayer();
    float total = Logic_GetLevelTotal(), killed = Logic_GetKilled();
    const HidingPoint* points = nullptr;
    uint32_t count = Logic_GetHidingPoints(&points);
    // The comparison is strict: with 10 counted enemies the boss shows itself at the ninth kill,
    // and shadowing starts at the sixth. Past this threshold a missing player or an empty point
    // list leaves the boss hidden, and the step tries again at the next timer.
    if (killed > 0.8f * total) {
        if (player && count > 0) {
            uint32_t chosen = 0;
            float chosenDistance = 0.0f;
            for (uint32_t i = 0; i < count; ++i) {
                float d = Math_DistanceApprox(points[i].x, points[i].z, player->pos[0], player->pos[2]);
                // The line of sight is tested between actors, so the boss itself is moved to each
                // point in turn. The last test leaves it at the last point, which is why the
                // chosen position is set again after the loop.
                Actor_SetPosition(actor, points[i].x, points[i].y, points[i].z, points[i].sector);
                bool seen = Collide_LineOfSight(player, actor) != 0;
                // Point 0 is the starting choice whether or not the player sees it. A later point
                // replaces it when it is both out of sight and nearer than the current choice.
                if (i == 0)
                    chosenDistance = d;
                else if (!seen && d < chosenDistance) {
                    chosen = i;
                    chosenDistance = d;
                }
            }
            const HidingPoint& p = points[chosen];
            Actor_SetPosition(actor, p.x, p.y, p.z, p.sector);
            // ACTOR_VISIBLE is what ends the hiding: HidingBoss_New reads it at each tick, so the
            // next one reaches the normal enemy update.
            Actor_AddFlags(actor, ACTOR_VISIBLE | ACTOR_FLAGS_DIRTY);
            Actor_ClearFlags(actor, ACTOR_NO_COLLIDE);
            enemy_hidingBossShown = true;
            logic->target = player;
            logic->spare1[0] = now + 2000;
            if (Logic_hooks.trace)
                Logic_hooks.trace("Enemy: %s shows itself at hiding point %u of %u, the player its target (%g of %g "
                                  "killed)\n",
                                  logic->kind->name, unsigned(chosen + 1), unsigned(count), double(killed),
                                  double(total));
        }
    } else if (killed > 0.5f * total && player && int32_t(now - logic->nextTaunt) >= 0) {
        float x, z;
        // The random point gives just x and z; height and sector are taken from the player.
        Logic_RandomPoint(player->pos[0], player->pos[2], 0, 16156, 50.0f, 150.0f, &x, &z, nullptr);
        Actor_SetPosition(actor, x, player->pos[1], z, player->pSector);
        Logic_Taunt(logic, 1, 1);
        logic->nextTaunt = now + enemy_Jitter(logic->kind->tauntTimer, 0x3FFF, 8192);
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s shadows the player unseen (%g of %g killed)\n", logic->kind->name,
                              double(killed), double(total));
    }
    // Set again on each path, so the hiding step keeps coming round even when nothing was done.
    actor->timer = now + 2000;
}

}  // namespace

void enemy_ClearHidingBoss(void)
{
    // Has to come after the old boss was freed, because the free message sets the created flag
    // again and the next create would then become a mere hiding point.
    enemy_hidingBossCreated = false;
    enemy_hidingBossShown = false;
}

void enemy_SetEndScreen(int32_t index)
{
    // The index is kept even when no hook is installed, so enemy_GetEndScreen can still return it.
    enemy_endScreen = index;
    if (Logic_hooks.setEndScreen)
        Logic_hooks.setEndScreen(index);
}
int32_t enemy_GetEndScreen(void) { return enemy_endScreen; }

int32_t HidingBoss_New(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    MR_ASSERT(enemy_Services(), Actor_IsValid(actor) && "Bad Actor");
    int32_t code = int32_t(argv[1]);
    auto* logic = static_cast<EnemyLogic*>(actor->logicData);
    switch (code) {
    case LOGIC_MSG_CREATE: {
        // Runs before the duplicate test, so the boss's own starting place is a hiding point too.
        Logic_AddHidingPoint(actor->pSector, actor->pos[0], actor->pos[1], actor->pos[2]);
        if (enemy_hidingBossCreated) {
            // A later create gets no EnemyLogic here; its actor stays behind as a dummy and the
            // create counts as successful.
            Actor_AddFlags(actor, ACTOR_IS_DUMMY | ACTOR_FLAGS_DIRTY);
            if (Logic_hooks.trace)
                Logic_hooks.trace("Enemy: a hiding point of the hiding boss in sector %d\n",
                                  actor->pSector ? int(actor->pSector->index) : -1);
            return 0;
        }
        // Claimed before the construct and kept if that fails; a failed actor is not made the
        // boss.
        enemy_hidingBossCreated = true;
        Actor_ClearFlags(actor, ACTOR_VISIBLE);
        Actor_AddFlags(actor, ACTOR_NO_COLLIDE | ACTOR_FLAGS_DIRTY);
        int32_t result = Enemy_Construct(argc, argv);
        if (result == 0)
            enemy_MakeBoss(actor);
        return result;
    }
    case LOGIC_MSG_FREE:
    case LOGIC_MSG_SAVE:
    case LOGIC_MSG_RESTORE: {
        // A restored level brings back its boss without a create message, so both flags are
        // rebuilt here: created is set outright, shown is taken from the actor's visible flag.
        enemy_hidingBossCreated = true;
        int32_t result = Enemy_Construct(argc, argv);
        enemy_hidingBossShown = (actor->flags & ACTOR_VISIBLE) != 0;
        if (result == 0 && code != LOGIC_MSG_FREE)
            enemy_MakeBoss(actor);
        return result;
    }
    case LOGIC_MSG_TICK:
        enemy_hidingBossShown = (actor->flags & ACTOR_VISIBLE) != 0;
        if (!enemy_hidingBossShown) {
            if (logic) {
                // A hidden boss bypasses Logic_UpdateEnemy, so the call context is filled in here.
                // The caller's context is put back afterwards, except for the newer time.
                LogicCall saved = logic_call;
                logic_call.now = logic_Services()->getTime();
                logic_call.tickRandom = Math_Random();
                enemy_HidingStep(actor, logic);
                uint32_t now = logic_call.now;
                logic_call = saved;
                logic_call.now = now;
            }
            return 0;
        }
        break;
    default:
        break;
    }
    if (!logic)
        return code == LOGIC_MSG_TICK ? 1 : 0;
    // Messages outside the life cycle have no effect on a boss still in hiding.
    if (!enemy_hidingBossShown && !(actor->flags & ACTOR_VISIBLE))
        return 0;
    return Logic_UpdateEnemy(argc, argv, logic);
}

// ---- Burst fire ---------------------------------------------------------------------------------------

int32_t Enemy_BurstBehaviour(Actor* actor, EnemyLogic* logic, int32_t event)
{
    // The action's top bits mark transitions: 0x80000000 enters a state, 0x40000005 says a shot of
    // the burst has gone off, and the plain number is the state being held. Events change the
    // action and the next tick acts on it.
    const EnemyKind* kind = logic->kind;
    uint32_t now = logic_call.now;
    switch (event) {
    case SHOOTER_FIRED:
        if (logic->action == 5)
            logic->action = 0x40000005u;
        return 0;
    case SHOOTER_CHOR_STEP: {
        int32_t code = logic_call.lastChorCode;
        if (logic->action == 6 && (code == 3 || code == 96 || code == 98 || code == 99)) {
            // The shooting variant follows the movement under way: walking and running have their
            // own, any other chor gets shootChor.
            int32_t c = logic->currentChor;
            Logic_SetChor(actor, c == kind->walkChor ? kind->walkShootChor
                                 : c == kind->runChor ? kind->runShootChor
                                                      : kind->shootChor,
                          logic);
        }
        return 0;
    }
    case SHOOTER_TICK:
        break;
    default:
        return 0;
    }
    // The enter flag is consumed once. Action 0x80000007 leads on to 0x80000008 unless the shot
    // timer below is due and replaces it.
    if (logic->stance & STATE_ENTER) {
        logic->stance &= ~STATE_ENTER;
        logic->action = 0x80000007u;
    }
    // A zero nextTaunt means no taunts at all.
    if (logic->nextTaunt && Logic_TimerDue(logic->nextTaunt)) {
        Logic_Taunt(logic, 0, 1);
        logic->nextTaunt = now + enemy_Jitter(kind->tauntTimer, 0x1FFF, 4096);
    }
    if (Logic_TimerDue(logic->nextShot)) {
        logic->nextShot = now + enemy_Jitter(kind->shootTimer, 0x7FF, 1024);
        Logic_TimerDue(logic->nextShot);
        // A due shot timer does not restart an enemy that is already waiting in 3 or holding 5.
        if (logic->action != 3 && logic->action != 5)
            logic->action = 0x80000003u;
    }
    switch (logic->action) {
    case 0x80000003u:
        logic->action = 3;
        Logic_SetChor(actor, 33, logic);
        [[fallthrough]];
    case 3:
        // State 3 holds until a valid target is in line of sight. Then targetVisible decides
        // between a burst and going straight to state 8.
        if (logic->target && Actor_IsValid(logic->target) && Collide_LineOfSight(actor, logic->target))
            logic->action = logic->targetVisible ? 0x80000005u : 0x80000008u;
        break;
    case 0x80000005u: {
        logic->action = 5;
        uint32_t first = Math_Random();
        uint32_t second = Math_Random();
        // In three of four cases the count is 1 to 4 from the second draw, otherwise it is 3. That
        // makes 3 the likeliest length, at 7 in 16, against 3 in 16 for each of 1, 2 and 4.
        logic->actionCount = uint8_t(((first & 3) + 1) < 4 ? (second & 3) + 1 : 3);
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s starts a burst of %d\n", kind->name, int(logic->actionCount));
        [[fallthrough]];
    }
    case 0x40000005u:
        logic->action = 5;
        // The count drops when a shot is started. A burst of 2 leaves 1 after the first start and
        // 0 after the second; the second SHOOTER_FIRED then finds 0 and ends the burst.
        if (logic->actionCount == 0) {
            logic->action = 0x80000008u;
        } else {
            logic->actionCount--;
            Logic_SetChor(actor, kind->shootChor, logic);
            Logic_AimAtTarget(logic);
        }
        break;
    case 5:
        // Keeps the aim on the target while waiting for SHOOTER_FIRED.
        Logic_AimAtTarget(logic);
        break;
    case 0x80000007u:
        logic->action = 0x80000008u;
        break;
    case 0x80000008u:
        // State 8 has no case of its own, so it lasts until the shot timer is due or the state is
        // entered anew.
        logic->action = 8;
        Logic_SetChor(actor, 35, logic);
        break;
    default:
        break;
    }
    return 0;
}

// ---- Names ---------------------------------------------------------------------------------------------

void Logic_RegisterLogics(void)
{
    const char* const* c = Enemy_characterNames;
    // Runs parallel to Enemy_characterNames, so the order matters: indexes 1 and 8, character
    // names 2 and 9, get the hiding boss.
    LogicFunc onCharacter[16] = {BossB_New, HidingBoss_New, BGY_New, BossA_New, BossB_New, BossA_New,
                                 BGY_New,   BossB_New,      HidingBoss_New, BossC_New, BGY_New, BGY_New,
                                 BGY_New,   Dynamite_New,   BGY_New,   BGY_New};
    for (int i = 0; i < 16; ++i)
        CmmEng_AddFunc(c[i], onCharacter[i], 0);
    CmmEng_AddFunc("Dynamite_New", Dynamite_New, 0);
    CmmEng_AddFunc("BGY_New", BGY_New, 0);
    CmmEng_AddFunc("Chicken_New", Chicken_New, 0);
    CmmEng_AddFunc("Marshal_New", Marshal_New, 0);
    CmmEng_AddFunc("Civilian_New", Civilian_New, 0);
    CmmEng_AddFunc("Generic_New", Generic_New, 0);
    CmmEng_AddFunc("Gen_New", Gen_New, 0);
    // The node constructor comes from a hook and is added just when one is installed and the name
    // is still free.
    if (Logic_hooks.nodeNew && !CmmEng_FindSymbol("Node_New"))
        CmmEng_AddFunc("Node_New", Logic_hooks.nodeNew, 0);
}
