// Body tests: a cylinder against the walls and heights of the sectors it
// reaches, the actors near it, and the actors in the way of a moving wall.
// Also the module's life cycle.
#include <cmath>

#include "core/Math.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/CollidePrivate.h"
#include "world/DB.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

static ModuleLife collide_life = {"Collide", nullptr, false, false};

// The current body test, shared by the recursion of collide_SweepSector.
static const CollideCylinder* collide_cylinder;
static CollideResult* collide_result;
static Wall* collide_wall;        // the wall being tested, 0 before the first
static Sector* collide_sector;    // the sector being swept
// Stamp of the current sweep. A sector whose passStamp equals it has been entered already, which
// ends the recursion where sectors adjoin in a ring.
static uint32_t collide_pass;

ModuleServices* collide_Services(void)
{
    return ModuleLife_Services(&collide_life);
}

// 1 while bit 0x40 of the debug flags is set; collide_EnumActorsNear then finds no actors. Without
// the debugFlags hook the answer is 0.
int collide_LogicsFrozen(void)
{
    const WorldHooks* hooks = WorldHooks_Get();
    return hooks->debugFlags && (hooks->debugFlags() & 0x40) ? 1 : 0;
}

// A negative height hangs the actor from the ceiling: with the ceiling at 20 and height -5 the
// bottom is 15, and callers take the absolute height to get the span 15 to 20.
float collide_ActorBottom(const Actor* actor)
{
    if (actor->height < 0.0f && actor->pSector)
        return Sector_CeilingAt(actor->pSector, actor->pos[0], actor->pos[2]) + actor->height;
    return actor->pos[1];
}

// Filters and callbacks have to be set after this call, since it clears them. The glass bit is
// added to options and the other bits are kept; contact values, reference fields and flagMask are
// left alone.
void Collide_ResetResult(CollideResult* result)
{
    result->hitType = COLLIDE_HIT_NONE;
    result->pHitWall = nullptr;
    result->pHitSector = nullptr;
    result->pHitActor = nullptr;
    result->sectorFilter = nullptr;
    result->wallFilter = nullptr;
    result->actorFilter = nullptr;
    result->spareCallback = nullptr;
    result->wallHitCallback = nullptr;
    result->actorHitCallback = nullptr;
    result->options |= COLLIDE_OPT_GLASS_SOLID;
    result->canSlide = 1;
}

int collide_CircleTouchesWall(const float circle[3], const Wall* wall)
{
    // side is the distance from the wall's line, positive in front; along is the position measured
    // from vertex 1. For a wall from (0, 0) along (1, 0) with length 10, a circle at (5, -2) with
    // radius 3 gives side 2 and along 5, so it touches.
    float r = circle[2];
    float px = circle[0] - wall->pV1[0];
    float pz = circle[1] - wall->pV1[1];
    float ux = wall->dirX, uz = wall->dirZ;
    float side = px * uz - pz * ux;
    if (side < 0.0f || side > r)
        return 0;
    float along = px * ux + pz * uz;
    float length = wall->length;
    if (along >= 0.0f && along <= length)
        return 1;
    // The wall is stretched by the radius at both ends, which makes the corners square rather than
    // round: at length 10 and radius 3, along may run from -3 to 13.
    return along >= -r && along <= length + r ? 1 : 0;
}

// The floor and ceiling of a sector's column at (x, z): with a vertical
// adjoin the sector whose flat floor is higher gives the ceiling.
static void collide_ColumnHeights(Sector* sector, float x, float z, float* floor, float* ceiling)
{
    // With floors at 10 and 0, the sector at 0 gives the floor and the one at 10 the ceiling. A
    // sky ceiling reads as no limit.
    Sector* floorSector = sector;
    Sector* ceilingSector = sector;
    if (Sector* v = sector->vadjoin) {
        if (sector->floorHeight > v->floorHeight)
            floorSector = v;
        else
            ceilingSector = v;
    }
    *ceiling = (ceilingSector->flags1 & SECTOR_F1_SKY) ? COLLIDE_FAR : Sector_CeilingAt(ceilingSector, x, z);
    *floor = Sector_FloorAt(floorSector, x, z);
}

