// Enemy combat actions: the action machine of the default behaviour, the
// decision table, the searches for places to step to and hide in, firing,
// throwing and the throw aim.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/Math.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/LogicPrivate.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/Sector.h"

namespace {

// Angle units per degree: 360 times 45.5112 is about 16384, so a full turn is 16384 units, a half
// turn 8192 and a quarter turn 4096.
constexpr float LOGIC_DEG = 45.5112f;

// Strips the entry flag, so that an action or stance compares equal whether or not its first step
// has run yet.
uint32_t logic_Base(uint32_t v) { return v & ~STATE_ENTER; }

// Approximate ground distance to the target, ignoring height. It is 0 without a target, so a
// "closer than" test passes in that case and a "farther than" test fails.
float logic_TargetDistance(const EnemyLogic* logic)
{
    const Actor* t = logic->target;
    return t ? Math_DistanceApprox(logic->position[0], logic->position[2], t->pos[0], t->pos[2]) : 0.0f;
}

// Walks without a target or when the goal is within 10 units, and runs otherwise. It reads
// moveTarget, which must therefore be set before the call.
uint32_t logic_MoveKindFor(const EnemyLogic* logic)
{
    if (!logic->target)
        return MOVE_WALK;
    float d = Math_DistanceApprox(logic->position[0], logic->position[2], logic->moveTarget[0], logic->moveTarget[2]);
    return d <= 10.0f ? MOVE_WALK : MOVE_RUN;
}

void logic_StartWalkChor(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    if (!(int32_t(logic->currentChor) == kind->walkChor && int32_t(logic->currentChor) == kind->runChor))
        Logic_SetChor(actor, kind->walkChor, logic);
}

// Interrupts the current action. The record is saved before the action changes, so the saved copy
// holds the interrupted action and a later Logic_PopState can go back to it. The entry flag makes
// the new action run its first step.
void logic_Push(EnemyLogic* logic, uint32_t action)
{
    Logic_PushState(logic);
    logic->action = action | STATE_ENTER;
}

// The duck rule's wait on entry.
void logic_DuckTimer(EnemyLogic* logic)
{
    // Modes 1 to 3 get the all-ones value in place of a time. Otherwise the wait shrinks by 1000
    // for each point of aggressiveness: 3 gives 4904 and 8 gives -96, which is raised to 0. The
    // signed 64-bit sum keeps that negative result from wrapping into a huge wait.
    uint32_t mode = logic->mode;
    if (mode >= 1 && mode <= 3) {
        logic->actionTimer = 0xFFFFFFFFu;
    } else {
        int64_t x = 7904 - 1000 * int64_t(logic->kind->aggressiveness);
        logic->actionTimer = logic_call.now + Logic_Jitter(uint32_t(x < 0 ? 0 : x), 8192, 0);
    }
}

// Decides each tick whether to stay down. Modes 2 and 3 ignore the timer and stay down for as long
// as the target counts as hidden low; the other modes get up when the timer is due or the target
// is no longer hidden low.
void logic_Duck(EnemyLogic* logic)
{
    bool lowHidden = logic->targetLowHidden;
    // In mode 3 a target nearer than 15 counts as not hidden, which ends the duck. A missing
    // target has distance 0 and ends it as well.
    if (logic->mode == 3 && logic_TargetDistance(logic) < 15.0f)
        lowHidden = false;
    if (logic->mode == 2 || logic->mode == 3) {
        if (!lowHidden) {
            // Logic_PopState keeps the live record's mode, so the 0 set here survives the return
            // to the interrupted action.
            logic->mode = 0;
            Logic_PopState(logic);
        }
        return;
    }
    if (lowHidden) {
        if (Logic_TimerDue(logic->actionTimer))
            Logic_PopState(logic);
        return;
    }
    if (logic->mode == 1)
        logic->mode = 0;
    Logic_PopState(logic);
}

// Picks a goal once, on entry; later ticks leave it alone and the walk goes on until an event
// changes the action.
void logic_Advance(Actor* actor, EnemyLogic* logic)
{
    if (!(logic->action & STATE_ENTER))
        return;
    logic->action &= ~STATE_ENTER;
    bool placed = false;
    // Beyond 20 units it looks for a walkable point 5 to 15 units from itself, in the rough
    // direction of the target. When the target is nearer or no such point turns up, it takes a
    // random point 10 to 20 units from the target, or from itself if it has no target.
    if (logic->target && logic_TargetDistance(logic) > 20.0f)
        placed = Logic_PlaceNearTarget(logic, 5.0f, 15.0f);
    if (!placed) {
        float cx = logic->target ? logic->target->pos[0] : logic->position[0];
        float cz = logic->target ? logic->target->pos[2] : logic->position[2];
        float x, z;
        int32_t angle;
        Logic_RandomPoint(cx, cz, 0, 16156, 10.0f, 20.0f, &x, &z, &angle);
        logic_GoTo(logic, x, z);
    }
    logic_StartWalkChor(actor, logic);
}

void logic_Retreat(Actor* actor, EnemyLogic* logic)
{
    // This test runs on every tick, ahead of the entry check, so a retreat turns into hiding as
    // soon as the target is more than 50 units away, even in the middle of a walk.
    if (logic->target && logic_TargetDistance(logic) > 50.0f) {
        logic->action = ACTION_HIDE | STATE_ENTER;
        return;
    }
    if (!(logic->action & STATE_ENTER))
        return;
    logic->action &= ~STATE_ENTER;
    // Negative distances turn the search round: Logic_RandomPoint adds distance times the
    // direction, so -10 along the bearing to the target is a point 10 units on the far side of the
    // enemy. If all tries fail, the enemy stands in its watch chor and stays in this action.
    if (Logic_PlaceNearTarget(logic, -25.0f, -5.0f))
        logic_StartWalkChor(actor, logic);
    else
        Logic_SetChor(actor, logic->kind->watchChor, logic);
}

// Looks for a hiding place once, on entry: first a hiding node, then a point out of the target's
// sight, and if neither exists it goes over to a retreat.
void logic_Hide(Actor* actor, EnemyLogic* logic)
{
    if (!(logic->action & STATE_ENTER))
        return;
    logic->action &= ~STATE_ENTER;
    logic->currentNode = nullptr;
    // The enemy counts as standing and arrived until a place is found; logic_GoTo clears both
    // flags again.
    logic->stopped = 1;
    logic->arrived = 1;
    // With no target in view there is nothing to hide from, so the enemy stands and faces instead.
    if (!logic->targetVisible) {
        logic->action = ACTION_FACE | STATE_ENTER;
        return;
    }
    float x, z;
    if (void* node = Logic_FindHidingNode(actor, logic)) {
        float pos[3];
        Sector* sector = nullptr;
        uint32_t used = 0;
        // This hook needs no test here, because Logic_FindHidingNode returns a node only when the
        // hook is set.
        Logic_hooks.nodePosition(node, pos, &sector, &used);
        logic->currentNode = node;
        logic_GoTo(logic, pos[0], pos[2]);
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s goes to hide at node %u (%.2f, %.2f)\n", logic->kind->name,
                              unsigned(Logic_hooks.nodeIndex ? Logic_hooks.nodeIndex(node) : 0), double(pos[0]),
                              double(pos[2]));
        // A node behind a corner is reached along a chain of nodes.
        if (!logic_Walkable(logic, pos[0], pos[2], nullptr))
            Logic_WalkToNode(logic, node);
    } else if (Logic_FindCoverPoint(logic, &x, &z)) {
        logic_GoTo(logic, x, z);
    } else {
        Logic_SetChor(actor, logic->kind->watchChor, logic);
        logic->action = ACTION_RETREAT | STATE_ENTER;
    }
    logic_StartWalkChor(actor, logic);
}

