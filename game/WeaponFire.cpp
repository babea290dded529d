// Weapon firing: the player's and the enemies' shot requests, guns spending
// loaded shots with aim wobble and pellet spread, the melee probes, the
// reload step, the auto-aim and the noises by which enemies hear the player.
#include <cmath>
#include <cstring>

#include "engine/Objects.h"
#include "engine/View.h"
#include "game/WeaponPrivate.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Sector.h"

namespace {

// Angles are 14-bit, 16384 units to a full turn, so one degree is about 45.5 units and a mask with
// 0x3FFF wraps any sum.
constexpr float WEAPON_UNITS_PER_DEGREE = 16384.0f / 360.0f;
constexpr uint32_t WEAPON_NOISE_SPACING_MS = 300;

// A random angle in [-deg, deg) degrees, truncated to angle units.
int32_t weapon_RandomAngle(float deg)
{
    float r = Math_RandomFloatStirred(2.0f * deg) - deg;
    return Math_FloatToInt(r * WEAPON_UNITS_PER_DEGREE);
}

// Pitch and yaw get independent draws, so the scatter fills a square rather than a circle. The
// mask wraps a sum below zero to the top of the 14-bit range.
void weapon_Wobble(ShotRequest* r, float deg)
{
    r->pitch = uint16_t((r->pitch + weapon_RandomAngle(deg)) & 0x3FFF);
    r->yaw = uint16_t((r->yaw + weapon_RandomAngle(deg)) & 0x3FFF);
}

// A random travel: one chance in eight short of the effective range.
float weapon_RandomRange(const WeaponModeParams* p)
{
    // With effRange 100 and range 300, one shot in eight travels 50 to 100 and the others 100 to
    // 300.
    if ((Math_Random() & 7) == 0)
        return p->effRange / 2.0f + Math_RandomFloat(p->effRange / 2.0f);
    // The span is held at zero when range lies below effRange, so the result is then plain
    // effRange.
    return p->effRange + Math_RandomFloat(p->range - p->effRange > 0.0f ? p->range - p->effRange : 0.0f);
}

// The fallback of 100 makes weapon_AimVariance add nothing to the mode's own variance.
float weapon_Percentage(PlayerRecord* player)
{
    return player && weapon_hooks.percentage ? weapon_hooks.percentage(player) : 100.0f;
}

// The aim's variance in a mode: the mode's own, wider as the player's
// percentage falls below 100.
static float weapon_AimVariance(const WeaponModeParams* p, PlayerRecord* player)
{
    // Each point lost adds 0.05 degrees: at 40 percent the aim is 3 degrees wider.
    return p->variance + (100.0f - weapon_Percentage(player)) * 0.05f;
}

// Throws one request with the player's actor out of its own way.
int32_t weapon_Throw(ShotRequest* r, Actor* a, int first)
{
    uint32_t saved = a ? a->flags : 0;
    // The shot starts inside the player's own actor, so collision with it is off for the length of
    // the throw.
    if (a)
        a->flags |= ACTOR_NO_COLLIDE | ACTOR_FLAGS_DIRTY;
    int32_t result = Shot_ThrowProjectile(r, nullptr, first);
    // The throw can end the actor's life, hence the second check. Only the no-collide bit goes
    // back to its saved value; other flags changed during the throw are kept.
    if (a && Actor_IsValid(a))
        a->flags = (a->flags & ~uint32_t(ACTOR_NO_COLLIDE)) | (saved & ACTOR_NO_COLLIDE) | ACTOR_FLAGS_DIRTY;
    return result;
}

// Reload, rest and the wound states map to mode 0, so the result can always index the three-entry
// mode and sound arrays.
int32_t weapon_Mode(void)
{
    int32_t s = weapon_m.state;
    return s >= 0 && s <= 2 ? s : 0;
}

void weapon_NoiseCallback(Actor* actor, intptr_t code)
{
    if (!Actor_IsValid(actor))
        return;
    if ((actor->logicClass & LC_BADGUY) && actor->logicFunc[0])
        CmmEng_CallFunc(actor->logicFunc, 2, reinterpret_cast<intptr_t>(actor), code);
}

}  // namespace

void weapon_Bubbles(const ShotRequest* r, Actor* a, int32_t count)
{
    const ShotHooks* h = Shot_GetHooks();
    if (!h->bubbles || !a || count <= 0)
        return;
    // The bubbles start two radii ahead of the actor along the shot's yaw, at the height of the
    // shot's origin.
    float d = 2.0f * std::fabs(a->radius);
    const float at[3] = {r->origin[0] + d * Math_Sin(r->yaw), r->origin[1], r->origin[2] + d * Math_Cos(r->yaw)};
    h->bubbles(r->sector ? r->sector : a->pSector, at, count);
}

