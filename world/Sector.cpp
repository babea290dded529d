/*
 * Keeps the sectors of a level: sets them up and frees them, finds the sector that holds a point,
 * follows a line from wall to wall, moves heights, walls and textures, and saves and restores one
 * sector's state. The line search lives in file statics and in the pass stamps on the walls, so
 * Sector_FindWallOnSegment must start a search before Sector_FindNextWallOnSegment continues it,
 * and a new search ends the previous one. The line-of-sight list is built on that search, cached
 * in the sector, and then read by the radius events and the save record.
 */
#include "world/Sector.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/Math.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"
#include "world/WorldSave.h"

enum { SECTOR_MAX_CALLBACKS = 16 };

static ModuleLife sector_life = {"Sector", nullptr, false, false};
// Only the first sector_callbackCount entries are live; Sector_Free runs them in the order of
// registration.
static SectorDeleteFunc sector_callbacks[SECTOR_MAX_CALLBACKS];
static int sector_callbackCount;

// The current segment and the crossings of the search along it.
static float sector_segX1, sector_segZ1, sector_segX2, sector_segZ2;
// Distance of the crossing found last. A search accepts only crossings farther than this, so the
// start value lies below zero and lets a crossing at distance 0 through.
static float sector_lastDistance = -2147483648.0f;
// Nearest crossing of the current pass over a sector's walls. It is reset at the start of each
// pass, while sector_bestX and sector_bestZ change only when a nearer crossing is accepted.
static float sector_bestDistance = 2147483648.0f;
static float sector_bestX, sector_bestZ;

static ModuleServices* sector_Services(void) { return ModuleLife_Services(&sector_life); }

// The tag is made from the sector's own pointer, so a sector copied to another place in memory
// fails the check until it is tagged again, and so does one whose address Sector_Free has set to
// 0.
#define SECTOR_CHECK(s) \
    MR_ASSERT(sector_Services(), (s) && World_MakeTag((s), WORLD_TAG_SECTOR) == (s)->address)

// ---- Life cycle ---------------------------------------------------------------------------

int Sector_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    return ModuleLife_Initialize(&sector_life, services, desc, Sector_SysInitialize);
}

void Sector_SysTerminate(void) { ModuleLife_Terminate(&sector_life); }

int Sector_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&sector_life))
        return 1;
    ModuleLife_Started(&sector_life);
    return 0;
}

void Sector_SysShutdown(void)
{
    ModuleLife_Shutdown(&sector_life);
    // Dropping the count forgets all delete callbacks, so their owners have to register again
    // after the next startup.
    sector_callbackCount = 0;
}

int Sector_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&sector_life, transfer, ModuleTag("SecB"), "Saving: Sector System"))
        return 1;
    ModuleLife_Success(&sector_life);
    return 0;
}

int Sector_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&sector_life, transfer, ModuleTag("SecB")))
        return 1;
    ModuleLife_Success(&sector_life);
    return 0;
}

int Sector_Pause(void) { return 0; }
void Sector_Resume(void) {}

// ---- Records ----------------------------------------------------------------------------------

void Sector_Init(Sector* sector)
{
    // Clears every pointer without freeing what it pointed to, so a sector that still owns
    // velocity vectors or a line-of-sight list has to go through Sector_Free first.
    std::memset(sector, 0, sizeof *sector);
    sector->address = World_MakeTag(sector, WORLD_TAG_SECTOR);
    // Index and id stay at -1 until the level gives the sector its place and number; 0 would
    // already name a real array position.
    sector->index = -1;
    sector->id = -1;
    sector->light = 31;
    sector->friction = 1.0f;
    sector->gravity = -60.0f;
    sector->elasticity = 0.3f;
    // The light is queued last, so that the hook receives a sector with its tag and defaults in
    // place.
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->queueSectorLight)
        hooks->queueSectorLight(sector);
}

void Sector_Free(Sector* sector)
{
    // An address of 0 marks a sector that was freed before, which makes a second call harmless;
    // without this test SECTOR_CHECK below would complain about it.
    if (!sector || sector->address == 0)
        return;
    SECTOR_CHECK(sector);
    for (int32_t i = 0; i < sector->wallCount && sector->walls; ++i)
        Wall_Free(&sector->walls[i]);
    // The callbacks run after the walls are freed but before the sound, the vectors and the tag
    // go, so a callback can still read those fields and pass SECTOR_CHECK.
    for (int i = 0; i < sector_callbackCount; ++i)
        sector_callbacks[i](sector);
    const WorldHooks* hooks = WorldHooks_Get();
    if (sector->floorSound && hooks->unregisterDigi)
        hooks->unregisterDigi(sector->floorSound);
    sector->floorSound = nullptr;
    ModuleServices* phs = sector_Services();
    // These three blocks come from the services allocator and belong to the sector. The wall
    // array, the vertex arrays and the slopes are not released by this function.
    for (void* block : {static_cast<void*>(sector->baseVelocity), static_cast<void*>(sector->velocity),
                        static_cast<void*>(sector->paLOS)})
        if (block)
            phs->memFree(block);
    sector->baseVelocity = sector->velocity = nullptr;
    sector->paLOS = nullptr;
    // Set last, because the tag has to hold while the callbacks run; from here on the sector
    // counts as freed.
    sector->address = 0;
}

int Sector_AddDeleteCallback(SectorDeleteFunc fn)
{
    // A callback given twice would run twice for every freed sector.
    for (int i = 0; i < sector_callbackCount; ++i)
        if (sector_callbacks[i] == fn) {
            sector_Services()->errorPrint("Sector_AddDeleteCallback: the callback is already registered\n");
            return 1;
        }
    // A full table refuses the callback with 1 and prints nothing, so the caller has to look at
    // the result.
    if (sector_callbackCount >= SECTOR_MAX_CALLBACKS)
        return 1;
    sector_callbacks[sector_callbackCount++] = fn;
    return 0;
}

// Returns null for an index outside the registered range, so a caller can count up from 0 until it
// gets null.
SectorDeleteFunc Sector_GetDeleteCallback(int index)
{
    return index >= 0 && index < sector_callbackCount ? sector_callbacks[index] : nullptr;
}

