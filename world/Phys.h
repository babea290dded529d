// The physics module: moves bodies through the sector world (gravity,
// friction, currents, floors and ceilings, sliding along walls, stepping up,
// swimming), offers the building blocks of the player's control, a path test,
// a ballistic aiming solver, two named logic functions and the loader of the
// PHY tunings (world/PhysTune.h).
//
// Units: world units, seconds, 14-bit angles (16384 per turn); y is up.
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "world/PhysTune.h"

// ---- Life cycle ("Physics"; save section "PhyB") ---------------------------
// Startup registers "Physics_LogicNew" and "Physics_Dispatch" by name.
int Physics_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Physics_SysTerminate(void);
int Physics_SysStartup(void);
void Physics_SysShutdown(void);
int Physics_SysSave(SaveTransferFunc transfer);
int Physics_SysRestore(SaveTransferFunc transfer);

#include "world/Collide.h"

// ---- Friction modes ----------------------------------------------------------------------
enum : int32_t {
    PHYSICS_MODE_NORMAL = 0,        // the sector's friction and elasticity
    PHYSICS_MODE_FREE = 1,          // frictionless (factor 1.0), inelastic (water)
    PHYSICS_MODE_SPECIAL = 2,       // sectors of flags1 bit 28: factor 0.0, elasticity 0.2
};

// ---- Step flags ----------------------------------------------------------------------------
enum : int32_t {
    PHYSICS_STEP_GRAVITY = 1,
    PHYSICS_STEP_SECTOR_RULES = 2,  // rails and the special sectors of flags1 bit 28
    PHYSICS_STEP_BOUNCE = 4,        // bounce on the floor; no floor alignment
    PHYSICS_STEP_SPIN = 8,          // the costume is a spinning 3D model (2 and 8: the mine car)
    PHYSICS_STEP_NO_DECEL = 16,
};

enum : uint32_t {
    SECTOR_F1_UNDERWATER = 0x80,    // the body is in water
    SECTOR_F1_NO_SLOPE_SLIDE = 0x20,
    SECTOR_F1_RAILS = 0x8000000,
    SECTOR_F1_SPECIAL = 0x10000000,
};

// Positions and speeds beyond this (or not finite) never enter a step: such
// a body stays where it is.
constexpr float PHYSICS_WORLD_LIMIT = 1.0e6f;
// Sub-steps of one move at most (a move is about one radius per sub-step).
constexpr int32_t PHYSICS_MAX_SUBSTEPS = 1025;

// Called after every wall or actor contact of a move: (actor, result, wall);
// the result is 0 for the crossing tests, the wall 0 for the body tests.
typedef void (*PhysicsContactFunc)(Actor* actor, CollideResult* result, Wall* wall);

// The request of one collision-tested move (Physics_InitMove clears it).
struct PhysicsMove {
    Sector* sector;            // the sector the body starts in
    float* oldPos;             // three f32 each
    float* newPos;             // in: the wanted end; out: where the move ends
    float* velocity;           // 0: no bounces
    float height;
    float radius;              // absolute value
    float stepHeight;          // largest rise of floor the body may walk up
    float maxDrop;             // largest fall of floor it may walk down
    int32_t mode;              // PHYSICS_MODE_*
    float* impacts;            // accumulator of impact speeds, 0 none
    PhysicsContactFunc callback;   // 0 none
    CollideResult* result;     // points at `collide` after Physics_InitMove
    uint32_t touch;            // non-zero: a moving player touches the actors it meets
    CollideResult collide;
};

