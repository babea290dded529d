// Elevator motion: the task that walks the level's elevators, the start and
// the step of a move, the movers of the seventeen classes and the speed
// queries of physics.
#include <cmath>

#include "core/Math.h"
#include "core/Task.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/ElevatorPrivate.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// Where the elevator's sounds play: the sector's first vertex (a rotating
// sector's centre), at its floor height.
void elev_SoundPosition(const Elevator* e, float* x, float* y, float* z)
{
    // Vertices are stored as x, z pairs, so the first two floats are the first vertex. A sector
    // without vertices gives 0, 0 instead of reading through a null pointer.
    const Sector* s = e->pSector;
    *x = s->vertexCount > 0 && s->vertices ? s->vertices[0] : 0.0f;
    *z = s->vertexCount > 0 && s->vertices ? s->vertices[1] : 0.0f;
    // For this class centerX and centerZ are the pivot. Other movers read the same two fields
    // differently: the scrollers as factors per unit of value, a negative speed as the lower and
    // upper limit of the value.
    if (e->moverClass == ELEV_ROTATE_WALL) {
        *x = e->centerX;
        *z = e->centerZ;
    }
    *y = s->floorHeight;
}

// Returns the hook's result, or 0 when there is no sound or no hook. Only the move sound's result
// is kept, in hMoveSound, where 0 means that none is playing.
static intptr_t elev_PlayAt(const Elevator* e, WorldSound sound, int flags)
{
    if (!sound || !Mech_hooks.playSoundAtPosition)
        return 0;
    if (Mech_hooks.trace)
        Mech_hooks.trace("Mech: elevator of sector %d plays its %s sound\n", e->pSector->index,
                         sound == e->startSound ? "start" : sound == e->moveSound ? "move" : "stop");
    float x, y, z;
    elev_SoundPosition(e, &x, &y, &z);
    return Mech_hooks.playSoundAtPosition(sound, e->pSector, x, y, z, 64, 127, flags);
}

// The handle is cleared even without a stop hook, so that elev_Step starts a new move sound on the
// next trip.
static void elev_StopMoveSound(Elevator* e)
{
    if (e->hMoveSound && Mech_hooks.stopSound)
        Mech_hooks.stopSound(e->hMoveSound);
    e->hMoveSound = 0;
}

// Does nothing while the elevator is already moving, so repeated messages neither replay the start
// sound nor reset departTime. Otherwise departTime becomes the present time, which callers that
// test it must read beforehand.
void elevator_StartMoving(Elevator* e)
{
    elev_Check(e, __LINE__);
    if (e->state & ELEV_STATE_MOVING)
        return;
    // The sounds need a distance to travel: with no target, or already at its value, the elevator
    // is marked as moving without them.
    if (e->pTargetStop && *e->pValue != e->pTargetStop->value) {
        elev_PlayAt(e, e->startSound, 0);
        if (!e->hMoveSound)
            e->hMoveSound = elev_PlayAt(e, e->moveSound, 1);
    }
    e->departTime = elev_Now();
    e->state |= ELEV_STATE_MOVING;
}

// ---- Movers ---------------------------------------------------------------------------------

template <typename F>
static void elev_ForEachSector(Elevator* e, F f)
{
    // The elevator's own sector goes first with offset 0; each slave brings its stored angle,
    // which only the rotating mover uses.
    f(e->pSector, int16_t(0));
    if (!e->pSlaves)
        return;
    // Peeking walks keep the slave list's own cursor free for other walks.
    for (auto* s = static_cast<ElevatorSlave*>(List_GetFirst(e->pSlaves)); s;
         s = static_cast<ElevatorSlave*>(List_GetNext(e->pSlaves)))
        f(s->sector, s->angle);
}

// Moves floor, ceiling or both by d. The height classes leave e->value alone: their new position
// is read back through pValue, so that read must come after the sectors have been adjusted.
static float elev_MoveHeight(Elevator* e, float d)
{
    float dFloor = 0.0f, dCeiling = 0.0f;
    switch (e->moverClass) {
    case ELEV_MOVE_CEILING: dCeiling = d; break;
    case ELEV_MOVE_FLOOR: dFloor = d; break;
    case ELEV_MOVE_FC: dFloor = dCeiling = d; break;
    default:
        // MOVE_OFFSET shifts the floor textures of the sector's walls only:
        // its driven value is its own, so it reaches its stops.
        elev_ForEachSector(e, [&](Sector* s, int16_t) { Sector_ShiftAnchoredTextures(s, d); });
        e->value += d;
        return e->value;
    }
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        // A ceiling-only move has dFloor 0 and leaves the wall textures where they are.
        if (dFloor != 0.0f) {
            Sector_ShiftAnchoredTextures(s, dFloor);
            Sector_ShiftMirrorTextures(s, dFloor);
        }
        Sector_AdjustHeights(s, dFloor, dCeiling);
    });
    return *e->pValue;
}

