// Traces and sight: segments against actors and walls, the sprite pixel test,
// visibility between points and actors, the weapon area and the walk test.
#include <cmath>

#include "core/Math.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/CollidePrivate.h"
#include "world/DB.h"
#include "world/Sector.h"
#include "world/Wall.h"

// Null until a caller sets one; while it is null, Collide_SpritePixelTest accepts a hit on the
// actor's body alone.
static CollidePixelFunc collide_pixelTest;

void Collide_SetPixelTest(CollidePixelFunc fn)
{
    collide_pixelTest = fn;
}

CollidePixelFunc Collide_GetPixelTest(void)
{
    return collide_pixelTest;
}

// Call this once the end points are filled in and before tracing: the actor test and
// collide_HeightAt read the length and direction stored here. Both are measured in plan, so y0 and
// y1 play no part; from (0, 0) to (3, 4) the length is 5 and the direction (0.6, 0.8).
void Collide_MakeSegment(CollideSegment* s)
{
    s->length = Math_Normalize2D(s->x1 - s->x0, s->z1 - s->z0, &s->dirX, &s->dirZ);
}

// The height of the segment at a plan distance from its start; a vertical
// segment (plan length 0) keeps its start height.
static float collide_HeightAt(const CollideSegment* s, float along)
{
    // Guards the division below; written as a negation, it catches a NaN length too. Distances off
    // the ends extrapolate: with y0 2, y1 6 and length 8, a distance of 2 gives 3 and -1 gives
    // 1.5.
    if (!(s->length > 0.0f))
        return s->y0;
    return s->y0 + (s->y1 - s->y0) * (along / s->length);
}

// Returns 1 whenever the pixel test does not apply, so the body hit already found by the caller
// stands.
int Collide_SpritePixelTest(const CollideSegment* segment, float offset, float height, Actor* actor)
{
    if (actor->repType != REP_WAX || !actor->pRepInstance || !(actor->logicClass & LC_PIXEL_TEST))
        return 1;
    if (!collide_pixelTest)
        return 1;
    // The view is the heading from the actor to the segment's start less the actor's yaw; the mask
    // wraps a negative difference back into the angle range.
    int32_t view = (Math_ArcTan2(segment->x0 - actor->pos[0], segment->z0 - actor->pos[2]) - actor->yaw) &
                   MATH_ANGLE_MASK;
    return collide_pixelTest(actor, view, offset, height);
}

int Collide_SegmentHitsActor(const CollideSegment* s, Actor* actor, CollideResult* result)
{
    result->hitType = COLLIDE_HIT_NONE;
    if ((actor->flags & ACTOR_NO_COLLIDE) || collide_LogicsFrozen())
        return 0;
    if (result->actorFilter)
        result->actorFilter(actor, result);   // called; its answer does not count here
    float r = std::fabs(actor->radius);
    if (r == 0.0f)
        return 0;
    float bottom = collide_ActorBottom(actor);
    float top = bottom + std::fabs(actor->height);
    float ax = actor->pos[0] - s->x0, az = actor->pos[2] - s->z0;
    // Splits the offset to the actor into a part across the segment and a part along it. With the
    // start at (0, 0), direction (1, 0) and an actor at (4, 1), perp is -1 and along is 4, which a
    // radius of 2 accepts.
    float perp = s->dirZ * ax - s->dirX * az;
    float along = s->dirZ * az + s->dirX * ax;
    if (std::fabs(perp) > r || along < -r || along > s->length + r)
        return 0;
    float hy = collide_HeightAt(s, along);
    if (hy < bottom || hy > top)
        return 0;
    if (Collide_SpritePixelTest(s, -perp, hy - bottom, actor) != 1)
        return 0;
    // Asked only after body and pixels have matched; an answer of 1 lets the segment pass through
    // this actor.
    if (result->actorHitCallback && result->actorHitCallback(actor, result) == 1)
        return 0;
    result->hitType = COLLIDE_HIT_ACTOR;
    result->pHitActor = actor;
    // For an actor, hitZ holds the distance along the segment, not a world coordinate, and
    // Collide_TraceSegment compares it to find the nearest. Wall hits store a world position in
    // the same fields, so check hitType before reading them.
    result->hitX = 0.0f;
    result->hitY = hy;
    result->hitZ = along;
    result->contactX = -perp;
    result->contactY = hy - actor->pos[1];
    return 1;
}