// What physics asks of the gameplay modules; every entry may be 0 (then
// nothing happens, or the value noted).
struct PhysicsHooks {
    void (*smallSplash)(Sector* sector, const float pos[3], int count);
    void (*playFootstep)(Sector* floor, Actor* actor, int volume);
    // The model's spin rates in degrees per second; 0 when it has none.
    int (*getSpin)(Actor* actor, float spin[3]);
    void (*setSpin)(Actor* actor, float sx, float sy, float sz);
    // The mine car's vehicle sounds (the record of its costume).
    void (*mineCarPull)(Actor* actor, const float pos[3]);
    void (*mineCarStopPull)(Actor* actor);
    void (*mineCarRoll)(Actor* actor, float distance, float speed, const float pos[3]);
    // "Physics_LogicNew": loads the actor's costume from its item descriptor
    // (the creation's 'ITEM' handle), and copies a text field of that
    // descriptor into buffer (0 when found).
    void (*loadCostume)(Actor* actor, intptr_t item);
    int (*itemField)(intptr_t item, const char* key, char* buffer, int32_t size);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define PHYSICS_HOOKS_SLOTS(X) \
    X(smallSplash) X(playFootstep) X(getSpin) X(setSpin) X(mineCarPull) X(mineCarStopPull) X(mineCarRoll) \
    X(loadCostume) X(itemField)
void Physics_SetHooks(const PhysicsHooks* hooks);   // copied; 0 clears
// The actor module's step for riding floors (WorldHooks.stepActor); the
// program's wiring calls it once at start-up.
struct WorldHooks;
void Physics_FillWorldHooks(WorldHooks* hooks);
const PhysicsHooks* Physics_GetHooks(void);

// ---- Step and move ------------------------------------------------------------------------
// One physics step of the actor over frameTime (PHYSICS_STEP_* flags); arg
// goes to the move's impact accumulator. Returns 0.
int Physics_StepActor(Actor* actor, int32_t flags, intptr_t arg);
void Physics_InitMove(PhysicsMove* move);
// The collision-tested horizontal move from oldPos to newPos: the sector the
// body ends in (the actor's x and z stored), or 0 when it has no sector.
Sector* Physics_MoveWithCollision(Actor* actor, PhysicsMove* move);
Sector* physics_MoveSegment(Actor* actor, PhysicsMove* move);
// Walks the plan segment from -> to through the walls it crosses: the sector
// reached, or 0 when a wall stops it (delta then (0, 0)).
Sector* physics_TestWalls(Actor* actor, Sector* sector, const float from[3], float to[3], float delta[2],
                          float* velocity, float height, float stepHeight, int32_t mode, float* impacts,
                          PhysicsContactFunc callback);
// 1 when the actor can go from `from` to `to`.
int Physics_TestPath(Actor* actor, const float from[3], float to[3]);

// ---- Building blocks of the player's control -----------------------------------------------
float Physics_GetFriction(const Sector* sector, int32_t mode);   // 1.0, 0.0 or the sector's
void Physics_ScaleByFriction(float vector[3], const Sector* sector, int32_t mode);
// Moves the velocity toward base (0: at rest) at rates per second.
void Physics_Accelerate(const float* base, float velocity[3], const float rates[3], int32_t mode);
// 0 when resting (nothing changes), 1 when gravity was applied.
int Physics_ApplyGravity(const Sector* sector, float position[3], float* vy, float tolerance, float floor);
void Physics_ApplySlopeFriction(const Slope* slope, float velocity[3], float threshold, int32_t mode);
float Physics_ReflectOffFloor(Sector* sector, float velocity[3], int32_t mode);     // |normal speed|
float Physics_ReflectOffCeiling(Sector* sector, float velocity[3], int32_t mode);
// The slope's angle of rise in the direction (sin, cos), 14-bit units.
int32_t Physics_SlopeAngleAt(const Slope* slope, float sin, float cos);
int Physics_ClimbSlope(const Slope* slope, float velocity[3], int32_t direction);
void Physics_AlignToFloor(Actor* actor);
int Physics_OrientObject(Actor* actor, int32_t a, int32_t b);   // 0, changes nothing
// Aims a shot of the given speed under gravity 60 from `from` to `to`: the
// yaw and the two pitches (high and low arc). 1 when reachable.
int Physics_SolveBallistic(const float from[3], const float to[3], float speed, int32_t* yaw, int32_t* pitch1,
                           int32_t* pitch2);
float physics_WallBounce(float velocity[3], const Wall* wall, float elasticity);   // impact speed
void physics_ClipToWall(const float from[3], float to[3], float delta[2], const Wall* wall);
void physics_SlideAlongWall(const float position[3], float delta[2], const CollideResult* contact, float radius);
void Physics_WobbleSectorVelocity(Sector* sector, float amplitude, float rate);

// ---- Logic functions ---------------------------------------------------------------------
int32_t Physics_LogicNew(int32_t argc, intptr_t* args);
int32_t Physics_Dispatch(int32_t argc, intptr_t* args);