static void elev_Blocked(Elevator* e, float pushSpeed)
{
    const uint32_t now = elev_Now();
    // Despite its name, blockedSince holds a deadline. Blocked first at 10000, it becomes 12000;
    // the mover keeps trying until a blocked step at 12001 or later turns it to the previous stop
    // and clears the deadline. The signed difference keeps the test right when the 32-bit clock
    // wraps.
    if (e->blockedSince == ELEV_NOT_BLOCKED) {
        e->blockedSince = now + 2000;
    } else if (int32_t(now - e->blockedSince) > 0) {
        e->pTargetStop = elevator_PickStop(e, -1, 0);
        e->blockedSince = ELEV_NOT_BLOCKED;
    }
    // From here on only the push is at stake: without an actor, a wall or a network id it is
    // skipped, while the deadline above still counts.
    Actor* actor = Wall_GetBlockingActor();
    Wall* wall = Wall_GetBlockedWall();
    if (!actor || !wall)
        return;
    const uint32_t nid = DB_GetNID(actor);
    if (!nid)
        return;
    float s, c;
    Math_SinCos(int32_t(wall->angle) + 4096, &s, &c);
    NetMessage* m = NetMsg_MakeDbmAddVel(s * pushSpeed, 0.0f, c * pushSpeed);
    if (!m)
        return;
    NetMsg_SetTarget(m->bytes, nid);
    NetMsg_Post(nid, MSG_RELIABLE, m);
}

// All or nothing: if one sector reports a block, the whole group is stepped back and e->value
// stays, so the sectors keep their places relative to each other and elevator_Move sees no
// progress.
static float elev_MoveWall(Elevator* e, float d)
{
    bool blocked = false;
    // The walk goes on after a block, because the step back below also covers every sector.
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        if (Sector_MoveWalls(s, d, e->centerX, e->centerZ))
            blocked = true;
    });
    if (!blocked) {
        e->blockedSince = ELEV_NOT_BLOCKED;
        e->value += d;
        return e->value;
    }
    elev_ForEachSector(e, [&](Sector* s, int16_t) { Sector_MoveWalls(s, -d, e->centerX, e->centerZ); });
    // The push has the speed of the wall itself: a step of -2 in 0.05 s gives 40. A zero frame
    // time gives 0 instead of a division by zero.
    const float ft = Actor_GetFrameTime();
    elev_Blocked(e, ft > 0.0f ? std::fabs(d / ft) : 0.0f);
    return e->value;
}

static float elev_RotateWall(Elevator* e, float d)
{
    // Rounds to the nearest whole angle unit, halves away from zero: 2.5 gives 3 and -2.5 gives
    // -3. Adding 0.5 before the cast would be wrong for negative steps, since the cast cuts toward
    // zero.
    const int32_t step = d > 0.0f ? int32_t(d + 0.5f) : -int32_t(0.5f - d);
    const int32_t old = int32_t(e->value);
    const int32_t next = old + step;
    bool blocked = false;
    elev_ForEachSector(e, [&](Sector* s, int16_t offset) {
        // The sector gets an absolute angle, not a step. The sum wraps to 16 bits while e->value
        // keeps counting: 40000 is passed as -25536, and stops beyond one turn can still be
        // reached.
        if (Sector_RotateWalls(s, int16_t(next + offset), e->centerX, e->centerZ))
            blocked = true;
    });
    if (!blocked) {
        e->blockedSince = ELEV_NOT_BLOCKED;
        e->value = float(next);
        return e->value;
    }
    // Going back means passing the old angle again, plus each sector's own offset; a negated step
    // would be taken as an angle here.
    elev_ForEachSector(e, [&](Sector* s, int16_t offset) {
        Sector_RotateWalls(s, int16_t(old + offset), e->centerX, e->centerZ);
    });
    // The step is an angle, so no wall speed can be taken from it and the push is a fixed 10.
    elev_Blocked(e, 10.0f);
    return e->value;
}

static float elev_ScrollWall(Elevator* e, float d)
{
    e->value += d;
    elev_ForEachSector(e, [&](Sector* s, int16_t) { Sector_ScrollWallTextures(s, e->centerX * d, e->centerZ * d); });
    return e->value;
}

