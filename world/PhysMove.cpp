// The collision-tested move: a body's plan move walked through walls and
// openings in radius-sized sub-steps, then resolved by sliding along the
// walls and around the actors it meets. Also the path test.
#include <cmath>
#include <cstring>

#include "core/Math.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Phys.h"
#include "world/PhysPrivate.h"
#include "world/Sector.h"
#include "world/Wall.h"

// Carries a body's plan move through walls and openings and settles where it ends.
// Physics_InitMove comes first: it clears the request and points result at the request's own
// collide record, so a copied request still refers to the original's. Physics_MoveWithCollision
// then probes the path in sub-steps to choose an end point, and physics_MoveSegment makes the move
// from the old position, sliding and retrying until it fits. Both trace walls with
// physics_TestWalls, as does Physics_TestPath, which answers whether a path is clear without
// moving the actor.
void Physics_InitMove(PhysicsMove* move)
{
    std::memset(move, 0, sizeof *move);
    move->maxDrop = COLLIDE_FAR;
    move->result = &move->collide;
    Collide_ResetResult(&move->collide);
}

static int physics_PassableWall(Wall* wall, CollideResult*)
{
    return Wall_IsPassableFilter(wall) ? 1 : 0;
}

static int physics_PassableActor(Actor* actor, CollideResult*)
{
    return Actor_IsPassable(actor) ? 1 : 2;
}

// Adds up the speed of each wall hit, so one move against several walls reports their sum. Without
// a velocity there is no bounce and nothing is added.
static void physics_Bounce(float* velocity, const Wall* wall, float e, float* impacts)
{
    if (!velocity)
        return;
    float impact = physics_WallBounce(velocity, wall, e);
    if (impacts)
        *impacts += impact;
}

// Walks the walls the segment crosses. Only the move itself (postCrossings)
// tells each wall it was crossed: the sub-step probes before it and a path
// test cross the same walls again, and a line trigger must hear a crossing once.
Sector* physics_TestWalls(Actor* actor, Sector* sector, const float from[3], float to[3], float delta[2],
                          float* velocity, float height, float stepHeight, int32_t mode, float* impacts,
                          PhysicsContactFunc callback, bool postCrossings)
{
    // Follows the segment from sector to sector. The result is the sector reached, or null when a
    // wall stopped the body before it could enter another or no opening fits; delta is zero in
    // both null cases.
    Sector* cur = sector;
    Wall* w = Sector_FindWallOnSegment(sector, from[0], from[2], to[0], to[2]);
    bool crossed = false;
    while (w) {
        if ((w->flags1 & WALL_F1_SHOT_A) && mode != PHYSICS_MODE_FREE) {
            // Unbroken glass: in the special sectors always a stop; else a
            // stop unless it is also a barrier wall.
            if (mode == PHYSICS_MODE_SPECIAL || !(w->flags2 & WALL_F2_BARRIER))
                break;
        }
        if (postCrossings)
            Wall_PostTriggerEvent(w, actor, 1, 0, 0.0f, 0.0f);
        // The fit is tested at the height and plan position of the move's end, not at the point
        // where the wall is crossed.
        float bottom = to[1], top = to[1] + height;
        Sector* next = nullptr;
        // The second adjoin is tried first, so it wins when the body fits through both.
        if (w->pDAdjoin && Sector_FitsHeight(w->pDAdjoin, to[0], to[2], bottom, top, stepHeight))
            next = w->pDAdjoin;
        else if (w->pAdjoin && Sector_FitsHeight(w->pAdjoin, to[0], to[2], bottom, top, stepHeight))
            next = w->pAdjoin;
        if (!next) {
            physics_Bounce(velocity, w, physics_Elasticity(cur, mode), impacts);
            if (callback)
                callback(actor, nullptr, w);
            // Only delta is cleared; `to` still holds the far end, so callers must go by the null
            // result and not by `to`.
            delta[0] = delta[1] = 0.0f;
            return nullptr;
        }
        cur = next;
        crossed = true;
        // Takes just the sector, so the search goes on along the segment given to
        // Sector_FindWallOnSegment above.
        w = Sector_FindNextWallOnSegment(cur);
    }
    if (!w)
        return cur;
    // Stopped at glass: the move ends on the glass's line.
    physics_ClipToWall(from, to, delta, w);
    if (callback)
        callback(actor, nullptr, w);
    // Having passed an opening first, the body may still advance to the glass: delta holds the
    // shortened move and velocity is not bounced.
    if (crossed)
        return cur;
    physics_Bounce(velocity, w, physics_Elasticity(cur, mode), impacts);
    delta[0] = delta[1] = 0.0f;
    return nullptr;
}

