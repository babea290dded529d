/*
 * Keeps wall records: their set-up, their geometry, the events they raise and their part of a
 * saved game. A mover calls Wall_Rotate or Wall_Move, which shift one vertex, refresh the
 * geometry, sweep for actors and leave any blocker in shared state that is read afterwards. Hits
 * go from Wall_PostTriggerEvent or Wall_OnShotHit to the object database, once for each side of
 * the wall. Part heights depend on the adjoin type, so that is computed first. Saving and
 * restoring pass through one common record, which is checked against the level before the wall is
 * written.
 */
#include "world/Wall.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/Math.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/WorldHooks.h"
#include "world/WorldSave.h"

enum { WALL_MAX_CALLBACKS = 16 };

// Shared start-up state of the module; the services used for error printing and asserts are
// fetched through it.
static ModuleLife wall_life = {"Wall", nullptr, false, false};
static WallDeleteFunc wall_callbacks[WALL_MAX_CALLBACKS];
static int wall_callbackCount;
// The pair from the last blocked move. A later move that is not blocked leaves it as it is, so
// call Wall_ClearBlocking before a move whose result you want to read here.
static Actor* wall_blockingActor;
static Wall* wall_blockedWall;

// The crossing test of wall_CrossSegment: segment start and direction, the
// numerator d and denominator f of the last test.
static float wall_segX, wall_segZ, wall_segDx, wall_segDz;
// The quotient D / F is the position of the crossing along the segment, 0 at its start and 1 at
// its end. It has a meaning only while wall_crossFound is set.
static float wall_crossD, wall_crossF;
static bool wall_crossFound;

static ModuleServices* wall_Services(void) { return ModuleLife_Services(&wall_life); }

// The id must match the tag made from the record's own pointer, so a freed wall (id 0) or a record
// copied to another place does not pass.
#define WALL_CHECK(w) \
    MR_ASSERT(wall_Services(), (w) && World_MakeTag((w), WORLD_TAG_WALL) == (w)->id)

// ---- Life cycle ---------------------------------------------------------------------------

int Wall_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    return ModuleLife_Initialize(&wall_life, services, desc, Wall_SysInitialize);
}

void Wall_SysTerminate(void) { ModuleLife_Terminate(&wall_life); }

int Wall_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&wall_life))
        return 1;
    // Startup empties the callback table, so delete callbacks have to be registered after it.
    wall_callbackCount = 0;
    Wall_ClearBlocking();
    ModuleLife_Started(&wall_life);
    return 0;
}

void Wall_SysShutdown(void)
{
    ModuleLife_Shutdown(&wall_life);
    wall_callbackCount = 0;
}

int Wall_SysSave(SaveTransferFunc transfer)
{
    // Only the module header goes through here; the walls themselves are written one by one by
    // Wall_SaveWall.
    if (ModuleLife_SaveHeader(&wall_life, transfer, ModuleTag("WalB"), "Saving: Wall System"))
        return 1;
    ModuleLife_Success(&wall_life);
    return 0;
}

int Wall_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&wall_life, transfer, ModuleTag("WalB")))
        return 1;
    ModuleLife_Success(&wall_life);
    return 0;
}

int Wall_Pause(void) { return 0; }
void Wall_Resume(void) {}

// ---- Records ----------------------------------------------------------------------------------

void Wall_Init(Wall* wall)
{
    // Clearing first leaves every pointer null and every flag off. The id is made from the
    // address, so initialise the record where it will stay.
    std::memset(wall, 0, sizeof *wall);
    wall->id = World_MakeTag(wall, WORLD_TAG_WALL);
    wall->flags2 = WALL_F2_CHANGED;
}

void Wall_Free(Wall* wall)
{
    // An id of 0 marks a wall that was already freed or never initialised, which makes a second
    // call harmless to the callbacks: they do not run again.
    if (!wall || wall->id == 0)
        return;
    WALL_CHECK(wall);
    // Callbacks run in the order of registration and before the id is cleared, so they can still
    // pass the wall to functions that check it. The record's memory is not released here.
    for (int i = 0; i < wall_callbackCount; ++i)
        wall_callbacks[i](wall);
    wall->id = 0;
}

int Wall_AddDeleteCallback(WallDeleteFunc fn)
{
    // A callback given twice would run twice for every freed wall.
    for (int i = 0; i < wall_callbackCount; ++i)
        if (wall_callbacks[i] == fn) {
            wall_Services()->errorPrint("Wall_AddDeleteCallback: the callback is already registered\n");
            return 1;
        }
    // A full table refuses the callback with the same result, 1, as a duplicate, but prints
    // nothing.
    if (wall_callbackCount >= WALL_MAX_CALLBACKS)
        return 1;
    wall_callbacks[wall_callbackCount++] = fn;
    return 0;
}