// A random point around the actor between the hit angle and the angle plus a half turn.
void logic_SideStepTarget(EnemyLogic* logic, float lo, float hi)
{
    int32_t a = int32_t(logic->collision.contactAngle);
    float x, z;
    int32_t angle;
    Logic_RandomPoint(logic->position[0], logic->position[2], a, a + 8192, lo, hi, &x, &z, &angle);
    logic_GoTo(logic, x, z);
    // Turns the body to the chosen direction at once, so that it no longer points at the obstacle
    // when the walk resumes.
    Logic_SetYaw(logic, uint16_t(angle));
}

// Gets an enemy moving again after a block or a standstill. About half of the blocked cases just
// pick a new goal and keep the action; the rest count a failed attempt and sidestep, and the fifth
// attempt restarts the whole action machine.
int32_t logic_Stuck(EnemyLogic* logic, int32_t event)
{
    if (event == SHOOTER_BLOCKED && (logic_call.tickRandom & 0x1)) {
        int32_t a = int32_t(logic->collision.contactAngle);
        // Goes along the contact angle if the body faces within a quarter turn of it, and the
        // opposite way otherwise. Passing the same angle twice leaves no spread in direction, only
        // in distance.
        if (std::abs(int32_t(Math_AngleDiff(logic->yaw, a))) > 4095)
            a += 8192;
        float x, z;
        int32_t angle;
        Logic_RandomPoint(logic->position[0], logic->position[2], a, a, 5.0f, 30.0f, &x, &z, &angle);
        logic_GoTo(logic, x, z);
        return 0;
    }
    // The same counter holds the shots left in a burst while logic_ShootAction runs, so its
    // meaning depends on the current action.
    logic->actionCount++;
    if (logic->actionCount < 5) {
        // A sidestep that gets stuck is started anew without another push. The stack then still
        // holds the action that was first interrupted, and one pop leads back to it.
        if (logic_Base(logic->action) != ACTION_SIDESTEP)
            Logic_PushState(logic);
        logic->action = ACTION_SIDESTEP | STATE_ENTER;
    } else {
        logic->action = ACTION_RESTART | STATE_ENTER;
    }
    return 0;
}

}  // namespace

// Sets a new goal at the enemy's own height and marks the walk as under way. The move kind is
// worked out last, because it measures the distance to the goal just stored.
void logic_GoTo(EnemyLogic* logic, float x, float z)
{
    logic->moveTarget[0] = x;
    logic->moveTarget[1] = logic->position[1];
    logic->moveTarget[2] = z;
    logic->arrived = 0;
    logic->stopped = 0;
    logic->moveKind = logic_MoveKindFor(logic);
}

