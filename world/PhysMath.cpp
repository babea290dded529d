// The building blocks of motion: friction and acceleration, gravity, slopes,
// reflections off floors, ceilings and walls, the clip of a move at a wall,
// the ballistic aiming solver, and the gameplay seams of the physics module.
#include <cmath>

#include "core/Math.h"
#include "world/Actor.h"
#include "world/Elevator.h"
#include "world/Phys.h"
#include "world/PhysPrivate.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"

// Supplies the arithmetic a physics step and the collision-tested move are built from. Velocities
// and positions are changed in place, with index 1 as height and 0 and 2 as the plan axes. The
// friction mode is turned into a friction or elasticity first, and the reflections, slope slide
// and wall bounce then scale by it. Time-dependent functions take their step from
// physics_FrameTime, so they agree within a frame. The state kept here is this hook table, through
// which gameplay code supplies optional behaviour.
static PhysicsHooks physics_hooks;

// The table is copied, so the caller need not keep its own alive. Passing null puts back an empty
// table.
void Physics_SetHooks(const PhysicsHooks* hooks)
{
    physics_hooks = hooks ? *hooks : PhysicsHooks{};
}

// The result is never null, but single hooks in it may be, so test each one before calling it.
const PhysicsHooks* Physics_GetHooks(void)
{
    return &physics_hooks;
}

float physics_FrameTime(void)
{
    float t = frameTime;
    // The comparison is negated because NaN fails it too; `t <= 0.0f` would let NaN through.
    if (!(t > 0.0f))
        return 0.0f;
    // The cap keeps a long stall from becoming one huge move: a one-second frame advances motion
    // by 0.25 s.
    return t > 0.25f ? 0.25f : t;
}

float Physics_GetFriction(const Sector* sector, int32_t mode)
{
    if (mode == PHYSICS_MODE_FREE)
        return 1.0f;
    if (mode == PHYSICS_MODE_SPECIAL)
        return 0.0f;
    return sector ? sector->friction : 1.0f;
}

float physics_Elasticity(const Sector* sector, int32_t mode)
{
    if (mode == PHYSICS_MODE_FREE)
        return 0.0f;
    if (mode == PHYSICS_MODE_SPECIAL)
        return 0.2f;
    return sector ? sector->elasticity : 0.0f;
}

void Physics_ScaleByFriction(float vector[3], const Sector* sector, int32_t mode)
{
    float f = Physics_GetFriction(sector, mode);
    vector[0] *= f;
    vector[2] *= f;
}

// Works on the velocity relative to base (a current, or rest when null), so a body drifts toward
// the current's speed instead of stopping. The special mode leaves that relative speed alone.
void Physics_Accelerate(const float* base, float v[3], const float rates[3], int32_t mode)
{
    float t = physics_FrameTime();
    for (int i = 0; i < 3; ++i) {
        float b = base ? base[i] : 0.0f;
        float r = v[i] - b;
        if (mode == PHYSICS_MODE_NORMAL) {
            // A linear slowdown that stops at the base speed and cannot overshoot it. With v 10,
            // base 2, rate 80 and t 0.05 the step is 4, so r goes from 8 to 4 and v becomes 6.
            float step = rates[i] * t;
            if (r > 0.0f)
                r = r > step ? r - step : 0.0f;
            else if (r < 0.0f)
                r = -r > step ? r + step : 0.0f;
        } else if (mode == PHYSICS_MODE_FREE) {
            // 1.44269504 is 1/ln 2, so this is e^(-4t): the decay does not depend on how the time
            // is cut into frames, and rates is not used.
            r *= std::exp2(-4.0f * t * 1.44269504f);
        }
        v[i] = b + r;
        if (std::fabs(v[i]) < 0.0001f)
            v[i] = 0.0f;
    }
}

int Physics_ApplyGravity(const Sector* sector, float position[3], float* vy, float tolerance, float floor)
{
    float g = sector->gravity;
    float h = position[1] - floor;
    // A body at rest or below the floor, within tolerance of it and not pulled upward, is left
    // alone; the 0 tells the caller nothing moved.
    if ((h < 0.0f || *vy == 0.0f) && h <= tolerance && g <= 0.0f)
        return 0;
    float t = physics_FrameTime();
    *vy += g * t;
    // Uses the speed already updated: from rest with g -60 and t 0.05, vy becomes -3 and the
    // height drops by 0.15.
    position[1] += *vy * t;
    return 1;
}

int32_t Physics_SlopeAngleAt(const Slope* slope, float sin, float cos)
{
    // The plane falls by gx per unit of x and gz per unit of z.
    float rise = -(slope->gx * sin + slope->gz * cos);
    return Math_ArcTan(rise);
}