WallDeleteFunc Wall_GetDeleteCallback(int index)
{
    // An index outside the registered range gives null, so a caller can count up from 0 until
    // null.
    return index >= 0 && index < wall_callbackCount ? wall_callbacks[index] : nullptr;
}

// ---- Geometry ------------------------------------------------------------------------------------

// The sector whose heights stand behind an adjoin: the mirror's owner, or the
// adjoin itself when level data left the mirror out.
static Sector* wall_BehindOf(Sector* adjoin, Wall* mirror)
{
    return mirror && mirror->pSectorOwner ? mirror->pSectorOwner : adjoin;
}

// Heights closer than 0.0001 count as equal, so rounding on a slope does not create a sliver of
// wall. With own 10 and other 10.00005 the result is 10.
static float wall_Snap(float other, float own) { return std::fabs(other - own) < 0.0001f ? own : other; }

// Compares the heights of the owner with those behind the wall at both of its ends, because floors
// and ceilings may slope. The result tells which parts stay visible beside the opening: an upper
// part where the ceiling behind is lower, a lower part where the floor behind is higher.
void Wall_ComputeAdjoinType(Wall* wall)
{
    MR_ASSERT(wall_Services(), wall != nullptr);
    Sector* own = wall->pSectorOwner;
    // Without an adjoin the wall is solid, type 0. A missing owner or vertex gives the same type,
    // as no heights can be sampled then.
    if ((!wall->pAdjoin && !wall->pDAdjoin) || !own || !wall->pV1 || !wall->pV2) {
        wall->adjoinType = 0;
        wall->flags2 |= WALL_F2_CHANGED;
        return;
    }
    float lx = wall->pV1[0], lz = wall->pV1[1], rx = wall->pV2[0], rz = wall->pV2[1];
    bool second = wall->pDAdjoin != nullptr;
    Sector* m = wall_BehindOf(wall->pAdjoin ? wall->pAdjoin : wall->pDAdjoin, wall->pMirror);
    Sector* d = second ? wall_BehindOf(wall->pDAdjoin, wall->pDMirror) : nullptr;
    uint32_t type = second ? uint32_t(WALL_ADJ_SECOND) : 0u;

    float cL = Sector_CeilingAt(own, lx, lz), cR = Sector_CeilingAt(own, rx, rz);
    float mcL = wall_Snap(Sector_CeilingAt(m, lx, lz), cL), mcR = wall_Snap(Sector_CeilingAt(m, rx, rz), cR);
    // One end may be level as long as the other is lower. With an own ceiling of 10 at both ends,
    // 10 and 8 behind give an upper part, while 8 and 12 cross the own ceiling: that is reported
    // and sets no bit.
    if (mcL <= cL && mcR <= cR && (mcL < cL || mcR < cR)) {
        type |= WALL_ADJ_UPPER;
    } else if ((mcL < cL && mcR > cR) || (mcL > cL && mcR < cR)) {
        wall_Services()->errorPrint("Wall:  invalid adjoin type on wall %x in sector %x\n", wall->wallNumber,
                                    own->address);
        wall_Services()->errorPrint("       cLeft = %f\tcMirrorLeft = %f\tcRight = %f\tcMirrorRight = %f\n",
                                    double(cL), double(mcL), double(cR), double(mcR));
    }

    // With two adjoins the second is the lower opening, so the floor is compared with its sector
    // while the ceiling was compared with the first one's.
    Sector* low = second ? d : m;
    float fL = Sector_FloorAt(own, lx, lz), fR = Sector_FloorAt(own, rx, rz);
    float mfL = wall_Snap(Sector_FloorAt(low, lx, lz), fL), mfR = wall_Snap(Sector_FloorAt(low, rx, rz), fR);
    // The mirror image of the ceiling test: the floor behind must be higher at one end at least
    // and lower at neither.
    if (mfL >= fL && mfR >= fR && (mfL > fL || mfR > fR)) {
        type |= WALL_ADJ_LOWER;
    } else if ((mfL < fL && mfR > fR) || (mfL > fL && mfR < fR)) {
        wall_Services()->errorPrint("Wall:  invalid adjoin type on wall %x in sector %x\n", wall->wallNumber,
                                    own->address);
        wall_Services()->errorPrint("       fLeft = %f\tfMirrorLeft = %f\tfRight = %f\tfMirrorRight = %f\n",
                                    double(fL), double(mfL), double(fR), double(mfR));
    }
    wall->adjoinType = type;
    wall->flags2 |= WALL_F2_CHANGED;
}