// Whether a walk from the record's position reaches (x, z).
bool logic_Walkable(const EnemyLogic* logic, float x, float z, Sector** out)
{
    // Without a starting sector the result is false and out is left untouched, so a caller that
    // reads it must set it to null first. In the other cases out receives the sector reached, or
    // null.
    if (!logic->sector)
        return false;
    float from[3] = {logic->position[0], logic->position[1] + 3.0f, logic->position[2]};
    float to[3] = {x, logic->position[1] + 3.0f, z};
    // The walk is tested 3 units above the floor position, with the kind's own limits for stepping
    // up and, negated, for dropping down.
    Sector* s = Collide_WalkSegment(logic->sector, from, to, logic->kind->maxStep, -logic->kind->maxDrop);
    if (out)
        *out = s;
    return s != nullptr;
}

// Looks up the next action from courage (row) and aggressiveness (column), both clamped to 0 to 7.
// The caller reads 4 as retreat, 1 as hide and 2 as advance. Courage 2.2 with aggressiveness 4
// gives row 2, column 4, which is 1: hide. With aggressiveness 7 the same row gives 2: advance.
int32_t Logic_Decide(float courage, int32_t aggressiveness)
{
    static const uint8_t table[8][8] = {
        {4, 4, 4, 4, 4, 4, 1, 1}, {4, 4, 4, 4, 4, 1, 1, 1}, {4, 4, 4, 4, 1, 1, 1, 2}, {4, 4, 4, 1, 1, 1, 2, 2},
        {4, 4, 1, 1, 1, 2, 2, 2}, {4, 1, 1, 1, 2, 2, 2, 2}, {1, 1, 1, 2, 2, 2, 2, 2}, {1, 1, 2, 2, 2, 2, 2, 2},
    };
    int32_t row = Math_FloatToIntRound(courage);
    row = row < 0 ? 0 : row > 7 ? 7 : row;
    // An aggressiveness scaled up to 8 is the boldest column.
    int32_t column = aggressiveness < 0 ? 0 : aggressiveness > 7 ? 7 : aggressiveness;
    return table[row][column];
}

// The timers of a tick: the next shot (pushing a shot while the target is in
// sight), a duck while it hides low, the next taunt.
static void logic_TickTimers(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    uint32_t now = logic_call.now;
    // A newly entered stance drops whatever action was running. The flag is cleared here, so the
    // restart happens once for each change of stance.
    if (logic->stance & STATE_ENTER) {
        logic->stance &= ~STATE_ENTER;
        logic->action = ACTION_RESTART | STATE_ENTER;
    }
    // Compares with the bare action, without the entry flag, so that a new facing action gets its
    // first step before a visible target can end it.
    if (logic->targetVisible && logic->action == ACTION_FACE)
        logic->action = ACTION_RESTART | STATE_ENTER;
    if (Logic_TimerDue(logic->nextShot) && logic_Base(logic->stance) != STANCE_DEAD) {
        uint32_t d = Logic_Jitter(kind->shootTimer, 2048, 1024);
        Actor* player = logic_LocalPlayer();
        // The next shot is scheduled whether or not this one can be fired. Mode 1 waits four times
        // as long, a dead player puts it off by 120000, and a close kill sets a fixed 1000 in
        // place of the kind's own timer.
        if (logic->mode == 1)
            logic->nextShot = now + 4 * d;
        else if (player && (player->flags & ACTOR_DEAD))
            logic->nextShot = now + 120000;
        else if (logic->closeKill)
            logic->nextShot = now + 1000;
        else
            logic->nextShot = now + d;
        Logic_TimerDue(logic->nextShot);
        if (logic->target && Actor_IsValid(logic->target) && Collide_LineOfSight(actor, logic->target)) {
            // Facing and ducking enemies shoot standing, and a shot already in progress is not
            // pushed again. A moving enemy stops to shoot if it throws, since the throw is aimed
            // only on entry to ACTION_SHOOT; otherwise a random bit decides between stopping and
            // shooting on the move.
            uint32_t a = logic_Base(logic->action);
            if (a == ACTION_FACE || a == ACTION_DUCK)
                logic_Push(logic, ACTION_SHOOT);
            else if (a != ACTION_SHOOT && a != ACTION_SHOOT_MOVING)
                logic_Push(logic, (logic->stopped || kind->throwMax != 0.0f || (logic_call.tickRandom & 0x100))
                                      ? ACTION_SHOOT
                                      : ACTION_SHOOT_MOVING);
        }
    }
    // The action is read again because a shot may just have been pushed. In that case none of the
    // four actions below matches, and the duck waits for a later tick.
    uint32_t a = logic_Base(logic->action);
    if (logic->targetLowHidden && (a == ACTION_FACE || a == ACTION_ADVANCE || a == ACTION_RETREAT ||
                                   a == ACTION_HIDE))
        logic_Push(logic, ACTION_DUCK);
    if (Logic_TimerDue(logic->nextTaunt)) {
        Logic_Taunt(logic, 0, 0);
        logic->nextTaunt = now + Logic_Jitter(kind->tauntTimer, 8192, 4096);
        Logic_TimerDue(logic->nextTaunt);
    }
}

