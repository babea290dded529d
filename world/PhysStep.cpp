// One physics step of an actor: gravity, rails, currents and friction, the
// ceiling and the floor, slopes, the collision-tested move, the water surface
// of stacked sectors, footsteps, marked-wall alignment and spinning models.
#include <cmath>

#include "core/Math.h"
#include "world/Actor.h"
#include "world/Elevator.h"
#include "world/Phys.h"
#include "world/PhysPrivate.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// Degrees to 14-bit angle units.
constexpr float PHYSICS_UNITS_PER_DEGREE = 45.5112f;
constexpr float PHYSICS_FOOTSTEP_DISTANCE = 15.0f;

static bool physics_Sane(float value)
{
    return std::isfinite(value) && std::fabs(value) <= PHYSICS_WORLD_LIMIT;
}

// A body whose position or speed is not a finite number within the world's
// limits does not step (such values come only from bad files or peers).
static bool physics_BodyIsSane(const Actor* actor)
{
    for (int i = 0; i < 3; ++i)
        if (!physics_Sane(actor->pos[i]) || !physics_Sane(actor->vel[i]))
            return false;
    return physics_Sane(actor->height) && physics_Sane(actor->radius);
}

// Turns the yaw toward the sector's marked wall (or its opposite direction).
static void physics_AlignToMarkedWall(Actor* actor, float t)
{
    Wall* wall = Sector_FindMarkedWall(actor->pSector);
    if (!wall)
        return;
    int32_t target = wall->angle;
    if (std::abs(int32_t(Math_AngleDiff(actor->yaw, target))) >= 4096)
        target = (target + 8192) & MATH_ANGLE_MASK;
    int32_t e = int32_t(Math_AngleDiff(actor->yaw, target)) & MATH_ANGLE_MASK;
    if (e == 0 || e == 8192)
        return;
    int32_t step = Math_FloatToInt(t * 220.0f * PHYSICS_UNITS_PER_DEGREE);
    if (e < 8192)
        actor->yaw = uint16_t(step >= e ? target : (actor->yaw + step) & MATH_ANGLE_MASK);
    else
        actor->yaw = uint16_t(step >= 16384 - e ? target : (actor->yaw - step) & MATH_ANGLE_MASK);
}

// What the parts of one step share: the body's column (a stacked sector
// below, or this one under water), the old and new position and velocity,
// and the floor and ceiling about it.
struct PhysicsStep {
    Actor* actor;
    int32_t flags;
    const PhysicsHooks* hooks;
    float t;
    bool mineCar, inWater, column;
    int32_t mode;
    Sector* S;
    Sector* floorSector;
    Sector* ceilingSector;
    float surface;
    float p[3], v[3], np[3], nv[3];
    float rates[3];
    float floor, ceiling;
};

// The column, the slowing rates (water or the floor's friction) and the
// floor and ceiling; the body still stands on the highest floor it touched
// unless the floor moves.
static void physics_Column(PhysicsStep& s)
{
    Sector* S = s.S;
    const float* p = s.p;
    s.floorSector = S;
    s.ceilingSector = S;
    s.inWater = (S->flags1 & SECTOR_F1_UNDERWATER) != 0;
    s.column = S->vadjoin || s.inWater;
    s.surface = 0.0f;
    if (s.inWater) {
        s.ceilingSector = S->vadjoin ? S->vadjoin : S;
        s.surface = Sector_CeilingAt(S, p[0], p[2]);
    } else if (S->vadjoin) {
        s.floorSector = S->vadjoin;
        s.surface = Sector_FloorAt(S, p[0], p[2]);
    }

    float* rates = s.rates;
    rates[0] = rates[1] = rates[2] = 0.0f;
    if (!(s.flags & PHYSICS_STEP_NO_DECEL)) {
        if (s.inWater) {
            rates[0] = 20.0f, rates[1] = 120.0f, rates[2] = 20.0f;
        } else {
            float f = Physics_GetFriction(s.floorSector, s.mode);
            rates[0] = 80.0f * f, rates[1] = 120.0f, rates[2] = 80.0f * f;
        }
    }

    s.floor = Sector_FloorAt(s.floorSector, p[0], p[2]);
    s.ceiling = Sector_CeilingAt(s.ceilingSector, p[0], p[2]);
    float floorSpeed = Elevator_GetFloorSpeed(s.floorSector);
    if (floorSpeed == 0.0f && s.actor->lastFloor >= s.floor)
        s.floor = s.actor->lastFloor;   // still standing on the highest floor the body touched
}