// Turns height differences into texture units, 8 to one world unit: a ceiling at 10 over a floor
// at 2 gives 64. It reads adjoinType, so Wall_ComputeAdjoinType must have run. It uses the flat
// sector heights, not the slopes, and a part that does not apply keeps its earlier value.
void Wall_ComputePartHeights(Wall* wall)
{
    Sector* own = wall->pSectorOwner;
    if (!own)
        return;
    Sector* adj = wall->pAdjoin;
    Sector* dadj = wall->pDAdjoin;
    uint32_t type = wall->adjoinType;
    if (adj && dadj) {
        if (type & WALL_ADJ_UPPER)
            wall->partHeight[WALL_PART_UPPER] = (own->ceilingHeight - adj->ceilingHeight) * 8.0f;
        if (type & WALL_ADJ_LOWER)
            wall->partHeight[WALL_PART_LOWER] = (dadj->floorHeight - own->floorHeight) * 8.0f;
        // Between two openings the middle part is the strip from the ceiling of the lower one to
        // the floor of the upper one. Floor 6 and ceiling 4 give 16.
        wall->partHeight[WALL_PART_MIDDLE] = (adj->floorHeight - dadj->ceilingHeight) * 8.0f;
    } else if (!adj) {
        wall->partHeight[WALL_PART_MIDDLE] = (own->ceilingHeight - own->floorHeight) * 8.0f;
    } else {
        if (type & WALL_ADJ_UPPER)
            wall->partHeight[WALL_PART_UPPER] = (own->ceilingHeight - adj->ceilingHeight) * 8.0f;
        if (type & WALL_ADJ_LOWER)
            wall->partHeight[WALL_PART_LOWER] = (adj->floorHeight - own->floorHeight) * 8.0f;
        // An opening shows a middle part only when it has a texture for it. Its height then spans
        // the opening itself, from the higher of the floors to the lower of the ceilings as the
        // type bits tell.
        if (wall->textures[WALL_TEX_MIDDLE]) {
            float top = (type & WALL_ADJ_UPPER) ? adj->ceilingHeight : own->ceilingHeight;
            float bottom = (type & WALL_ADJ_LOWER) ? adj->floorHeight : own->floorHeight;
            wall->partHeight[WALL_PART_MIDDLE] = (top - bottom) * 8.0f;
        }
    }
    wall->flags2 |= WALL_F2_CHANGED;
}

// Tests a segment, given as x1, x2, z1, z2 and not as two points, against the wall, ends included.
// The result stays in statics for wall_CrossPoint, so fetch the point before the next test
// overwrites them.
int wall_CrossSegment(const float segment[4], Wall* wall)
{
    float x1 = segment[0], x2 = segment[1], z1 = segment[2], z2 = segment[3];
    wall_segX = x1;
    wall_segZ = z1;
    wall_segDx = x2 - x1;
    wall_segDz = z2 - z1;
    // Cleared before the early returns, so that a miss cannot leave the crossing of an earlier
    // wall in force.
    wall_crossFound = false;
    if (!wall->pV1 || !wall->pV2)
        return 0;
    float p3x = wall->pV1[0], p3z = wall->pV1[1], p4x = wall->pV2[0], p4z = wall->pV2[1];
    // Cheap rejection by bounding boxes; boxes that only touch go on to the exact test.
    if (std::fmax(x1, x2) < std::fmin(p3x, p4x) || std::fmin(x1, x2) > std::fmax(p3x, p4x))
        return 0;
    if (std::fmax(z1, z2) < std::fmin(p3z, p4z) || std::fmin(z1, z2) > std::fmax(p3z, p4z))
        return 0;
    // Solves for both positions without dividing: d / f along the segment, e / f along the wall.
    // For the segment (0,0) to (4,0) and the wall (1,-1) to (1,3), d is 4, f is 16 and e is 4, so
    // the crossing lies a quarter along each, at (1,0).
    float wx = p3x - p4x, wz = p3z - p4z;
    float qx = x1 - p3x, qz = z1 - p3z;
    float ux = wall_segDx, uz = wall_segDz;
    float d = wz * qx - qz * wx;
    float f = uz * wx - ux * wz;
    // Position 0 to 1 means d between 0 and f. The comparisons turn round when f is negative,
    // hence the two branches.
    if (f > 0) {
        if (d < 0 || d > f)
            return 0;
    } else if (d > 0 || d < f) {
        return 0;
    }
    float e = qz * ux - uz * qx;
    if (f > 0) {
        if (e < 0 || e > f)
            return 0;
    } else if (e > 0 || e < f) {
        return 0;
    }
    // Segments on one line arrive here with d, e and f all 0. They have no single crossing point,
    // and f is a divisor later.
    if (f == 0)
        return 0;
    wall_crossD = d;
    wall_crossF = f;
    wall_crossFound = true;
    return 1;
}

