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

int Physics_StepActor(Actor* actor, int32_t flags, intptr_t arg)
{
    Sector* S = actor->pSector;
    if (!S || !physics_BodyIsSane(actor))
        return 0;
    const PhysicsHooks* hooks = Physics_GetHooks();
    const float t = physics_FrameTime();
    const bool mineCar = (flags & PHYSICS_STEP_SECTOR_RULES) && (flags & PHYSICS_STEP_SPIN);
    const int32_t mode =
        (flags & PHYSICS_STEP_SECTOR_RULES) && (S->flags1 & SECTOR_F1_SPECIAL) ? PHYSICS_MODE_SPECIAL
                                                                               : PHYSICS_MODE_NORMAL;
    float p[3] = {actor->pos[0], actor->pos[1], actor->pos[2]};
    float v[3] = {actor->vel[0], actor->vel[1], actor->vel[2]};
    float np[3] = {p[0], p[1], p[2]};
    float nv[3] = {v[0], v[1], v[2]};

    // The column: a stacked sector below (water under this one) or this one
    // under water.
    Sector* floorSector = S;
    Sector* ceilingSector = S;
    const bool inWater = (S->flags1 & SECTOR_F1_UNDERWATER) != 0;
    const bool column = S->vadjoin || inWater;
    float surface = 0.0f;
    if (inWater) {
        ceilingSector = S->vadjoin ? S->vadjoin : S;
        surface = Sector_CeilingAt(S, p[0], p[2]);
    } else if (S->vadjoin) {
        floorSector = S->vadjoin;
        surface = Sector_FloorAt(S, p[0], p[2]);
    }

    float rates[3] = {0.0f, 0.0f, 0.0f};
    if (!(flags & PHYSICS_STEP_NO_DECEL)) {
        if (inWater) {
            rates[0] = 20.0f, rates[1] = 120.0f, rates[2] = 20.0f;
        } else {
            float f = Physics_GetFriction(floorSector, mode);
            rates[0] = 80.0f * f, rates[1] = 120.0f, rates[2] = 80.0f * f;
        }
    }

    float floor = Sector_FloorAt(floorSector, p[0], p[2]);
    float ceiling = Sector_CeilingAt(ceilingSector, p[0], p[2]);
    float floorSpeed = Elevator_GetFloorSpeed(floorSector);
    if (floorSpeed == 0.0f && actor->lastFloor >= floor)
        floor = actor->lastFloor;   // still standing on the highest floor the body touched

    if (flags & PHYSICS_STEP_GRAVITY) {
        float g = S->gravity;
        if ((g < 0.0f && (p[1] > floor || v[1] > 0.0f)) || (g > 0.0f && p[1] < ceiling)) {
            nv[1] = v[1] + g * t;
            np[1] = p[1] + nv[1] * t;
        }
    }

    if ((flags & PHYSICS_STEP_SECTOR_RULES) && (S->flags1 & SECTOR_F1_RAILS) && np[1] <= floor) {
        float s, c;
        Math_SinCos(actor->yaw, &s, &c);
        float forward = nv[0] * s + nv[2] * c;
        float lateral = nv[0] * c - nv[2] * s;
        if (mineCar) {
            const Slope* slope = (floorSector->flags1 & SECTOR_F1_FLOOR_SLOPE) ? floorSector->floorSlope : nullptr;
            int32_t a = slope ? Physics_SlopeAngleAt(slope, s, c) : 0;
            float cs = Math_Cos(a);
            if (a > 0 && forward < 4.0f * cs)
                forward = 20.0f * cs;
            if (a > 0) {
                if (hooks->mineCarPull)
                    hooks->mineCarPull(actor, np);
            } else if (hooks->mineCarStopPull) {
                hooks->mineCarStopPull(actor);
            }
        }
        nv[0] = lateral * c + forward * s;
        nv[2] = forward * c - lateral * s;
    } else if (mineCar && hooks->mineCarStopPull) {
        hooks->mineCarStopPull(actor);
    }

    // Current and friction.
    const float* base = S->velocity;
    if (np[1] <= floor || (base && !(S->flags1 & SECTOR_F1_RIDE_FLOOR_ONLY)))
        Physics_Accelerate(base, nv, rates, inWater ? PHYSICS_MODE_FREE : PHYSICS_MODE_NORMAL);

    if (!(ceilingSector->flags1 & SECTOR_F1_SKY) && np[1] + actor->height > ceiling) {
        Physics_ReflectOffCeiling(ceilingSector, nv, (flags & PHYSICS_STEP_SECTOR_RULES) ? PHYSICS_MODE_SPECIAL
                                                                                          : PHYSICS_MODE_NORMAL);
        np[1] = ceiling - actor->height;
    }
    if (np[1] < floor) {
        if (flags & PHYSICS_STEP_BOUNCE)
            Physics_ReflectOffFloor(floorSector, nv, mode);
        if (nv[1] > 0.0f)
            nv[1] = 0.0f;
        np[1] = floor;
    }
    if (np[1] <= floor && (floorSector->flags1 & SECTOR_F1_FLOOR_SLOPE) && floorSector->floorSlope &&
        !(floorSector->flags1 & SECTOR_F1_NO_SLOPE_SLIDE))
        Physics_ApplySlopeFriction(floorSector->floorSlope, nv, 0.0f, mode);

    np[0] = p[0] + nv[0] * t;
    np[2] = p[2] + nv[2] * t;

    PhysicsMove move;
    Physics_InitMove(&move);
    move.sector = S;
    move.oldPos = p;
    move.newPos = np;
    move.velocity = nv;
    move.height = actor->height;
    move.radius = std::fabs(actor->radius);
    move.stepHeight = actor->height;
    move.mode = mode;
    move.impacts = reinterpret_cast<float*>(arg);
    Sector* r = Physics_MoveWithCollision(actor, &move);
    actor->lastFloor = move.collide.highFloor;

    if (column && r) {
        if (np[1] == surface)
            np[1] -= 0.001f;
        if (inWater) {
            if (np[1] > surface)
                Actor_SetSector(actor, ceilingSector);
        } else if (np[1] < surface) {
            const float at[3] = {p[0], surface, p[2]};
            if (hooks->smallSplash)
                hooks->smallSplash(S, at, 1);
            Actor_SetSector(actor, floorSector);
        }
    }
    if (mode == PHYSICS_MODE_SPECIAL && r)
        np[1] = Sector_FloorAt(r, np[0], np[2]);

    const WorldHooks* world = WorldHooks_Get();
    if (world->getActorState && np[1] <= floor) {
        if (DeadReckState* state = world->getActorState(actor)) {
            state->footstepDistance += Math_Distance2D(nv[0], nv[2]) * t;
            if (state->footstepDistance > PHYSICS_FOOTSTEP_DISTANCE) {
                state->footstepDistance -= PHYSICS_FOOTSTEP_DISTANCE;
                if (hooks->playFootstep)
                    hooks->playFootstep(floorSector, actor, 25);
            }
        }
    }

    actor->pos[1] = np[1];
    actor->vel[0] = nv[0];
    actor->vel[1] = nv[1];
    actor->vel[2] = nv[2];

    if (mode == PHYSICS_MODE_SPECIAL && actor->pSector)
        physics_AlignToMarkedWall(actor, t);

    if (flags & PHYSICS_STEP_SPIN) {
        if (!(flags & PHYSICS_STEP_BOUNCE))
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
    if (mineCar && hooks->mineCarRoll) {
        float speed = Math_Distance2D(nv[0], nv[2]);
        hooks->mineCarRoll(actor, t * speed, speed, actor->pos);
    }
    return 0;
}
