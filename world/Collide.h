// Collision and traces: the geometric questions of movement and combat.
//
// - Body tests: does an upright cylinder at a place touch a wall, or fail to
//   fit between floor and ceiling, in its sector or in the sectors it reaches
//   through openings (Collide_MoveAgainstWalls)? Which actors does it touch
//   (collide_EnumActorsNear)?
// - Traces: where does a segment first hit a wall or an actor
//   (Collide_TraceSegment), with an optional pixel test on the sprite?
// - Sight: can one point or actor see another; which sector does a walk along
//   a segment end in?
//
// Every query answers in a CollideResult, which also carries the caller's
// filters and callbacks. Filters and callbacks answer in one code: 0 blocks
// (or forces the hit), 1 ignores the object, any other value lets the
// geometric test decide. The current query lives in module globals: queries
// are not reentrant (callbacks must not start another body test).
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "world/WorldTypes.h"

constexpr float COLLIDE_FAR = 2147483648.0f;   // "no limit" for heights and drops

// An upright cylinder: the body of a query.
struct CollideCylinder {
    float x, z;            // centre in plan
    float radius;
    float y;               // bottom
    float height;
    Sector* sector;        // the sector the body is in
    float dx, dz;          // the move (direction the body is going)
    float stepHeight;      // largest rise of floor the body may step onto
    float maxDrop;         // largest fall of floor it may step down (COLLIDE_FAR for any)
};

// A trace from (x0, y0, z0) to (x1, y1, z1); Collide_MakeSegment fills the
// plan length and unit plan direction.
struct CollideSegment {
    float x0, x1;
    float y0, y1;
    float z0, z1;
    float length;          // plan length
    float dirX, dirZ;      // unit plan direction (0, 0 for a vertical segment)
};

enum : uint32_t {
    COLLIDE_HIT_NONE = 0,
    COLLIDE_HIT_WALL = 1,
    COLLIDE_HIT_ACTOR = 2,
    COLLIDE_HIT_SECTOR = 3,    // the body does not fit in the sector
    COLLIDE_OPT_GLASS_SOLID = 1,   // options: walls with flags1 0x800 count as solid
};

// Actors an enumeration lists at most.
constexpr int COLLIDE_MAX_ACTORS = 20;

struct CollideResult;
typedef int (*CollideSectorFunc)(Sector* sector, CollideResult* result);
typedef int (*CollideWallFunc)(Wall* wall, CollideResult* result);
typedef int (*CollideActorFunc)(Actor* actor, CollideResult* result);

struct CollideResult {
    uint32_t hitType;          // COLLIDE_HIT_*
    Wall* pHitWall;            // the wall hit (wall and sector hits)
    Sector* pHitSector;        // the sector tested or reached
    Actor* pHitActor;          // the actor hit
    float contactDirX, contactDirZ;   // the wall's unit direction, or an actor's contact edge
    // A point of the contact. Wall traces: x = distance along the wall from
    // vertex 1, y = hit height. Actor traces: x = sideways offset, y = height
    // above the actor's y.
    float contactX, contactY, contactZ;
    uint32_t contactAngle;     // angle of the contact edge (16384 per turn)
    float hitX, hitY, hitZ;    // traces: wall hit point; actor hit: y = height, z = distance along
    float lowCeiling;          // lowest ceiling met (from COLLIDE_FAR)
    float highFloor;           // highest floor met (from -COLLIDE_FAR)
    float minGap;              // smallest floor-to-ceiling gap met
    CollideSectorFunc sectorFilter;   // 0 blocks, 1 skips the height tests
    CollideWallFunc wallFilter;       // 1 ignores the wall
    CollideActorFunc actorFilter;     // enumerations: 1 ignores; wall sweeps: 0 forces a hit
    CollideActorFunc spareCallback;   // cleared with the others; no query calls it
    CollideWallFunc wallHitCallback;  // body tests: 0 blocks, 1 passes; traces: 0 stops
    CollideActorFunc actorHitCallback;   // 1 ignores the hit
    Sector* refSector;         // reference of the box query filters
    float refX, refY, refZ;
    uint32_t flagMask;         // for Collide_MaskFilter
    uint32_t options;          // COLLIDE_OPT_*
    uint32_t canSlide;         // 1 when a blocked body may slide
};

