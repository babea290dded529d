// Explosions: at most one marked projectile explodes per frame; every actor
// near it that it can see takes damage that falls off with distance, enemies
// hear it, the local effects are shown and the other machines are told.
#include <cmath>
#include <cstring>

#include "engine/View.h"
#include "game/ShotPrivate.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/NetMsg.h"
#include "world/Sector.h"

namespace {

// Turns a projectile marked explode into queued hits, local effects and a network message.
// shot_ExplosionStep takes the first marked state in shot_projectiles and passes shot_BlastDamage
// to the weapon trace, which records hits through shot_AddHit instead of hurting anyone directly.
// The step then runs Shot_ShowExplosion, posts the message and destroys the projectile last, since
// its state is read until then. Shot_ShowExplosion works from a name, sector and position alone,
// so it needs no projectile actor.
constexpr uint32_t SHOT_UNDERWATER = 0x80;

float shot_Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

float Shot_BlastFalloff(float radius, float d)
{
    // With radius 40, a distance under 10 gives 1, 25 gives (15 / 30) squared = 0.25, and 40 or
    // more gives 0. The curve also yields 1 at exactly 10, so there is no jump where the two parts
    // meet.
    if (d < radius / 4.0f)
        return 1.0f;
    if (d >= radius || radius <= 0.0f)
        return 0.0f;   // no damage beyond the radius (the trace only limits the plan distance)
    float f = (radius - d) / (radius - radius / 4.0f);
    return f * f;
}

// Runs as the trace callback, with the exploding actor passed as an integer. The hit is weighed
// from the middle of the target's body, not from its feet.
void shot_BlastDamage(Actor* t, intptr_t exploding)
{
    Actor* p = reinterpret_cast<Actor*>(exploding);
    ProjectileState* s = shot_StateOf(p);
    if (!s || !Actor_IsValid(t) || t == p)
        return;
    const ProjectileDef* D = s->def;
    if (!D)
        return;
    // A player is hurt by his own projectile; any other shooter is spared by his.
    if (!((t->logicClass & LC_PLAYER) || t != s->request.shooter) || (t->flags & ACTOR_NO_COLLIDE))
        return;
    if (!Collide_LineOfSight(p, t))
        return;
    const float c[3] = {t->pos[0], t->pos[1] + 0.5f * t->height, t->pos[2]};
    float dx = c[0] - p->pos[0], dy = c[1] - p->pos[1], dz = c[2] - p->pos[2];
    float d = shot_Length3(dx, dy, dz);
    float h = std::sqrt(dx * dx + dz * dz);
    float f = Shot_BlastFalloff(D->radius, d);
    if (f <= 0.0f)
        return;
    ShotRequest r{};
    r.kind = SHOT_BLAST;
    r.damage = D->damage * f;
    r.mass = D->mass;
    r.rate = D->rate * f;
    // Halving the rise flattens the push: a target as far above the blast as it is away is pushed
    // at about 27 degrees, not 45.
    r.pitch = uint16_t(Math_ArcTan2(dy * 0.5f, h) & 0x3FFF);
    r.yaw = uint16_t(Math_ArcTan2(dx, dz) & 0x3FFF);
    // A blast has no real contact point, so the body's radius and half its height stand in for the
    // two contact coordinates.
    r.collision.contactX = std::fabs(t->radius);
    r.collision.contactY = 0.5f * t->height;
    r.collision.hitX = c[0], r.collision.hitY = c[1], r.collision.hitZ = c[2];
    r.collision.pHitActor = t;
    shot_AddHit(shot_exploder, t->netId, &r);
}

void shot_ExplosionStep(void)
{
    if (!shot_projectiles)
        return;
    // Further marked projectiles keep their mark and wait for later calls, one each.
    ProjectileState* s = nullptr;
    for (auto* it = static_cast<ProjectileState*>(List_GetFirst(shot_projectiles)); it;
         it = static_cast<ProjectileState*>(List_GetNext(shot_projectiles)))
        if (it->explode) {
            s = it;
            break;
        }
    if (!s)
        return;
    Actor* p = s->actor;
    // Without a valid actor in a sector there is no place to explode. The mark is cleared, then
    // the actor is destroyed if it still exists, otherwise only the list entry is removed.
    if (!Actor_IsValid(p) || !p->pSector) {
        s->explode = 0;
        if (Actor_IsValid(p))
            actor_Destroy(p);
        else
            List_RemoveItem(shot_projectiles, s);
        return;
    }
    const float P[3] = {p->pos[0], p->pos[1], p->pos[2]};
    Sector* S = p->pSector;
    const ProjectileDef* D = s->def;
    Weapon_MakeNoise(200.0f, 130);
    // The projectile must not collide during its own trace. Afterwards only this one bit goes back
    // to its saved value, so other flag changes made meanwhile survive.
    uint32_t saved = p->flags;
    p->flags |= ACTOR_NO_COLLIDE | ACTOR_FLAGS_DIRTY;
    // The order is x, z, radius, height. Without a definition the radius is 0.
    const float area[4] = {P[0], P[2], D ? D->radius : 0.0f, P[1]};
    Collide_WeaponTrace(S, area, 0, shot_BlastDamage, reinterpret_cast<intptr_t>(p));
    p->flags = (p->flags & ~uint32_t(ACTOR_NO_COLLIDE)) | (saved & ACTOR_NO_COLLIDE) | ACTOR_FLAGS_DIRTY;
    if (s->held && Actor_IsValid(s->request.shooter))
        Weapon_OnHeldExplosion(s->request.shooter);
    const char* name = D ? D->fileName : "";
    Shot_ShowExplosion(name, S, P);
    // Receivers look the definition up by name and the sector by index, so an empty name or a
    // negative index is not sent.
    if (name[0] && S->index >= 0) {
        NetMessage* m = NetMsg_MakeDbmExplosion(name, uint32_t(S->index), P);
        NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), MSG_RELIABLE, m);
    }
    // explode is still set here, so the state has to leave the list along with its actor, or the
    // next call would pick it again.
    actor_Destroy(p);
}