void wall_CrossPoint(float out[2])
{
    // After a miss the factor is 0 and the result is the start of the segment.
    float t = wall_crossFound && wall_crossF != 0 ? wall_crossD / wall_crossF : 0.0f;
    out[0] = wall_segX + wall_segDx * t;
    out[1] = wall_segZ + wall_segDz * t;
}

Sector* Wall_GetAdjoinAtHeight(Wall* wall, float y)
{
    WALL_CHECK(wall);
    // The floor of the first adjoin divides the two openings. With that floor at 6, a y of 7 gives
    // the first adjoin and 5 the second. A solid wall gives null.
    if (!wall->pDAdjoin || (wall->pAdjoin && y >= wall->pAdjoin->floorHeight))
        return wall->pAdjoin;
    return wall->pDAdjoin;
}

// Recomputes length, direction and angle from the vertices. Call it after either vertex has moved;
// the owner is marked as changed too.
void Wall_UpdateGeometry(Wall* wall)
{
    if (!wall->pV1 || !wall->pV2)
        return;
    float dx = wall->pV2[0] - wall->pV1[0];
    float dz = wall->pV2[1] - wall->pV1[1];
    float dirX, dirZ;
    float length = Math_Normalize2D(dx, dz, &dirX, &dirZ);
    wall->length = length;
    // A wall moved onto its neighbour's vertex has no direction: keep the old one.
    if (length > 0) {
        wall->dirX = dirX;
        wall->dirZ = dirZ;
        // The mask keeps the angle within 0 to 16383, so a negative one wraps round.
        wall->angle = uint16_t(Math_ArcTan2(dx, dz) & 0x3FFF);
    }
    wall->flags2 |= WALL_F2_CHANGED;
    if (wall->pSectorOwner)
        wall->pSectorOwner->flags2 |= SECTOR_F2_CHANGED;
}

// ---- Moves ---------------------------------------------------------------------------------------

Actor* Wall_GetBlockingActor(void) { return wall_blockingActor; }
Wall* Wall_GetBlockedWall(void) { return wall_blockedWall; }

void Wall_ClearBlocking(void)
{
    wall_blockingActor = nullptr;
    wall_blockedWall = nullptr;
}

// Filter answers: 1 passes the actor over, 2 lets it count. Projectiles, items, corpses and actors
// without collision do not stop a wall.
int wall_MoveActorFilter(Actor* actor)
{
    if ((actor->flags & ACTOR_NO_COLLIDE) || (actor->logicClass & (LC_PROJECTILE | LC_ITEM | LC_CORPSE)))
        return 1;
    return 2;
}

int wall_CrushFilter(Actor* actor)
{
    if ((actor->flags & ACTOR_NO_COLLIDE) || (actor->logicClass & (LC_PROJECTILE | LC_ITEM | LC_CORPSE)))
        return 1;
    // Vermin are told to go away but still count as blocking in this sweep, as the result stays 2.
    if (actor->logicClass & LC_VERMIN)
        DB_PostEvent(actor, nullptr, LOGIC_MSG_FREE, 0, 0, 0);
    return 2;
}

// Distance from (px, pz) to the wall's segment.
static float wall_DistanceTo(const Wall* wall, float px, float pz)
{
    float ax = wall->pV1[0], az = wall->pV1[1];
    float dx = wall->pV2[0] - ax, dz = wall->pV2[1] - az;
    float len2 = dx * dx + dz * dz;
    // Projects the point on the wall and clamps to its ends; a wall without length measures to
    // pV1. For a wall from (0,0) to (10,0) and the point (13,4), t is 1.3, cut to 1, and the
    // distance is 5.
    float t = len2 > 0 ? ((px - ax) * dx + (pz - az) * dz) / len2 : 0.0f;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float cx = ax + t * dx - px, cz = az + t * dz - pz;
    return std::sqrt(cx * cx + cz * cz);
}

// The plain sweep used while no collision module is bound: every actor of the
// sectors on both sides whose circle touches the moved wall.
static int wall_PlainSweep(Wall* wall, WallActorFunc filter, WallActorFunc hit, Actor** hitActor)
{
    Sector* sides[3] = {wall->pSectorOwner, wall->pAdjoin, wall->pDAdjoin};
    for (int s = 0; s < 3; ++s) {
        // An adjoin that leads back into the owner's sector is skipped, since those actors were
        // walked already.
        if (!sides[s] || (s > 0 && sides[s] == sides[0]))
            continue;
        for (Actor* a = sides[s]->actors; a; a = a->sectorNext) {
            if (filter(a) == 1)
                continue;
            // Only the x and z distance counts, not the height. An actor exactly at its radius
            // touches the wall.
            if (wall_DistanceTo(wall, a->pos[0], a->pos[2]) > std::fabs(a->radius))
                continue;
            if (hit(a) == 1)
                continue;
            *hitActor = a;
            return 1;
        }
    }
    return 0;
}