// Sends the touch message to the logics of the actors a moving player meets.
static void physics_TouchActors(Actor* actor, PhysicsMove* move, const CollideCylinder* cylinder)
{
    CollideCylinder grown = *cylinder;
    // The extra unit of radius lets the player touch actors it stands beside without being blocked
    // by them.
    grown.radius += 1.0f;
    CollideResult* r = move->result;
    CollideHit hits[COLLIDE_MAX_ACTORS];
    uint32_t saved = actor->flags;
    // Marks the mover as not colliding so that the search does not find the mover itself.
    actor->flags |= ACTOR_NO_COLLIDE;
    r->hitType = COLLIDE_HIT_NONE;
    int count = collide_EnumActorsNear(r, &grown, hits);
    // Puts back only the borrowed bit, so other flag changes made during the search survive. The
    // messages go out after this, when the mover collides normally again.
    actor->flags = (saved & ACTOR_NO_COLLIDE) | (actor->flags & ~ACTOR_NO_COLLIDE) | ACTOR_FLAGS_DIRTY;
    for (int i = 0; i < count; ++i) {
        Actor* other = hits[i].actor;
        if (!other->logicFunc[0])
            continue;
        intptr_t words[4] = {reinterpret_cast<intptr_t>(other), LOGIC_MSG_TOUCH, 0,
                             reinterpret_cast<intptr_t>(actor->logicData)};
        CmmEng_CallFuncArgv(other->logicFunc, 4, words);
    }
}