// A shot action: on entry the shots of the burst (a throw aims first), then
// one shot chor after another until the burst is spent.
static void logic_ShootAction(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    if (logic->action == (ACTION_SHOOT | STATE_ENTER)) {
        logic->action = ACTION_SHOOT;
        // An enemy without a shooting chor goes straight back to what it was doing.
        if (kind->shootChor == -1) {
            Logic_PopState(logic);
            return;
        }
        int shots;
        if (kind->throwMax != 0.0f) {
            // The angles are stored in the record now and used later by Logic_Throw. If no throw
            // can reach the target, the action ends without playing a chor.
            if (!Logic_ThrowAim(logic, &logic->throwPitch, &logic->throwYaw)) {
                Logic_PopState(logic);
                return;
            }
            shots = 1;
        } else if (logic->mode == 1) {
            shots = 1;
        } else if (logic->mode == 2 || logic->mode == 3) {
            // No shots: with chorPending set below, the code further down finds an empty burst at
            // once, pops the state and looks for the target.
            shots = 0;
        } else {
            // One draw in four gives 3 outright; otherwise a second draw gives 1 to 4. With even
            // draws, 3 comes up 7 times in 16 and 1, 2 and 4 come up 3 times in 16 each.
            shots = (Math_Random() & 3) == 3 ? 3 : int(Math_Random() & 3) + 1;
        }
        logic->actionCount = uint8_t(shots);
        // Lets the first shot start in this same tick. A successful Logic_SetChor clears the flag,
        // and the next shot of the burst waits until it is set again.
        logic->chorPending = 1;
    }
    Logic_AimAtTarget(logic);
    if (logic->chorPending) {
        if (logic->actionCount == 0) {
            Logic_PopState(logic);
            Logic_LookForTarget(actor, logic);
        } else {
            logic->actionCount--;
            // A chor that cannot be set ends the burst early, since chorPending would otherwise
            // stay set and use up one shot per tick for nothing.
            if (Logic_SetChor(actor, kind->shootChor, logic) != 0)
                Logic_PopState(logic);
            else
                Logic_AimAtTarget(logic);
        }
    }
}

// The current action's step; true when the action moves the body.
static bool logic_ActionStep(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    uint32_t now = logic_call.now;
    bool wantsMove = false;
    // The cases with STATE_ENTER are first steps, which clear the flag, and the bare ones are the
    // ticks after that. An action assigned here is carried out on the next tick, except where a
    // case falls through.
    switch (logic->action) {
    case ACTION_FACE | STATE_ENTER:
        logic->action = ACTION_FACE;
        Logic_AimAtTarget(logic);
        Logic_SetTimer(&logic->actionTimer, now + 1000);
        Logic_SetChor(actor, 0, logic);
        break;
    case ACTION_FACE:
        if (Logic_TimerDue(logic->actionTimer))
            logic->action = ACTION_RESTART | STATE_ENTER;
        break;
    case ACTION_SIDESTEP | STATE_ENTER:
        logic->action = ACTION_SIDESTEP;
        logic_SideStepTarget(logic, 5.0f, 15.0f);
        wantsMove = true;
        break;
    case ACTION_SIDESTEP:
        // Reaching the side point brings back the action that was interrupted, together with its
        // saved goal. logic_Arrived leaves sidesteps alone so that this pop can happen.
        if (logic->arrived)
            Logic_PopState(logic);
        else
            wantsMove = true;
        break;
    case ACTION_ADVANCE | STATE_ENTER:
    case ACTION_ADVANCE:
        logic_Advance(actor, logic);
        wantsMove = true;
        break;
    case ACTION_RETREAT | STATE_ENTER:
    case ACTION_RETREAT:
        logic_Retreat(actor, logic);
        wantsMove = true;
        break;
    case ACTION_SHOOT | STATE_ENTER:
    case ACTION_SHOOT:
        logic_ShootAction(actor, logic);
        break;
    case ACTION_SHOOT_MOVING | STATE_ENTER:
        // Both moving shot chors must exist, because the enemy may be walking or running when the
        // shot comes. The chor itself is set later, by logic_MovingShotChorStep.
        if (kind->walkShootChor == -1 || kind->runShootChor == -1) {
            Logic_PopState(logic);
            break;
        }
        logic->action = ACTION_SHOOT_MOVING;
        Logic_AimAtTarget(logic);
        wantsMove = true;
        break;
    case ACTION_SHOOT_MOVING: {
        int32_t c = logic->currentChor;
        // The action ends when the chor is over, or when something else has put the body into a
        // chor that is neither a walk, a run nor one of their shooting forms.
        if (logic->chorPending ||
            (c != kind->walkChor && c != kind->runChor && c != kind->walkShootChor && c != kind->runShootChor))
            Logic_PopState(logic);
        else
            wantsMove = true;
        break;
    }
    case ACTION_RESTART | STATE_ENTER:
    case ACTION_RESTART:
        // Drops all interrupted actions, so nothing started before the restart can come back
        // through a pop.
        Logic_FreeStateStack(logic);
        logic->actionCount = 0;
        logic->action = ACTION_DECIDE | STATE_ENTER;
        break;
    case ACTION_HIDE | STATE_ENTER:
    case ACTION_HIDE:
        logic_Hide(actor, logic);
        wantsMove = true;
        break;
    case ACTION_DUCK | STATE_ENTER:
        logic->action = ACTION_DUCK;
        Logic_SetChor(actor, kind->duckChor, logic);
        logic->stopped = 1;
        // The timer must be set before the fall through, because logic_Duck tests it in this same
        // tick.
        logic_DuckTimer(logic);
        [[fallthrough]];
    case ACTION_DUCK:
        Logic_SetYaw(logic, logic->sightAngle);
        logic_Duck(logic);
        break;
    case ACTION_DECIDE | STATE_ENTER:
    case ACTION_DECIDE: {
        Logic_FreeStateStack(logic);
        // A result of 4 retreats, 1 hides and anything else advances. The choice is entered on the
        // next tick with an empty state stack.
        int32_t choice = Logic_Decide(logic->courage, kind->aggressiveness);
        logic->action = (choice == 4 ? ACTION_RETREAT : choice == 1 ? ACTION_HIDE : ACTION_ADVANCE) | STATE_ENTER;
        break;
    }
    default:
        break;
    }
    return wantsMove;
}