uint32_t Sector_GetMemorySize(const Sector* sector)
{
    // Two floats for each vertex, in two arrays (vertices and view vertices): 4 vertices give 4 *
    // 2 * 4 * 2 = 64 bytes. The sector itself, its velocity vectors and its line-of-sight list are
    // not counted.
    uint32_t size = uint32_t(sector->vertexCount > 0 ? sector->vertexCount : 0) * 2 * sizeof(float) * 2;
    if (sector->ceilingSlope)
        size += sizeof(Slope);
    if (sector->floorSlope)
        size += sizeof(Slope);
    size += uint32_t(sector->wallCount > 0 ? sector->wallCount : 0) * sizeof(Wall);
    return size;
}

// Has to run after any change of the floor or ceiling height. The mirror walls are refreshed as
// well, because they belong to the other side of the opening and their parts depend on this
// sector's heights too.
void Sector_UpdateWalls(Sector* sector)
{
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        if (!wall->pAdjoin)
            continue;
        Wall_ComputeAdjoinType(wall);
        if (wall->pMirror) {
            Wall_ComputeAdjoinType(wall->pMirror);
            Wall_ComputePartHeights(wall->pMirror);
        }
    }
    // A second pass, so that the adjoin types of all walls are settled before the part heights of
    // this sector's own walls are computed.
    for (int32_t i = 0; i < sector->wallCount; ++i)
        Wall_ComputePartHeights(&sector->walls[i]);
}

// Returns 2 when the walls form one closed chain without an inward corner, 1 when the chain is
// closed but has such a corner, and 0 when it is broken. A sector with a second loop of walls,
// such as a hole, gives 0, because the last wall of a loop does not end where the next wall in the
// array begins. No walls at all give 2.
int Sector_GetConvexity(const Sector* sector)
{
    int result = 2;
    for (int32_t i = 0; i < sector->wallCount && result >= 1; ++i) {
        const Wall& a = sector->walls[i];
        const Wall& b = sector->walls[(i + 1) % sector->wallCount];
        // Compares vertex pointers, not coordinates: two walls that meet at equal coordinates but
        // use separate vertices count as a broken chain.
        if (b.pV1 != a.pV2)
            result = 0;
        else if (result == 2 && int16_t(uint16_t((b.angle - a.angle) & 0x3FFF)) >= 8193)
            result = 1;
    }
    return result;
}

void Sector_GetExtent(const Sector* sector, float out[4])
{
    // The box is taken from the start vertices of the walls, which cover every corner of a closed
    // chain. Corners (2,3), (6,3), (6,8) and (2,8) give 2, 3, 4, 5: the minimum, then width and
    // depth. Without a usable wall all four values are 0.
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    bool first = true;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        const float* v = sector->walls[i].pV1;
        if (!v)
            continue;
        if (first || v[0] < minX)
            minX = v[0];
        if (first || v[0] > maxX)
            maxX = v[0];
        if (first || v[1] < minZ)
            minZ = v[1];
        if (first || v[1] > maxZ)
            maxZ = v[1];
        first = false;
    }
    out[0] = minX;
    out[1] = minZ;
    out[2] = maxX - minX;
    out[3] = maxZ - minZ;
}

float Sector_FloorAt(const Sector* sector, float x, float z)
{
    // Goes by the slope pointer alone, whereas Sector_FitsHeight also asks for the slope flag.
    return sector->floorSlope ? Slope_PlaneHeight(sector->floorSlope, x, z) : sector->floorHeight;
}

float Sector_CeilingAt(const Sector* sector, float x, float z)
{
    return sector->ceilingSlope ? Slope_PlaneHeight(sector->ceilingSlope, x, z) : sector->ceilingHeight;
}

// ---- Queries ----------------------------------------------------------------------------------

Sector* Sector_FindByID(const Level* level, int32_t id)
{
    // A null level ends the loop at once and gives null. If two sectors share an id, the one with
    // the lower index wins.
    for (int32_t i = 0; level && i < level->sectorCount; ++i)
        if (level->sectors[i].id == id)
            return &level->sectors[i];
    return nullptr;
}

static bool sector_Holds(Sector* sector, float x, float y, float z)
{
    float area;
    // Floor and ceiling both count as inside. The heights are tested first because they are cheap
    // and spare most stacked sectors the walk over the walls.
    return Sector_CeilingAt(sector, x, z) >= y && y >= Sector_FloorAt(sector, x, z) &&
           Sector_Which2D(sector, x, z, &area);
}

Sector* Sector_FindForPoint(const Level* level, float x, float y, float z)
{
    for (int32_t i = 0; level && i < level->sectorCount; ++i)
        if (sector_Holds(&level->sectors[i], x, y, z))
            return &level->sectors[i];
    return nullptr;
}

// Looks no farther than one opening away, so null means only that the point is in neither this
// sector nor a direct neighbour; Sector_FindForPoint searches the whole level.
Sector* Sector_FindNearPoint(Sector* sector, float x, float y, float z)
{
    SECTOR_CHECK(sector);
    if (sector_Holds(sector, x, y, z))
        return sector;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        // The second adjoin is asked before the first, so it wins where both hold the point, for
        // example exactly at the height where they meet.
        if (wall->pDAdjoin && sector_Holds(wall->pDAdjoin, x, y, z))
            return wall->pDAdjoin;
        if (wall->pAdjoin && sector_Holds(wall->pAdjoin, x, y, z))
            return wall->pAdjoin;
    }
    return nullptr;
}

Sector* Sector_FindFor2DPoint(const Level* level, float x, float z)
{
    Sector* best = nullptr;
    float bestArea = 0;
    for (int32_t i = 0; level && i < level->sectorCount; ++i) {
        float area;
        // Of all sectors that hold the point, the one with the smallest bounding box wins, so a
        // small sector nested inside a large one is preferred. Equal boxes keep the lower index.
        if (Sector_Which2D(&level->sectors[i], x, z, &area) && (!best || area < bestArea)) {
            best = &level->sectors[i];
            bestArea = area;
        }
    }
    return best;
}

