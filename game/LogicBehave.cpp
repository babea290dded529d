// Enemy behaviour: the update entry, the tick with the enemy's own physics
// and move, the stance machine, sight and hearing, hits, death, the drop and
// the corpse, and taunts.
#include <cmath>
#include <cstring>

#include "content/Wax.h"
#include "core/Math.h"
#include "devices/Sound.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/LogicPrivate.h"
#include "game/Misc.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/Server.h"
#include "world/CmmEng.h"
#include <cstdio>
#include "world/Wall.h"

// Runs an enemy from one message to the next. Logic_UpdateEnemy turns incoming codes into
// SHOOTER_* events for Logic_ShooterLogic, which owns the stance and hands fighting to the kind's
// behaviour function. A tick copies the actor's place into the EnemyLogic, applies gravity and
// friction, runs the stance machine, moves the body and writes the place back. Hits, deaths and
// alerts travel between actors as further messages, so one enemy's logic can run inside another's.
// What belongs to the message in hand, such as the time, the random draw and the next wake time,
// is shared through logic_call, which nested calls must save and restore.
LogicCall logic_call;

namespace {

// 14-bit angle units in one degree: 16384 / 360 is about 45.511.
constexpr float LOGIC_DEG = 45.5112f;

float logic_Clamp7(float v) { return v < 0.0f ? 0.0f : v > 7.0f ? 7.0f : v; }

// Every change of mood goes through the 0..7 clamp, so a surplus is lost: courage 5 raised by 4
// becomes 7, and a later loss of 3 leaves 4, not 6.
void logic_Mood(EnemyLogic* logic, float courage, float fear)
{
    logic->courage = logic_Clamp7(logic->courage + courage);
    logic->fear = logic_Clamp7(logic->fear + fear);
}

float logic_FrameTime(void) { return Actor_GetFrameTime(); }

// The entry mark is masked out, so an enemy counts as dead from the moment it is killed, before
// logic_Dead has run its entry steps.
bool logic_IsDead(const EnemyLogic* logic) { return (logic->stance & ~STATE_ENTER) == STANCE_DEAD; }

// ---- Broadcast to the neighbours ----------------------------------------------------------------

struct BroadcastArgs {
    Actor* sender;
    EnemyLogic* logic;
    int32_t code;
    float layer;
};

// Called for each actor the trace meets. The sender, actors without a logic function and actors in
// no sector are passed over; the others get the code with the sender's EnemyLogic as argv[2],
// which the alert handler reads the target from.
void logic_BroadcastOne(Actor* actor, intptr_t arg)
{
    auto* b = reinterpret_cast<BroadcastArgs*>(arg);
    if (actor == b->sender || !(actor->logicClass & LC_LOGIC) || !actor->logicFunc[0] || !actor->pSector)
        return;
    // Both layers are rounded to whole numbers before the comparison, so comparing the floats for
    // equality works, and actors on another layer hear nothing.
    if (std::nearbyint(actor->pSector->layer) != b->layer)
        return;
    intptr_t words[3] = {reinterpret_cast<intptr_t>(actor), b->code, reinterpret_cast<intptr_t>(b->logic)};
    CmmEng_CallFuncArgv(actor->logicFunc, 3, words);
}

}  // namespace

// Sends the code to the logic actors around the sender on its own layer. The receivers run before
// this returns, so the sender's fields must already hold what the neighbours are to read.
void logic_Broadcast(Actor* actor, EnemyLogic* logic, int32_t code)
{
    if (!actor->pSector)
        return;
    logic_call.broadcastCode = code;
    BroadcastArgs b{actor, logic, code, std::nearbyint(actor->pSector->layer)};
    float area[4] = {actor->pos[0], actor->pos[2], 50.0f, actor->pos[1] + actor->height * 0.5f};
    // The visit keeps its own copy of the call values: a neighbour's logic
    // runs inside this one.
    LogicCall saved = logic_call;
    Collide_WeaponTrace(actor->pSector, area, 0, logic_BroadcastOne, reinterpret_cast<intptr_t>(&b));
    logic_call = saved;
}

Actor* logic_LocalPlayer(void)
{
    if (Logic_hooks.localPlayerActor)
        return Logic_hooks.localPlayerActor();
    return Actor_GetFirstPlayer();
}

// Returns the playing entry, or 0 when there is no sound, no slot or nothing started. A pitch of 0
// or less leaves the sound's pitch alone.
intptr_t logic_PlayAt(DigiSound* sound, Actor* actor, uint32_t flags, float pitch)
{
    if (!sound || !Logic_hooks.playSoundAtActor)
        return 0;
    intptr_t playing = Logic_hooks.playSoundAtActor(sound, actor, 64, 127, flags);
    if (playing && pitch > 0.0f && Logic_hooks.setSoundPitch)
        Logic_hooks.setSoundPitch(playing, pitch);
    return playing;
}

// ---- Timers ---------------------------------------------------------------------------------------

uint32_t Logic_Now(void) { return logic_call.now; }

// Asking about a timer also books it: nextWake drops to the earliest time asked about, and
// logic_Tick stores it as the actor's timer. A deadline that must wake the enemy therefore has to
// be asked about, or set with Logic_SetTimer, during the tick.
bool Logic_TimerDue(uint32_t time)
{
    if (time < logic_call.nextWake)
        logic_call.nextWake = time;
    // The signed difference keeps the answer right when the 32-bit clock wraps: with now 5 and
    // time 0xFFFFFFF0 the difference is 21, so the timer is due. It holds for times less than
    // about 24 days apart.
    return int32_t(logic_call.now - time) >= 0;
}

void Logic_SetTimer(uint32_t* field, uint32_t time)
{
    *field = time;
    if (time < logic_call.nextWake)
        logic_call.nextWake = time;
}

// How much courage a sighting after a long time unseen costs: nothing within
// 3 s, else 1 to 4 by the time unseen, grown by the angle between the enemy's
// facing and the sight line (up to twice at the back). The angle counts the
// same to either side, so a target just left of the nose surprises no more
// than one just right of it.
float Logic_SurpriseLoss(uint32_t since, uint16_t sightAngle, uint16_t yaw)
{
    if (since <= 3000)
        return 0.0f;
    int32_t a = std::abs(int32_t(Math_AngleDiff(sightAngle, yaw)));
    float f = since < 5000 ? 1.0f : since < 10000 ? 2.0f : since < 20000 ? 3.0f : 4.0f;
    return f * (1.0f + float(a) / 8192.0f);
}

uint32_t Logic_Jitter(uint32_t x, uint32_t n, uint32_t c)
{
    // Computed signed: a negative delay means at once, never a wrap far ahead.
    int64_t r1 = int64_t(Math_Random() & (n - 1));
    // Two separate draws are made, and either can give 0. With x 0, n 2048 and c 524, a first draw
    // of 300 returns 0 at once; a first draw of 900 passes, and a second of 1500 gives 976 ms. The
    // mask n - 1 gives an even spread only when n is a power of two.
    if (int64_t(x) + r1 - int64_t(c) < 0)
        return 0;
    int64_t r2 = int64_t(Math_Random() & (n - 1));
    int64_t d = int64_t(x) + r2 - int64_t(c);
    return d < 0 ? 0 : uint32_t(d);
}