// The end of a walk: what the walking action turns into.
static void logic_Arrived(EnemyLogic* logic)
{
    uint32_t a = logic_Base(logic->action);
    if (a == ACTION_SIDESTEP)
        return;
    if (a == ACTION_ADVANCE) {
        logic->actionCount = 0;
        logic->action = ACTION_DECIDE | STATE_ENTER;
    } else if (a == ACTION_RETREAT) {
        logic->actionCount = 0;
        logic->action = ACTION_HIDE | STATE_ENTER;
    } else if (a == ACTION_HIDE) {
        logic->actionCount = 0;
        logic->action = ACTION_FACE | STATE_ENTER;
    } else if (a == ACTION_SHOOT_MOVING) {
        logic->actionCount = 0;
    } else {
        logic->action = ACTION_RESTART | STATE_ENTER;
    }
}

// A chor step of a shot on the move: the moving shot chor of the walk or
// run; the end of the chor ends the action.
static void logic_MovingShotChorStep(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    if (logic_Base(logic->action) == ACTION_SHOOT_MOVING) {
        int32_t code = logic_call.lastChorCode;
        if (code == 3 || code == 96 || code == 98) {
            int32_t c = logic->currentChor;
            // The walking or running chor is swapped for its shooting form. From any other chor
            // the standing shot is used. If the chosen chor is missing, the action ends.
            int32_t chor = c == kind->walkChor ? kind->walkShootChor
                           : c == kind->runChor ? kind->runShootChor
                                                : kind->shootChor;
            if (Logic_SetChor(actor, chor, logic) != 0)
                Logic_PopState(logic);
        } else if (code == 99) {
            Logic_PopState(logic);
        }
    }
}

// Entry point for all events of an ordinary enemy. A tick runs the timers first, so an action they
// push is already carried out in the same tick. The result is 1 only on a tick in which the body
// is to be moved.
int32_t Logic_DefaultBehaviour(Actor* actor, EnemyLogic* logic, int32_t event)
{
    bool wantsMove = false;
    switch (event) {
    case SHOOTER_TICK:
        logic_TickTimers(actor, logic);
        wantsMove = logic_ActionStep(actor, logic);
        break;
    case SHOOTER_ARRIVED:
        logic_Arrived(logic);
        break;
    case SHOOTER_CHOR_STEP:
        logic_MovingShotChorStep(actor, logic);
        break;
    case SHOOTER_BLOCKED: {
        // The masked difference sorts contacts by the side they are on. Yaw 3000 against contact
        // 1000 gives 2000 and is ignored; yaw 1000 against contact 3000 gives -2000, masked to
        // 14384, and is handled.
        int32_t diff = (int32_t(logic->yaw) - int32_t(logic->collision.contactAngle)) & MATH_ANGLE_MASK;
        if (diff < 8192)
            break;
        // Sets a way out first; logic_Stuck may then replace it with another goal or push a
        // sidestep, which picks its own point on entry.
        logic_SideStepTarget(logic, 5.0f, 20.0f);
        logic_Stuck(logic, event);
        break;
    }
    case SHOOTER_STUCK:
        logic_Stuck(logic, event);
        break;
    default:
        break;
    }
    // The action is read after the step, because the step may have changed it. A hide that turned
    // into facing still asks to move, but must leave the enemy standing.
    uint32_t a = logic_Base(logic->action);
    if (event == SHOOTER_TICK)
        logic->stopped = wantsMove && a != ACTION_SHOOT && a != ACTION_DUCK && a != ACTION_FACE ? 0 : 1;
    return event == SHOOTER_TICK && !logic->stopped ? 1 : 0;
}

// ---- Searches -----------------------------------------------------------------------------------------

void Logic_RandomPoint(float x, float z, int32_t a, int32_t b, float lo, float hi, float* outX, float* outZ,
                       int32_t* outAngle)
{
    a &= MATH_ANGLE_MASK;
    b &= MATH_ANGLE_MASK;
    int32_t low = a < b ? a : b;
    int32_t high = a < b ? b : a;
    int32_t span = Math_AngleDiff(high, low);
    // The span goes to degrees and back: 8192 units times 0.021972613 is 180 degrees, and 180
    // times LOGIC_DEG is 8192 again. Equal angles give a span of 0 and so exactly that direction.
    float degrees = Math_RandomFloat(float(span) * 0.021972613f);
    int32_t angle = (low + Math_FloatToIntRound(degrees * LOGIC_DEG)) & MATH_ANGLE_MASK;
    float distance = lo + Math_RandomFloat(hi - lo);
    float s, c;
    Math_SinCos(angle, &s, &c);
    *outX = x + distance * s;
    *outZ = z + distance * c;
    if (outAngle)
        *outAngle = angle;
}