// Gravity (downward toward the floor, upward toward the ceiling).
static void physics_Gravity(PhysicsStep& s)
{
    if (!(s.flags & PHYSICS_STEP_GRAVITY))
        return;
    float g = s.S->gravity;
    if ((g < 0.0f && (s.p[1] > s.floor || s.v[1] > 0.0f)) || (g > 0.0f && s.p[1] < s.ceiling)) {
        s.nv[1] = s.v[1] + g * s.t;
        s.np[1] = s.p[1] + s.nv[1] * s.t;
    }
}

// Rails keep the body's motion along its heading; a mine car is pulled up a
// sloping rail (with its pull sound) and lets go elsewhere.
static void physics_Rails(PhysicsStep& s)
{
    Actor* actor = s.actor;
    const PhysicsHooks* hooks = s.hooks;
    float* nv = s.nv;
    if ((s.flags & PHYSICS_STEP_SECTOR_RULES) && (s.S->flags1 & SECTOR_F1_RAILS) && s.np[1] <= s.floor) {
        float sn, c;
        Math_SinCos(actor->yaw, &sn, &c);
        float forward = nv[0] * sn + nv[2] * c;
        float lateral = nv[0] * c - nv[2] * sn;
        if (s.mineCar) {
            const Sector* floorSector = s.floorSector;
            const Slope* slope = (floorSector->flags1 & SECTOR_F1_FLOOR_SLOPE) ? floorSector->floorSlope : nullptr;
            int32_t a = slope ? Physics_SlopeAngleAt(slope, sn, c) : 0;
            float cs = Math_Cos(a);
            if (a > 0 && forward < 4.0f * cs)
                forward = 20.0f * cs;
            if (a > 0) {
                if (hooks->mineCarPull)
                    hooks->mineCarPull(actor, s.np);
            } else if (hooks->mineCarStopPull) {
                hooks->mineCarStopPull(actor);
            }
        }
        nv[0] = lateral * c + forward * sn;
        nv[2] = forward * c - lateral * sn;
    } else if (s.mineCar && hooks->mineCarStopPull) {
        hooks->mineCarStopPull(actor);
    }
}

// The current and friction, the ceiling (the body bounces off it), the
// floor (it lands, bouncing when asked) and a sliding slope.
static void physics_CeilingAndFloor(PhysicsStep& s)
{
    const Actor* actor = s.actor;
    const Sector* S = s.S;
    Sector* floorSector = s.floorSector;
    Sector* ceilingSector = s.ceilingSector;
    float* np = s.np;
    float* nv = s.nv;
    const float floor = s.floor;
    const float* base = S->velocity;
    if (np[1] <= floor || (base && !(S->flags1 & SECTOR_F1_RIDE_FLOOR_ONLY)))
        Physics_Accelerate(base, nv, s.rates, s.inWater ? PHYSICS_MODE_FREE : PHYSICS_MODE_NORMAL);

    if (!(ceilingSector->flags1 & SECTOR_F1_SKY) && np[1] + actor->height > s.ceiling) {
        Physics_ReflectOffCeiling(ceilingSector, nv, (s.flags & PHYSICS_STEP_SECTOR_RULES) ? PHYSICS_MODE_SPECIAL
                                                                                            : PHYSICS_MODE_NORMAL);
        np[1] = s.ceiling - actor->height;
    }
    if (np[1] < floor) {
        if (s.flags & PHYSICS_STEP_BOUNCE)
            Physics_ReflectOffFloor(floorSector, nv, s.mode);
        if (nv[1] > 0.0f)
            nv[1] = 0.0f;
        np[1] = floor;
    }
    if (np[1] <= floor && (floorSector->flags1 & SECTOR_F1_FLOOR_SLOPE) && floorSector->floorSlope &&
        !(floorSector->flags1 & SECTOR_F1_NO_SLOPE_SLIDE))
        Physics_ApplySlopeFriction(floorSector->floorSlope, nv, 0.0f, s.mode);
}