// 1 when h lies strictly between the sector's floor and ceiling at (x, z).
static bool collide_OpenAt(const Sector* sector, float x, float z, float h)
{
    return sector && h > Sector_FloorAt(sector, x, z) && h < Sector_CeilingAt(sector, x, z);
}

// Walks from sector to sector through the walls the segment crosses until an actor or a wall stops
// it, or no further wall is crossed. Returns 1 for a hit; pHitSector is also set when the segment
// ends freely.
int Collide_TraceSegment(const CollideSegment* s, Sector* sector, CollideResult* result)
{
    result->hitType = COLLIDE_HIT_NONE;
    result->highFloor = -COLLIDE_FAR;
    result->lowCeiling = COLLIDE_FAR;
    int hit = 0;
    Sector* cur = sector;
    bool first = true;
    while (cur) {
        // Keeps the tightest band over the sectors entered, each sampled at the segment's start
        // point. Floors 0 and 3 with ceilings 10 and 8 leave a minGap of 5.
        result->highFloor = std::fmax(result->highFloor, Sector_FloorAt(cur, s->x0, s->z0));
        result->lowCeiling = std::fmin(result->lowCeiling, Sector_CeilingAt(cur, s->x0, s->z0));

        // The nearest actor hit in this sector.
        CollideResult best{};
        bool found = false;
        for (Actor* a = cur->actors; a; a = a->sectorNext) {
            // Each actor is tested on a copy, which carries the caller's callbacks along and keeps
            // a miss or a farther hit from overwriting the best one.
            CollideResult probe = *result;
            if (Collide_SegmentHitsActor(s, a, &probe) && (!found || probe.hitZ < best.hitZ)) {
                best = probe;
                found = true;
            }
        }

        // The follow-up search takes no segment, so it depends on the first search having been
        // made for this one.
        Wall* wall = first ? Sector_FindWallOnSegment(cur, s->x0, s->z0, s->x1, s->z1)
                           : Sector_FindNextWallOnSegment(cur);
        first = false;
        float crossing = 0.0f, cx = 0.0f, cz = 0.0f;
        if (wall) {
            Sector_GetWallCrossing(&crossing, &cx, &cz);
            // Replaces the returned value with the plan distance from the start, the same measure
            // as an actor's hitZ.
            crossing = Math_Distance2D(cx - s->x0, cz - s->z0);
        }
        // The actor wins only when strictly nearer than the wall. Without a wall the trace ends in
        // this sector, hit or not.
        if (!wall || (found && best.hitZ < crossing)) {
            if (found) {
                *result = best;
                hit = 1;
            }
            result->pHitSector = cur;
            break;
        }

        float h = collide_HeightAt(s, crossing);
        Sector* next = nullptr;
        if (collide_OpenAt(wall->pDAdjoin, cx, cz, h))
            next = wall->pDAdjoin;
        else if (collide_OpenAt(wall->pAdjoin, cx, cz, h))
            next = wall->pAdjoin;
        bool stopped = !next;
        // An answer of 0 stops the segment at an open wall, but no answer opens a closed one.
        // Closed walls with bit 0 of flags1 set are not reported to the callback.
        if (result->wallHitCallback && (!(wall->flags1 & 1) || next) && result->wallHitCallback(wall, result) == 0)
            stopped = true;
        if (stopped) {
            result->hitType = COLLIDE_HIT_WALL;
            result->pHitWall = wall;
            result->pHitSector = cur;
            result->contactDirX = wall->dirX;
            result->contactDirZ = wall->dirZ;
            // Distance along the wall from its first vertex to the crossing.
            result->contactX = Math_Distance2D(cx - wall->pV1[0], cz - wall->pV1[1]);
            result->contactY = h;
            result->hitX = cx;
            result->hitY = h;
            result->hitZ = cz;
            hit = 1;
            break;
        }
        cur = next;
    }
    result->minGap = result->lowCeiling - result->highFloor;
    return hit;
}