// Sweeps the body through one sector and the sectors behind the open walls it
// touches. 1 blocked, 0 free.
static int collide_SweepSector(Sector* sector)
{
    const CollideCylinder* c = collide_cylinder;
    CollideResult* r = collide_result;
    collide_sector = sector;
    // 2 stands for "let the heights decide". A filter answer of 1 skips the block below, so such a
    // sector adds nothing to lowCeiling, highFloor or minGap either.
    int heights = 2;
    if (r->sectorFilter) {
        heights = r->sectorFilter(sector, r);
        if (heights == 0)
            return 1;
    }
    if (heights != 1) {
        float floor, ceiling;
        // Heights are taken at the body's centre, also for a sector it reaches only with its edge.
        // With y 10, step 3, drop 5 and height 6, floors from 5 to 13 pass and the ceiling must be
        // at 16 or above.
        collide_ColumnHeights(sector, c->x, c->z, &floor, &ceiling);
        if (floor > c->y + c->stepHeight || floor < c->y - c->maxDrop || c->y + c->height > ceiling)
            return 1;
        r->lowCeiling = std::fmin(r->lowCeiling, ceiling);
        r->highFloor = std::fmax(r->highFloor, floor);
        r->minGap = std::fmin(r->minGap, ceiling - floor);
        // Catches a step up that leaves too little room: with y 10 and height 6, a floor at 12
        // under a ceiling at 17 passes the test above, but the gap is 5.
        if (r->minGap < c->height)
            return 1;
    }

    // Must come before the wall loop, or a neighbour's wall would lead straight back in here. A
    // sector that failed its heights stays unstamped and can be tried again through another wall.
    sector->passStamp = collide_pass;
    const float circle[3] = {c->x, c->z, c->radius};
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        if (r->wallFilter && r->wallFilter(wall, r) == 1)
            continue;
        // Set again for each wall because a sweep of a sector behind an earlier wall has
        // overwritten both.
        collide_wall = wall;
        collide_sector = sector;
        // A wall without a sector behind it is closed; a flagged wall with one is closed while the
        // glass option is set.
        bool solid = ((r->options & COLLIDE_OPT_GLASS_SOLID) && (wall->flags1 & WALL_F1_SHOT_A)) || !wall->pAdjoin;
        if (!collide_CircleTouchesWall(circle, wall))
            continue;
        bool passes = false;
        // Asked for open walls as well, where 0 blocks before the sector behind is looked at. An
        // answer of 1 opens a solid wall, but behind an open one the sector still has to pass its
        // own tests.
        if (r->wallHitCallback) {
            int answer = r->wallHitCallback(wall, r);
            if (answer == 0)
                return 1;
            passes = answer == 1;
        }
        // For a wall along (1, 0), whose front is towards negative z, the product below equals dz:
        // positive runs into the wall, negative leaves it. A body at rest or moving parallel gives
        // 0 and is blocked.
        if (solid) {
            // A body moving away from the wall's face is let go.
            if (!passes && c->dz * wall->dirX - c->dx * wall->dirZ >= 0.0f)
                return 1;
            continue;
        }
        Sector* behind = wall->pAdjoin;
        if (behind->passStamp == collide_pass)
            continue;
        int blocked = collide_SweepSector(behind);
        // A wall can have a second sector behind it, and it is enough that one of the two lets the
        // body through. The wall is set again because the failed sweep may have moved it further
        // in.
        if (blocked && wall->pDAdjoin) {
            collide_wall = wall;
            blocked = collide_SweepSector(wall->pDAdjoin);
        }
        if (blocked)
            return 1;   // the wall and sector of the innermost block stay reported
    }
    return 0;
}