void Shot_ShowExplosion(const char* name, Sector* S, const float P[3])
{
    if (!S || !P)
        return;
    ProjectileDef* D = shot_LoadProjectile(name);
    const float radius = D ? D->radius : 0.0f;
    if (!(S->flags1 & SHOT_UNDERWATER)) {
        if (D && D->explosion && shot_hooks.createEffectActor) {
            if (Actor* fx = shot_hooks.createEffectActor(D->explosion, S, P)) {
                fx->logicClass |= LC_FX;
                fx->flags = (fx->flags & ~uint32_t(ACTOR_SHADE)) | ACTOR_FLAGS_DIRTY;
            }
        }
    } else if (shot_hooks.spawnBubble) {
        // Radius 40 gives n = 8: x and z shift by -4 to 3 and y by 0 to 3. The test n >= 2 below
        // also keeps n >> 1 from being a zero divisor.
        int32_t n = Math_FloatToIntRound(radius * 0.2f);
        // 32 to 47 bubbles, whatever the radius.
        int32_t count = int32_t(Math_Random() & 15) + 32;
        for (int32_t i = 0; i < count; ++i) {
            float at[3] = {P[0], P[1], P[2]};
            if (n >= 2) {   // a tiny blast keeps its bubbles at the centre
                at[0] += float(int32_t(Math_Random() % uint32_t(n))) - float(n) / 2.0f;
                at[1] += float(int32_t(Math_Random() % uint32_t(n >> 1)));
                at[2] += float(int32_t(Math_Random() % uint32_t(n))) - float(n) / 2.0f;
            }
            shot_hooks.spawnBubble(S, at);
        }
    }
    if (D && D->explodeSound && shot_hooks.playSoundAtPosition)
        shot_hooks.playSoundAtPosition(D->explodeSound, S, P, 64, 127, 4);
    // The flash shows only if the local player is within 10 units or has the sector in line of
    // sight. It adds to extraLight, so explosions close together add up.
    Actor* me = shot_LocalActor();
    if (me && me->pSector &&
        (shot_Length3(me->pos[0] - P[0], me->pos[1] - P[1], me->pos[2] - P[2]) < 10.0f ||
         Collide_SectorInLOS(me->pSector, S)) &&
        g_world) {
        for (int32_t i = 0; i < g_world->viewCount; ++i)
            if (g_world->views[i])
                g_world->views[i]->extraLight += 10;
    }
    if (D) {
        // The previous dispatch state is put back rather than cleared, so this also works when
        // called from inside a dispatch.
        int previous = DB_SetInDispatch(1);
        const float wallCircle[3] = {P[0], P[2], D->wallRadius};
        Sector_PostEventInRadius(S, wallCircle, 0x40);
        const float circle[3] = {P[0], P[2], D->radius};
        Sector_PostEventInRadius(S, circle, 0x8000);
        DB_SetInDispatch(previous);
    }
    // An underwater blast also breaks the surface: the splash sits at the water sector's ceiling
    // height but belongs to the sector joined there.
    if ((S->flags1 & SHOT_UNDERWATER) && S->vadjoin && shot_hooks.splash) {
        const float at[3] = {P[0], Sector_CeilingAt(S, P[0], P[2]), P[2]};
        shot_hooks.splash(S->vadjoin, at, 1, 1.0f);
    }
}