void Weapon_BuildActorShot(ShotRequest* r, Actor* a, const WeaponModeParams* p, int32_t kind)
{
    // Cleared before the null check, so a caller without an actor still gets a zeroed request that
    // carries its kind.
    std::memset(r, 0, sizeof *r);
    r->kind = kind;
    if (!a || !p)
        return;
    // The random factor runs from 0.9 to 1.1: a damage of 50 becomes 45 to 55.
    r->damage = (0.9f + Math_RandomFloat(0.2f)) * p->damage;
    r->mass = p->mass;
    r->rate = p->rate;
    // Only a starting value: weapon_FireRounds and weapon_Melee replace it with a travel of their
    // own for each round or probe.
    r->range = p->effRange;
    r->origin[0] = a->pos[0];
    r->origin[1] = a->pos[1] + 0.92f * a->height;
    r->origin[2] = a->pos[2];
    r->pitch = a->pitch;
    r->yaw = uint16_t((a->yaw + a->eyeYaw) & 0x3FFF);
    r->sector = a->pSector;
    r->shooter = a;
}

void weapon_BuildPlayerShot(ShotRequest* r, WeaponItem* item, int32_t kind, int m, int kick)
{
    PlayerRecord* player = weapon_Player();
    Actor* a = weapon_Actor(player);
    Weapon_BuildActorShot(r, a, &item->mode[m < 0 || m > 2 ? 0 : m], kind);
    if (!a)
        return;
    if (item->projectile[0])
        r->projectile = shot_LoadProjectile(item->projectile);
    // With the scope up the shot keeps the exact view direction, and the sprite gets no kick call
    // either.
    if (!weapon_m.scopeOn)
        weapon_AutoAim(r, player, kick);
    if (weapon_hooks.starActive && weapon_hooks.starActive(player)) {
        r->damage *= 4.0f;
        r->mass *= 2.0f;
    }
    // This multiplies on top of the star: with both active the mass is eight times the mode's,
    // while the damage stays at four times.
    if (weapon_hooks.damageBoost && weapon_hooks.damageBoost())
        r->mass *= 4.0f;
    const ShotHooks* sh = Shot_GetHooks();
    // Counted per request built, so a shotgun round adds one however many pellets it throws.
    if (uint32_t* stats = sh->levelStats ? sh->levelStats() : nullptr)
        stats[0] += 1;
    if (!weapon_UnderWater(a) && g_world) {
        for (int32_t i = 0; i < g_world->viewCount; ++i)
            if (View* v = g_world->views[i]) {
                v->flash = item->flashIntensity;
                v->kick = item->kickAmount;
            }
    }
}

void weapon_FireRounds(WeaponItem* item, int32_t n, int kick)
{
    PlayerRecord* player = weapon_Player();
    Actor* a = weapon_Actor(player);
    const int32_t s = weapon_Mode();
    const WeaponModeParams* p = &item->mode[s];
    const float v = weapon_AimVariance(p, player);
    ShotRequest r;
    // Under water the request is built only to place the bubbles. It is never thrown, and no
    // loaded shot is spent.
    if (weapon_UnderWater(a)) {
        weapon_BuildPlayerShot(&r, item, SHOT_BULLET, s, kick);
        weapon_Bubbles(&r, a, item->shotMultiples * n);
        weapon_PlaySound(item->noAmmoSound[s], a);
        return;
    }
    const uint32_t cheats = weapon_Cheats();
    // An empty gun must be filled before the loop, whose condition would otherwise end it at once;
    // the same test inside keeps a longer burst going.
    if ((cheats & WEAPON_CHEAT_UNLIMITED_RELOAD) && item->loadedShots == 0)
        Weapon_Reload(item, 1);
    int32_t fired = 0;
    for (; n > 0 && item->loadedShots > 0; --n) {
        weapon_BuildPlayerShot(&r, item, SHOT_BULLET, s, kick);
        r.effects = kick;
        if (!weapon_m.scopeOn) {
            // The wobble turns the whole round once; the spread below then scatters each pellet
            // around that direction. A scoped round skips the wobble but not the spread.
            weapon_Wobble(&r, v);
            r.range = weapon_RandomRange(p);
        } else {
            r.range = p->range;
        }
        for (int32_t i = 0; i < item->shotMultiples; ++i) {
            // Each pellet starts from a fresh copy, so the scatter doesn't add up from one pellet
            // to the next.
            ShotRequest pellet = r;
            weapon_Wobble(&pellet, p->spread);
            weapon_Throw(&pellet, a, i == 0 ? 1 : 0);
        }
        // One shot is spent per round, not per pellet: with 2 rounds asked, 1 loaded and 8
        // pellets, 8 pellets fly and the loop ends with fired at 1.
        if (!(cheats & WEAPON_CHEAT_UNLIMITED_AMMO))
            item->loadedShots -= 1;
        ++fired;
        if ((cheats & WEAPON_CHEAT_UNLIMITED_RELOAD) && item->loadedShots == 0)
            Weapon_Reload(item, 1);
    }
    if (weapon_hooks.trace) {
        const int slot = player && weapon_hooks.findItem && item->ammo[0] ? weapon_hooks.findItem(player, item->ammo) : 0;
        const int32_t carried = slot && weapon_hooks.itemCount ? weapon_hooks.itemCount(player, slot) : 0;
        weapon_hooks.trace("Weapon: %s fires %d round(s) in mode %d: %d loaded, %d carried\n", item->inv.name,
                           int(fired), int(s), int(item->loadedShots), int(carried));
    }
    if (fired == 0) {
        weapon_PlaySound(item->noAmmoSound[s], a);
        Weapon_MakeNoise(50.0f, 128);
    } else if (item->fireSound[s]) {
        weapon_PlaySound(item->fireSound[s], a);
        uint32_t now = weapon_Now();
        // Limits the noise, not the sound: after a noise at 1000 ms, shots up to and including
        // 1300 ms alert nobody.
        if (now > weapon_m.nextNoise) {
            Weapon_MakeNoise(150.0f, 130);
            weapon_m.nextNoise = now + WEAPON_NOISE_SPACING_MS;
        }
    }
}