void Physics_ApplySlopeFriction(const Slope* slope, float v[3], float threshold, int32_t mode)
{
    const Sector* sector = slope->sector;
    float f = Physics_GetFriction(sector, mode);
    // Turns 14-bit angle units into whole degrees (360/16384 each); the int16_t cast lets angles
    // stored as negative count by their size.
    int32_t degrees = Math_FloatToInt(float(std::abs(int32_t(int16_t(slope->angle)))) * 0.0219726f);
    float speed = Math_Distance2D(v[0], v[2]);
    // The speed needed to start sliding shrinks with steepness: threshold 2 at 45 degrees and
    // friction 1 needs a speed of 1. A threshold of 0 always passes.
    if ((1.0f - float(degrees) * 0.0111111f) * threshold * f <= speed) {
        float g = sector ? -sector->gravity : 60.0f;
        float t = physics_FrameTime();
        // gx and gz point downhill, so this pushes down the slope under downward gravity; friction
        // 1 cancels the push.
        v[0] += slope->gx * g * (1.0f - f) * t;
        v[2] += slope->gz * g * (1.0f - f) * t;
    }
}

// Reflection off a moving plane with speed s; sign 1 for a floor, -1 for a
// ceiling. The damping term uses the normal's x in all three components, as
// the game always did.
static float physics_Reflect(const Slope* slope, float v[3], float s, float e, float sign)
{
    if (!slope) {
        v[1] = s + sign * e * (v[1] - s);
        return std::fabs(v[1] - s);
    }
    // Scales (gx, 1, gz) to a unit normal, turned downward for a ceiling. With gx 0.75 and gz 0
    // the root is 1.25, giving the floor normal (0.6, 0.8, 0).
    float k = sign / std::sqrt(slope->gx * slope->gx + slope->gz * slope->gz + 1.0f);
    float nx = slope->gx * k, ny = k, nz = slope->gz * k;
    float dn = (v[1] - s) * ny + v[2] * nz + v[0] * nx;
    v[0] = v[0] - dn * nx - e * dn * nx;
    v[1] = s - (v[1] - dn * ny - e * dn * nx);
    v[2] = v[2] - dn * nz - e * dn * nx;
    return std::fabs(dn);
}

float Physics_ReflectOffFloor(Sector* sector, float v[3], int32_t mode)
{
    float s = Elevator_GetFloorSpeed(sector);
    const Slope* slope = (sector->flags1 & SECTOR_F1_FLOOR_SLOPE) ? sector->floorSlope : nullptr;
    return physics_Reflect(slope, v, s, physics_Elasticity(sector, mode), 1.0f);
}

float Physics_ReflectOffCeiling(Sector* sector, float v[3], int32_t mode)
{
    float s = Elevator_GetCeilingSpeed(sector);
    const Slope* slope = (sector->flags1 & SECTOR_F1_CEILING_SLOPE) ? sector->ceilingSlope : nullptr;
    return physics_Reflect(slope, v, s, physics_Elasticity(sector, mode), -1.0f);
}

// Returns 1 when the heading climbs, raising a v[2] that is too slow: at 60 degrees the cosine is
// 0.5, so anything under 2 becomes 10. Level or falling headings return 0 and leave v as it was.
int Physics_ClimbSlope(const Slope* slope, float v[3], int32_t direction)
{
    float s, c;
    Math_SinCos(direction, &s, &c);
    int32_t a = Physics_SlopeAngleAt(slope, s, c);
    if (a <= 0)
        return 0;
    float ca = Math_Cos(a);
    if (v[2] < 4.0f * ca)
        v[2] = 20.0f * ca;
    return 1;
}

void Physics_AlignToFloor(Actor* actor)
{
    Sector* sector = actor->pSector;
    if (!sector)
        return;
    if (actor->pos[1] <= Sector_FloorAt(sector, actor->pos[0], actor->pos[2])) {
        const Slope* slope = (sector->flags1 & SECTOR_F1_FLOOR_SLOPE) ? sector->floorSlope : nullptr;
        if (slope) {
            float s, c;
            Math_SinCos(actor->yaw, &s, &c);
            actor->pitch = uint16_t(Physics_SlopeAngleAt(slope, s, c));
            // Roll is the slope's angle along a heading a quarter turn from the yaw, as pitch is
            // along the yaw itself.
            Math_SinCos(actor->yaw - MATH_ANGLE_90, &s, &c);
            actor->roll = uint16_t(Physics_SlopeAngleAt(slope, s, c));
        } else {
            actor->pitch = 0;
            actor->roll = 0;
        }
    }
    float spin[3];
    // Keeps the yaw rate and stops pitch and roll spin, which would otherwise turn the model away
    // from the floor. This runs in the air as well.
    if (physics_hooks.getSpin && physics_hooks.setSpin && physics_hooks.getSpin(actor, spin))
        physics_hooks.setSpin(actor, spin[0], 0.0f, 0.0f);
}

int Physics_OrientObject(Actor*, int32_t, int32_t)
{
    return 0;
}