// Keeps an offset within one texture size either way; a slot without a
// texture (or of unknown size) is not wrapped.
static float elev_Wrap(float v, float size)
{
    if (size <= 0.0f)
        return v;
    // One size is taken off at most, which is enough while a step is no longer than the texture:
    // with size 64, 70 becomes 6 and -70 becomes -6.
    if (v > size)
        v -= size;
    else if (v < -size)
        v += size;
    return v;
}

static float elev_ScrollFlat(Elevator* e, float d)
{
    e->value += d;
    // The v offset runs against its factor: with both factors 4 and d 2, du is 1 and dv is -1.
    const float du = e->centerX * d * 0.125f, dv = -(e->centerZ * d * 0.125f);
    const int slot = e->moverClass == ELEV_SCROLL_FLOOR ? SECTOR_TEX_FLOOR : SECTOR_TEX_CEILING;
    const WorldHooks* hooks = WorldHooks_Get();
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        float width = 0.0f, height = 0.0f;
        // A nonzero result of textureSize means failure. Both sizes are then set back to 0, which
        // makes elev_Wrap leave the offsets alone.
        if (!s->textures[slot] || !hooks->textureSize || hooks->textureSize(s->textures[slot], &width, &height))
            width = height = 0.0f;
        s->texU[slot] = elev_Wrap(s->texU[slot] + du, width);
        s->texV[slot] = elev_Wrap(s->texV[slot] + dv, height);
        s->flags2 |= SECTOR_F2_CHANGED;
    });
    return e->value;
}

// The fraction builds up in e->value, as sector light is a whole number. From 100 in steps of 0.4,
// the value 100.4 shows as 100 and 100.8 as 101. Adding to the rounded light instead would lose
// every small step.
static float elev_MoveLight(Elevator* e, float d)
{
    Sector* own = e->pSector;
    const float old = float(own->light);
    e->value += d;
    own->light = int32_t(std::lround(e->value));
    own->flags2 |= SECTOR_F2_CHANGED;
    Sector_QueueReplication(own);
    // Slaves get the change, not the value, and so keep their difference from the main sector. In
    // the example above the deltas are 0, then 1.
    const int32_t delta = int32_t(std::lround(e->value - old));
    if (e->pSlaves)
        for (auto* s = static_cast<ElevatorSlave*>(List_GetFirst(e->pSlaves)); s;
             s = static_cast<ElevatorSlave*>(List_GetNext(e->pSlaves))) {
            s->sector->light += delta;
            s->sector->flags2 |= SECTOR_F2_CHANGED;
            Sector_QueueReplication(s->sector);
        }
    return e->value;
}

static float elev_MoveSlope(Elevator* e, float d)
{
    const int16_t k = int16_t(int32_t(d));
    const bool floor = e->moverClass == ELEV_SLOPE_FLOOR;
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        Slope* slope = floor ? s->floorSlope : s->ceilingSlope;
        if (slope && k != 0) {
            // The mask keeps the angle within 0 to 16383, also when going down: 5 with k -10
            // becomes 16379.
            slope->angle = uint16_t((slope->angle + k) & 0x3FFF);
            // The plane hook is given only the slope, so the new angle must be stored before the
            // call.
            if (Mech_hooks.slopeCalcPlane)
                Mech_hooks.slopeCalcPlane(slope);
            s->flags2 |= SECTOR_F2_CHANGED;
        }
        if (Mech_hooks.queueSlopes)
            Mech_hooks.queueSlopes(s);
    });
    e->value += d;
    return e->value;
}

static float elev_MoveFriction(Elevator* e, float d)
{
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        s->friction += d;
        s->flags2 |= SECTOR_F2_CHANGED;
    });
    e->value += d;
    return e->value;
}

static float elev_MoveVelocity(Elevator* e, float d)
{
    // Needs the three velocity classes to be numbered in a row: X gives index 0, Y 1 and Z 2.
    const int axis = e->moverClass - ELEV_VELOCITY_X;
    elev_ForEachSector(e, [&](Sector* s, int16_t) {
        // Skips this sector only. The value still moves, so the elevator reaches its stops even if
        // no sector has a velocity.
        if (!s->velocity)
            return;
        s->velocity[axis] += d;
        s->flags2 |= SECTOR_F2_CHANGED;
    });
    e->value += d;
    return e->value;
}