// Starts one sweep and turns the globals it leaves behind into the hit report. A free body leaves
// hitType and the hit pointers as they were, so the caller resets the result before each query.
int Collide_MoveAgainstWalls(const CollideCylinder* cylinder, CollideResult* result)
{
    collide_cylinder = cylinder;
    collide_result = result;
    collide_wall = nullptr;
    collide_sector = cylinder->sector;
    result->lowCeiling = COLLIDE_FAR;
    result->minGap = COLLIDE_FAR;
    result->highFloor = -COLLIDE_FAR;
    // A body without a sector counts as blocked, with no hit fields filled in.
    if (!cylinder->sector)
        return 1;
    // A fresh stamp makes the marks of earlier sweeps stale at once, so no sector has to be
    // cleared.
    collide_pass = DB_NewPassStamp();
    if (!collide_SweepSector(cylinder->sector))
        return 0;
    result->pHitSector = collide_sector;
    // A wall is set as soon as the start sector's walls are being tested, so a step too high
    // behind an opening is reported as a hit on the wall leading there. The sector case remains
    // for a start sector that fails its own filter or heights.
    if (Wall* wall = collide_wall) {
        result->hitType = COLLIDE_HIT_WALL;
        result->pHitWall = wall;
        result->contactDirX = wall->dirX;
        result->contactDirZ = wall->dirZ;
        result->contactAngle = wall->angle;
        // The contact point is the wall's first vertex, not the spot the body touches.
        result->contactX = wall->pV1[0];
        result->contactZ = wall->pV1[1];
        result->contactY = wall->pSectorOwner ? wall->pSectorOwner->floorHeight : 0.0f;
    } else {
        result->hitType = COLLIDE_HIT_SECTOR;
        result->pHitSector = collide_sector;
        // Under a sloped ceiling the hinge wall supplies the contact direction. Without one,
        // pHitWall and the direction keep their old values.
        if (Slope* slope = collide_sector->ceilingSlope; slope && slope->hingeWall) {
            Wall* hinge = slope->hingeWall;
            result->pHitWall = hinge;
            result->contactDirX = hinge->dirX;
            result->contactDirZ = hinge->dirZ;
            result->contactAngle = hinge->angle;
        }
        result->contactX = cylinder->x;
        result->contactY = cylinder->y;
        result->contactZ = cylinder->z;
    }
    return 1;
}

int Collide_WallSweep(Wall* wall, CollideResult* result)
{
    result->hitType = COLLIDE_HIT_NONE;
    Sector* owner = wall->pSectorOwner;
    if (!owner)
        return 0;
    // The first blocking actor in list order is reported, not the nearest.
    for (Actor* a = owner->actors; a; a = a->sectorNext) {
        bool blocks = false;
        // Only 0 is special here: it blocks without a geometric test. Any other answer, 1
        // included, goes on to the touch test, and a touching actor blocks only if a hit callback
        // is set and does not answer 1.
        if (result->actorFilter && result->actorFilter(a, result) == 0) {
            blocks = true;
        } else {
            const float circle[3] = {a->pos[0], a->pos[2], std::fabs(a->radius)};
            if (collide_CircleTouchesWall(circle, wall) && result->actorHitCallback &&
                result->actorHitCallback(a, result) != 1)
                blocks = true;
        }
        if (blocks) {
            result->hitType = COLLIDE_HIT_ACTOR;
            result->pHitActor = a;
            return 1;
        }
    }
    return 0;
}

// The wall module's sweep through WorldHooks: its one-argument callbacks
// wrapped in a result.
static WallActorFunc collide_sweepFilter;
static WallActorFunc collide_sweepHit;
static int collide_SweepFilterAdapter(Actor* actor, CollideResult*)
{
    return collide_sweepFilter(actor);
}
static int collide_SweepHitAdapter(Actor* actor, CollideResult*)
{
    return collide_sweepHit(actor);
}
// The result's callbacks take no extra argument, so the two functions are parked in globals for
// the adapters. A callback must not start another sweep through this hook, as that would replace
// them halfway. An adapter is installed only for a function that was given, so it does not call
// null.
static int collide_WallSweepHook(Wall* wall, WallActorFunc filter, WallActorFunc hit, Actor** hitActor)
{
    CollideResult result{};
    Collide_ResetResult(&result);
    collide_sweepFilter = filter;
    collide_sweepHit = hit;
    result.actorFilter = filter ? collide_SweepFilterAdapter : nullptr;
    result.actorHitCallback = hit ? collide_SweepHitAdapter : nullptr;
    int blocked = Collide_WallSweep(wall, &result);
    if (hitActor)
        *hitActor = blocked ? result.pHitActor : nullptr;
    return blocked;
}