static Wall* wall_Previous(Wall* wall)
{
    Sector* owner = wall->pSectorOwner;
    if (!owner || !owner->walls || owner->wallCount <= 0)
        return nullptr;
    int32_t i = wall->wallIndex;
    if (i < 0 || i >= owner->wallCount)
        return nullptr;
    // The walls of a sector form a ring here: with 4 walls, the one before index 0 is index 3.
    return &owner->walls[i == 0 ? owner->wallCount - 1 : i - 1];
}

// Common end of both moves; returns 1 when an actor blocks. The vertex is not put back then, so
// undoing the move is up to the caller.
static int wall_AfterMove(Wall* wall)
{
    Wall_UpdateGeometry(wall);
    // The moved vertex pV1 also ends the previous wall, whose length and direction change with it.
    Wall* previous = wall_Previous(wall);
    if (previous && previous != wall)
        Wall_UpdateGeometry(previous);
    const WorldHooks* hooks = WorldHooks_Get();
    Actor* hitActor = nullptr;
    int blocked = hooks->wallSweep ? hooks->wallSweep(wall, wall_MoveActorFilter, wall_CrushFilter, &hitActor)
                                   : wall_PlainSweep(wall, wall_MoveActorFilter, wall_CrushFilter, &hitActor);
    int result = 0;
    if (blocked && hitActor) {
        wall_blockingActor = hitActor;
        wall_blockedWall = wall;
        result = 1;
    }
    // Queued for a blocked move as well, because the vertex has moved in either case.
    if (hooks->queueWallVertices)
        hooks->queueWallVertices(wall);
    return result;
}

// Turns pV1 around (cx, cz), starting from the base position and not from the current one. Pass
// the whole angle since the base, not a step; rounding then does not add up over many calls. Base
// (3,0) around (1,0) with sin 1 and cos 0 gives (1,2).
int Wall_Rotate(Wall* wall, float sin, float cos, float cx, float cz)
{
    WALL_CHECK(wall);
    if (!wall->pV1)
        return 0;
    float bx = wall->baseX - cx, bz = wall->baseZ - cz;
    wall->pV1[0] = cos * bx - sin * bz + cx;
    wall->pV1[1] = cos * bz + sin * bx + cz;
    return wall_AfterMove(wall);
}

// Shifts pV1 from where it is now and leaves baseX and baseZ alone. A later Wall_Rotate starts
// from the base again and drops this shift unless the base is changed too.
int Wall_Move(Wall* wall, float dx, float dz)
{
    WALL_CHECK(wall);
    if (!wall->pV1)
        return 0;
    wall->pV1[0] += dx;
    wall->pV1[1] += dz;
    return wall_AfterMove(wall);
}

// ---- Events -------------------------------------------------------------------------------------

void wall_PostEventIfInside(Wall* wall, Actor* actor, uint32_t mask, uint32_t extra, float along, float height)
{
    const WorldHooks* hooks = WorldHooks_Get();
    float w = 0, h = 0;
    // The hit is tested against the overlay only when there is one, its size is known and both
    // coordinates are nonzero. Otherwise the event is posted untested, which is how a caller
    // without a hit point passes 0, 0.
    if (wall->textures[WALL_TEX_OVERLAY] && along != 0 && height != 0 && hooks->textureSize &&
        hooks->textureSize(wall->textures[WALL_TEX_OVERLAY], &w, &h) == 0 && wall->pSectorOwner) {
        // Texture sizes and offsets become world units at 8 to one, so 64 becomes 8.
        w *= 0.125f;
        h *= 0.125f;
        float ou = wall->texU[WALL_TEX_OVERLAY] * 0.125f, ov = wall->texV[WALL_TEX_OVERLAY] * 0.125f;
        float ownFloor = wall->pSectorOwner->floorHeight;
        float top, left;
        // The overlay hangs on the part the type shows: above the adjoin's ceiling for type 1,
        // above the own floor for 0, 2 and 3. The offset of the texture beneath is taken off
        // sideways. With floor 2, height 8 and no offset, top is 10, and half a unit of slack
        // accepts heights from 1.5 to 10.5.
        switch (wall->adjoinType) {
        case 0:
            top = ownFloor + h - ov;
            left = ou - wall->texU[WALL_TEX_MIDDLE] * 0.125f;
            break;
        case 1:
            top = (wall->pAdjoin ? wall->pAdjoin->ceilingHeight : ownFloor) + h - ov;
            left = ou - wall->texU[WALL_TEX_TOP] * 0.125f;
            break;
        case 2:
        case 3:
            top = ownFloor + h - ov;
            left = ou - wall->texU[WALL_TEX_BOTTOM] * 0.125f;
            break;
        default:
            top = h - ov;
            left = ou;
            break;
        }
        if (!(left + 0.5f <= along && along <= left + w + 0.5f && top - h - 0.5f <= height && height <= top + 0.5f))
            return;
    }
    DB_PostEvent(wall, actor, MSG_DbmEvent, mask, 0, extra);
}