// ---- Yaws --------------------------------------------------------------------------------------------

uint16_t Logic_YawTo(const Actor* from, const Actor* to)
{
    // The x difference goes first because angle 0 points along +z: a target straight along +x
    // gives 4096.
    return uint16_t(Math_ArcTan2(to->pos[0] - from->pos[0], to->pos[2] - from->pos[2]) & MATH_ANGLE_MASK);
}

// Keeps the record and the actor in step. Within a tick the record's yaw is the working copy, and
// logic_Tick writes it over the actor's after a move, so a yaw set on the actor alone would be
// lost.
void Logic_SetYaw(EnemyLogic* logic, uint16_t yaw)
{
    logic->yaw = yaw & MATH_ANGLE_MASK;
    if (logic->owner)
        logic->owner->yaw = logic->yaw;
}

void Logic_AimAtTarget(EnemyLogic* logic)
{
    if (!logic->target || !logic->owner)
        return;
    uint16_t yaw = Logic_YawTo(logic->owner, logic->target);
    logic->aimYaw = yaw;
    Logic_SetYaw(logic, yaw);
}

// ---- Sight ---------------------------------------------------------------------------------------------

namespace {

// The direction to the target when seen, 1 for direction 0, 0 when not seen.
uint32_t logic_SightTest(Actor* actor, EnemyLogic* logic, Actor* target)
{
    const EnemyKind* kind = logic->kind;
    float d = Math_DistanceApprox(actor->pos[0], actor->pos[2], target->pos[0], target->pos[2]);
    // Set as soon as a player comes within killDist, before the sight checks, so it does not
    // matter whether the boss sees the player. Logic_HitEnemy then quarters the damage the boss
    // takes.
    if ((actor->logicClass & LC_BOSS) && (target->logicClass & LC_PLAYER) && d < kind->killDist)
        logic->closeKill = 1;
    if (d >= kind->fovDist)
        return 0;
    int32_t direction = Math_ArcTan2(target->pos[0] - actor->pos[0], target->pos[2] - actor->pos[2]);
    int32_t off = std::abs(int32_t(Math_AngleDiff(direction, logic->yaw)));
    // A target seen in the last 10 s is looked for at every angle and at full range. The test on
    // lastSighting keeps an enemy that has seen nothing yet from counting as recent early in the
    // game clock.
    bool recent = logic->lastSighting && logic_call.now - logic->lastSighting < 10000;
    if (off >= kind->fov && !recent)
        return 0;
    float range = kind->fovDist;
    // A kind whose field of view is 0 sees only straight ahead, at full range.
    if (!recent && kind->fov > 0)
        range *= float(int32_t(kind->fov) - off) / float(kind->fov);
    // Target height scales the range, with 6.5 units as the full measure: 6.5 * 2 / 13 is 1, and a
    // target 3.25 high can be seen from only half as far. fabs is there because the height may be
    // negative.
    float targetHeight = std::fabs(target->height);
    if (d >= range || d >= targetHeight * 2.0f / 13.0f * range)
        return 0;
    // Light shortens the range below a sector light of 23. A light of 8 gives 8 / 23 * 0.8, about
    // 0.28 of the range. A target that is itself a light source, or has no sector, counts as fully
    // lit at 31.
    int32_t light = (target->flags & ACTOR_LIGHTSRC) ? 31 : target->pSector ? target->pSector->light : 31;
    float f = float(light) / 23.0f;
    if (light < 10)
        f *= 0.8f;
    // Looking from a bright sector into one more than 4 steps darker halves the factor. The clamp
    // below keeps at least 3 percent of the range, so a target in full darkness can still be
    // noticed close by.
    if (actor->pSector && target->pSector && actor->pSector->light > target->pSector->light + 4)
        f *= 0.5f;
    f = f < 0.03f ? 0.03f : f > 1.0f ? 1.0f : f;
    float r = f * targetHeight * 2.0f / 13.0f * range;
    if (Logic_hooks.localPlayerCloaked && Logic_hooks.localPlayerCloaked())
        r *= 10.0f;
    if (d >= r)
        return 0;
    return direction == 0 ? 1u : uint32_t(direction);
}

}  // namespace

// Records a sighting at the present time and turns the enemy to the target. The target must not be
// null. Logic_Notice calls this for things heard as well, so a sound can count as a sighting.
void Logic_AcquireTarget(EnemyLogic* logic, Actor* target)
{
    uint32_t now = logic_call.now;
    logic->target = target;
    // An enemy that had lost sight for more than 1.5 s gets a new delay before its next shot, at
    // most 1023 - 12 = 1011 ms. This must read lastSighting before it is overwritten below.
    if (now - logic->lastSighting > 1500)
        logic->nextShot = now + Logic_Jitter(0, 1024, 12);
    logic->targetLastPos[0] = target->pos[0];
    logic->targetLastPos[1] = target->pos[1];
    logic->targetLastPos[2] = target->pos[2];
    logic->targetSector = target->pSector;
    logic->previousSighting = logic->lastSighting;
    logic->lastSighting = now;
    logic->targetVisible = 1;
    if (logic->owner)
        Logic_SetYaw(logic, Logic_YawTo(logic->owner, target));
}

// Picks a target when there is none, then works out afresh whether it is visible, in view and
// hidden low down. A target already held is kept even when others are nearer; it changes only
// after something clears or replaces it.
void Logic_LookForTarget(Actor* actor, EnemyLogic* logic)
{
    if (!logic->target) {
        // Badguys and vermin look for players; every other class hunts badguys. Either way the
        // first candidate in list order with a clear line is taken, not the nearest one.
        bool hunter = !(actor->logicClass & (LC_BADGUY | LC_VERMIN));
        if (hunter) {
            for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
                if (a != actor && (a->logicClass & LC_BADGUY) && !(a->flags & ACTOR_NO_COLLIDE) &&
                    Collide_LineOfSight(actor, a)) {
                    logic->target = a;
                    break;
                }
        } else {
            for (Actor* p = Actor_GetFirstPlayer(); p; p = Actor_GetNextPlayer())
                if (!(p->flags & ACTOR_NO_COLLIDE) && Collide_LineOfSight(actor, p)) {
                    logic->target = p;
                    break;
                }
        }
    }
    // The flags are cleared before the validity check, so an enemy without a usable target never
    // keeps the result of an earlier look.
    logic->targetVisible = logic->targetInView = logic->targetLowHidden = 0;
    Actor* target = logic->target;
    if (!target || !Actor_IsValid(target))
        return;
    // A ducking enemy skips the field of view and range checks. It tests sight from just above its
    // standing height, to learn whether rising would show the target, and from a quarter of its
    // height, to learn whether the cover still hides it low down.
    if ((logic->action & ~STATE_ENTER) == ACTION_DUCK) {
        logic->targetInView = 1;
        logic->targetVisible = uint8_t(Collide_ActorVisible(actor, target, actor->height + 1.0f) != 0);
        logic->targetLowHidden = uint8_t(Collide_ActorVisible(actor, target, actor->height * 0.25f) == 0);
    } else {
        // Angle 0 is kept for "not seen", so a target at direction 0 travels as 1 and is turned
        // back into 0 for sightAngle.
        uint32_t angle = logic->useFOV ? logic_SightTest(actor, logic, target) : uint32_t(Logic_YawTo(actor, target));
        if (!logic->useFOV && angle == 0)
            angle = 1;
        logic->sightAngle = uint16_t(angle == 1 ? 0 : angle);
        if (angle != 0) {
            // Being in view and being visible are separate: a target inside the field of view but
            // behind a wall sets only targetInView, and no sighting is recorded.
            logic->targetVisible = logic->useLOS ? uint8_t(Collide_LineOfSight(actor, target) != 0) : 1;
            logic->targetInView = 1;
        }
    }
    if (logic->targetInView && logic->targetVisible) {
        Logic_AcquireTarget(logic, target);
        logic->sightingExpires = logic_call.now + 15000;
        if (logic->useCover && (logic->action & ~STATE_ENTER) != ACTION_DUCK)
            logic->targetLowHidden = uint8_t(Collide_ActorVisible(actor, target, actor->height * 0.3f) == 0);
    }
}