// The contact edge of an actor's square that a body moving along (dx, dz)
// from (mx, mz) meets: the edge's point, direction (the body on its front)
// and angle.
static void collide_ContactEdge(CollideResult* r, const Actor* a, float h, float mx, float mz, float dx, float dz)
{
    float ax = a->pos[0], az = a->pos[2];
    // The side of the square follows the move's sign on each axis; on an axis without movement it
    // follows the direction from the body to the actor.
    float sx = dx > 0.0f ? 1.0f : dx < 0.0f ? -1.0f : (ax >= mx ? 1.0f : -1.0f);
    float sz = dz > 0.0f ? 1.0f : dz < 0.0f ? -1.0f : (az >= mz ? 1.0f : -1.0f);
    float ux = 0.0f, uz = 0.0f;
    Math_Normalize2D(dx, dz, &ux, &uz);
    float cx = ax - sx * h, cz = az - sz * h;   // the corner facing the move
    // Which side of the move's line the corner lies on decides whether the
    // body meets the edge along z (at x = cx) or the edge along x (at z = cz).
    bool alongZ;
    // Without any move the axis with the larger offset decides. Otherwise, for an actor at (10,
    // 10) with h 2 and a body at (0, 1) moving along (1, 1), the corner is (8, 8) and the last
    // expression gives about 0.71: the edge at x = 8 is met, at z = 9.
    if (ux == 0.0f && uz == 0.0f)
        alongZ = std::fabs(mx - ax) >= std::fabs(mz - az);
    else if (ux == 0.0f)
        alongZ = false;
    else if (uz == 0.0f)
        alongZ = true;
    else
        alongZ = sx * sz * ((mz - cz) * ux + (cx - mx) * uz) >= 0.0f;
    r->contactX = cx;
    r->contactZ = cz;
    // The direction runs so that the body lies on the side collide_CircleTouchesWall counts as
    // front. The angles match it: 0 is +z, 4096 is +x, 8192 is -z and 12288 is -x.
    if (alongZ) {
        r->contactDirX = 0.0f;
        r->contactDirZ = -sx;
        r->contactAngle = sx > 0.0f ? 8192u : 0u;
    } else {
        r->contactDirX = sz;
        r->contactDirZ = 0.0f;
        r->contactAngle = sz > 0.0f ? 4096u : 12288u;
    }
}

static int collide_EnumSectorActors(CollideResult* r, const CollideCylinder* c, Sector* sector, CollideHit* hits,
                                    int count)
{
    // Appends to hits from count on and stops at COLLIDE_MAX_ACTORS, the size the caller's array
    // needs.
    for (Actor* a = sector->actors; a && count < COLLIDE_MAX_ACTORS; a = a->sectorNext) {
        if (a->flags & ACTOR_NO_COLLIDE)
            continue;
        // Without a filter no actor is listed. An answer of 0 forces nothing here; the tests below
        // still apply.
        if (!r->actorFilter || r->actorFilter(a, r) == 1)
            continue;
        float ar = std::fabs(a->radius), ah = std::fabs(a->height);
        if (ar == 0.0f || ah == 0.0f)
            continue;
        // Both bodies count as squares in plan. Radii 2 and 3 give a reach of 5, so offsets of 4
        // on both axes touch although the centres are about 5.7 apart; an offset of exactly 5 does
        // not.
        float reach = ar + c->radius;
        if (!(std::fabs(a->pos[0] - c->x) < reach && std::fabs(a->pos[2] - c->z) < reach))
            continue;
        float bottom = collide_ActorBottom(a);
        // The spans must truly overlap: a body from 9 to 15 does not touch an actor whose bottom
        // is at 15.
        if (!(bottom < c->y + c->height && c->y < bottom + ah))
            continue;
        // Several walls can lead to the same sector, so its actors may come up again. Testing
        // before the callback keeps a listed actor from being reported twice.
        bool listed = false;
        for (int i = 0; i < count; ++i)
            listed = listed || hits[i].actor == a;
        if (listed)
            continue;
        if (r->actorHitCallback && r->actorHitCallback(a, r) == 1)
            continue;
        // These fields are overwritten by each listed actor, so they end up describing the last
        // one; the full list is in hits.
        r->hitType = COLLIDE_HIT_ACTOR;
        r->pHitActor = a;
        collide_ContactEdge(r, a, ar, c->x, c->z, c->dx, c->dz);
        hits[count++] = {a, COLLIDE_HIT_ACTOR};
    }
    return count;
}