int Collide_SectorInLOS(Sector* sector, Sector* other)
{
    if (sector == other)
        return 1;
    int count = Sector_BuildLOS(sector);
    for (int i = 0; i < count; ++i)
        if (Sector_GetLOSSector(sector, i) == other)
            return 1;
    return 0;
}

int Collide_SectorsVisible(Sector* a, Sector* b, float x0, float y0, float z0, float x1, float y1, float z1)
{
    if (!a || !b)
        return 0;
    // The line-of-sight list rejects pairs only when the clock reading is even; on odd readings
    // the wall walk below decides alone.
    if ((collide_Services()->getTime() & 1) == 0 && a != b && !Collide_SectorInLOS(a, b))
        return 0;
    float d = Math_DistanceApprox(x0, z0, x1, z1);
    float slope = d > 0.0f ? (y1 - y0) / d : 0.0f;
    Wall* w = Sector_FindWallOnSegment(a, x0, z0, x1, z1);
    if (!w)
        return a == b ? 1 : 0;
    Sector* cur = a;
    for (;;) {
        if (!w->pAdjoin)
            return 0;
        float c, cx, cz;
        Sector_GetWallCrossing(&c, &cx, &cz);
        // Height of the sight line at the crossing: from y0 4 to y1 8 over a distance of 16 the
        // slope is 0.25, so at 4 it is 5.
        float h = c * slope + y0;
        Sector* next = Wall_GetAdjoinAtHeight(w, h);
        if (!next)
            return 0;
        // The line must fit the opening on both sides of the wall; touching a floor or ceiling
        // exactly still passes, unlike in collide_OpenAt.
        if (h > Sector_CeilingAt(cur, cx, cz) || h > Sector_CeilingAt(next, cx, cz) ||
            h < Sector_FloorAt(cur, cx, cz) || h < Sector_FloorAt(next, cx, cz))
            return 0;
        cur = next;
        w = Sector_FindNextWallOnSegment(next);
        if (!w)
            return next == b ? 1 : 0;
    }
}

// A random point near the top of an actor, for the line of sight.
static void collide_SightPoint(const Actor* actor, float out[3])
{
    if (actor->height < 0.0f && actor->pSector)
        out[1] = Sector_CeilingAt(actor->pSector, actor->pos[0], actor->pos[2]) - 1.0f;
    else
        out[1] = actor->pos[1] - Math_RandomFloat(2.0f) + actor->height;
    // Moves the point a random distance within the radius in a random direction, so repeated
    // checks sample different parts of the body.
    PolarStep step{actor->pos[0], actor->pos[2], Math_RandomFloat(std::fabs(actor->radius)),
                   uint16_t(Math_Random() & MATH_ANGLE_MASK)};
    Math_PolarStep2D(&step);
    out[0] = step.x;
    out[2] = step.z;
}