// Reaction to a noise or a neighbour's trouble: the actor becomes the target by a small chance or,
// failing that, when there is a clear line to it. The field of view plays no part, so an enemy can
// notice someone behind its back.
void Logic_Notice(EnemyLogic* logic, Actor* actor)
{
    if (!actor || !logic->owner)
        return;
    // The low byte of the message's random draw decides: a limit of 25 passes 26 of 256 values,
    // about 10 percent, and 13 passes 14, about 5.5 percent.
    uint32_t limit = (Logic_hooks.difficulty && Logic_hooks.difficulty() == 0x800000) ? 13 : 25;
    if ((logic_call.tickRandom & 0xFF) <= limit || Collide_LineOfSight(logic->owner, actor))
        Logic_AcquireTarget(logic, actor);
}

// ---- Taunts -------------------------------------------------------------------------------------------

void Logic_Taunt(EnemyLogic* logic, int32_t kindOfTaunt, int32_t forced)
{
    Actor* player = logic_LocalPlayer();
    Actor* actor = logic->owner;
    if (!player || !actor || (player->flags & ACTOR_DEAD) ||
        Math_DistanceApprox(actor->pos[0], actor->pos[2], player->pos[0], player->pos[2]) > 200.0f)
        return;
    // Bosses skip the throttle and the coin toss, but still set the throttle for the others.
    if (actor->logicClass & LC_BOSS)
        forced = 1;
    uint32_t now = logic_call.now;
    uint32_t* throttle = logic_TauntThrottle();
    // The throttle is normally at most 8191 + 1904 = 10095 ms ahead. One more than 30 s ahead
    // cannot belong to the present clock and is pulled back, or it would keep unforced taunts
    // silent until the clock caught up.
    if (int32_t(*throttle - now) > 30000)
        *throttle = now - 1;
    // An unforced taunt needs the throttle to have run out and one random bit to be set, so about
    // half of the due requests are dropped. The throttle is renewed before a sound is chosen, so
    // even an enemy with an empty list uses up the turn.
    if (!forced && !((logic_call.tickRandom & 0x100) && int32_t(now - *throttle) > 0))
        return;
    Math_Random();
    *throttle = now + (Math_Random() & 8191) + 1904;
    if (kindOfTaunt == 0)
        kindOfTaunt = (logic->targetVisible && (logic_call.tickRandom & 0x80) && now - logic->previousSighting >= 10001)
                          ? 2
                          : 1;
    const EnemyKind* kind = logic->kind;
    const TauntList* list = kindOfTaunt == 2 ? &kind->alertTaunts
                            : !logic->targetVisible ? &kind->noLosTaunts
                                                    : &kind->losTaunts;
    if (list->count == 0)
        return;
    DigiSound* chosen = nullptr;
    // Up to four draws try to avoid repeating the last taunt. If all four fail, the last draw is
    // played anyway, and a list with a single sound always ends that way.
    for (int draw = 0; draw < 4; ++draw) {
        int32_t index = Math_FloatToIntRound(Math_RandomFloat(float(list->count - 1)));
        chosen = index >= 0 && uint32_t(index) < list->count ? list->sounds[index] : nullptr;
        if (chosen && list->count >= 2 && chosen != logic->lastTaunt)
            break;
    }
    if (!chosen)
        return;
    logic->lastTaunt = chosen;
    logic_PlayAt(chosen, actor, 0x10, 0.9f + Math_RandomFloat(0.2f));
}

// ---- Hits, death, drop -------------------------------------------------------------------------------

int32_t Logic_HitEnemy(Actor* actor, EnemyLogic* logic, const EnemyHit* hit)
{
    const EnemyKind* kind = logic->kind;
    float damage = hit->damage;
    bool boss = actor->logicClass & LC_BOSS;
    bool push = true;
    // An explosion does a flat 3 points to a boss, whatever the hit carried, and does not push it.
    // The factors below still apply to those 3 points.
    if (boss && hit->kind == 4) {
        damage = 3.0f;
        push = false;
    }
    if (logic->closeKill)
        damage *= 0.25f;
    if (push) {
        logic->velocity[0] = hit->push[0];
        logic->velocity[1] = hit->push[1];
        logic->velocity[2] = hit->push[2];
    }
    float radius = std::fabs(actor->radius) * 0.5f;
    float halfHeight = actor->height * 0.5f;
    // The hit is placed relative to half the radius and half the height, with v at 0 in the middle
    // of the body, -1 at the feet and 1 at the top.
    float h = radius > 0.0f ? hit->offset / radius : 0.0f;
    float v = halfHeight > 0.0f ? (hit->height - halfHeight) / halfHeight : 0.0f;
    h = h < -1.5f ? -1.5f : h > 1.5f ? 1.5f : h;
    v = v < -1.5f ? -1.5f : v > 1.5f ? 1.5f : v;
    float location = 1.0f;
    // The core of the body above a quarter of its height doubles the damage, and the outer flanks
    // halve it. With radius 2 and height 6, a hit 0.3 off the axis at height 4 gives h 0.3 and v
    // 0.33, so times 2; an offset of 1 gives h 1, so times 0.5. Values clamped to 1.5 fall outside
    // and count once.
    if (std::fabs(h) < 1.5f && std::fabs(v) < 1.5f) {
        location = std::fabs(h) >= 0.75f ? 0.5f : 1.0f;
        if (std::fabs(h) < 0.5f && v > -0.5f && v < 1.5f)
            location = 2.0f;
    }
    damage *= location;
    if (kind && int32_t(logic->currentChor) == kind->duckChor)
        damage *= 0.5f;
    // The factors multiply: 10 points to the core make 20, the ducking chor brings them to 10, and
    // a shooter closer than 7 units raises them to 40.
    if (hit->shooter &&
        Math_DistanceApprox(actor->pos[0], actor->pos[2], hit->shooter->pos[0], hit->shooter->pos[2]) < 7.0f)
        damage *= 4.0f;
    if (boss && hit->kind == 0)
        damage *= 100.0f;
    logic->health -= damage;
    if (logic->health > 0.0f)
        return 0;
    // Remembers that a boss fell to hit kind 0 or 2; logic_Dead picks the level outcome and the
    // closing text from it.
    if (boss && (hit->kind == 0 || hit->kind == 2))
        logic->bossSubdued = 1;
    // A killing hit adds its push a second time, so the body is thrown with twice the velocity a
    // survivor gets.
    if (push)
        for (int i = 0; i < 3; ++i)
            logic->velocity[i] += hit->push[i];
    // A hit below half the height picks the leg death; a kind with 0 there uses the chest death.
    int32_t chor = v < 0.0f ? kind->legDieChor : kind->chestDieChor;
    return chor == 0 ? kind->chestDieChor : chor;
}

