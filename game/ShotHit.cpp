// Instant shots (melee probes and bullets), the per-frame hit list, blood and
// sparks, and the push of a received hit.
#include <cmath>
#include <cstring>

#include "game/ShotPrivate.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/Elevator.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// Traces melee probes and bullets at once and gathers their results in the shared list shot_hits.
// shot_ThrowInstant and shot_FireBullet both go through shot_Trace, which builds the segment,
// follows it and, for an actor that counts, calls shot_AddHit and then shot_AddBloodOrSparks, so
// the blood can join the record just made. Wall hits go back to the caller, which posts the
// trigger event and, for bullets, shows the impact. On the receiving side, Shot_ReadHitMessage
// rebuilds a request that Shot_ComputeImpulse turns into a velocity.
constexpr int32_t SHOT_MAX_IMPACTS = 5;        // impact effects per frame
constexpr uint32_t SHOT_IMPACT_NOISE_MS = 300;
constexpr float SHOT_WALL_OFFSET = 0.07f;      // impact effects stand this far off the wall

int shot_WallHitCallback(Wall* wall, CollideResult*)
{
    return Wall_OnShotHit(wall);
}

// The end point comes from adding range, pitch and yaw to the origin. Blood placement later uses
// dirX and dirZ as the sine and cosine of the yaw, so they must be set even when the segment has
// no length in plan.
void shot_BuildSegment(const ShotRequest* r, CollideSegment* seg)
{
    PolarVector v{r->origin[0], r->origin[1], r->origin[2], r->range, r->pitch, r->yaw};
    Math_AddPolar(&v);
    seg->x0 = r->origin[0], seg->y0 = r->origin[1], seg->z0 = r->origin[2];
    seg->x1 = v.x, seg->y1 = v.y, seg->z1 = v.z;
    Collide_MakeSegment(seg);
    if (seg->length == 0.0f) {   // straight up or down: the yaw still names the side
        seg->dirX = Math_Sin(r->yaw);
        seg->dirZ = Math_Cos(r->yaw);
    }
}

// Traces the request; the actor-hit part common to probes and bullets.
// Returns -1 when nothing was hit, 0 for an actor hit that does not count, 1
// for a counted actor hit, 2 for a wall hit.
int shot_Trace(ShotRequest* r, CollideSegment* seg, int bloodCount, float bloodMinimum)
{
    shot_BuildSegment(r, seg);
    Collide_ResetResult(&r->collision);
    r->collision.wallHitCallback = shot_WallHitCallback;
    // A request without a sector counts as a miss.
    if (!r->sector || !Collide_TraceSegment(seg, r->sector, &r->collision))
        return -1;
    if (r->collision.hitType == COLLIDE_HIT_ACTOR) {
        Actor* t = r->collision.pHitActor;
        // The shot still ends at an actor that does not count; nothing behind it is tried.
        if (!Actor_IsValid(t) || !shot_HitCounts(r->shooter, t))
            return 0;
        // The hit is credited to the local object id, not to the request's shooter.
        shot_AddHit(shot_LocalNid(), t->netId, r);
        if (r->damage >= bloodMinimum)
            shot_AddBloodOrSparks(r, seg, bloodCount);
        return 1;
    }
    return r->collision.hitType == COLLIDE_HIT_WALL && r->collision.pHitWall ? 2 : -1;
}

// Where the segment meets the height h (clamped to the segment).
void shot_PointAtHeight(const CollideSegment* s, float h, float out[3])
{
    // From y0 = 6 to y1 = -14, height 0 is met at t = 0.3. A level segment gives t = 0, the x and
    // z of its start; the output height is h even when t was clamped.
    float dy = s->y1 - s->y0;
    float t = dy != 0.0f ? (h - s->y0) / dy : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    out[0] = s->x0 + (s->x1 - s->x0) * t;
    out[1] = h;
    out[2] = s->z0 + (s->z1 - s->z0) * t;
}

bool shot_Scrolls(const Sector* s)
{
    return s->velocity && (s->velocity[0] != 0.0f || s->velocity[1] != 0.0f || s->velocity[2] != 0.0f);
}

// A record of the list matching (attacker, target, kind), where 0 matches
// anything; appended when there is none.
ShotHitRecord* shot_FindRecord(uint32_t attacker, uint32_t target, int32_t kind)
{
    if (!shot_hits)
        return nullptr;
    for (auto* h = static_cast<ShotHitRecord*>(List_GetFirst(shot_hits)); h;
         h = static_cast<ShotHitRecord*>(List_GetNext(shot_hits))) {
        // SHOT_TRACE is 0 and so matches as a wildcard: a probe joins the first record of the same
        // attacker and target, whatever its kind, and that record keeps its kind.
        if ((target == 0 || h->target == target) && (attacker == 0 || h->attacker == attacker) &&
            (kind == SHOT_TRACE || h->shot.kind == kind))
            return h;
    }
    auto* h = static_cast<ShotHitRecord*>(List_AddItem(shot_hits));
    if (!h)
        return nullptr;
    // The sums need a zeroed record, and a mass of 0 tells shot_AddHit that no hit has gone in
    // yet.
    std::memset(h, 0, sizeof *h);
    h->attacker = attacker;
    h->target = target;
    h->shot.kind = kind;
    return h;
}

}  // namespace