void weapon_Melee(WeaponItem* item)
{
    PlayerRecord* player = weapon_Player();
    Actor* a = weapon_Actor(player);
    const int32_t s = weapon_Mode();
    const WeaponModeParams* p = &item->mode[s];
    const float v = weapon_AimVariance(p, player);
    ShotRequest r;
    weapon_BuildPlayerShot(&r, item, SHOT_TRACE, s, 0);
    if (weapon_UnderWater(a)) {
        weapon_Bubbles(&r, a, int32_t(Math_Random() & 3));
        r.damage *= 0.5f;
    }
    // Applied once before the probes, so they share a direction and differ only in their random
    // travel.
    weapon_Wobble(&r, v);
    // Three probes along one direction; a spread that gives no angle makes one.
    int32_t n = Math_FloatToInt(p->spread * WEAPON_UNITS_PER_DEGREE);
    // The angle is truncated: a spread of 0.02 degrees gives 0.91 units, hence 0 and one probe,
    // while 0.03 gives 1 and three probes.
    int32_t probes = n > 0 ? 3 : 1;
    int32_t last = 0;
    for (int32_t k = 0; k < probes; ++k) {
        ShotRequest probe = r;
        probe.range = weapon_RandomRange(p);
        last = weapon_Throw(&probe, a, 0);
    }
    if (last != 0 && item->fireSound[s]) {
        weapon_PlaySound(item->fireSound[s], a);
        Weapon_MakeNoise(100.0f, 130);
    }
}

// Each call moves one round from the carried ammo into the gun. With capacity 6, 4 loaded and 5
// carried, two calls leave 6 loaded and 3 carried, and the second puts the weapon at rest.
void weapon_ReloadStep(WeaponItem* item)
{
    PlayerRecord* player = weapon_Player();
    auto putAtRest = [&] {
        WaxInstance* inst = weapon_Sprite();
        if (inst)
            weapon_PutAtRest(player, item);
    };
    if (weapon_Cheats() & WEAPON_CHEAT_UNLIMITED_AMMO) {
        // Under this cheat the carried ammo isn't touched, and the count is clamped to the
        // capacity.
        item->loadedShots = item->loadedShots + 1 < item->shotCapacity ? item->loadedShots + 1 : item->shotCapacity;
        if (item->loadedShots >= item->shotCapacity)
            putAtRest();
    } else {
        int slot = player && weapon_hooks.findItem && item->ammo[0] ? weapon_hooks.findItem(player, item->ammo) : 0;
        int32_t count = slot && weapon_hooks.itemCount ? weapon_hooks.itemCount(player, slot) : 0;
        if (slot && count >= 1) {
            item->loadedShots += 1;
            // The last carried round removes the item from the inventory instead of leaving it
            // with a count of zero, and ends the reload even if the gun isn't full.
            if (count == 1) {
                if (weapon_hooks.removeItemByName)
                    weapon_hooks.removeItemByName(player, item->ammo);
                putAtRest();
            } else {
                if (weapon_hooks.setItemCount)
                    weapon_hooks.setItemCount(player, slot, count - 1);
                if (item->loadedShots >= item->shotCapacity)
                    putAtRest();
            }
            weapon_PlaySound(item->reloadSound, weapon_Actor(player));
        }
    }
    // Letting go of the button ends the reload only after the current round has gone in.
    if (weapon_m.released)
        putAtRest();
}