// Hits on a dead enemy are dropped, so a body cannot be killed or counted twice. The stance is
// changed before the shooter is told, so a further hit arriving during that call is already
// ignored.
void Logic_TakeHit(Actor* actor, EnemyLogic* logic, const EnemyHit* hit)
{
    if (logic_IsDead(logic))
        return;
    int32_t chor = Logic_HitEnemy(actor, logic, hit);
    bool killed = logic->health <= 0.0f;
    Actor* shooter = hit->shooter && Actor_IsValid(hit->shooter) ? hit->shooter : nullptr;
    if (killed) {
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s is killed\n", logic->kind->name);
        Logic_ShooterLogic(actor, logic, SHOOTER_KILLED);
        if (shooter && Logic_hooks.tellShooter)
            Logic_hooks.tellShooter(shooter, actor, 1);
        Actor_AddFlags(actor, ACTOR_NO_COLLIDE);
        // When the costume lacks the chosen death chor, the chest death is tried instead.
        if (Logic_SetChor(actor, chor, logic) != 0)
            Logic_SetChor(actor, logic->kind->chestDieChor, logic);
    } else {
        if (shooter && Logic_hooks.tellShooter)
            Logic_hooks.tellShooter(shooter, actor, 0);
        Logic_ShooterLogic(actor, logic, SHOOTER_HIT);
    }
    if (shooter) {
        // A shooter without a class of its own becomes the target.
        if (!killed && !(actor->logicClass && shooter->logicClass))
            logic->target = shooter;
        // Holds back the next look for 2 s, so the regular search does not at once recompute the
        // visibility flags after the hit.
        if (!killed)
            logic->nextLook = logic_call.now + 2000;
        if (shooter->logicClass && Logic_hooks.countHit)
            Logic_hooks.countHit(killed ? 1 : 0);
        // A player who hits a civilian gets a hit back with the same kind and push but only 1
        // point of damage.
        if ((actor->logicClass & LC_CIVILIAN) && (shooter->logicClass & LC_PLAYER) && Logic_hooks.sendHit) {
            EnemyHit back = *hit;
            back.damage = 1.0f;
            back.shooter = actor;
            Logic_hooks.sendHit(actor, shooter, &back);
        }
    }
}

// Last step of a death. The drop and the kill count need the actor, so they come before
// makeCorpse, after which the actor must not be touched.
void Logic_DropAndCorpse(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    if (kind && kind->dropItem[0] && Logic_hooks.createObject && actor->pSector) {
        // The drop is laid 1.5 units off along x and z so that it does not lie inside the body.
        // The path there is walked first; if it leads to no sector, the item goes to the actor's
        // own spot.
        float from[3] = {actor->pos[0], actor->pos[1] + 1.0f, actor->pos[2]};
        float to[3] = {actor->pos[0] + 1.5f, actor->pos[1] + 1.0f, actor->pos[2] + 1.5f};
        Sector* sector = Collide_WalkSegment(actor->pSector, from, to, COLLIDE_FAR, -COLLIDE_FAR);
        // Mode 99: when the drop has no descriptor, the name's own extension
        // (".nwx" or ".3do") tells a sprite from a model.
        if (sector)
            Logic_hooks.createObject(kind->dropItem, sector, to[0], actor->pos[1], to[2], MISC_MODE_BY_NAME);
        else
            Logic_hooks.createObject(kind->dropItem, actor->pSector, actor->pos[0], actor->pos[1], actor->pos[2],
                                     MISC_MODE_BY_NAME);
    }
    if (actor->logicClass & LC_BADGUY)
        logic_CountKill();
    if (Logic_hooks.makeCorpse)
        Logic_hooks.makeCorpse(actor);
}

// Ends the level only while the local player is alive, so a boss that dies after the player does
// not finish the level.
void Logic_BossKilled(void)
{
    Actor* player = logic_LocalPlayer();
    if (player && (player->flags & ACTOR_DEAD))
        return;
    Server_RequestEndLevel();
}

// ---- The stance machine --------------------------------------------------------------------------------

namespace {

// Pushes a fresh body over a nearby ledge. Eight directions 45 degrees apart are tried, 8 units
// out, and the first with a floor more than 17 units lower wins: from a floor at 20, one at 2
// qualifies and one at 3 does not. Half of the old horizontal speed is kept and 30 units per
// second are added towards the drop.
void logic_Knockover(Actor* actor, EnemyLogic* logic)
{
    if (!actor->pSector)
        return;
    float floor = actor->pSector->floorHeight;
    for (int k = 0; k < 8; ++k) {
        int32_t angle = 45 + k * 2048;
        float s, c;
        Math_SinCos(angle, &s, &c);
        float from[3] = {logic->position[0], logic->position[1] + 1.0f, logic->position[2]};
        float to[3] = {from[0] + 8.0f * s, from[1], from[2] + 8.0f * c};
        Sector* next = Collide_WalkSegment(actor->pSector, from, to, COLLIDE_FAR, -COLLIDE_FAR);
        if (next && next->floorHeight < floor - 17.0f) {
            logic->velocity[0] = logic->velocity[0] * 0.5f + 30.0f * s;
            logic->velocity[2] = logic->velocity[2] * 0.5f + 30.0f * c;
            logic->velocity[1] *= 2.0f;
            return;
        }
    }
}

void logic_Dead(Actor* actor, EnemyLogic* logic)
{
    uint32_t now = logic_call.now;
    if (logic->stance & STATE_ENTER) {
        logic->stance = STANCE_DEAD;
        logic->stopped = 1;
        Actor_AddFlags(actor, ACTOR_NO_COLLIDE);
        logic_PlayAt(logic->kind->dieSound, actor, 0, 0.8f + Math_RandomFloat(0.4f));
        logic_Knockover(actor, logic);
        logic->fallWindow = now + 3000;
    }
    // Until the death chor ends, or for at most 3 s, the body only waits, and it screams once if
    // it is more than 17 units above the floor. The call to Logic_TimerDue is made just to book
    // the wake-up for the end of the window.
    if (!logic->chorPending && int32_t(now - logic->fallWindow) < 0) {
        Logic_TimerDue(logic->fallWindow);
        if (actor->pSector && actor->pos[1] > actor->pSector->floorHeight + 17.0f && !logic->fallScreamed) {
            logic_PlayAt(logic_FallScream(), actor, 0, 0.85f + Math_RandomFloat(0.3f));
            logic->fallScreamed = 1;
        }
        return;
    }
    // The exact comparison with 0 can succeed because logic_Physics sets small horizontal speeds
    // to 0 and clears downward speed on the floor. atRest makes logic_Tick drop the item and leave
    // the corpse.
    if (logic->velocity[0] == 0.0f && logic->velocity[1] == 0.0f && logic->velocity[2] == 0.0f)
        logic->atRest = 1;
    // A boss's end is the level's outcome in a local game (a recipe's or the
    // summary's game type).
    if (logic->atRest && (actor->logicClass & LC_BOSS) && !logic_BossAnnounced() && Logic_hooks.gameType &&
        (Logic_hooks.gameType() == 1 || Logic_hooks.gameType() == 2)) {
        if (Logic_hooks.setLevelOutcome)
            Logic_hooks.setLevelOutcome(logic->bossSubdued ? 1 : 2);
        int32_t nameText = 836;
        // The position in this table, not the value, gives the text: a match at place 2 shows 833.
        // A boss whose logic has none of the five names keeps 836.
        static const int aliases[5] = {14, 10, 12, 13, 11};
        for (int i = 0; i < 5; ++i)
            if (strcmp(actor->logicFunc, Enemy_characterNames[aliases[i]]) == 0)
                nameText = 831 + i;
        if (Logic_hooks.showText) {
            char arg[8];
            snprintf(arg, sizeof arg, "&%d", int(nameText));
            Logic_hooks.showText(logic->bossSubdued ? 822 : 823, arg);
            Logic_hooks.showText(830, nullptr);
        }
        logic_SetBossAnnounced();
    }
}

}  // namespace