// Tries the move d from oldPos, and on contact bends d along the obstacle and tries again. The
// actor's x and z are written only once a try is free of actors and walls; height is left to the
// caller. oldPos should match actor->pos, since slides are measured from the latter.
Sector* physics_MoveSegment(Actor* actor, PhysicsMove* move)
{
    float* from = move->oldPos;
    float* to = move->newPos;
    CollideResult* r = move->result;
    float d[2] = {to[0] - from[0], to[2] - from[2]};
    if (move->mode == PHYSICS_MODE_SPECIAL)
        r->wallHitCallback = physics_PassableWall;
    for (int pass = 0;; ++pass) {
        // Ends the search when nothing is left to move, or after ten tries, as in a corner where
        // each slide leads into the other wall. The actor then stays where it was.
        if ((d[0] == 0.0f && d[1] == 0.0f) || pass >= 10)
            return move->sector;
        to[0] = from[0] + d[0];
        to[2] = from[2] + d[1];
        Sector* sector = physics_TestWalls(actor, move->sector, from, to, d, move->velocity, move->height,
                                           move->stepHeight, move->mode, move->impacts, move->callback, true);
        if (!sector)
            continue;   // d is what the crossing test left (zero after a solid wall)
        CollideCylinder c{to[0],       to[2],       move->radius,
                          to[1],       move->height, sector,
                          to[0] - actor->pos[0], to[2] - actor->pos[2], move->stepHeight,
                          move->maxDrop};
        if (move->touch && (actor->logicClass & LC_PLAYER))
            physics_TouchActors(actor, move, &c);

        // Actors in the way; items and actors with a negative radius are not.
        r->actorFilter = physics_PassableActor;
        r->hitType = COLLIDE_HIT_NONE;
        // Cleared so that an old contact cannot steer the slide; if no new direction is filled in,
        // the slide makes d zero and the next pass ends.
        r->contactDirX = r->contactDirZ = 0.0f;
        CollideHit hits[COLLIDE_MAX_ACTORS];
        uint32_t saved = actor->flags;
        actor->flags |= ACTOR_NO_COLLIDE;
        int count = collide_EnumActorsNear(r, &c, hits);
        actor->flags = (saved & ACTOR_NO_COLLIDE) | (actor->flags & ~ACTOR_NO_COLLIDE) | ACTOR_FLAGS_DIRTY;
        // Walls are tested only when no actor is in the way. An actor contact slides the move
        // first, and the next pass tests again.
        if (count == 0) {
            if (move->mode == PHYSICS_MODE_SPECIAL)
                r->wallHitCallback = physics_PassableWall;
            r->hitType = COLLIDE_HIT_NONE;
            r->contactDirX = r->contactDirZ = 0.0f;
            if (!Collide_MoveAgainstWalls(&c, r)) {
                actor->pos[0] = to[0];
                actor->pos[2] = to[2];
                if (sector != actor->pSector)
                    Actor_SetSector(actor, sector);
                return sector;
            }
            // A contact that allows no sliding ends the move here, with the actor's position and
            // sector unchanged.
            if (!r->canSlide)
                return sector;
            physics_SlideAlongWall(actor->pos, d, r, move->radius);
            // A hit wall also turns the velocity, using the elasticity of the sector that owns it,
            // so the next frame does not push straight into it again. Actor contacts change the
            // path but not the velocity.
            if (r->hitType == COLLIDE_HIT_WALL && r->pHitWall)
                physics_Bounce(move->velocity, r->pHitWall,
                               physics_Elasticity(r->pHitWall->pSectorOwner, move->mode), move->impacts);
        } else {
            physics_SlideAlongWall(actor->pos, d, r, move->radius);
        }
        if (move->callback)
            move->callback(actor, r, nullptr);
    }
}

Sector* Physics_MoveWithCollision(Actor* actor, PhysicsMove* move)
{
    if (!move->sector)
        return nullptr;
    float* from = move->oldPos;
    float* to = move->newPos;
    float dx = to[0] - from[0], dz = to[2] - from[2];
    CollideResult* r = move->result;
    // Without a plan move the walls are tested where the body stands. This can change the
    // velocity, but not the actor's position or sector, and sends no touch messages.
    if (dx == 0.0f && dz == 0.0f) {
        CollideCylinder c{to[0], to[2], move->radius, to[1], move->height, move->sector, 0.0f, 0.0f,
                          move->stepHeight, move->maxDrop};
        if (move->mode == PHYSICS_MODE_SPECIAL)
            r->wallHitCallback = physics_PassableWall;
        r->hitType = COLLIDE_HIT_NONE;
        if (Collide_MoveAgainstWalls(&c, r) && r->hitType == COLLIDE_HIT_WALL && move->velocity) {
            // Standing against a wall: a push off its face.
            move->velocity[0] += -5.0f * r->contactDirZ;
            move->velocity[2] += 5.0f * r->contactDirX;
        }
        return move->sector;
    }

    // Sub-steps of about one radius, an odd count; a body without a radius
    // takes the move in one.
    float length = Math_Distance2D(dx, dz);
    int32_t n = 1;
    if (move->radius > 0.0f) {
        float ratio = length / move->radius;
        // A move of 6 with radius 2 has ratio 3 and takes 7 steps of about 0.86. Comparing before
        // converting keeps a huge ratio from overflowing the integer, and a NaN ratio takes the
        // maximum.
        n = ratio < float(PHYSICS_MAX_SUBSTEPS / 2) ? 2 * Math_FloatToIntRound(ratio) + 1 : PHYSICS_MAX_SUBSTEPS;
    }
    float sx = dx / float(n), sz = dz / float(n);
    bool touched = false;
    for (int32_t i = 1; i <= n; ++i) {
        // Each end point is computed afresh from the start, so a clip at glass in one probe does
        // not shift the next.
        to[0] = from[0] + sx * float(i);
        to[2] = from[2] + sz * float(i);
        float saved[3] = {0.0f, 0.0f, 0.0f};
        // physics_TestWalls bounces the velocity it is given. The probe's bounce is undone below;
        // otherwise the same wall would turn the body again in physics_MoveSegment.
        if (move->velocity)
            std::memcpy(saved, move->velocity, sizeof saved);
        float running[2] = {to[0] - from[0], to[2] - from[2]};
        Sector* s = physics_TestWalls(actor, move->sector, from, to, running, move->velocity, move->height,
                                      move->stepHeight, move->mode, nullptr, nullptr, false);
        if (move->velocity)
            std::memcpy(move->velocity, saved, sizeof saved);
        if (n == 1)
            break;
        // A solid wall ends the probing. If an earlier step already touched a wall, that step's
        // position is used, so the body slides there; otherwise the blocked end point is passed on
        // and physics_MoveSegment handles the stop.
        if (!s) {
            if (touched) {
                to[0] -= sx;
                to[2] -= sz;
            }
            break;
        }
        CollideCylinder c{to[0], to[2], move->radius, to[1], move->height, s, dx, dz, move->stepHeight,
                          move->maxDrop};
        r->hitType = COLLIDE_HIT_NONE;
        if (Collide_MoveAgainstWalls(&c, r)) {
            // Probing goes on while the body touches, then backs up to the last touching step: if
            // steps 3 and 4 touch and step 5 is clear, `to` returns to step 4. Accepting step 5
            // would let the body skip past the obstacle.
            touched = true;
        } else if (touched) {
            to[0] -= sx;
            to[2] -= sz;
            break;
        }
    }
    return physics_MoveSegment(actor, move);
}