// Counts how many walls a ray from the point towards larger x crosses; an odd count means inside.
// A point exactly on a wall or vertex counts as inside and prints a warning.
int Sector_Which2D(Sector* sector, float x, float z, float* outArea)
{
    SECTOR_CHECK(sector);
    float extent[4];
    Sector_GetExtent(sector, extent);
    // Written before the first return, so the caller gets the area even when the result is 0. It
    // is the area of the bounding box, not of the sector's outline.
    if (outArea)
        *outArea = extent[2] * extent[3];
    if (x < extent[0] || x > extent[0] + extent[2] || z < extent[1] || z > extent[1] + extent[3])
        return 0;
    if (sector->wallCount <= 0)
        return 0;
    int count = 0;
    const Wall& last = sector->walls[sector->wallCount - 1];
    // The first wall's start vertex is also the last wall's end, so the direction before wall 0
    // comes from the last wall.
    float prevDz = last.pV2 && last.pV1 ? last.pV2[1] - last.pV1[1] : 0.0f;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        const Wall& wall = sector->walls[i];
        if (!wall.pV1 || !wall.pV2)
            continue;
        float x1 = wall.pV1[0], z1 = wall.pV1[1], x2 = wall.pV2[0], z2 = wall.pV2[1];
        float dz = z2 - z1;
        // A wall of constant z runs along the ray and cannot change the parity, so only a point
        // lying on it matters. Skipping the update of prevDz lets the next wall compare itself
        // with the last wall that did change z.
        if (dz == 0.0f) {
            if (Math_SegmentCross(x, z, x1, z1, x2, z2) == 0) {
                sector_Services()->warningPrint("Sector_Which2D: Object at (%f,%f) lies on wall of Sector #%d",
                                                double(x), double(z), int(sector->id));
                return 1;
            }
            continue;
        }
        if (z == z1) {
            if (x == x1) {
                sector_Services()->warningPrint("Sector_Which2D: Object at (%f,%f) lies on a vertex of Sector #%d",
                                                double(x), double(z), int(sector->id));
                return 1;
            }
            // The ray passes exactly through the start vertex. It crosses the outline only if z
            // keeps its direction there: for point (1,2), walls (4,0)-(4,2) and (4,2)-(4,4) both
            // rise, so the vertex counts once. If the second wall went back down, the ray would
            // only touch a corner and the vertex would not count.
            if (x < x1 && ((dz < 0) == (prevDz < 0) || prevDz == 0.0f))
                ++count;
        } else if (z != z2) {
            // A ray through the end vertex is left to the next wall, whose start vertex it is;
            // testing it here too would count one vertex twice and flip the result.
            int r = Math_SegmentCross(x, z, x1, z1, x2, z2);
            if (r == 1) {
                ++count;
            } else if (r == 0) {
                sector_Services()->warningPrint("Sector_Which2D: Object at (%f,%f) lies on wall of Sector #%d",
                                                double(x), double(z), int(sector->id));
                return 1;
            }
        }
        prevDz = dz;
    }
    return count & 1;
}

// Returns 1 if a body from bottom to top fits at this point. Drops are not refused here, because a
// floor below the body gives a negative step.
int Sector_FitsHeight(Sector* sector, float x, float z, float bottom, float top, float maxStep)
{
    SECTOR_CHECK(sector);
    Sector* ceilingSector = sector;
    Sector* floorSector = sector;
    // Two sectors joined vertically act as one space: the one with the lower floor supplies the
    // floor, the other the ceiling. With floors at 0 and 20, the ceiling is taken from the sector
    // whose floor is at 20.
    if (sector->vadjoin) {
        if (sector->floorHeight < sector->vadjoin->floorHeight)
            ceilingSector = sector->vadjoin;
        else
            floorSector = sector->vadjoin;
    }
    float ceiling;
    if (ceilingSector->flags1 & SECTOR_F1_SKY)
        ceiling = 2147483648.0f;
    else if ((ceilingSector->flags1 & SECTOR_F1_CEILING_SLOPE) && ceilingSector->ceilingSlope)
        ceiling = Slope_PlaneHeight(ceilingSector->ceilingSlope, x, z);
    else
        ceiling = ceilingSector->ceilingHeight;
    float floor = (floorSector->flags1 & SECTOR_F1_FLOOR_SLOPE) && floorSector->floorSlope
                      ? Slope_PlaneHeight(floorSector->floorSlope, x, z)
                      : floorSector->floorHeight;
    // A maxStep of -1 turns the step test off. With bottom 0, floor 3 and maxStep 2 the step of 3
    // is too high and the result is 0; a step of exactly maxStep still passes.
    if (maxStep != -1.0f && floor - bottom > maxStep)
        return 0;
    if (top > ceiling)
        return 0;
    return 1;
}

// Changes only the end points. The pass stamp and the last distance stay, so a search already
// under way would go on along the new segment from its old distance.
void Sector_SetSegment(float x1, float z1, float x2, float z2)
{
    sector_segX1 = x1;
    sector_segZ1 = z1;
    sector_segX2 = x2;
    sector_segZ2 = z2;
}

void Sector_GetSegment(float out[4])
{
    out[0] = sector_segX1;
    out[1] = sector_segZ1;
    out[2] = sector_segX2;
    out[3] = sector_segZ2;
}

Wall* Sector_FindWallOnSegment(Sector* sector, float x1, float z1, float x2, float z2)
{
    // A segment without length has no direction, so it is refused before the state of the previous
    // search is touched.
    if (x2 - x1 == 0.0f && z2 - z1 == 0.0f)
        return nullptr;
    // A new stamp makes every wall count as unvisited without a loop to clear them. The stamp, the
    // segment and the distance must all be fresh before the first step.
    DB_NewPassStamp();
    Sector_SetSegment(x1, z1, x2, z2);
    sector_lastDistance = -2147483648.0f;
    return Sector_FindNextWallOnSegment(sector);
}

static void sector_Stamp(Wall* wall, uint32_t stamp)
{
    if (wall)
        wall->passStamp = stamp;
}