bool Logic_PlaceNearTarget(EnemyLogic* logic, float minDist, float maxDist)
{
    // The goal is first set to the enemy's own position, so a failed search leaves it with nowhere
    // to go instead of an old goal.
    logic->moveTarget[0] = logic->position[0];
    logic->moveTarget[1] = logic->position[1];
    logic->moveTarget[2] = logic->position[2];
    if (!logic->target || !logic->owner)
        return false;
    int32_t direction = Logic_YawTo(logic->owner, logic->target);
    // The search widens with each try: 910 units are 20 degrees to either side of the bearing, and
    // 682 more add 15. The tenth try uses 7048 units, about 155 degrees, so a walled-in enemy may
    // end up going almost any way.
    int32_t window = 910;
    for (int tries = 0; tries < 10; ++tries, window += 682) {
        float x, z;
        int32_t angle;
        Logic_RandomPoint(logic->position[0], logic->position[2], direction - window, direction + window, minDist,
                          maxDist, &x, &z, &angle);
        if (logic_Walkable(logic, x, z, nullptr)) {
            logic_GoTo(logic, x, z);
            return true;
        }
    }
    return false;
}

void* Logic_FindHidingNode(Actor* actor, EnemyLogic* logic)
{
    if (!Logic_hooks.firstHideNode || !Logic_hooks.nextHideNode || !Logic_hooks.nodePosition)
        return nullptr;
    float best = 2147483648.0f;
    void* result = nullptr;
    uint32_t now = logic_call.now;
    for (void* node = Logic_hooks.firstHideNode(); node; node = Logic_hooks.nextHideNode(node)) {
        float pos[3];
        Sector* sector = nullptr;
        uint32_t used = 0;
        Logic_hooks.nodePosition(node, pos, &sector, &used);
        float d = Math_DistanceApprox(pos[0], pos[2], actor->pos[0], actor->pos[2]);
        if (d < 1.0f || d > 100.0f || !sector)
            continue;
        // A node gains 2 points per 1000 clock units since its last use, up to 60, and the lowest
        // score wins. At distance 30, a node used just now scores 90, one used 10000 ago scores
        // 70, and one left alone for 30000 or more scores 30. Enemies thus spread over the nodes.
        float since = float(now - used) / 1000.0f * 2.0f;
        float score = d - (since < 60.0f ? since : 60.0f) + 60.0f;
        if (score >= best)
            continue;
        best = score;
        bool seen = actor->pSector &&
                    Collide_SectorsVisible(sector, actor->pSector, pos[0], pos[1] + 3.0f, pos[2], actor->pos[0],
                                           actor->pos[1] + 3.0f, actor->pos[2]);
        Actor* t = logic->target;
        // A missing target, or one without a sector, counts as not seeing the node.
        bool targetSees = t && t->pSector &&
                          Collide_SectorsVisible(t->pSector, sector, t->pos[0], t->pos[1] + 3.0f, t->pos[2], pos[0],
                                                 pos[1] + 3.0f, pos[2]);
        result = seen && !targetSees ? node : nullptr;
    }
    return result;
}

bool Logic_FindCoverPoint(EnemyLogic* logic, float* outX, float* outZ)
{
    Actor* t = logic->target;
    if (!t || !t->pSector)
        return false;
    // Starts a quarter turn to one side of the facing and goes round in 36 steps of 455 units, 10
    // degrees each, which is a full circle. Random bits choose the starting side and the direction
    // of the sweep, so enemies do not all pick the same cover.
    int32_t angle = logic->yaw + ((logic_call.tickRandom & 0x100) ? 4096 : -4096);
    int32_t step = (logic_call.tickRandom & 0x80) ? 455 : -455;
    for (int i = 0; i < 36; ++i, angle += step) {
        float x, z;
        Logic_RandomPoint(logic->position[0], logic->position[2], angle, angle, 5.0f, 25.0f, &x, &z, nullptr);
        Sector* sector = nullptr;
        if (!logic_Walkable(logic, x, z, &sector) || !sector)
            continue;
        // The height comes from the floor of the sector reached, as the ground there may lie
        // higher or lower than the enemy. The point is cover if the target has no view to 3 units
        // above that floor.
        float y = Sector_FloorAt(sector, x, z) + 3.0f;
        if (!Collide_SectorsVisible(sector, t->pSector, x, y, z, t->pos[0], t->pos[1] + 3.0f, t->pos[2])) {
            *outX = x;
            *outZ = z;
            return true;
        }
    }
    return false;
}

// ---- Firing and throwing ------------------------------------------------------------------------------