void shot_AddHit(uint32_t attacker, uint32_t target, const ShotRequest* r)
{
    if (target == 0)
        return;   // an actor without an object id cannot be sent a hit
    ShotHitRecord* h = shot_FindRecord(attacker, target, r->kind);
    if (!h)
        return;
    // Only the first hit sets direction and momentum. Storing mass 1 and the product as rate keeps
    // mass * rate unchanged for Shot_ComputeImpulse.
    if (h->shot.mass == 0.0f) {
        h->shot.mass = 1.0f;
        h->shot.pitch = r->pitch;
        h->shot.yaw = r->yaw;
        h->shot.rate = r->mass * r->rate;
    }
    // Damage and coordinates are sums over the hits, so a mean needs dividing by hits.
    h->hits += 1;
    h->shot.damage += r->damage;
    h->shot.collision.hitX += r->collision.hitX;
    h->shot.collision.hitY += r->collision.hitY;
    h->shot.collision.hitZ += r->collision.hitZ;
    h->shot.collision.contactX += r->collision.contactX;
    h->shot.collision.contactY += r->collision.contactY;
    // Length, pitch and yaw are only the input of this one addition; x, y and z keep the running
    // sum. Two hits of mass 2 and rate 5 in the same direction add up to a push of 20, while
    // shot.rate stays 10. The added 227 tilts the push up by about 5 degrees.
    h->push.length = r->mass * r->rate;
    h->push.pitch = uint16_t((r->pitch + 227) & 0x3FFF);
    h->push.yaw = r->yaw;
    Math_AddPolar(&h->push);
}

// s and c are the sine and cosine of the shot's yaw. Players get neither blood nor sparks here.
void shot_AddBloodOrSparksAt(const ShotRequest* r, float s, float c, int n)
{
    Actor* t = r->collision.pHitActor;
    if (!Actor_IsValid(t) || (t->logicClass & LC_PLAYER))
        return;
    float hx = r->collision.hitX, hy = r->collision.hitY, hz = r->collision.hitZ;
    // An actor hit is given relative to the shot, so it is turned into world space, 0.25 short of
    // the hit. From x = 10, z = 20 along +x with hitZ 8, the point is x = 17.75, z = 20.
    const float point[3] = {r->origin[0] + s * (hz - 0.25f) + hx * c, hy, r->origin[2] + c * (hz - 0.25f) - hx * s};
    // Attacker 0 accepts the record of whoever hit this target with this kind; a record made here
    // carries no hits.
    ShotHitRecord* h = shot_FindRecord(0, t->netId, r->kind);
    if (!h)
        return;
    if (t->logicClass & (LC_GOODGUY | LC_BADGUY | LC_VERMIN)) {
        // Points are weighted by n, so dividing by the count gives their mean. Sparks are counted
        // downwards, so their divisor is minus sparks.
        for (int i = 0; i < 3; ++i)
            h->bloodPoint[i] += float(n) * point[i];
        h->bloodSector = t->pSector;
        h->blood += n;
    } else {
        for (int i = 0; i < 3; ++i)
            h->sparkPoint[i] += float(n) * point[i];
        h->sparkSector = t->pSector;
        h->sparks -= n;
    }
}

void shot_AddBloodOrSparks(const ShotRequest* r, const CollideSegment* seg, int n)
{
    shot_AddBloodOrSparksAt(r, seg->dirX, seg->dirZ, n);
}