// Gives the nearest crossing that lies beyond the previous one, or null when there is none. A
// caller walks along the segment by passing the sector behind the returned wall to the next call.
Wall* Sector_FindNextWallOnSegment(Sector* sector)
{
    SECTOR_CHECK(sector);
    uint32_t stamp = DB_GetPassStamp();
    sector_bestDistance = 2147483648.0f;
    Wall* found = nullptr;
    // This order is x1, x2, z1, z2, unlike the x1, z1, x2, z2 that Sector_GetSegment returns.
    float segment[4] = {sector_segX1, sector_segX2, sector_segZ1, sector_segZ2};
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        if (wall->passStamp == stamp || !wall_CrossSegment(segment, wall))
            continue;
        float point[2];
        wall_CrossPoint(point);
        // A segment that starts exactly on a wall crosses it only when it heads to one side, which
        // the sign of the cross product tells. For a segment along +x, a wall with dirZ -1 is
        // accepted and one with dirZ +1 is skipped.
        if (point[0] == sector_segX1 && point[1] == sector_segZ1 &&
            !((sector_segX2 - sector_segX1) * wall->dirZ - (sector_segZ2 - sector_segZ1) * wall->dirX < 0))
            continue;
        float d = Math_DistanceApprox(sector_segX1, sector_segZ1, point[0], point[1]);
        // Both comparisons are strict: of two walls crossed at the same distance, as at a shared
        // corner, the first in the array is taken and the other is passed over on the next call.
        // The walk can thus only move forward.
        if (d < sector_bestDistance && d > sector_lastDistance) {
            found = wall;
            sector_bestDistance = d;
            sector_bestX = point[0];
            sector_bestZ = point[1];
        }
    }
    if (found) {
        // The walls on the other side of the opening are stamped along with the found one.
        // Otherwise the walk would meet the same opening again as soon as it continues in the
        // neighbouring sector.
        sector_Stamp(found, stamp);
        if (Wall* m = found->pMirror) {
            sector_Stamp(m, stamp);
            sector_Stamp(m->pMirror, stamp);
            sector_Stamp(m->pDMirror, stamp);
        }
        if (Wall* d = found->pDMirror) {
            sector_Stamp(d, stamp);
            sector_Stamp(d->pMirror, stamp);
            sector_Stamp(d->pDMirror, stamp);
        }
        sector_lastDistance = sector_bestDistance;
    }
    return found;
}

// Meaningful only after a search step that returned a wall; a step that finds none leaves the old
// values in place. The distance comes from Math_DistanceApprox, so it is not exact. Each output
// may be null.
void Sector_GetWallCrossing(float* outDistance, float* outX, float* outZ)
{
    if (outDistance)
        *outDistance = sector_lastDistance;
    if (outX)
        *outX = sector_bestX;
    if (outZ)
        *outZ = sector_bestZ;
}

Wall* Sector_FindMarkedWall(Sector* sector)
{
    SECTOR_CHECK(sector);
    for (int32_t i = 0; i < sector->wallCount; ++i)
        if (sector->walls[i].flags2 & WALL_F2_BARRIER)
            return &sector->walls[i];
    return nullptr;
}

// ---- Moves --------------------------------------------------------------------------------------

void Sector_AdjustHeights(Sector* sector, float dFloor, float dCeiling)
{
    SECTOR_CHECK(sector);
    // Actors with this flag ride on the floor and are lifted by the same amount; the others keep
    // their height.
    for (Actor* a = sector->actors; a; a = a->sectorNext)
        if (a->flags & ACTOR_AUTO_VELOCITY)
            a->pos[1] += dFloor;
    sector->ceilingHeight += dCeiling;
    sector->floorHeight += dFloor;
    sector->flags2 |= SECTOR_F2_CHANGED;
    // Must follow the change of the two heights, from which the wall parts are computed.
    Sector_UpdateWalls(sector);
    const WorldHooks* hooks = WorldHooks_Get();
    bool floor = dFloor != 0.0f, ceiling = dCeiling != 0.0f;
    // Picks the hook for exactly what moved: dFloor 2 with dCeiling 0 queues the floor height
    // only. If both are 0 nothing is queued, and a hook that is not set is skipped.
    void (*queue)(Sector*) = floor && ceiling ? hooks->queueHeights
                             : floor          ? hooks->queueFloorHeight
                             : ceiling        ? hooks->queueCeilingHeight
                                              : nullptr;
    if (queue)
        queue(sector);
}

static void sector_ShiftWall(Wall* wall, float d)
{
    if (wall->flags1 & WALL_F1_ANCHOR_FLOOR_TEX) {
        // A wall with an opening shows its floor-side texture on the bottom part, a solid wall on
        // the middle part, so the anchor applies to a different offset.
        wall->texV[wall->pAdjoin ? WALL_TEX_BOTTOM : WALL_TEX_MIDDLE] += d;
        wall->flags2 |= WALL_F2_CHANGED;
    }
    if (wall->flags1 & WALL_F1_ANCHOR_OVERLAY) {
        wall->texV[WALL_TEX_OVERLAY] += d;
        wall->flags2 |= WALL_F2_CHANGED;
    }
}

void Sector_ShiftAnchoredTextures(Sector* sector, float dFloor)
{
    SECTOR_CHECK(sector);
    // Texture offsets count 8 to one unit of height: a floor rising by 0.5 shifts the anchored
    // textures by 4.
    for (int32_t i = 0; i < sector->wallCount; ++i)
        sector_ShiftWall(&sector->walls[i], dFloor * 8.0f);
}

void Sector_ShiftMirrorTextures(Sector* sector, float dFloor)
{
    SECTOR_CHECK(sector);
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        // The mirror walls face this sector from outside, so their textures shift by the opposite
        // sign: a rise of 0.5 gives -4.
        if (wall->pMirror)
            sector_ShiftWall(wall->pMirror, -dFloor * 8.0f);
        if (wall->pDMirror)
            sector_ShiftWall(wall->pDMirror, -dFloor * 8.0f);
    }
}

void sector_ShiftWallTexture(Wall* wall, float dFloor) { sector_ShiftWall(wall, dFloor * 8.0f); }

int Sector_RotateWalls(Sector* sector, int32_t angle, float cx, float cz)
{
    SECTOR_CHECK(sector);
    float s, c;
    Math_SinCos(angle, &s, &c);
    // Cleared once for the whole call, so what the wall moves record about blocking covers all
    // walls of this sector.
    Wall_ClearBlocking();
    int blocked = 0;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        if (!(wall->flags1 & WALL_F1_MOVES))
            continue;
        // The results are combined with |=, so one blocked wall does not stop the rest from being
        // turned, and the caller still learns of it.
        blocked |= Wall_Rotate(wall, s, c, cx, cz);
        // Mirrors turn with their wall whatever their own flags say, which keeps both sides of an
        // opening together. Sector_MoveWalls differs here: it moves a mirror only if the mirror
        // carries WALL_F1_MOVES itself.
        if (wall->pMirror)
            blocked |= Wall_Rotate(wall->pMirror, s, c, cx, cz);
        if (wall->pDMirror)
            blocked |= Wall_Rotate(wall->pDMirror, s, c, cx, cz);
    }
    return blocked;
}