// The wall on the other side at a hit height above the owner's floor.
static Wall* wall_OtherSide(Wall* wall, float height)
{
    // With two openings the height picks the mirror, as the first adjoin's floor divides them; a
    // wall with one opening has only pMirror to give.
    if (wall->pDAdjoin) {
        if (wall->pSectorOwner && wall->pAdjoin &&
            wall->pSectorOwner->floorHeight + height >= wall->pAdjoin->floorHeight)
            return wall->pMirror;
        return wall->pDMirror;
    }
    return wall->pMirror;
}

void Wall_PostTriggerEvent(Wall* wall, Actor* actor, uint32_t mask, uint32_t extra, float along, float height)
{
    WALL_CHECK(wall);
    wall_PostEventIfInside(wall, actor, mask, extra, along, height);
    Wall* other = wall_OtherSide(wall, height);
    // The far side gets the mask shifted up one bit, so a trigger there can tell that the event
    // came from behind: 1 becomes 2.
    if (other)
        wall_PostEventIfInside(other, actor, mask * 2, extra, along, height);
}

int Wall_OnShotHit(Wall* wall)
{
    // Both shot bits must be set for events to go out; the result is 1 either way.
    if ((wall->flags1 & (WALL_F1_SHOT_A | WALL_F1_SHOT_B)) != (WALL_F1_SHOT_A | WALL_F1_SHOT_B))
        return 1;
    // The zero coordinates skip the overlay test. The far side gets 514, twice 257, as in
    // Wall_PostTriggerEvent.
    wall_PostEventIfInside(wall, nullptr, 257, 0, 0, 0);
    Wall* other = wall_OtherSide(wall, 0);
    if (other)
        wall_PostEventIfInside(other, nullptr, 514, 0, 0, 0);
    return 1;
}

void Wall_Shatter(Wall* wall, int post)
{
    WALL_CHECK(wall);
    // The flag is cleared below, so a wall shatters once and further calls do nothing.
    if (!(wall->flags1 & WALL_F1_SHATTER))
        return;
    // The earlier dispatch state is kept and put back after the messages, so a call from inside a
    // dispatch leaves the outer state unchanged.
    int previous = DB_SetInDispatch(1);
    DB_PostEvent(wall, nullptr, MSG_DbmSwitchToggle, DB_EVENT_SWITCH, 0, 0);
    if (wall->pMirror)
        DB_PostEvent(wall->pMirror, nullptr, MSG_DbmSwitchToggle, DB_EVENT_SWITCH, 0, 0);
    DB_SetInDispatch(previous);
    // Both faces lose the bits together, so hitting the far side cannot shatter the wall again.
    // Without SHOT_A, Wall_OnShotHit stops posting as well.
    for (Wall* w : {wall, wall->pMirror}) {
        if (!w)
            continue;
        w->flags1 &= ~(WALL_F1_SHOT_A | WALL_F1_SHATTER);
        w->flags2 |= WALL_F2_FLAGS_CHANGED;
    }
    if (post)
        DB_PostShatterWall(wall);
}

int Wall_IsNotFlag800(Wall* wall) { return !(wall->flags1 & WALL_F1_SHOT_A); }
int Wall_IsPassableFilter(Wall* wall) { return !(wall->flags2 & WALL_F2_BARRIER); }

// ---- Wall state record -------------------------------------------------------------------------

static int32_t wall_VertexIndex(const Sector* owner, const float* vertex, const float* base, int32_t count)
{
    // Vertices are pairs of floats, so a pointer 6 floats past the base is vertex 3. An odd offset
    // or one outside the array gives -1.
    if (!owner || !vertex || !base)
        return -1;
    ptrdiff_t offset = vertex - base;
    if (offset < 0 || offset % 2 || offset / 2 >= count)
        return -1;
    return int32_t(offset / 2);
}

// An optional sector reference: u8 presence, u32 index.
static int wall_MoveSectorRef(SaveTransferFunc transfer, Sector* sector, uint8_t* present, uint32_t* index)
{
    *present = sector ? 1 : 0;
    *index = sector ? uint32_t(sector->index) : 0;
    // The index follows in the stream only when the presence byte is nonzero. On restore the
    // caller passes null and both values come from the stream.
    if (WorldSave_U8(transfer, present))
        return 1;
    return *present ? WorldSave_U32(transfer, index) : 0;
}