int32_t shot_FireBullet(ShotRequest* r, int firstPellet)
{
    CollideSegment seg;
    // The very low minimum makes a bullet draw blood or sparks whatever its damage.
    int t = shot_Trace(r, &seg, 1, -1.0e30f);
    if (t < 2)
        return t == 1 ? 1 : 0;
    Wall* wall = r->collision.pHitWall;
    Sector* S = wall->pSectorOwner;
    if (!S)
        return 1;
    const float P[3] = {r->collision.hitX, r->collision.hitY, r->collision.hitZ};
    bool moving = Elevator_GetFloorSpeed(S) != 0.0f || Elevator_GetCeilingSpeed(S) != 0.0f;
    float point[3] = {P[0], P[1], P[2]};
    bool hole = !moving, splash = false;
    float c = Sector_CeilingAt(S, P[0], P[2]);
    // The trace reports a wall even where the line passed above the sector's ceiling or below its
    // floor. The height tells which surface was really struck; for floor and ceiling the point
    // moves back along the segment to that height.
    if (P[1] <= c) {
        float f = Sector_FloorAt(S, P[0], P[2]);
        if (f <= P[1]) {
            // The trigger event goes out before the effects test below, so a bullet without
            // effects still sets it off.
            if (!(wall->flags1 & 0x1))
                Wall_PostTriggerEvent(wall, nullptr, 256, uint32_t(r->kind), r->collision.contactX,
                                      r->collision.contactY);
            float s, co;
            // A quarter turn from the wall's angle gives the direction in which the effect is
            // moved off the surface.
            Math_SinCos((wall->angle + 4096) & 0x3FFF, &s, &co);
            point[0] += SHOT_WALL_OFFSET * s;
            point[2] += SHOT_WALL_OFFSET * co;
            if ((wall->flags2 & 0x4000000) || (wall->flags1 & 0x40) || (S->flags1 & 0x4) || shot_Scrolls(S))
                hole = false;
        } else {
            shot_PointAtHeight(&seg, f, point);
            if (S->flags1 & 0x40)
                hole = false;
            // A floor joined to another sector, seen from outside the water, takes a splash in
            // place of dust and a hole.
            if (S->vadjoin && !(S->flags1 & 0x80)) {
                splash = true;
                hole = false;
            }
        }
    } else {
        if (S->flags1 & 0x1)
            return 1;   // open sky: the bullet leaves nothing
        shot_PointAtHeight(&seg, c, point);
    }
    if (!r->effects)
        return 1;
    // The counter goes on rising past the limit. Only dust, splashes and noise stop there; holes
    // are still made.
    if (++shot_impacts <= SHOT_MAX_IMPACTS) {
        if (splash) {
            if (shot_hooks.smallSplash)
                shot_hooks.smallSplash(S, point, firstPellet);
        } else if (shot_hooks.bulletImpact) {
            // Pellets after the first pass -1, so one blast of shot does not ricochet many times.
            shot_hooks.bulletImpact(S, point, firstPellet ? 1 : -1);
        }
        uint32_t now = shot_Now();
        // A noise made at 1000 ms holds back the next one until after 1300.
        if (now > shot_impactNoise) {
            Weapon_MakeNoise(30.0f, 131);
            shot_impactNoise = now + SHOT_IMPACT_NOISE_MS;
        }
    }
    if (hole && shot_hooks.bulletHole)
        shot_hooks.bulletHole(S, point);
    return 1;
}

int32_t Shot_ThrowProjectile(ShotRequest* r, Actor** out, int firstPellet);   // ShotProjectile.cpp

int32_t shot_ThrowInstant(ShotRequest* r, int firstPellet)
{
    if (r->kind == SHOT_BULLET)
        return shot_FireBullet(r, firstPellet);
    CollideSegment seg;
    // A probe asks for three splashes, but only from 3 damage up; a weaker one still records its
    // hit.
    int t = shot_Trace(r, &seg, 3, 3.0f);
    if (t == 2)
        Wall_PostTriggerEvent(r->collision.pHitWall, nullptr, 256, uint32_t(r->kind), r->collision.contactX,
                              r->collision.contactY);
    return t >= 1 ? 1 : 0;
}

void Shot_ComputeImpulse(const ShotRequest* r, float m, float k, float out[3])
{
    // Mass 1 and rate 300 on a body of 150 with k = 1 give speed 2; at yaw 4096 and pitch 0 that
    // is (2, 0, 0). A body mass of 0 gives no push instead of a division by zero.
    float speed = m != 0.0f ? r->mass * r->rate / m * k : 0.0f;
    float sy, cy, sp, cp;
    Math_SinCos(r->yaw, &sy, &cy);
    Math_SinCos(r->pitch, &sp, &cp);
    out[0] = sy * cp * speed;
    out[2] = cy * cp * speed;
    out[1] = sp * speed;
}

int Shot_ReadHitMessage(const uint8_t* record, uint32_t length, ShotRequest* out, uint32_t* attacker)
{
    NetMsgShotHit hit;
    float point[3];
    uint32_t a, b;
    // The length is tested before the type is read from the header. A refused record leaves out
    // and attacker untouched.
    if (!record || length < NETMSG_HEADER_SIZE || (NetMsg_GetType(record) & MSG_TYPE_MASK) != MSG_DbmShot ||
        NetMsg_BreakDbmShot(record, length, &hit, point, &a, &b) != 0)
        return 1;
    std::memset(out, 0, sizeof *out);
    out->kind = int32_t(hit.word0 & 0xFFFF);
    // The words hold the bits of floats, so they are copied, not converted. Fields the message
    // does not fill, such as sector and shooter, stay zero.
    std::memcpy(&out->damage, &hit.word2, 4);
    std::memcpy(&out->mass, &hit.word3, 4);
    std::memcpy(&out->rate, &hit.word4, 4);
    out->yaw = uint16_t(hit.half38);
    out->pitch = uint16_t(hit.half36);
    out->collision.hitX = point[0];
    out->collision.hitY = point[1];
    out->collision.hitZ = point[2];
    std::memcpy(&out->collision.contactX, &a, 4);
    std::memcpy(&out->collision.contactY, &b, 4);
    if (attacker)
        *attacker = NetMsg_GetSource(record);
    return 0;
}