int Sector_MoveWalls(Sector* sector, float distance, float dirX, float dirZ)
{
    SECTOR_CHECK(sector);
    Wall_ClearBlocking();
    float dx = dirX * distance, dz = dirZ * distance;
    int blocked = 0;
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        if (!(wall->flags1 & WALL_F1_MOVES))
            continue;
        blocked |= Wall_Move(wall, dx, dz);
        if (wall->pMirror && (wall->pMirror->flags1 & WALL_F1_MOVES))
            blocked |= Wall_Move(wall->pMirror, dx, dz);
        if (wall->pDMirror && (wall->pDMirror->flags1 & WALL_F1_MOVES))
            blocked |= Wall_Move(wall->pDMirror, dx, dz);
    }
    return blocked;
}

// Keeps an offset within -size to size by one step of size, which suffices while a single scroll
// step is no larger than the texture. With size 128, 130 becomes 2 and -130 becomes -2, while 128
// itself stays.
static float sector_Wrap(float value, float size)
{
    if (size <= 0)
        return value;
    if (value > size)
        value -= size;
    else if (value < -size)
        value += size;
    return value;
}

void Sector_ScrollWallTextures(Sector* sector, float du, float dv)
{
    SECTOR_CHECK(sector);
    // The position in this table is also the index into textures, texU and texV, so its order has
    // to match the order of the wall parts.
    static const uint32_t bits[4] = {WALL_F1_SCROLL_TOP, WALL_F1_SCROLL_MIDDLE, WALL_F1_SCROLL_BOTTOM,
                                     WALL_F1_SCROLL_OVERLAY};
    const WorldHooks* hooks = WorldHooks_Get();
    for (int32_t i = 0; i < sector->wallCount; ++i) {
        Wall* wall = &sector->walls[i];
        bool any = false;
        for (int t = 0; t < 4; ++t) {
            if (!(wall->flags1 & bits[t]))
                continue;
            float w = 0, h = 0;
            // A result other than 0 from textureSize means the size is unknown. The size of 0 then
            // makes sector_Wrap leave the offset unwrapped, and the texture still scrolls.
            if (!hooks->textureSize || !wall->textures[t] || hooks->textureSize(wall->textures[t], &w, &h))
                w = h = 0;
            wall->texU[t] = sector_Wrap(wall->texU[t] + du, w);
            wall->texV[t] = sector_Wrap(wall->texV[t] + dv, h);
            any = true;
        }
        if (any)
            wall->flags2 |= WALL_F2_CHANGED;
    }
}

void Sector_QueueReplication(Sector* sector)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->queueSectorLight)
        hooks->queueSectorLight(sector);
}

// ---- Events --------------------------------------------------------------------------------------

void Sector_PostTriggerEvent(Sector* target, Actor* actor, uint32_t mask, uint32_t extra)
{
    // The actor travels as a word of the event: its object number names it
    // on every machine (an address would mean nothing elsewhere).
    DB_PostEvent(target, actor, MSG_DbmEvent, mask, actor ? actor->netId : 0, extra);
}

// The point holds x, z and the radius, not three coordinates. Only sectors in this sector's
// line-of-sight list are considered, so the event does not reach a near sector that the list
// leaves out.
void Sector_PostEventInRadius(Sector* sector, const float point[3], uint32_t mask)
{
    SECTOR_CHECK(sector);
    Level* level = DB_GetLevel();
    // Also makes sure the list exists, which Sector_GetLOSIndex needs. A count of 0 ends the
    // function without any event.
    int count = Sector_BuildLOS(sector);
    for (int i = 0; i < count; ++i) {
        Sector* s = Level_SectorAt(level, Sector_GetLOSIndex(sector, i));
        // A sector without vertices has no mean distance.
        if (!s || s->vertexCount <= 0 || !s->vertices)
            continue;
        float sum = 0;
        for (int32_t v = 0; v < s->vertexCount; ++v)
            sum += Math_DistanceApprox(point[0], point[1], s->vertices[2 * v], s->vertices[2 * v + 1]);
        // The mean distance to the vertices decides, not the nearest one: distances 4, 6, 10 and
        // 12 have the mean 8, so a radius of 8 posts nothing and a radius of 9 does. The walls of
        // a sector that fails are not looked at.
        if (sum / float(s->vertexCount) >= point[2])
            continue;
        DB_PostTriggerEvent(s, nullptr, mask);
        for (int32_t w = 0; w < s->wallCount; ++w) {
            Wall* wall = &s->walls[w];
            if (!wall->pV1 || !wall->pV2)
                continue;
            float mean = (Math_DistanceApprox(point[0], point[1], wall->pV1[0], wall->pV1[1]) +
                          Math_DistanceApprox(point[0], point[1], wall->pV2[0], wall->pV2[1])) *
                         0.5f;
            if (mean < point[2])
                Wall_PostTriggerEvent(wall, nullptr, mask, 0, 0, 0);
        }
    }
}

// ---- Line of sight --------------------------------------------------------------------------------

struct sector_LOSList {
    // Sector indexes in the order they were found, without duplicates; the starting sector comes
    // first.
    int16_t indexes[SECTOR_LOS_MAX];
    int count;
};

// 0 when the list is full (already, or with this sector), 1 otherwise.
static int sector_AddLOSIndex(Sector* sector, sector_LOSList* list)
{
    if (list->count >= int(SECTOR_LOS_MAX))
        return 0;
    for (int i = 0; i < list->count; ++i)
        if (list->indexes[i] == int16_t(sector->index))
            return 1;
    list->indexes[list->count++] = int16_t(sector->index);
    // The entry that fills the last place is stored, yet reports 0, so the search stops as soon as
    // there is no room for more.
    return list->count < int(SECTOR_LOS_MAX);
}

// Continues the ray of the last Sector_FindWallOnSegment through this sector and those behind it,
// adding each one. Returns 0 only when the list is full, which ends the whole build; the end of
// the ray or a solid wall is a normal end with 1.
static int sector_TraceLOS(Sector* sector, sector_LOSList* list)
{
    if (!sector_AddLOSIndex(sector, list))
        return 0;
    Sector* current = sector;
    for (;;) {
        Wall* wall = Sector_FindNextWallOnSegment(current);
        if (!wall)
            break;
        // A second sector behind the wall is followed by recursion. The recursion shares the
        // segment, the stamps and the last distance with this loop, and since each step stamps its
        // wall and moves forward, the walk comes to an end.
        if (wall->pDAdjoin && !sector_TraceLOS(wall->pDAdjoin, list))
            return 0;
        if (!wall->pAdjoin)
            break;
        if (!sector_AddLOSIndex(wall->pAdjoin, list))
            return 0;
        current = wall->pAdjoin;
    }
    return 1;
}