void Logic_Shoot(Actor* actor, EnemyLogic* logic)
{
    uint32_t now = logic_call.now;
    uint32_t* throttle = logic_FireThrottle();
    // Normal use sets the throttle just 50 ahead. A value more than 1000 ahead, as may come with a
    // restored game, is put in the past so that it cannot silence the enemies.
    if (int32_t(*throttle - now) > 1000)
        *throttle = now - 1;
    // The signed difference keeps the test right when the clock wraps. After a shot at 1000 the
    // throttle is 1050, and the next shot passes from 1051 on.
    if (int32_t(now - *throttle) <= 0)
        return;
    *throttle = now + 50;
    Actor* target = logic->target;
    if (!target || !Actor_IsValid(target))
        return;
    const EnemyKind* kind = logic->kind;
    // The direction goes to where the target was last seen, so a target that has moved out of
    // sight can be missed. The pitch uses its present position, measured between points at three
    // quarters of both heights.
    float dx = logic->targetLastPos[0] - actor->pos[0];
    float dz = logic->targetLastPos[2] - actor->pos[2];
    int32_t yaw = Math_ArcTan2(dx, dz);
    float rise = (target->pos[1] + 0.75f * target->height) - (actor->pos[1] + 0.75f * actor->height);
    float run = Math_Distance2D(target->pos[0] - actor->pos[0], target->pos[2] - actor->pos[2]);
    int32_t pitch = run > 0.0f ? Math_ArcTan(rise / run) : 0;
    Logic_SetYaw(logic, uint16_t(yaw & MATH_ANGLE_MASK));
    if ((actor->logicClass & LC_BOSS) && (target->logicClass & LC_PLAYER) &&
        Math_DistanceApprox(actor->pos[0], actor->pos[2], logic->targetLastPos[0], logic->targetLastPos[2]) <
            kind->killDist)
        logic->closeKill = 1;
    if (!logic->closeKill) {
        // The farther the aim had to swing, the worse the shot. The swing is capped at 2048 units,
        // 45 degrees; a swing of 1024 is 22.5 degrees and gives half of moveInaccuracy as the
        // largest error to either side.
        int32_t t = std::abs(int32_t(Math_AngleDiff(yaw, logic->aimYaw)));
        if (t > 2048)
            t = 2048;
        float m = float(t) / LOGIC_DEG / 45.0f * kind->moveInaccuracy;
        yaw += Math_FloatToInt((Math_RandomFloat(2.0f * m) - m) * LOGIC_DEG);
        auto jitter = [](float degrees) {
            float v = Math_RandomFloat(degrees) * LOGIC_DEG;
            return Math_FloatToInt((Math_Random() & 1) ? v : -v);
        };
        yaw += jitter(kind->weaponInaccuracy);
        pitch += jitter(kind->weaponInaccuracy);
        // Fear scales the panic error, which reaches its full size at fear 7.
        float p = logic->fear / 7.0f;
        yaw += jitter(p * kind->panicInaccuracy);
        pitch += jitter(p * kind->panicInaccuracy);
    }
    if (Logic_hooks.trace)
        Logic_hooks.trace("Enemy: %s shoots at %s\n", kind->name, (target->logicClass & LC_PLAYER) ? "the player" : target->logicFunc);
    float y = actor->pos[1] + 0.75f * actor->height;
    float damage = logic->closeKill ? 1000.0f : kind->damage;
    int32_t shots = kind->shotMultiples < 1 ? 1 : kind->shotMultiples > 16 ? 16 : kind->shotMultiples;
    float spread = Logic_hooks.weaponSpread ? Logic_hooks.weaponSpread(kind) : 0.0f;
    for (int i = 0; i < shots; ++i) {
        int32_t shotYaw = yaw, shotPitch = pitch;
        // The first shot of a volley follows the aim exactly; only the others are scattered by the
        // weapon's spread.
        if (i > 0) {
            shotYaw += Math_FloatToInt((Math_RandomFloatStirred(2.0f * spread) - spread) * LOGIC_DEG);
            shotPitch += Math_FloatToInt((Math_RandomFloatStirred(2.0f * spread) - spread) * LOGIC_DEG);
        }
        // The shooter is marked ACTOR_NO_COLLIDE only while the hook runs. Its former bit is put
        // back instead of just clearing it, so an actor that was already marked stays so.
        uint32_t before = actor->flags & ACTOR_NO_COLLIDE;
        actor->flags |= ACTOR_NO_COLLIDE;
        if (Logic_hooks.fireShot)
            Logic_hooks.fireShot(actor, kind, y, uint16_t(shotPitch & MATH_ANGLE_MASK),
                                 uint16_t(shotYaw & MATH_ANGLE_MASK), damage);
        actor->flags = (actor->flags & ~ACTOR_NO_COLLIDE) | before;
    }
    logic_PlayAt(kind->shootSound, actor, 0, 0.0f);
}