// Returns non-zero only from the behaviour function; on a tick, logic_Tick takes that as the wish
// to walk. Events here change mood and stance at once, while the entry steps of a new stance wait
// for the next tick, marked by STATE_ENTER.
int32_t Logic_ShooterLogic(Actor* actor, EnemyLogic* logic, int32_t event)
{
    uint32_t now = logic_call.now;
    const EnemyKind* kind = logic->kind;
    // A dead enemy answers nothing but ticks, so no late event can bring it back into another
    // stance.
    if ((logic->stance & ~STATE_ENTER) == STANCE_DEAD) {
        if (event == SHOOTER_TICK)
            logic_Dead(actor, logic);
        return 0;
    }
    switch (event) {
    case SHOOTER_KILLED:
        logic->stance = STANCE_DEAD | STATE_ENTER;
        return 0;
    case SHOOTER_HIT:
        logic_Mood(logic, -3.0f, 3.0f);
        if (kind->aggressiveness >= 4)
            logic->nextShot = now;
        // A watching enemy is switched to fighting before its state is pushed, so when the hit
        // reaction ends it returns to the fight and not to its watch.
        if (logic->stance == STANCE_WATCH || logic->stance == (STANCE_WATCH | STATE_ENTER)) {
            logic->stance = STANCE_FIGHT | STATE_ENTER;
            logic_Broadcast(actor, logic, LOGIC_MSG_ALERT);
        }
        // A second hit during the reaction changes the mood but pushes nothing, so one pop is
        // enough to leave the stance.
        if ((logic->stance & ~STATE_ENTER) != STANCE_HIT) {
            Logic_PushState(logic);
            logic->stance = STANCE_HIT | STATE_ENTER;
        }
        return 0;
    case SHOOTER_OWN_KILL:
        logic_Mood(logic, 7.0f, -7.0f);
        logic->target = nullptr;
        logic->stance = STANCE_WATCH | STATE_ENTER;
        logic_Broadcast(actor, logic, LOGIC_MSG_BUDDY_KILL);
        return 0;
    case SHOOTER_OWN_WOUND:
        logic_Mood(logic, 4.0f, -3.0f);
        logic_Broadcast(actor, logic, LOGIC_MSG_BUDDY_HIT);
        return 0;
    case SHOOTER_BUDDY_HIT:
        logic_Mood(logic, 2.0f, 2.0f);
        return 0;
    case SHOOTER_BUDDY_KILL:
        logic_Mood(logic, 3.0f, 3.0f);
        return 0;
    case SHOOTER_HEAR_EMPTY:
        logic_Mood(logic, 2.0f, -7.0f);
        return 0;
    case SHOOTER_HEAR_RELOAD:
        logic_Mood(logic, 1.0f, -7.0f);
        return 0;
    case SHOOTER_HEAR_IMPACT:
        logic_Mood(logic, -1.0f, 1.0f);
        return 0;
    case SHOOTER_TICK:
        break;
    // Arrived, stuck, blocked, fired and chor events mean something only to the action in
    // progress, so the kind's behaviour function gets them.
    default:
        return kind->behaviour ? kind->behaviour(actor, logic, event) : 0;
    }

    // The tick.
    if (Logic_TimerDue(logic->nextLook)) {
        Logic_LookForTarget(actor, logic);
        uint32_t interval = kind->losTimer;
        if (Actor* player = logic_LocalPlayer()) {
            float d = Math_DistanceApprox(actor->pos[0], actor->pos[2], player->pos[0], player->pos[2]);
            if (d > 25.0f) {
                // Far from the player, looks become rarer: at 80 units, 80 / 25 gives 3 times
                // losTimer, never more than 5000 ms. The product is formed in 64 bits so that a
                // large losTimer cannot overflow before the cap.
                uint64_t stretched = uint64_t(kind->losTimer) * uint64_t(Math_FloatToInt(d) / 25);
                interval = stretched > 5000 ? 5000 : uint32_t(stretched);
            }
        }
        Logic_SetTimer(&logic->nextLook, now + interval);
        if (logic->targetVisible) {
            Actor* player = logic_LocalPlayer();
            bool far = player && Math_DistanceApprox(actor->pos[0], actor->pos[2], player->pos[0], player->pos[2]) >
                                     100.0f;
            // While the target is visible the watch deadline keeps moving ahead, by a full minute
            // when the player is more than 100 units away.
            logic->watchDeadline = now + (far ? 60000 : kind->watchTimer);
            // Surprise after a long time unseen.
            uint32_t since = now - logic->previousSighting;
            logic->courage = logic_Clamp7(logic->courage - Logic_SurpriseLoss(since, logic->sightAngle, logic->yaw));
            logic->previousSighting = logic->lastSighting;
        }
    }
    // The target may have been deleted since the last tick, so the pointer is checked before a
    // stance uses it. Without a target, every living stance falls back to watching.
    if (logic->target && !Actor_IsValid(logic->target))
        logic->target = nullptr;
    if (!logic->target && (logic->stance & ~STATE_ENTER) != STANCE_WATCH)
        logic->stance = STANCE_WATCH | STATE_ENTER;
    // The landing interrupts whatever stance is current, even a hit reaction; the pushed copy
    // brings that one back after 250 ms.
    if (logic->hardLanding) {
        logic->hardLanding = 0;
        Logic_PushState(logic);
        logic->stance = STANCE_LANDING | STATE_ENTER;
    }
    switch (logic->stance) {
    case STANCE_WATCH | STATE_ENTER:
        logic->stance = STANCE_WATCH;
        logic->courage = 7.0f;
        logic->fear = 0.0f;
        // Watching is the base stance, so copies still pushed by an interrupted hit or landing are
        // given back here; otherwise they would stay on the stack and a later pop could return to
        // an outdated one.
        Logic_FreeStateStack(logic);
        Logic_SetChor(actor, kind->watchChor, logic);
        [[fallthrough]];
    case STANCE_WATCH:
        if (logic->targetVisible && logic->target) {
            // Entering the fight gives a new delay before the first shot, from 0 to 2047 - 524 =
            // 1523 ms. The broadcast then wakes the neighbours, which raise their own alert when
            // they change from watching to fighting.
            logic->nextShot = now + Logic_Jitter(0, 2048, 524);
            logic->stance = STANCE_FIGHT | STATE_ENTER;
            logic_Broadcast(actor, logic, LOGIC_MSG_ALERT);
        }
        return 0;
    case STANCE_FIGHT:
    // The entry mark is left set here, for the behaviour function to see.
    case STANCE_FIGHT | STATE_ENTER:
        return kind->behaviour ? kind->behaviour(actor, logic, SHOOTER_TICK) : 0;
    case STANCE_HIT | STATE_ENTER:
        logic->stance = STANCE_HIT;
        Logic_SetChor(actor, kind->hitChor, logic);
        logic_PlayAt(kind->hitSound, actor, 0, 0.8f + Math_RandomFloat(0.4f));
        [[fallthrough]];
    case STANCE_HIT:
        // chorPending is also set when the chor could not start, so a costume without a hit chor
        // leaves this stance at once and does not wait for an end that never comes.
        if (logic->chorPending)
            Logic_PopState(logic);
        return 0;
    case STANCE_LANDING | STATE_ENTER:
        logic->stance = STANCE_LANDING;
        Logic_SetChor(actor, kind->duckChor, logic);
        logic->fallWindow = now + 250;
        [[fallthrough]];
    case STANCE_LANDING:
        if (Logic_TimerDue(logic->fallWindow))
            Logic_PopState(logic);
        return 0;
    // A stance of 0 with only the entry mark is sent to watching; its entry steps run on the next
    // tick.
    case STATE_ENTER:
        logic->stance = STANCE_WATCH | STATE_ENTER;
        return 0;
    default:
        return 0;
    }
}