// Collects the sectors visible through this sector's openings by casting rays from each opening,
// and returns their number. The work is done once: later calls return the stored count until paLOS
// is freed and cleared.
int Sector_BuildLOS(Sector* sector)
{
    SECTOR_CHECK(sector);
    if (sector->paLOS)
        return sector->paLOS[0];
    sector_LOSList list;
    list.count = 0;
    bool full = !sector_AddLOSIndex(sector, &list);
    for (int32_t i = 0; i < sector->wallCount && !full; ++i) {
        Wall* wall = &sector->walls[i];
        if (!wall->pV1)
            continue;
        Sector* sides[2] = {wall->pAdjoin, wall->pDAdjoin};
        for (Sector* s : sides) {
            if (!s || full)
                continue;
            // Steps half the wall's length from its first vertex, turned by 45 of 16384 angle
            // steps, about one degree. The start therefore lies near the middle of the opening but
            // slightly off the wall: about 0.09 units for a wall of length 10.
            PolarStep start{wall->pV1[0], wall->pV1[1], wall->length * 0.5f, uint16_t((wall->angle - 45) & 0x3FFF)};
            Math_PolarStep2D(&start);
            uint16_t angle = wall->angle;
            for (int ray = 0; ray < 36 && !full; ++ray) {
                // 36 rays of 227 steps each cover 36 * 227 = 8172 of the 8192 steps in half a
                // turn, so the fan sweeps nearly the whole side of the wall that faces away from
                // its start angle. Each ray reaches 100 units.
                angle = uint16_t((angle - 227) & 0x3FFF);
                PolarStep end{start.x, start.z, 100.0f, angle};
                Math_PolarStep2D(&end);
                if (!sector_AddLOSIndex(s, &list)) {
                    full = true;
                    break;
                }
                if (start.x == end.x && start.z == end.z)
                    continue;
                // Starts a fresh search for every ray; the two traces below then carry on from the
                // crossing found here.
                Wall* w = Sector_FindWallOnSegment(s, start.x, start.z, end.x, end.z);
                if (!w)
                    continue;
                if (w->pAdjoin && !sector_TraceLOS(w->pAdjoin, &list))
                    full = true;
                if (!full && w->pDAdjoin && !sector_TraceLOS(w->pDAdjoin, &list))
                    full = true;
            }
        }
    }
    if (list.count == 0)
        return 0;
    // One extra word in front holds the count. If the allocation fails nothing is cached, so the
    // next call builds the list again.
    auto* block = static_cast<int16_t*>(sector_Services()->memAlloc(sizeof(int16_t) * size_t(list.count + 1)));
    if (!block)
        return 0;
    block[0] = int16_t(list.count);
    std::memcpy(block + 1, list.indexes, sizeof(int16_t) * size_t(list.count));
    sector->paLOS = block;
    sector->flags2 |= SECTOR_F2_CHANGED;
    return list.count;
}

uint16_t Sector_GetLOSIndex(Sector* sector, int i)
{
    // The list has to be there already, from Sector_BuildLOS or a restore; this function does not
    // build it.
    MR_ASSERT(sector_Services(), (sector)->paLOS);
    MR_ASSERT(sector_Services(), i >= 0 && i < (sector->paLOS ? *sector->paLOS : 0));
    return uint16_t(sector->paLOS[1 + i]);
}

Sector* Sector_GetLOSSector(Sector* sector, int i)
{
    return Level_SectorAt(DB_GetLevel(), Sector_GetLOSIndex(sector, i));
}

// ---- Per-sector save record ------------------------------------------------------------------

// The record's state apart from the sector, so that a restore can read it
// whole and check it before anything changes.
struct sector_Record {
    int32_t id;
    float layer;
    uint8_t palette, colorMap;
    int32_t light;
    float minX, maxX, minZ, maxZ, friction, gravity;
    float baseVelocity[3], velocity[3];
    float elasticity;
    float texU[4], texV[4];
    uint16_t texAngle[4];
    float ceilingHeight, floorHeight;
    uint16_t slopeAngle[2];        // ceiling, floor
    float slopeWords[2][SLOPE_SAVED_WORDS];
    // Index of the vertically joined sector in the level, 0xFFFFFFFF when there is none. Stored as
    // an index because a pointer would not survive a save.
    uint32_t vadjoin;
    uint16_t losCount;
    uint16_t los[SECTOR_LOS_MAX];
    uint32_t viewCount;
};