// Finds the two launch pitches that hit a point under a fixed gravity of 60. Returns 0 when the
// target is out of reach; yaw is written even then, the pitches only on success.
int Physics_SolveBallistic(const float from[3], const float to[3], float speed, int32_t* yaw, int32_t* pitch1,
                           int32_t* pitch2)
{
    double dx = double(to[0]) - from[0], dy = double(to[1]) - from[1], dz = double(to[2]) - from[2];
    double d2 = dx * dx + dz * dz;
    *yaw = Math_ArcTan2(float(dx), float(dz));
    double v = speed, v2 = v * v;
    if (60.0 * dy > v2)
        return 0;
    // Straight above or below, or no speed: no arc to aim.
    if (!(d2 > 0.0) || !(v > 0.0))
        return 0;
    // Eliminating flight time leaves a quadratic in q, the squared cosine of the pitch. Speed 60
    // at a level target 30 away gives q of about 0.933 and 0.067, so pitches of 15 and 75 degrees.
    // The larger root comes first, making pitch1 the flatter shot.
    double a = 4.0 * v2 * v2 * (dy * dy + d2);
    double b = (v2 - 60.0 * dy) * (-4.0 * d2 * v2);
    double disc = b * b - 4.0 * 3600.0 * a * d2 * d2;
    if (!(disc >= 0.0) || !(a > 0.0))
        return 0;
    double root = std::sqrt(disc);
    double q[2] = {(-b + root) / (2.0 * a), (-b - root) / (2.0 * a)};
    int32_t pitch[2];
    double d = std::sqrt(d2);
    for (int i = 0; i < 2; ++i) {
        if (!(q[i] > 0.0))
            return 0;
        double time = d / (std::sqrt(q[i]) * v);
        pitch[i] = Math_ArcSin(float((2.0 * dy + 60.0 * time * time) / (2.0 * time * v)));
    }
    *pitch1 = pitch[0];
    *pitch2 = pitch[1];
    return 1;
}

float physics_WallBounce(float v[3], const Wall* wall, float e)
{
    float dx = wall->dirX, dz = wall->dirZ;
    float perp = v[2] * dx - v[0] * dz;
    float along = v[0] * dx + v[2] * dz;
    // Hard hits lose more: nothing extra below 30, rising to 0.9 at 60. At 45 the damping is 0.45,
    // so 0.55 of the elastic rebound remains.
    float damping = perp < 30.0f ? 0.0f : perp <= 60.0f ? (perp - 30.0f) * 0.03f : 0.9f;
    float out = -(1.0f - damping) * perp * e;
    v[0] = dx * along - dz * out;
    v[2] = out * dx + dz * along;
    return std::fabs(perp);
}

void physics_ClipToWall(const float from[3], float to[3], float delta[2], const Wall* wall)
{
    float x1 = wall->pV1[0], z1 = wall->pV1[1], x2 = wall->pV2[0], z2 = wall->pV2[1];
    float denominator = (to[0] - from[0]) * (z2 - z1) - (to[2] - from[2]) * (x2 - x1);
    // A move parallel to the wall never meets its line: `to` stays.
    if (denominator != 0.0f) {
        // u is the fraction of the move at which it meets the wall's infinite line: from (0,0) to
        // (10,0) with a wall at x 4 gives 0.4. It is not clamped, so the caller must know the wall
        // is crossed.
        float u = ((x1 - from[0]) * (z2 - z1) - (z1 - from[2]) * (x2 - x1)) / denominator;
        if (std::isfinite(u)) {
            to[0] = from[0] + u * (to[0] - from[0]);
            to[2] = from[2] + u * (to[2] - from[2]);
        }
    }
    delta[0] = to[0] - from[0];
    delta[1] = to[2] - from[2];
}

// Keeps the part of the move along the contact and replaces the rest with the shift that leaves
// the body radius + 0.001 away. For a contact running along x, radius 2 and a body 2.5 short of
// it, (3, 4) becomes (3, 0.499). A zero contact direction yields a zero move.
void physics_SlideAlongWall(const float position[3], float delta[2], const CollideResult* contact, float radius)
{
    float nx = contact->contactDirX, nz = contact->contactDirZ;
    float along = delta[0] * nx + delta[1] * nz;
    float back = (radius + 0.001f) - ((position[0] - contact->contactX) * nz - (position[2] - contact->contactZ) * nx);
    delta[0] = nx * along + nz * back;
    delta[1] = nz * along - nx * back;
}

void Physics_WobbleSectorVelocity(Sector* sector, float amplitude, float rate)
{
    if (!sector->velocity || !sector->baseVelocity)
        return;
    // The mask spans four whole turns of 14-bit angle units, so wrapping does not break the wave.
    int32_t phase = Math_FloatToIntRound(float(physics_Services()->getTime()) * rate) & 0xFFFF;
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && (sector->flags1 & SECTOR_F1_RIDE_FLOOR_ONLY))
            continue;
        int32_t jitter = int32_t(Math_Random() >> 24);
        // Computed from baseVelocity each time, so the wobble does not build up over calls.
        sector->velocity[i] = sector->baseVelocity[i] + amplitude * Math_Sin(phase + jitter);
    }
    sector->flags2 |= SECTOR_F2_CHANGED;
}