int Collide_LineOfSight(Actor* a, Actor* b)
{
    float pa[3], pb[3];
    collide_SightPoint(a, pa);
    collide_SightPoint(b, pb);
    return Collide_SectorsVisible(a->pSector, b->pSector, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
}

// Uses fixed points instead of the random ones of Collide_LineOfSight. A standing target at y 0
// with height 6 is looked for at 5.
int Collide_ActorVisible(Actor* viewer, Actor* target, float eyeHeight)
{
    if (!viewer->pSector || !target->pSector)
        return 0;
    float y0 = viewer->height < 0.0f ? Sector_CeilingAt(viewer->pSector, viewer->pos[0], viewer->pos[2])
                                     : viewer->pos[1] + eyeHeight;
    float y1 = target->height < 0.0f ? Sector_CeilingAt(target->pSector, target->pos[0], target->pos[2])
                                     : target->pos[1] + target->height - 1.0f;
    return Collide_SectorsVisible(viewer->pSector, target->pSector, viewer->pos[0], y0, viewer->pos[2],
                                  target->pos[0], y1, target->pos[2]);
}

// area holds the centre x and z, the radius, and the height that sight lines start from, in that
// order. Sight is tested to the middle of each body.
static void collide_WeaponSector(Sector* s, const float area[4], int visibleOnly, Sector* from,
                                 void (*fn)(Actor*, intptr_t), intptr_t arg)
{
    for (Actor* a = s->actors; a;) {
        Actor* next = a->sectorNext;   // the callback may destroy the actor
        if (Math_DistanceApprox(area[0], area[1], a->pos[0], a->pos[2]) < area[2]) {
            bool seen = true;
            if (visibleOnly) {
                float mid = collide_ActorBottom(a) + std::fabs(a->height) * 0.5f;
                seen = Collide_SectorsVisible(from, s, area[0], area[3], area[1], a->pos[0], mid, a->pos[2]) != 0;
            }
            if (seen)
                fn(a, arg);
        }
        a = next;
    }
}

// Returns the number of sectors in the line-of-sight list, not of actors reached; 0 means a null
// sector or callback.
int Collide_WeaponTrace(Sector* sector, const float area[4], int visibleOnly, void (*fn)(Actor*, intptr_t),
                        intptr_t arg)
{
    if (!sector || !fn)
        return 0;
    int count = Sector_BuildLOS(sector);
    if (count == 0) {
        collide_WeaponSector(sector, area, visibleOnly, sector, fn, arg);
        return 1;
    }
    // The list begins with the sector itself.
    for (int i = 0; i < count; ++i)
        if (Sector* s = Sector_GetLOSSector(sector, i))
            collide_WeaponSector(s, area, visibleOnly, sector, fn, arg);
    return count;
}

Sector* Collide_WalkSegment(Sector* sector, const float from[3], const float to[3], float maxRise, float minRise)
{
    Wall* w = Sector_FindWallOnSegment(sector, from[0], from[2], to[0], to[2]);
    if (!w)
        return sector;
    for (;;) {
        Sector* next = Wall_GetAdjoinAtHeight(w, (from[1] + to[1]) * 0.5f);
        if (!next)
            return nullptr;
        // The rise is taken from the starting sector's floor at each step. With floors 0, 3 and 6
        // and a maxRise of 4, the third sector refuses the walk; a negative minRise limits the
        // drop.
        float rise = next->floorHeight - sector->floorHeight;
        if (rise > maxRise || rise < minRise)
            return nullptr;
        w = Sector_FindNextWallOnSegment(next);
        if (!w)
            return next;
    }
}

int Collide_MaskFilter(void* object, CollideResult* result)
{
    uint32_t cls = World_ClassOf(object);
    uint32_t flags = 0;
    if (cls == WORLD_TAG_WALL)
        flags = static_cast<Wall*>(object)->flags1;
    else if (cls == WORLD_TAG_SECTOR)
        flags = static_cast<Sector*>(object)->flags1;
    // A matching flag gives 0, the answer that stops a segment in Collide_TraceSegment; objects
    // other than walls and sectors have no flags here and give 2.
    return (flags & result->flagMask) ? 0 : 2;
}

Actor* Collide_FindTouchingPlayer(Actor* actor)
{
    float bottom = collide_ActorBottom(actor), top = bottom + std::fabs(actor->height);
    for (Actor* p = Actor_GetFirstPlayer(); p; p = Actor_GetNextPlayer()) {
        if (p == actor || (p->logicClass & LC_IN_LOBBY))
            continue;
        float pb = collide_ActorBottom(p), pt = pb + std::fabs(p->height);
        // Bodies must overlap in height, not just touch: 0 to 6 and 6 to 12 do not count. The
        // first player that fits is returned, not the nearest.
        if (!(pb < top && bottom < pt))
            continue;
        float reach = std::fabs(actor->radius) + std::fabs(p->radius);
        if (Math_Distance2D(p->pos[0] - actor->pos[0], p->pos[2] - actor->pos[2]) < reach)
            return p;
    }
    return nullptr;
}