// Moves the record; `sector` gives the flags that decide the optional parts
// and the vertex arrays (vertices in place when saving, `vertices` and
// `views` buffers of vertexCount pairs when restoring).
static int sector_MoveRecord(SaveTransferFunc transfer, sector_Record* r, const Sector* sector, float* vertices,
                             float* views, bool restoring)
{
    // The same statements serve saving and restoring, so the order of the fields cannot differ
    // between the two; changing it changes the save format. The flags and the vertex count are not
    // part of the record, so a restore needs a sector whose optional parts match those at the time
    // of saving.
    if (WorldSave_I32(transfer, &r->id) || WorldSave_F32(transfer, &r->layer) ||
        WorldSave_U8(transfer, &r->palette) || WorldSave_U8(transfer, &r->colorMap) ||
        WorldSave_I32(transfer, &r->light))
        return 1;
    for (int32_t v = 0; v < 2 * sector->vertexCount; ++v)
        if (WorldSave_F32(transfer, &vertices[v]))
            return 1;
    if (WorldSave_F32(transfer, &r->minX) || WorldSave_F32(transfer, &r->maxX) ||
        WorldSave_F32(transfer, &r->minZ) || WorldSave_F32(transfer, &r->maxZ) ||
        WorldSave_F32(transfer, &r->friction) || WorldSave_F32(transfer, &r->gravity))
        return 1;
    if (sector->flags2 & SECTOR_F2_SAVE_BASEVEL)
        for (float& f : r->baseVelocity)
            if (WorldSave_F32(transfer, &f))
                return 1;
    if (sector->flags2 & SECTOR_F2_SAVE_VELOCITY)
        for (float& f : r->velocity)
            if (WorldSave_F32(transfer, &f))
                return 1;
    if (WorldSave_F32(transfer, &r->elasticity))
        return 1;
    const WorldHooks* hooks = WorldHooks_Get();
    if (restoring) {
        if (hooks->restoreDigiRef) {
            // The sound module resolves the name to a registration of its
            // own, which takes the place of the level's: that one is given
            // back, so the sector holds one registration as after a load.
            WorldSound& held = const_cast<Sector*>(sector)->floorSound;
            WorldSound restored = nullptr;
            const int failed = hooks->restoreDigiRef(transfer, &restored);
            // Picks the registration to give back: after success the one the sector held before,
            // after a failure whatever the hook had already handed out, in which case the sector
            // keeps its old sound.
            WorldSound released = failed ? restored : held;
            if (!failed)
                held = restored;
            if (released && hooks->unregisterDigi)
                hooks->unregisterDigi(released);
            if (failed)
                return 1;
        } else {
            // Without a sound hook the name is read and dropped, because the fields after it can
            // be read only from the right position.
            char name[256] = "";
            if (WorldSave_String(transfer, name, sizeof name))
                return 1;
        }
    } else if (hooks->saveDigiRef) {
        if (hooks->saveDigiRef(transfer, sector->floorSound))
            return 1;
    } else {
        // A string is written even without a hook, so the record has the same layout in both
        // cases.
        char name[1] = "";
        if (WorldSave_String(transfer, name, sizeof name))
            return 1;
    }
    for (int t = 0; t < 4; ++t)
        if (WorldSave_F32(transfer, &r->texU[t]) || WorldSave_F32(transfer, &r->texV[t]) ||
            WorldSave_U16(transfer, &r->texAngle[t]))
            return 1;
    if (WorldSave_F32(transfer, &r->ceilingHeight) || WorldSave_F32(transfer, &r->floorHeight))
        return 1;
    for (int s = 0; s < 2; ++s) {
        uint32_t flag = s == 0 ? SECTOR_F1_CEILING_SLOPE : SECTOR_F1_FLOOR_SLOPE;
        if (!(sector->flags1 & flag))
            continue;
        if (WorldSave_U16(transfer, &r->slopeAngle[s]))
            return 1;
        for (float& f : r->slopeWords[s])
            if (WorldSave_F32(transfer, &f))
                return 1;
    }
    if ((sector->flags2 & SECTOR_F2_SAVE_VADJOIN) && WorldSave_U32(transfer, &r->vadjoin))
        return 1;
    if (WorldSave_U16(transfer, &r->losCount))
        return 1;
    // Checked before the loop, since a larger count from a damaged record would write past the end
    // of the los array.
    if (r->losCount > SECTOR_LOS_MAX)
        return 1;
    for (uint16_t i = 0; i < r->losCount; ++i)
        if (WorldSave_U16(transfer, &r->los[i]))
            return 1;
    if (WorldSave_U32(transfer, &r->viewCount))
        return 1;
    // The views buffer is sized by the sector's vertex count, so a record with another count is
    // refused before any view vertex is moved.
    if (r->viewCount != uint32_t(sector->vertexCount))
        return 1;
    for (uint32_t v = 0; v < 2 * r->viewCount; ++v)
        if (WorldSave_F32(transfer, &views[v]))
            return 1;
    return 0;
}

int Sector_SaveSector(SaveTransferFunc transfer, Sector* sector)
{
    SECTOR_CHECK(sector);
    // Starts all zero, so a vector, slope or list that the sector lacks is saved as zeros whenever
    // its flag asks for it.
    auto* r = new sector_Record{};
    r->id = sector->id;
    r->layer = sector->layer;
    r->palette = sector->palette;
    r->colorMap = sector->colorMap;
    r->light = sector->light;
    r->minX = sector->minX;
    r->maxX = sector->maxX;
    r->minZ = sector->minZ;
    r->maxZ = sector->maxZ;
    r->friction = sector->friction;
    r->gravity = sector->gravity;
    if (sector->baseVelocity)
        std::memcpy(r->baseVelocity, sector->baseVelocity, sizeof r->baseVelocity);
    if (sector->velocity)
        std::memcpy(r->velocity, sector->velocity, sizeof r->velocity);
    r->elasticity = sector->elasticity;
    std::memcpy(r->texU, sector->texU, sizeof r->texU);
    std::memcpy(r->texV, sector->texV, sizeof r->texV);
    std::memcpy(r->texAngle, sector->texAngle, sizeof r->texAngle);
    r->ceilingHeight = sector->ceilingHeight;
    r->floorHeight = sector->floorHeight;
    Slope* slopes[2] = {sector->ceilingSlope, sector->floorSlope};
    for (int s = 0; s < 2; ++s)
        if (slopes[s]) {
            r->slopeAngle[s] = slopes[s]->angle;
            std::memcpy(r->slopeWords[s], Slope_SavedWords(slopes[s]), sizeof r->slopeWords[s]);
        }
    r->vadjoin = sector->vadjoin ? uint32_t(sector->vadjoin->index) : 0xFFFFFFFFu;
    if (sector->paLOS) {
        // The count is held between 0 and SECTOR_LOS_MAX, the size of the record's array and the
        // limit a restore accepts.
        r->losCount = uint16_t(sector->paLOS[0] > 0 ? sector->paLOS[0] : 0);
        if (r->losCount > SECTOR_LOS_MAX)
            r->losCount = SECTOR_LOS_MAX;
        for (uint16_t i = 0; i < r->losCount; ++i)
            r->los[i] = uint16_t(sector->paLOS[1 + i]);
    }
    r->viewCount = uint32_t(sector->vertexCount);
    size_t pairs = size_t(sector->vertexCount > 0 ? sector->vertexCount : 0);
    // Stands in for a vertex array the sector does not have, so the record still holds as many
    // pairs as its count says.
    float* zeros = pairs ? new float[2 * pairs]() : nullptr;
    sector_MoveRecord(transfer, r, sector, sector->vertices ? sector->vertices : zeros,
                      sector->viewVertices ? sector->viewVertices : zeros, false);
    delete[] zeros;
    delete r;
    return 0;
}