// Each mover returns the position after the step, which elevator_Move compares with the target. A
// new class needs a case here, or only its value will move.
static float elev_RunMover(Elevator* e, float d)
{
    switch (e->moverClass) {
    case ELEV_MOVE_CEILING:
    case ELEV_MOVE_FLOOR:
    case ELEV_MOVE_OFFSET:
    case ELEV_MOVE_FC: return elev_MoveHeight(e, d);
    case ELEV_MOVE_WALL: return elev_MoveWall(e, d);
    case ELEV_ROTATE_WALL: return elev_RotateWall(e, d);
    case ELEV_SCROLL_WALL: return elev_ScrollWall(e, d);
    case ELEV_SCROLL_FLOOR:
    case ELEV_SCROLL_CEILING: return elev_ScrollFlat(e, d);
    case ELEV_CHANGE_LIGHT: return elev_MoveLight(e, d);
    case ELEV_SLOPE_FLOOR:
    case ELEV_SLOPE_CEILING: return elev_MoveSlope(e, d);
    case ELEV_CHANGE_FRICTION: return elev_MoveFriction(e, d);
    case ELEV_VELOCITY_X:
    case ELEV_VELOCITY_Y:
    case ELEV_VELOCITY_Z: return elev_MoveVelocity(e, d);
    default:
        // CHANGE_WALL_LIGHT: the value alone moves, so it reaches its stops.
        *e->pValue += d;
        return *e->pValue;
    }
}

// Centres the random draw on zero: with s 10 and a frame time of 0.1, a draw of 7 gives 0.2 and a
// draw of 2 gives -0.3.
static float elev_Flicker(float s, float ft) { return (Math_RandomFloat(s) - s * 0.5f) * ft; }

// Makes one frame's step and returns 1 on arrival, 0 otherwise. An elevator that had no target on
// entry never returns 1; elev_Step counts on this when it reads the stop reached.
int elevator_Move(Elevator* e)
{
    elev_Check(e, __LINE__);
    const float current = *e->pValue;
    const bool hasTarget = e->pTargetStop != nullptr;
    const float target = hasTarget ? e->pTargetStop->value : current;
    if (hasTarget && target == current)
        return 1;
    const float ft = Actor_GetFrameTime();
    float d;
    if (!hasTarget) {
        // With no target there is nothing to clamp to, so the value runs on at its speed, in the
        // direction of its sign.
        d = e->speed * ft;
    } else if (e->speed == 0.0f) {
        // Speed 0 means a jump: the whole distance is covered in one step.
        d = target - current;
    } else if (e->speed > 0.0f) {
        // With speed 10 and a frame time of 0.1 the limit is 1: from 0 to 5 the step is 1, from
        // 4.5 it is the remaining 0.5.
        const float limit = e->speed * ft;
        d = target - current;
        if (d > limit)
            d = limit;
        if (d < -limit)
            d = -limit;
    } else {
        // A negative speed makes the value wander at random. It lands only when the remaining
        // distance lies between two draws: with diff 0.2, a 0.3 and b -0.1 the step is 0.2. In the
        // other cases the step is a fresh draw, not the one tested.
        const float s = -e->speed, diff = target - current;
        const float a = elev_Flicker(s, ft);
        if (a < diff) {
            d = elev_Flicker(s, ft);
        } else {
            const float b = -elev_Flicker(s, ft);
            d = b <= diff ? diff : -elev_Flicker(s, ft);
        }
        // Keeps the new value between centerX and centerZ: from 95 with an upper limit of 100, a
        // step of 8 becomes 5.
        d = std::fmin(std::fmax(d, e->centerX - current), e->centerZ - current);
    }
    // A step meant to land on the stop lands on it: the movers add the step,
    // and current + (target - current) need not give the target back in
    // floats (1.0 to 0.2 misses by a unit in the last place), which would
    // leave the elevator short of its stop for good. A blocked mover that
    // moved less is not there.
    const bool landing = hasTarget && d == target - current;
    const float now = elev_RunMover(e, d);
    // The tolerance grows with the target, as float spacing does: 0.01 at 1000, 0.00001 at 1 and
    // below.
    if (landing && std::fabs(now - target) <= 1e-5f * std::fmax(1.0f, std::fabs(target))) {
        *e->pValue = target;
        return 1;
    }
    // Catches arrivals that were not planned as landings: a rotation step limited to 9.6 of 10
    // units is rounded to 10 and arrives early.
    return hasTarget && now == target ? 1 : 0;
}

// ---- The task ----------------------------------------------------------------------------------