static int wall_MoveWallRef(SaveTransferFunc transfer, Wall* wall, uint8_t* present, uint32_t* index)
{
    *present = wall ? 1 : 0;
    *index = wall ? uint32_t(wall->wallIndex) : 0;
    // The index counts within the walls of the sector behind, so it can be resolved only together
    // with its adjoin.
    if (WorldSave_U8(transfer, present))
        return 1;
    return *present ? WorldSave_U32(transfer, index) : 0;
}

// Every field of the record in stream order; save fills it from the wall,
// restore from the stream.
struct wall_Record {
    float texU[4], texV[4];
    float partHeight[3];
    float dirX, dirZ;
    uint16_t angle;
    float length;
    int32_t light;
    uint8_t hasAdjoin, hasMirror, hasDAdjoin, hasDMirror, hasOwner;
    uint32_t adjoin, mirror, dadjoin, dmirror, owner;
    uint32_t adjoinType;
    // Indexes into the owner's vertex array, since pointers would not survive a reload.
    uint32_t v1, v2;
    // Carries the wall's mirrorIndex.
    uint32_t reserved;
    float baseX, baseZ;
    uint32_t viewV1, viewV2;
};

// Serves both directions: save passes the wall, restore passes null. The order of the calls is the
// stream format, so changing it makes existing saves unreadable.
static int wall_MoveRecord(SaveTransferFunc transfer, wall_Record* r, Wall* wall)
{
    for (int i = 0; i < 4; ++i)
        if (WorldSave_F32(transfer, &r->texU[i]) || WorldSave_F32(transfer, &r->texV[i]))
            return 1;
    for (int i = 0; i < 3; ++i)
        if (WorldSave_F32(transfer, &r->partHeight[i]))
            return 1;
    if (WorldSave_F32(transfer, &r->dirX) || WorldSave_F32(transfer, &r->dirZ) ||
        WorldSave_U16(transfer, &r->angle) || WorldSave_F32(transfer, &r->length) ||
        WorldSave_I32(transfer, &r->light))
        return 1;
    if (wall_MoveSectorRef(transfer, wall ? wall->pAdjoin : nullptr, &r->hasAdjoin, &r->adjoin) ||
        wall_MoveWallRef(transfer, wall ? wall->pMirror : nullptr, &r->hasMirror, &r->mirror) ||
        wall_MoveSectorRef(transfer, wall ? wall->pDAdjoin : nullptr, &r->hasDAdjoin, &r->dadjoin) ||
        wall_MoveWallRef(transfer, wall ? wall->pDMirror : nullptr, &r->hasDMirror, &r->dmirror))
        return 1;
    if (WorldSave_U32(transfer, &r->adjoinType) || WorldSave_U32(transfer, &r->v1) ||
        WorldSave_U32(transfer, &r->v2))
        return 1;
    if (wall_MoveSectorRef(transfer, wall ? wall->pSectorOwner : nullptr, &r->hasOwner, &r->owner))
        return 1;
    return WorldSave_U32(transfer, &r->reserved) || WorldSave_F32(transfer, &r->baseX) ||
           WorldSave_F32(transfer, &r->baseZ) || WorldSave_U32(transfer, &r->viewV1) ||
           WorldSave_U32(transfer, &r->viewV2);
}

int Wall_SaveWall(SaveTransferFunc transfer, Sector* sector, Wall* wall)
{
    (void)sector;
    WALL_CHECK(wall);
    wall_Record r{};
    std::memcpy(r.texU, wall->texU, sizeof r.texU);
    std::memcpy(r.texV, wall->texV, sizeof r.texV);
    std::memcpy(r.partHeight, wall->partHeight, sizeof r.partHeight);
    r.dirX = wall->dirX;
    r.dirZ = wall->dirZ;
    r.angle = wall->angle;
    r.length = wall->length;
    r.light = wall->light;
    r.adjoinType = wall->adjoinType;
    Sector* owner = wall->pSectorOwner;
    // A vertex that is not found becomes -1, stored as 0xFFFFFFFF, which the range check on
    // restore refuses.
    r.v1 = uint32_t(wall_VertexIndex(owner, wall->pV1, owner ? owner->vertices : nullptr,
                                     owner ? owner->vertexCount : 0));
    r.v2 = uint32_t(wall_VertexIndex(owner, wall->pV2, owner ? owner->vertices : nullptr,
                                     owner ? owner->vertexCount : 0));
    r.reserved = wall->mirrorIndex;
    r.baseX = wall->baseX;
    r.baseZ = wall->baseZ;
    r.viewV1 = uint32_t(wall_VertexIndex(owner, wall->pViewV1, owner ? owner->viewVertices : nullptr,
                                         owner ? owner->vertexCount : 0));
    r.viewV2 = uint32_t(wall_VertexIndex(owner, wall->pViewV2, owner ? owner->viewVertices : nullptr,
                                         owner ? owner->vertexCount : 0));
    wall_MoveRecord(transfer, &r, wall);
    return 0;
}