// ---- Own physics and the move ----------------------------------------------------------------------

namespace {

// Changes only the velocity; logic_Move turns it into a step. Gravity takes 40 units per second
// each second when the body is off the floor, and also when it touches the ceiling.
void logic_Physics(Actor* actor, EnemyLogic* logic)
{
    Sector* sector = logic->sector;
    if (!sector)
        return;
    float t = logic_FrameTime();
    float floor = Sector_FloorAt(sector, logic->position[0], logic->position[2]);
    float ceiling = Sector_CeilingAt(sector, logic->position[0], logic->position[2]);
    float friction;
    bool onFloor = logic->position[1] <= floor;
    bool atCeiling = ceiling <= logic->position[1] + actor->height;
    if (onFloor || atCeiling) {
        if (logic->velocity[1] < 0.0f)
            logic->velocity[1] = 0.0f;
        if (atCeiling)
            logic->velocity[1] -= 40.0f * t;
        // On the floor, horizontal speed loses four times the frame time: a frame of 0.05 s keeps
        // 0.8 of it. In the air the same frame keeps 0.975. The factor stops at 0, so a long frame
        // cannot turn the motion round.
        friction = 4.0f * t;
    } else {
        logic->velocity[1] -= 40.0f * t;
        friction = 0.5f * t;
    }
    if (logic->velocity[0] != 0.0f || logic->velocity[2] != 0.0f) {
        float k = 1.0f - friction;
        if (k < 0.0f)
            k = 0.0f;
        logic->velocity[0] *= k;
        logic->velocity[2] *= k;
    }
    if (std::fabs(logic->velocity[0]) < 0.1f)
        logic->velocity[0] = 0.0f;
    if (std::fabs(logic->velocity[2]) < 0.1f)
        logic->velocity[2] = 0.0f;
}

// 0 moved, 15 blocked.
int32_t logic_CollisionMove(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    CollideResult& r = logic->collision;
    Collide_ResetResult(&r);
    r.wallFilter = nullptr;
    r.sectorFilter = nullptr;
    r.flagMask = 0x2000;
    bool still = logic->velocity[0] == 0.0f && logic->velocity[2] == 0.0f;
    CollideCylinder body{};
    body.x = logic->desiredPos[0];
    body.z = logic->desiredPos[2];
    body.radius = std::fabs(actor->radius);
    body.y = logic->desiredPos[1];
    body.height = actor->height;
    body.sector = logic->sector;
    body.dx = logic->desiredPos[0] - logic->position[0];
    body.dz = logic->desiredPos[2] - logic->position[2];
    body.stepHeight = kind->maxStep;
    // An enemy moving under its own power refuses drops deeper than the kind allows. One carried
    // along by a push may go over an edge of any height.
    body.maxDrop = still ? kind->maxDrop : COLLIDE_FAR;
    float from[3] = {logic->position[0], logic->desiredPos[1] + 1.0f, logic->position[2]};
    float to[3] = {logic->desiredPos[0], logic->desiredPos[1] + 1.0f, logic->desiredPos[2]};
    Sector* next = Collide_WalkSegment(logic->sector, from, to, kind->maxStep, -body.maxDrop);
    // A wall, actor or sector hit, a path that leads nowhere, or a gap lower than the body blocks
    // the whole step. The position stays as it was, the contact angle is stored for a wall, and a
    // runner is slowed to a walk.
    if (Collide_MoveAgainstWalls(&body, &r) != 0 || !next || r.hitType == COLLIDE_HIT_WALL ||
        r.hitType == COLLIDE_HIT_ACTOR || r.hitType == COLLIDE_HIT_SECTOR ||
        next->ceilingHeight - next->floorHeight < actor->height) {
        if (r.pHitWall) {
            float dx = r.contactDirX, dz = r.contactDirZ;
            r.contactAngle = uint32_t(Math_ArcTan2(dx, dz) & MATH_ANGLE_MASK);
        }
        logic->moveKind = MOVE_WALK;
        return 15;
    }
    logic->sector = next;
    logic->position[0] = logic->desiredPos[0];
    logic->position[2] = logic->desiredPos[2];
    float floor = Sector_FloorAt(next, logic->position[0], logic->position[2]);
    float y = logic->desiredPos[1];
    if (y < floor)
        y = floor;
    logic->position[1] = y;
    if (y == floor && logic->velocity[1] < 0.0f)
        logic->velocity[1] = 0.0f;
    return 0;
}

// Returns 0, 2, 3 or 15. The non-zero values equal SHOOTER_ARRIVED, SHOOTER_STUCK and
// SHOOTER_BLOCKED, and logic_Tick passes them on as events, so the numbers must stay the same.
int32_t logic_Move(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    uint32_t now = logic_call.now;
    float t = logic_FrameTime();
    float step[3] = {0.0f, 0.0f, 0.0f};
    int32_t result = 0;
    if (!logic->stopped) {
        if (logic->moveKind == MOVE_RUN)
            logic->speed = kind->runSpeed;
        else if (logic->moveKind == MOVE_WALK)
            logic->speed = kind->walkSpeed;
        int32_t chor = logic->moveKind == MOVE_RUN ? kind->runChor : kind->walkChor;
        // An enemy that shoots on the move keeps its shooting chor; otherwise the chor is changed
        // only when it differs, so the walk is not restarted each frame.
        if ((logic->action & ~STATE_ENTER) != ACTION_SHOOT_MOVING && logic->moveKind != MOVE_NONE &&
            int32_t(logic->currentChor) != chor)
            Logic_SetChor(actor, chor, logic);
        float dx = logic->moveTarget[0] - logic->position[0];
        float dz = logic->moveTarget[2] - logic->position[2];
        if (dx == 0.0f && dz == 0.0f) {
            result = 2;
        } else {
            logic->desiredYaw = uint16_t(Math_ArcTan2(dx, dz) & MATH_ANGLE_MASK);
            // The step follows a yaw that turns by at most 270 degrees per second: in 0.05 s that
            // is 13.5 degrees, or about 614 units.
            int32_t turn = Math_FloatToInt(t * 270.0f * LOGIC_DEG);
            int32_t diff = Math_AngleDiff(logic->desiredYaw, logic->yaw);
            if (diff > turn)
                diff = turn;
            if (diff < -turn)
                diff = -turn;
            logic->yaw = uint16_t((logic->yaw + diff) & MATH_ANGLE_MASK);
            float s, c;
            Math_SinCos(logic->yaw, &s, &c);
            step[0] = logic->speed * t * s;
            step[2] = logic->speed * t * c;
            // Each axis is cut to the distance left, so a fast enemy or a long frame does not
            // carry the walk past its target.
            if (std::fabs(step[0]) > std::fabs(dx))
                step[0] = dx;
            if (std::fabs(step[2]) > std::fabs(dz))
                step[2] = dz;
        }
    }
    if (result == 0 && logic->sector) {
        float floor = logic->sector->floorHeight;
        float base = floor > logic->collision.highFloor ? floor : logic->collision.highFloor;
        // More than 1 unit above the highest floor of the last move, walking counts for only an
        // eighth; the push in velocity is added afterwards at full strength.
        if (logic->position[1] > base + 1.0f && logic->collision.highFloor > -COLLIDE_FAR) {
            step[0] *= 0.125f;
            step[2] *= 0.125f;
        }
        for (int i = 0; i < 3; ++i)
            step[i] += logic->velocity[i] * t;
        if (step[0] != 0.0f || step[1] != 0.0f || step[2] != 0.0f) {
            float before[3] = {logic->position[0], logic->position[1], logic->position[2]};
            for (int i = 0; i < 3; ++i)
                logic->desiredPos[i] = logic->position[i] + step[i];
            result = logic_CollisionMove(actor, logic);
            if (logic->position[0] == logic->moveTarget[0] && logic->position[2] == logic->moveTarget[2] &&
                !logic->stopped)
                result = 2;
            // Stuck means covering less than a quarter of the wanted way without vertical motion.
            // It is reported at most once a second, and within 1 unit of the target on both axes
            // it counts as arrived, so an enemy does not struggle for a point it cannot quite
            // reach.
            if (Logic_TimerDue(logic->stuckCheck)) {
                float moved = Math_Distance2D(logic->position[0] - before[0], logic->position[2] - before[2]);
                float wanted = Math_Distance2D(step[0], step[2]);
                if (moved < wanted * 0.25f && step[1] == 0.0f && !logic->stopped) {
                    result = 3;
                    Logic_SetTimer(&logic->stuckCheck, now + 1000);
                    if (std::fabs(logic->position[0] - logic->moveTarget[0]) < 1.0f &&
                        std::fabs(logic->position[2] - logic->moveTarget[2]) < 1.0f)
                        result = 2;
                }
            }
        }
    }
    // At a node of a chain the walk goes on to the next one.
    if (result == 2 && !logic->arrived && logic->nodeFirst && logic_ChainStep(logic))
        result = 0;
    // An arrival is reported once: the first sets arrived and stops the walk, and later ones give
    // 0.
    if (result == 2) {
        if (logic->arrived)
            result = 0;
        else
            logic->arrived = logic->stopped = 1;
    }
    if (logic->sector) {
        float ceiling = Sector_CeilingAt(logic->sector, logic->position[0], logic->position[2]);
        if (ceiling < logic->position[1] + actor->height) {
            logic->position[1] = ceiling - actor->height;
            logic->velocity[1] = 0.0f;
        }
        float floor = Sector_FloorAt(logic->sector, logic->position[0], logic->position[2]);
        // A body within 2 units of the floor counts as landed and loses its vertical speed. If it
        // was still falling faster than 25, hardLanding makes the next tick enter the landing
        // stance.
        if (logic->position[1] - 2.0f < floor) {
            if (logic->position[1] < floor) {
                if (logic->sector->flags1 & (0x100000 | 0x800000))
                    logic->health -= 1000.0f;
                else if (logic->velocity[1] <= -50.0f)
                    logic->health -= 0.02f * std::fabs(logic->velocity[1]);
            }
            if (logic->velocity[1] < -25.0f)
                logic->hardLanding = 1;
            logic->velocity[1] = 0.0f;
            if (logic->position[1] < floor)
                logic->position[1] = floor;
        }
    }
    if (!logic->stopped)
        logic->yaw = logic->desiredYaw;
    return result;
}

// Works on the record's copies of place and yaw, taken from the actor here and written back after
// the move. Returns 1 when the enemy has become a corpse; the caller must not use the actor after
// that.
int32_t logic_Tick(Actor* actor, EnemyLogic* logic)
{
    uint32_t now = logic_call.now;
    // The tick starts with a wake-up 10 s away, and each timer asked about or set on the way
    // brings it nearer.
    logic_call.nextWake = now + 10000;
    logic->sector = actor->pSector;
    logic->position[0] = actor->pos[0];
    logic->position[1] = actor->pos[1];
    logic->position[2] = actor->pos[2];
    logic->yaw = actor->yaw;
    float t = logic_FrameTime();
    const EnemyKind* kind = logic->kind;
    logic->courage = logic_Clamp7(logic->courage + kind->confidence * t);
    logic->fear = logic_Clamp7(logic->fear - kind->panicRate * t);
    // Read before logic_Physics, so a body whose friction ends its slide in this frame still gets
    // one more move and its final place.
    bool moving = logic->velocity[0] != 0.0f || logic->velocity[1] != 0.0f || logic->velocity[2] != 0.0f;
    logic_Physics(actor, logic);
    int32_t r = Logic_ShooterLogic(actor, logic, SHOOTER_TICK);
    // The stance machine may have removed the actor, so it is checked again before the move. A
    // pushed enemy moves even when its stance does not want to walk; a stationary one never does.
    if ((moving || r != 0) && !logic->stationary && Actor_IsValid(actor)) {
        int32_t m = logic_Move(actor, logic);
        if (m == 2 || m == 3 || m == 15)
            Logic_ShooterLogic(actor, logic, m);
        if (logic->position[0] != actor->pos[0] || logic->position[1] != actor->pos[1] ||
            logic->position[2] != actor->pos[2] || logic->sector != actor->pSector)
            Actor_SetPosition(actor, logic->position[0], logic->position[1], logic->position[2], logic->sector);
        actor->yaw = logic->yaw;
        // A moving enemy asks for no pause at all, because its next step must follow in the next
        // frame.
        logic_call.nextWake = 0;
    } else if (logic->stationary && int32_t(logic->currentChor) == kind->walkChor) {
        Logic_SetChor(actor, kind->watchChor, logic);
    }
    logic->lastTick = now;
    actor->timer = logic_call.nextWake;
    // Catches health lost other than through Logic_TakeHit, such as during the move. The death
    // itself begins on the next tick.
    if (logic->health <= 0.0f && !logic_IsDead(logic))
        logic->stance = STANCE_DEAD | STATE_ENTER;
    if (logic->atRest) {
        Logic_DropAndCorpse(actor, logic);
        return 1;
    }
    return 0;
}

}  // namespace