// An actor found by an enumeration.
struct CollideHit {
    Actor* actor;
    uint32_t kind;             // 2 (actor)
};

// ---- Life cycle ("Collide"; save section "CldB") -----------------------------------------
int Collide_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Collide_SysTerminate(void);
int Collide_SysStartup(void);
void Collide_SysShutdown(void);
int Collide_SysSave(SaveTransferFunc transfer);
int Collide_SysRestore(SaveTransferFunc transfer);
// The wall module's actor sweep (WorldHooks.wallSweep); the program's wiring
// calls it once at start-up.
struct WorldHooks;
void Collide_FillWorldHooks(WorldHooks* hooks);

// ---- Queries ---------------------------------------------------------------------------------
// Clears the hit fields and the six callbacks, sets the glass option and canSlide.
void Collide_ResetResult(CollideResult* result);
// Fills a segment's plan length and direction from its end points.
void Collide_MakeSegment(CollideSegment* segment);
// 1 when the body is blocked: a wall (hitType 1) or a sector where it does not
// fit (3); fills lowCeiling, highFloor and minGap of the sectors swept.
int Collide_MoveAgainstWalls(const CollideCylinder* cylinder, CollideResult* result);
// 1 when the circle {x, z, radius} touches the wall from its front side.
int collide_CircleTouchesWall(const float circle[3], const Wall* wall);
// 1 when an actor of the wall's owner sector blocks the wall (hitType 2).
int Collide_WallSweep(Wall* wall, CollideResult* result);
// The actors touching the cylinder (at most 20) into hits; their count.
int collide_EnumActorsNear(CollideResult* result, const CollideCylinder* cylinder, CollideHit* hits);
// 1 when the segment hits an actor or a wall (the nearer one).
int Collide_TraceSegment(const CollideSegment* segment, Sector* sector, CollideResult* result);
int Collide_SegmentHitsActor(const CollideSegment* segment, Actor* actor, CollideResult* result);
// 1 when the hit lies on an opaque pixel of the actor's sprite (1 for actors
// without a sprite or without pixel testing).
int Collide_SpritePixelTest(const CollideSegment* segment, float offset, float height, Actor* actor);
int Collide_SectorsVisible(Sector* a, Sector* b, float x0, float y0, float z0, float x1, float y1, float z1);
int Collide_LineOfSight(Actor* a, Actor* b);
int Collide_ActorVisible(Actor* viewer, Actor* target, float eyeHeight);
int Collide_SectorInLOS(Sector* sector, Sector* other);
// area = {x, z, radius, y}; calls fn (actor, arg) for every actor in reach.
// Returns the number of sectors visited.
int Collide_WeaponTrace(Sector* sector, const float area[4], int visibleOnly, void (*fn)(Actor*, intptr_t),
                        intptr_t arg);
// The sector where a walk from `from` to `to` (x, y, z) ends, or 0 when a
// floor rises above maxRise or falls below minRise (from the start sector).
Sector* Collide_WalkSegment(Sector* sector, const float from[3], const float to[3], float maxRise, float minRise);
int Collide_MaskFilter(void* object, CollideResult* result);
Actor* Collide_FindTouchingPlayer(Actor* actor);

// The sprite pixel test of an actor's costume: 1 opaque, 0 transparent.
// Installed by the costume module; without it every hit is solid.
typedef int (*CollidePixelFunc)(Actor* actor, int32_t viewAngle, float offset, float height);
void Collide_SetPixelTest(CollidePixelFunc fn);
CollidePixelFunc Collide_GetPixelTest(void);