// The collision-tested move; crossing a column's surface moves the body
// into the water (with a small splash) or out of it; in the special mode the
// body keeps to the floor of the sector it reached.
static void physics_Move(PhysicsStep& s, intptr_t arg)
{
    Actor* actor = s.actor;
    float* p = s.p;
    float* np = s.np;
    float* nv = s.nv;
    np[0] = p[0] + nv[0] * s.t;
    np[2] = p[2] + nv[2] * s.t;

    PhysicsMove move;
    Physics_InitMove(&move);
    move.sector = s.S;
    move.oldPos = p;
    move.newPos = np;
    move.velocity = nv;
    move.height = actor->height;
    move.radius = std::fabs(actor->radius);
    move.stepHeight = actor->height;
    move.mode = s.mode;
    move.impacts = reinterpret_cast<float*>(arg);
    Sector* r = Physics_MoveWithCollision(actor, &move);
    actor->lastFloor = move.collide.highFloor;

    if (s.column && r) {
        const float surface = s.surface;
        if (np[1] == surface)
            np[1] -= 0.001f;
        if (s.inWater) {
            if (np[1] > surface)
                Actor_SetSector(actor, s.ceilingSector);
        } else if (np[1] < surface) {
            const float at[3] = {p[0], surface, p[2]};
            if (s.hooks->smallSplash)
                s.hooks->smallSplash(s.S, at, 1);
            Actor_SetSector(actor, s.floorSector);
        }
    }
    if (s.mode == PHYSICS_MODE_SPECIAL && r)
        np[1] = Sector_FloorAt(r, np[0], np[2]);
}

// A body on the floor counts the ground it covers; every so far a footstep.
static void physics_Footstep(PhysicsStep& s)
{
    const WorldHooks* world = WorldHooks_Get();
    if (!world->getActorState || !(s.np[1] <= s.floor))
        return;
    if (DeadReckState* state = world->getActorState(s.actor)) {
        state->footstepDistance += Math_Distance2D(s.nv[0], s.nv[2]) * s.t;
        if (state->footstepDistance > PHYSICS_FOOTSTEP_DISTANCE) {
            state->footstepDistance -= PHYSICS_FOOTSTEP_DISTANCE;
            if (s.hooks->playFootstep)
                s.hooks->playFootstep(s.floorSector, s.actor, 25);
        }
    }
}

// A spinning model lies along the floor (unless it bounces) and turns by
// its spin rates; a mine car rolls on by the ground covered.
static void physics_SpinAndRoll(PhysicsStep& s)
{
    Actor* actor = s.actor;
    const PhysicsHooks* hooks = s.hooks;
    const float t = s.t;
    if (s.flags & PHYSICS_STEP_SPIN) {
        if (!(s.flags & PHYSICS_STEP_BOUNCE))
            Physics_AlignToFloor(actor);
        float spin[3];
        if (hooks->getSpin && hooks->getSpin(actor, spin)) {
            if (spin[0] != 0.0f)
                actor->yaw = uint16_t(actor->yaw + Math_FloatToInt(t * spin[0] * PHYSICS_UNITS_PER_DEGREE));
            if (spin[1] != 0.0f)
                actor->pitch = uint16_t(actor->pitch + Math_FloatToInt(spin[1] * t * PHYSICS_UNITS_PER_DEGREE));
            if (spin[2] != 0.0f)
                actor->roll = uint16_t(actor->roll + Math_FloatToInt(t * spin[2] * PHYSICS_UNITS_PER_DEGREE));
        }
    }
    if (s.mineCar && hooks->mineCarRoll) {
        float speed = Math_Distance2D(s.nv[0], s.nv[2]);
        hooks->mineCarRoll(actor, t * speed, speed, actor->pos);
    }
}

int Physics_StepActor(Actor* actor, int32_t flags, intptr_t arg)
{
    Sector* S = actor->pSector;
    if (!S || !physics_BodyIsSane(actor))
        return 0;
    PhysicsStep s{};
    s.actor = actor;
    s.flags = flags;
    s.S = S;
    s.hooks = Physics_GetHooks();
    s.t = physics_FrameTime();
    s.mineCar = (flags & PHYSICS_STEP_SECTOR_RULES) && (flags & PHYSICS_STEP_SPIN);
    s.mode = (flags & PHYSICS_STEP_SECTOR_RULES) && (S->flags1 & SECTOR_F1_SPECIAL) ? PHYSICS_MODE_SPECIAL
                                                                                    : PHYSICS_MODE_NORMAL;
    for (int i = 0; i < 3; ++i) {
        s.p[i] = s.np[i] = actor->pos[i];
        s.v[i] = s.nv[i] = actor->vel[i];
    }

    physics_Column(s);
    physics_Gravity(s);
    physics_Rails(s);
    physics_CeilingAndFloor(s);
    physics_Move(s, arg);
    physics_Footstep(s);

    actor->pos[1] = s.np[1];
    actor->vel[0] = s.nv[0];
    actor->vel[1] = s.nv[1];
    actor->vel[2] = s.nv[2];

    if (s.mode == PHYSICS_MODE_SPECIAL && actor->pSector)
        physics_AlignToMarkedWall(actor, s.t);
    physics_SpinAndRoll(s);
    return 0;
}