static float* sector_NewVector(ModuleServices* phs)
{
    auto* v = static_cast<float*>(phs->memAlloc(3 * sizeof(float)));
    if (v)
        std::memset(v, 0, 3 * sizeof(float));
    return v;
}

// Works in two stages: the record is read into buffers and checked, and all memory is obtained,
// then the values are copied in steps that cannot fail. A record that does not match therefore
// leaves id, heights, vertices and the line-of-sight list as they were and returns 1.
int Sector_RestoreSector(SaveTransferFunc transfer, Sector* sector, const Level* level)
{
    SECTOR_CHECK(sector);
    ModuleServices* phs = sector_Services();
    auto* r = new sector_Record{};
    size_t pairs = size_t(sector->vertexCount > 0 ? sector->vertexCount : 0);
    float* vertices = pairs ? new float[2 * pairs]() : nullptr;
    float* views = pairs ? new float[2 * pairs]() : nullptr;
    int failed = sector_MoveRecord(transfer, r, sector, vertices, views, true);
    Sector* vadjoin = nullptr;
    if (!failed && (sector->flags2 & SECTOR_F2_SAVE_VADJOIN)) {
        vadjoin = Level_SectorAt(level, r->vadjoin);
        failed = !vadjoin;
    }
    // Every listed index must name a sector of this level, because the radius events and
    // Sector_GetLOSSector look the sectors up by these numbers later.
    for (uint16_t i = 0; !failed && i < r->losCount; ++i)
        if (!Level_SectorAt(level, r->los[i]))
            failed = 1;
    int16_t* los = nullptr;
    // Allocated before anything is copied, so that running out of memory still counts as a failure
    // of the first stage. The list is kept apart from the sector until the old one is freed.
    if (!failed && r->losCount) {
        los = static_cast<int16_t*>(phs->memAlloc(sizeof(int16_t) * (size_t(r->losCount) + 1)));
        failed = !los;
    }
    float* baseVelocity = sector->baseVelocity;
    float* velocity = sector->velocity;
    // A vector the flags ask for is created if the sector has none, since the copy below writes
    // through the pointer. It belongs to the sector at once, and Sector_Free releases it even if a
    // later step here fails.
    if (!failed && (sector->flags2 & SECTOR_F2_SAVE_BASEVEL) && !baseVelocity)
        failed = !(baseVelocity = sector->baseVelocity = sector_NewVector(phs));
    if (!failed && (sector->flags2 & SECTOR_F2_SAVE_VELOCITY) && !velocity)
        failed = !(velocity = sector->velocity = sector_NewVector(phs));
    Slope** slopes[2] = {&sector->ceilingSlope, &sector->floorSlope};
    for (int s = 0; s < 2 && !failed; ++s) {
        uint32_t flag = s == 0 ? SECTOR_F1_CEILING_SLOPE : SECTOR_F1_FLOOR_SLOPE;
        // A flagged slope must exist before its angle and words are copied; one that is already
        // there is reused and overwritten.
        if (!(sector->flags1 & flag) || *slopes[s])
            continue;
        const WorldHooks* hooks = WorldHooks_Get();
        Slope* slope = hooks->slopeCreate ? hooks->slopeCreate() : static_cast<Slope*>(phs->memAlloc(sizeof(Slope)));
        // Only memory taken straight from the allocator is cleared here; a slope from the hook is
        // left as the hook made it.
        if (slope && !hooks->slopeCreate)
            std::memset(slope, 0, sizeof *slope);
        failed = !slope;
        if (slope) {
            slope->sector = sector;
            *slopes[s] = slope;
        }
    }
    if (failed) {
        if (los)
            phs->memFree(los);
        delete[] vertices;
        delete[] views;
        delete r;
        phs->errorPrint("Sector_RestoreSector: Sector %d does not match the saved record.\n", int(sector->index));
        return 1;
    }
    sector->id = r->id;
    sector->layer = r->layer;
    sector->palette = r->palette;
    sector->colorMap = r->colorMap;
    sector->light = r->light;
    // Overwrites the existing array instead of replacing it, so pointers to its vertices stay
    // valid.
    if (pairs && sector->vertices)
        std::memcpy(sector->vertices, vertices, 2 * pairs * sizeof(float));
    sector->minX = r->minX;
    sector->maxX = r->maxX;
    sector->minZ = r->minZ;
    sector->maxZ = r->maxZ;
    sector->friction = r->friction;
    sector->gravity = r->gravity;
    if (sector->flags2 & SECTOR_F2_SAVE_BASEVEL)
        std::memcpy(sector->baseVelocity, r->baseVelocity, sizeof r->baseVelocity);
    if (sector->flags2 & SECTOR_F2_SAVE_VELOCITY)
        std::memcpy(sector->velocity, r->velocity, sizeof r->velocity);
    sector->elasticity = r->elasticity;
    std::memcpy(sector->texU, r->texU, sizeof r->texU);
    std::memcpy(sector->texV, r->texV, sizeof r->texV);
    std::memcpy(sector->texAngle, r->texAngle, sizeof r->texAngle);
    sector->ceilingHeight = r->ceilingHeight;
    sector->floorHeight = r->floorHeight;
    for (int s = 0; s < 2; ++s) {
        uint32_t flag = s == 0 ? SECTOR_F1_CEILING_SLOPE : SECTOR_F1_FLOOR_SLOPE;
        if (!(sector->flags1 & flag))
            continue;
        (*slopes[s])->angle = r->slopeAngle[s];
        std::memcpy(Slope_SavedWords(*slopes[s]), r->slopeWords[s], sizeof r->slopeWords[s]);
    }
    if (sector->flags2 & SECTOR_F2_SAVE_VADJOIN)
        sector->vadjoin = vadjoin;
    // The old list goes even when the record holds none. paLOS is then null, and the next
    // Sector_BuildLOS computes a new list.
    if (sector->paLOS)
        phs->memFree(sector->paLOS);
    sector->paLOS = nullptr;
    if (los) {
        los[0] = int16_t(r->losCount);
        for (uint16_t i = 0; i < r->losCount; ++i)
            los[1 + i] = int16_t(r->los[i]);
        sector->paLOS = los;
    }
    if (pairs && sector->viewVertices)
        std::memcpy(sector->viewVertices, views, 2 * pairs * sizeof(float));
    sector->flags2 |= SECTOR_F2_CHANGED;
    delete[] vertices;
    delete[] views;
    delete r;
    return 0;
}