// The wall of a saved index in the sector behind, 0 when it does not exist.
static Wall* wall_WallAt(Sector* sector, uint32_t index)
{
    // The index is compared unsigned, so a huge value from a damaged stream is refused as well.
    if (!sector || !sector->walls || index >= uint32_t(sector->wallCount))
        return nullptr;
    return &sector->walls[index];
}

static int wall_RestoreFail(const char* what)
{
    wall_Services()->errorPrint("Wall_RestoreWall: %s out of range.\n", what);
    return 1;
}

int Wall_RestoreWall(SaveTransferFunc transfer, Sector* sector, Wall* wall, const Level* level)
{
    WALL_CHECK(wall);
    wall_Record r{};
    if (wall_MoveRecord(transfer, &r, nullptr))
        return 1;
    // Resolve every reference before anything is written: a record that
    // does not fit the loaded level changes nothing.
    Sector* adjoin = r.hasAdjoin ? Level_SectorAt(level, r.adjoin) : nullptr;
    Sector* dadjoin = r.hasDAdjoin ? Level_SectorAt(level, r.dadjoin) : nullptr;
    Sector* owner = r.hasOwner ? Level_SectorAt(level, r.owner) : nullptr;
    if ((r.hasAdjoin && !adjoin) || (r.hasDAdjoin && !dadjoin) || (r.hasOwner && !owner))
        return wall_RestoreFail("Sector index");
    // An adjoin always has its mirror, the wall on the other side (as a
    // level file must give it).
    Wall* mirror = r.hasMirror ? wall_WallAt(adjoin, r.mirror) : nullptr;
    // A mirror is looked up in its adjoin's sector, so one saved without an adjoin resolves to
    // null and is refused next.
    Wall* dmirror = r.hasDMirror ? wall_WallAt(dadjoin, r.dmirror) : nullptr;
    if ((r.hasMirror && !mirror) || (r.hasDMirror && !dmirror))
        return wall_RestoreFail("Mirror index");
    if ((adjoin && !mirror) || (dadjoin && !dmirror)) {
        wall_Services()->errorPrint("Wall_RestoreWall: an adjoin without its mirror.\n");
        return 1;
    }
    // A record without an owner takes its vertices from the sector passed in, while pSectorOwner
    // still becomes null.
    Sector* vertexOwner = owner ? owner : sector;
    int32_t count = vertexOwner ? vertexOwner->vertexCount : 0;
    if (!vertexOwner || !vertexOwner->vertices || r.v1 >= uint32_t(count) || r.v2 >= uint32_t(count))
        return wall_RestoreFail("Vertex index");
    // View vertices are optional: without the array their saved indexes are not checked, and the
    // wall's view pointers keep their values.
    bool views = vertexOwner->viewVertices != nullptr;
    if (views && (r.viewV1 >= uint32_t(count) || r.viewV2 >= uint32_t(count)))
        return wall_RestoreFail("View vertex index");

    std::memcpy(wall->texU, r.texU, sizeof r.texU);
    std::memcpy(wall->texV, r.texV, sizeof r.texV);
    std::memcpy(wall->partHeight, r.partHeight, sizeof r.partHeight);
    wall->dirX = r.dirX;
    wall->dirZ = r.dirZ;
    wall->angle = r.angle;
    wall->length = r.length;
    wall->light = r.light;
    wall->pAdjoin = adjoin;
    wall->pMirror = mirror;
    wall->pDAdjoin = dadjoin;
    wall->pDMirror = dmirror;
    wall->adjoinType = r.adjoinType;
    // Two floats per vertex: index 3 points at float 6.
    wall->pV1 = &vertexOwner->vertices[2 * r.v1];
    wall->pV2 = &vertexOwner->vertices[2 * r.v2];
    wall->pSectorOwner = owner;
    wall->mirrorIndex = r.reserved;
    wall->baseX = r.baseX;
    wall->baseZ = r.baseZ;
    if (views) {
        wall->pViewV1 = &vertexOwner->viewVertices[2 * r.viewV1];
        wall->pViewV2 = &vertexOwner->viewVertices[2 * r.viewV2];
    }
    wall->flags2 |= WALL_F2_CHANGED;
    return 0;
}