// Returns 1 when the actor's body could follow the straight path past the walls; other actors are
// not considered. from must lie in the actor's current sector, where each trace starts. An actor
// without a sector gets 0, and an empty path 1.
int Physics_TestPath(Actor* actor, const float from[3], float to[3])
{
    if (!actor->pSector)
        return 0;
    float dx = to[0] - from[0], dz = to[2] - from[2];
    if (dx == 0.0f && dz == 0.0f)
        return 1;
    float radius = std::fabs(actor->radius);
    float length = Math_Distance2D(dx, dz);
    int32_t n = 1;
    if (radius > 0.0f) {
        float ratio = length / radius;
        // Length 6 with radius 2 gives 4 steps of 1.5, the last one landing on the end point.
        n = ratio < float(PHYSICS_MAX_SUBSTEPS) ? Math_FloatToIntRound(ratio) + 1 : PHYSICS_MAX_SUBSTEPS;
    }
    const float end[3] = {to[0], to[1], to[2]};
    int ok = 1;
    for (int32_t i = 1; i <= n && ok; ++i) {
        float f = float(i) / float(n);
        to[0] = from[0] + dx * f;
        to[2] = from[2] + dz * f;
        float scratch[2];
        Sector* s = physics_TestWalls(actor, actor->pSector, from, to, scratch, nullptr, actor->height, 3.0f,
                                      PHYSICS_MODE_NORMAL, nullptr, nullptr, false);
        if (!s) {
            ok = 0;
            break;
        }
        CollideCylinder c{to[0], to[2], radius, to[1], actor->height, s, dx, dz, 2.0f, COLLIDE_FAR};
        CollideResult r{};
        Collide_ResetResult(&r);
        if (Collide_MoveAgainstWalls(&c, &r))
            ok = 0;
    }
    // `to` served as the moving probe and may have been clipped at glass, so the caller's end
    // point is restored whether or not the path was clear. Failures leave the loop, not the
    // function, to reach this.
    to[0] = end[0];
    to[1] = end[1];
    to[2] = end[2];
    return ok;
}