// The entry for every message the constructors pass on. logic_call is saved and put back because
// this may run inside another enemy's broadcast; only the time is carried over, and only a tick
// renews it, so other messages work with the time of the last tick.
int32_t Logic_UpdateEnemy(int32_t argc, intptr_t* argv, EnemyLogic* logic)
{
    if (argc < 2 || !logic)
        return 0;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 0;
    int32_t code = int32_t(argv[1]);
    LogicCall saved = logic_call;
    logic_call.tickRandom = Math_Random();
    if (code == LOGIC_MSG_TICK)
        logic_call.now = logic_Services()->getTime();
    uint32_t now = logic_call.now;
    int32_t result = 0;
    switch (code) {
    case LOGIC_MSG_FIRE:
        // A kind with a throwing distance throws, and every other kind shoots. The fired event
        // comes after, so the behaviour function sees the shot as done.
        if (logic->kind->throwMax != 0.0f)
            Logic_Throw(logic, actor);
        else
            Logic_Shoot(actor, logic);
        Logic_ShooterLogic(actor, logic, SHOOTER_FIRED);
        break;
    case 3:
    case 96:
        logic_call.lastChorCode = code;
        Logic_ShooterLogic(actor, logic, SHOOTER_CHOR_STEP);
        break;
    case 98:
    case 99:
        // Set before the event is passed on, so the behaviour function already sees that the chor
        // has ended.
        logic->chorPending = 1;
        logic_call.lastChorCode = code;
        Logic_ShooterLogic(actor, logic, SHOOTER_CHOR_STEP);
        break;
    case LOGIC_MSG_TICK:
        // The actor may be gone after the tick, so this case returns by itself without touching
        // it. On success the actor's timer also keeps the wake time the tick worked out, which the
        // common exit would clear.
        result = logic_Tick(actor, logic);
        logic_call = saved;
        logic_call.now = now;
        return result;
    case LOGIC_MSG_NETWORK: {
        const auto* record = argc > 2 ? reinterpret_cast<const uint8_t*>(argv[2]) : nullptr;
        if (!record)
            break;
        uint32_t type = NetMsg_GetType(record);
        if (type == MSG_DbmShot) {
            EnemyHit hit;
            if (!logic_IsDead(logic) && Logic_hooks.readHit && Logic_hooks.readHit(record, actor, &hit) == 0)
                Logic_TakeHit(actor, logic, &hit);
        } else if (type == MSG_DbmAddVel) {
            float v[3];
            // The velocity is added to what the body already has, and a non-zero result makes the
            // next tick move it.
            if (NetMsg_BreakDbmAddVel(record, NETMSG_HEADER_SIZE + 12, &v[0], &v[1], &v[2]) == 0)
                for (int i = 0; i < 3; ++i)
                    logic->velocity[i] += v[i];
        } else if (type == MSG_DbmShotKilled) {
            Logic_ShooterLogic(actor, logic, SHOOTER_OWN_KILL);
        } else if (type == MSG_DbmShotWounded) {
            Logic_ShooterLogic(actor, logic, SHOOTER_OWN_WOUND);
        }
        break;
    }
    case LOGIC_MSG_ALERT: {
        auto* sender = argc > 2 ? reinterpret_cast<EnemyLogic*>(argv[2]) : nullptr;
        // Only an enemy in mode 0 takes over the sender's target. With the visibility flags copied
        // too, a watching enemy starts to fight on its next tick without having seen the target
        // itself; holding the next look back 2 s keeps those flags in force meanwhile.
        if (sender && logic->mode == 0 && sender->target && Actor_IsValid(sender->target)) {
            logic->target = sender->target;
            memcpy(logic->targetLastPos, sender->targetLastPos, sizeof logic->targetLastPos);
            logic->lastSighting = sender->lastSighting;
            logic->targetSector = sender->targetSector;
            logic->targetVisible = sender->targetVisible;
            logic->targetInView = sender->targetInView;
            logic->nextLook = now + 2000;
        }
        break;
    }
    case LOGIC_MSG_BUDDY_HIT:
        Logic_ShooterLogic(actor, logic, SHOOTER_BUDDY_HIT);
        Logic_Notice(logic, logic_LocalPlayer());
        logic->nextLook = now + 2000;
        break;
    case LOGIC_MSG_BUDDY_KILL:
        Logic_ShooterLogic(actor, logic, SHOOTER_BUDDY_KILL);
        break;
    case LOGIC_MSG_HEAR_EMPTY:
    case LOGIC_MSG_HEAR_RELOAD:
        Logic_ShooterLogic(actor, logic, code == LOGIC_MSG_HEAR_EMPTY ? SHOOTER_HEAR_EMPTY : SHOOTER_HEAR_RELOAD);
        Logic_Notice(logic, logic_LocalPlayer());
        logic->nextLook = now + 2000;
        break;
    case LOGIC_MSG_HEAR_SHOT:
        // Shots are news only to a watching enemy; one that is fighting or reacting ignores them
        // and keeps its mood.
        if ((logic->stance & ~STATE_ENTER) == STANCE_WATCH) {
            Logic_Notice(logic, logic_LocalPlayer());
            logic->nextLook = now + 2000;
            logic_Mood(logic, -1.0f, 4.0f);
        }
        break;
    case LOGIC_MSG_HEAR_IMPACT:
        Logic_ShooterLogic(actor, logic, SHOOTER_HEAR_IMPACT);
        break;
    default:
        break;
    }
    // Clears the wake time left by the last tick, which could be up to 10 s away, so the enemy
    // acts on the message soon. The check is needed because handling the message may have deleted
    // the actor.
    if (Actor_IsValid(actor))
        actor->timer = 0;
    logic_call = saved;
    logic_call.now = now;
    return result;
}