// Searches the body's own sector and those directly behind its walls, no further.
int collide_EnumActorsNear(CollideResult* result, const CollideCylinder* cylinder, CollideHit* hits)
{
    if (collide_LogicsFrozen() || !cylinder->sector)
        return 0;
    Sector* sector = cylinder->sector;
    int count = collide_EnumSectorActors(result, cylinder, sector, hits, 0);
    float r2 = cylinder->radius * cylinder->radius;
    for (int32_t i = 0; i < sector->wallCount && count < COLLIDE_MAX_ACTORS; ++i) {
        Wall* w = &sector->walls[i];
        Sector* behind = w->pDAdjoin ? w->pDAdjoin : w->pAdjoin;
        if (!behind)
            continue;
        // The test below compares the squared radius with the dot product of the vectors from both
        // wall ends to the body, which needs no root. It accepts a circle around the wall's
        // midpoint: for a wall of length 6 and radius 4 it reaches sqrt(16 + 9) = 5. That is
        // looser than a real touch, but each actor is still tested on its own.
        float qx = cylinder->x - w->pV1[0], qz = cylinder->z - w->pV1[1];
        float ex = w->pV2[0] - w->pV1[0], ez = w->pV2[1] - w->pV1[1];
        if (r2 >= qx * qx + qz * qz - (ex * qx + ez * qz))
            count = collide_EnumSectorActors(result, cylinder, behind, hits, count);
    }
    return count;
}

// ---------------------------------------------------------------- life cycle

int Collide_SysSave(SaveTransferFunc transfer)
{
    // The header is the whole section, as the query globals are set up anew by each query.
    int result = ModuleLife_SaveHeader(&collide_life, transfer, ModuleTag("CldB"), "Saving: Collide System");
    ModuleLife_Success(&collide_life);
    return result;
}

int Collide_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&collide_life, transfer, ModuleTag("CldB")) != 0)
        return 1;
    ModuleLife_Success(&collide_life);
    return 0;
}

void Collide_SysTerminate(void)
{
    ModuleLife_Terminate(&collide_life);
}

int Collide_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&collide_life) != 0)
        return 1;
    ModuleLife_Started(&collide_life);
    return 0;
}

void Collide_SysShutdown(void)
{
    ModuleLife_Shutdown(&collide_life);
}

void Collide_FillWorldHooks(WorldHooks* hooks)
{
    hooks->wallSweep = collide_WallSweepHook;
}

// Stand in the descriptor for pause and resume, which need no work here.
static int collide_Zero(void) { return 0; }
static void collide_Nothing(void) {}

int Collide_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&collide_life, services, desc, Collide_SysInitialize) != 0)
        return 1;
    // The descriptor is optional; without one the module is initialised but hands out no life
    // cycle functions.
    if (desc) {
        desc->terminate = Collide_SysTerminate;
        desc->startup = Collide_SysStartup;
        desc->shutdown = Collide_SysShutdown;
        desc->save = Collide_SysSave;
        desc->restore = Collide_SysRestore;
        desc->pause = collide_Zero;
        desc->resume = collide_Nothing;
    }
    return 0;
}