static int32_t elev_Step(Elevator* e, uint32_t now, uint32_t* next)
{
    if (!(e->state & ELEV_STATE_MASTER))
        return 0;
    // Still holding: with departTime 500 at time 450, the task is asked back within 50.
    if (now <= e->departTime) {
        const uint32_t wait = e->departTime - now;
        if (wait < *next)
            *next = wait;
        return 0;
    }
    if (!(e->state & ELEV_STATE_MOVING))
        elevator_StartMoving(e);
    // The handle can be 0 on the way, for example after a saved game is restored; otherwise the
    // playing sound follows the sector.
    if (!e->hMoveSound) {
        e->hMoveSound = elev_PlayAt(e, e->moveSound, 1);
    } else if (Mech_hooks.setSoundPosition) {
        float x, y, z;
        elev_SoundPosition(e, &x, &y, &z);
        Mech_hooks.setSoundPosition(e->hMoveSound, x, y, z);
    }
    // Still on the way. The zero departTime lets the next pass step at once, and also tells the
    // message handlers that no hold is running.
    if (!elevator_Move(e)) {
        e->departTime = 0;
        *next = 0;
        return 0;
    }
    ElevatorStop* s = e->pTargetStop;
    if (Mech_hooks.trace)
        Mech_hooks.trace("Mech: elevator of sector %d at stop %d (%.2f)\n", e->pSector->index,
                         Elevator_StopIndex(e, s), double(s->value));
    // A stop with hold 0 is passed through: the move sound plays on and no stop sound is heard.
    if ((e->state & ELEV_STATE_MOVING) && s->hold != 0) {
        elev_StopMoveSound(e);
        elev_PlayAt(e, e->stopSound, 0);
    }
    if (s->hold == 0)
        e->state |= ELEV_STATE_MOVING;
    else
        e->state &= ~ELEV_STATE_MOVING;
    // Returns before the stop's messages are sent, so a terminating stop sends none.
    if (s->hold == ELEV_HOLD_TERMINATE)
        return 1;
    // This hold sets no wake-up time of its own in next.
    if (s->hold == ELEV_HOLD_WAIT) {
        e->departTime = ELEV_WAITING;
    } else {
        e->departTime = now + uint32_t(s->hold);
        if (uint32_t(s->hold) < *next)
            *next = uint32_t(s->hold);
    }
    if (s->pMessages) {
        for (auto* m = static_cast<TargetMessage*>(List_GetFirst(s->pMessages)); m;
             m = static_cast<TargetMessage*>(List_GetNext(s->pMessages)))
            Trigger_SendMessage(m);
        // After sending messages the task runs again at once, so an elevator earlier in the list
        // that was started by one need not wait.
        if (List_PeekFirst(s->pMessages))
            *next = 0;
    }
    // The next target is chosen on arrival, not on departure. During the hold pTargetStop is thus
    // already the following stop, which the message handlers rely on.
    e->pTargetStop = elevator_PickStop(e, 1, 0);
    return 0;
}

// Returns the delay until its next run, at most ELEV_TASK_MAX_MS. The clock is read once per pass,
// so all elevators are measured against the same time.
int32_t Elevator_Task(intptr_t)
{
    uint32_t next = ELEV_TASK_MAX_MS;
    if (!elev_open)
        return int32_t(next);
    const uint32_t now = elev_Now();
    for (auto* e = static_cast<Elevator*>(List_GetFirst(elev_list)); e;
         e = static_cast<Elevator*>(List_GetNext(elev_list))) {
        elev_Check(e, __LINE__);
        if (elev_Step(e, now, &next))
            Elevator_Free(e);
    }
    return int32_t(next < ELEV_TASK_MAX_MS ? next : ELEV_TASK_MAX_MS);
}

// ---- Speed queries --------------------------------------------------------------------------------

static float elev_Speed(Sector* sector, int32_t a, int32_t b)
{
    if (!sector)
        return 0.0f;
    for (LogicNode* node = sector->logics; node; node = node->next) {
        if (node->logicType != LOGIC_TYPE_ELEVATOR)
            continue;
        auto* e = static_cast<Elevator*>(node->data);
        if (!Elevator_IsLive(e) || (e->moverClass != a && e->moverClass != b))
            continue;
        if (!(e->state & ELEV_STATE_MOVING))
            return 0.0f;
        // The sign is the direction of travel: with speed 3, going from 4 to 10 gives 3 and from
        // 10 to 4 gives -3. Without a target the speed keeps its own sign, as in elevator_Move.
        const float diff = e->pTargetStop ? e->pTargetStop->value - *e->pValue : 1.0f;
        return diff == 0.0f ? 0.0f : diff > 0.0f ? e->speed : -e->speed;
    }
    return 0.0f;
}

// The class that moves floor and ceiling together answers both queries.
float Elevator_GetFloorSpeed(Sector* sector) { return elev_Speed(sector, ELEV_MOVE_FLOOR, ELEV_MOVE_FC); }
float Elevator_GetCeilingSpeed(Sector* sector) { return elev_Speed(sector, ELEV_MOVE_CEILING, ELEV_MOVE_FC); }