void weapon_AutoAim(ShotRequest* r, PlayerRecord* player, int kick)
{
    auto kickWeapon = [](int32_t x, int32_t y) {
        if (weapon_panel.kickWeapon)
            weapon_panel.kickWeapon(x, y);
    };
    if (!(weapon_hooks.autoAim && weapon_hooks.autoAim())) {
        kickWeapon(0, 0);
        return;
    }
    int32_t h = 0, v = 0;
    if (player && weapon_hooks.autoAimTolerance)
        weapon_hooks.autoAimTolerance(player, &h, &v);
    // For example 16300 becomes -84, so the tolerance can be added on both sides of a downward or
    // upward aim alike.
    const int32_t pitch = int16_t(r->pitch << 2) >> 2;   // the 14-bit pitch as a signed angle
    // As slopes, the limits can be multiplied by a target's depth, which spares an arc tangent per
    // object.
    const float th = Math_Tan(h), tu = Math_Tan(pitch + v), tl = Math_Tan(pitch - v);
    const Actor* shooter = r->shooter;
    const bool teamDamage = Shot_GetHooks()->teamDamage && Shot_GetHooks()->teamDamage();
    const RenderObject* list = nullptr;
    int32_t count = Render_GetObjects(&list);
    const Actor* best = nullptr;
    float bestZ = 0.0f, bestC = 0.0f;
    // Sprites are looked at first, then all other actors. The nearest of both passes wins, and at
    // equal depth the one found first stays.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            const Actor* t = list[i].actor;
            bool sprite = t && t->repType == REP_WAX;
            if (!t || (pass == 0) != sprite || (sprite && list[i].hidden) || t == shooter)
                continue;
            if (!(t->logicClass & (LC_PLAYER | LC_BADGUY)))
                continue;
            if ((t->logicClass & LC_PLAYER) && !teamDamage && shooter &&
                (t->logicClass & LC_TEAM_MASK) == (shooter->logicClass & LC_TEAM_MASK))
                continue;
            float x = t->viewPos[0], y = t->viewPos[1], z = t->viewPos[2];
            float c = y + 0.85f * t->height;
            // While tl is below tu, a target behind the view (negative z) always fails here, as
            // its lower bound then lies above its upper one.
            if (std::fabs(x) > std::fabs(z * th) || c < z * tl || c > z * tu)
                continue;
            if (!best || z < bestZ) {
                best = t;
                bestZ = z;
                bestC = c;
            }
        }
    }
    if (!best) {
        kickWeapon(0, 0);
        return;
    }
    auto wrap = [](int32_t a) {
        a &= 0x3FFF;
        return a > 8192 ? a - 16384 : a;
    };
    int32_t dy = wrap(Math_ArcTan2(best->viewPos[0], bestZ));
    // The pitch is subtracted because the target's angle is measured from the level, while the yaw
    // offset is already relative to the view.
    int32_t dp = wrap(Math_ArcTan2(bestC, bestZ) - pitch);
    Math_RandomStir();
    int32_t r1 = int32_t(Math_Random() & 0xFFFF);
    Math_RandomStir();
    int32_t r2 = int32_t(Math_Random() & 0xFFFF);
    // Arithmetic shifts written as floor divisions.
    auto floorShift = [](int64_t v) { return int32_t(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); };
    // The error takes back a random part of the correction: with dy 100 and r1 32768, ey is -50
    // and the yaw turns by 50. The shot thus lands between the original aim and the target.
    int16_t ey = int16_t(-floorShift(int64_t(r1) * dy));
    int16_t ep = int16_t(-floorShift(int64_t(r2) * dp));
    r->yaw = uint16_t((r->yaw + dy + ey) & 0x3FFF);
    r->pitch = uint16_t((r->pitch + dp + ep) & 0x3FFF);
    // The sprite takes only a third of the error, so it swings closer to the target than the shot
    // does: 84 units in the example above.
    if (kick)
        kickWeapon(Math_FloatToIntRound(300.0f * Math_Sin(dy + ey / 3)),
                   Math_FloatToIntRound(-300.0f * Math_Sin(dp + ep / 3)));
    else
        kickWeapon(0, 0);
}

void Weapon_MakeNoise(float radius, int32_t code)
{
    const ShotHooks* sh = Shot_GetHooks();
    Actor* a = sh->localPlayerActor ? sh->localPlayerActor() : weapon_Actor(weapon_Player());
    if (!Actor_IsValid(a) || !a->pSector)
        return;
    // The area holds the player's x and z, the radius and the height of the actor's top, in that
    // order.
    const float area[4] = {a->pos[0], a->pos[2], radius, a->pos[1] + a->height};
    Collide_WeaponTrace(a->pSector, area, 0, weapon_NoiseCallback, intptr_t(code));
}