// Works out pitch and yaw for a throw that lands on the target. It returns false, with the outputs
// untouched, if there is no item, the distance is not strictly between throwMin and throwMax, or
// the speed is too low to get there.
bool Logic_ThrowAim(EnemyLogic* logic, uint16_t* pitchOut, uint16_t* yawOut)
{
    const EnemyKind* kind = logic->kind;
    Actor* target = logic->target;
    Actor* actor = logic->owner;
    if (!target || !actor || !kind->throwItem[0])
        return false;
    float d = Math_DistanceApprox(actor->pos[0], actor->pos[2], target->pos[0], target->pos[2]);
    if (!(kind->throwMin < d && d < kind->throwMax))
        return false;
    float to[3] = {target->pos[0], target->pos[1] + 0.25f * target->height, target->pos[2]};
    // This item is aimed at the floor 3 to 8 units from the target, at a point that can be walked
    // to from there. After ten failed tries the target itself stays the aim.
    if (strcasecmp(kind->throwItem, "pdynam.itm") == 0 && target->pSector) {
        for (int i = 0; i < 10; ++i) {
            float x, z;
            Logic_RandomPoint(target->pos[0], target->pos[2], 0, 16338, 3.0f, 8.0f, &x, &z, nullptr);
            float a[3] = {target->pos[0], target->pos[1] + 1.0f, target->pos[2]};
            float b[3] = {x, target->pos[1] + 1.0f, z};
            if (Sector* s = Collide_WalkSegment(target->pSector, a, b, 10.0f, -10.0f)) {
                to[0] = x;
                to[2] = z;
                to[1] = Sector_FloorAt(s, x, z);
                break;
            }
        }
    }
    float from[3] = {actor->pos[0], actor->pos[1] + 0.8f * actor->height, actor->pos[2]};
    // The ballistic solution under the world's gravity at the throw speed.
    float dx = to[0] - from[0], dz = to[2] - from[2];
    float horizontal = Math_Distance2D(dx, dz);
    float dy = to[1] - from[1];
    float v = kind->throwVelocity;
    float g = 60.0f;
    // A negative root means the point is out of reach. For speed 60, distance 30 and equal
    // heights, the root is 12960000 - 3240000 = 9720000.
    float root = v * v * v * v - g * (g * horizontal * horizontal + 2.0f * dy * v * v);
    if (v <= 0.0f || root < 0.0f || horizontal <= 0.0f)
        return false;
    // The minus sign picks the flatter of the two possible arcs. In the same example the tangent
    // is (3600 - 3118) / 1800, about 0.27, or 15 degrees.
    float tangent = (v * v - std::sqrt(root)) / (g * horizontal);
    *pitchOut = uint16_t(Math_ArcTan(tangent) & MATH_ANGLE_MASK);
    *yawOut = uint16_t(Math_ArcTan2(dx, dz) & MATH_ANGLE_MASK);
    return true;
}

void Logic_Throw(EnemyLogic* logic, Actor* actor)
{
    const EnemyKind* kind = logic->kind;
    if (!kind->throwItem[0])
        return;
    // The two item names are compared without regard to case, but the substring must be all upper
    // or all lower case.
    bool projectile = strcasecmp(kind->throwItem, "pdynam.itm") == 0 ||
                      strcasecmp(kind->throwItem, "pknife.itm") == 0 || strstr(kind->throwItem, "PROJ") ||
                      strstr(kind->throwItem, "proj");
    Actor* thrown = nullptr;
    uint32_t before = actor->flags & ACTOR_NO_COLLIDE;
    if (projectile) {
        actor->flags |= ACTOR_NO_COLLIDE;
        if (Logic_hooks.throwProjectile)
            thrown = Logic_hooks.throwProjectile(actor, kind, logic->throwPitch, logic->throwYaw);
        actor->flags = (actor->flags & ~ACTOR_NO_COLLIDE) | before;
    } else if (Logic_hooks.createObject && actor->pSector) {
        thrown = Logic_hooks.createObject(kind->throwItem, actor->pSector, actor->pos[0], actor->pos[1],
                                          actor->pos[2], 99);
    }
    if (!thrown)
        return;
    if (Logic_hooks.trace)
        Logic_hooks.trace("Enemy: %s throws %s\n", kind->name, kind->throwItem);
    // Raises the object to 0.8 of the thrower's height, the starting point that Logic_ThrowAim
    // assumed for its arc.
    thrown->pos[1] += 0.8f * actor->height;
    float s, c, ps, pc;
    Math_SinCos(logic->throwYaw, &s, &c);
    Math_SinCos(logic->throwPitch, &ps, &pc);
    // Splits the speed by pitch into a rising and a level part, and the level part by yaw into x
    // and z.
    float v[3] = {kind->throwVelocity * pc * s, kind->throwVelocity * ps, kind->throwVelocity * pc * c};
    // A thrown enemy gets its speed in its own logic record. The check for an enemy constructor
    // must come before the cast, since logicData of other logics has a different layout.
    if ((thrown->logicClass & LC_LOGIC) && thrown->logicData && logic_IsEnemyActor(thrown)) {
        auto* other = static_cast<EnemyLogic*>(thrown->logicData);
        memcpy(other->velocity, v, sizeof v);
    } else {
        // An object without logic is given physics, as nothing else would move it by its velocity.
        if (!thrown->logicFunc[0] && Actor_SetLogic(thrown, "Physics_Dispatch", nullptr) != 0)
            return;
        memcpy(thrown->vel, v, sizeof v);
        if ((thrown->logicClass & LC_PROJECTILE) && Logic_hooks.setFuse && logic->target) {
            float d = Math_DistanceApprox(actor->pos[0], actor->pos[2], logic->target->pos[0], logic->target->pos[2]);
            // The fuse grows with the distance to the target, so a longer throw has more time
            // before it goes off.
            Logic_hooks.setFuse(thrown, uint32_t(Math_FloatToInt(d)) + Logic_Jitter(0, 4096, 1048));
        }
    }
    logic_PlayAt(kind->shootSound, thrown, 0, 0.0f);
}
