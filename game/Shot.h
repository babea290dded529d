// The Shot module: every attack of the game, the player's and the enemies'.
//
// An attack is a ShotRequest handed to Shot_ThrowProjectile. Melee probes and
// bullets are traced at once; thrown things (knives, dynamite) become
// projectile actors that fly under the world's physics, hurt the first living
// thing they strike, bounce, come to rest as a pickup or burn a fuse and
// explode. Hits are never applied where they happen: each hit on an actor is
// summed into a per-frame hit record keyed by attacker, target and kind, and
// once per world tick Shot_Process sends one DbmShot per record to the
// target's object id, so the target's own logic applies damage and push
// wherever it lives. Explosions are shown locally and announced with an
// Explosion message whose receipt repeats the local effects.
//
// Angles are 14-bit (16384 per turn; yaw 0 along +z, 4096 along +x; pitch up
// positive). Main thread only.
#pragma once

#include <cstdint>

#include "core/Math.h"
#include "core/Services.h"
#include "world/Collide.h"
#include "world/Phys.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;
struct PlayerRecord;

// ---- Shot kinds ------------------------------------------------------------------------------
enum : int32_t {
    SHOT_TRACE = 0,       // melee probe
    SHOT_BULLET = 1,
    SHOT_THROWN = 2,      // a thrown projectile (knife, unlit stick)
    SHOT_EXPLOSIVE = 3,   // a projectile with a burning fuse
    SHOT_BLAST = 4,       // hits made by explosions
};

struct ProjectileDef;

// The description of one attack (cleared before use). The first 40 bytes are
// the words a hit message carries (kind, damage, mass, rate, pitch at byte 36,
// yaw at byte 38).
struct ShotRequest {
    int32_t kind;          // SHOT_*
    int32_t effects;       // non-zero: a bullet leaves impact effects, holes and noise
    float damage;
    float mass;            // push factor (a hit record: the scale, 1.0 once hit)
    float rate;            // speed; push factor (a hit record: the momentum)
    float range;           // length of the trace
    float origin[3];       // x, y (up), z of the muzzle
    uint16_t pitch, yaw;   // direction
    Sector* sector;        // sector of the origin
    Actor* shooter;        // the actor that shoots or throws
    ProjectileDef* projectile;   // kinds 2 and 3
    // Filled by the trace: hitType 1 wall / 2 actor, pHitWall, pHitActor;
    // contactX, contactY the two hit coordinates (actor: negated sideways
    // offset, height above the feet; wall: along the wall, height); hitX..Z
    // the hit point (actor: 0, height, distance along the shot; wall: world).
    CollideResult collision;
};

// One entry of the per-frame hit list.
struct ShotHitRecord {
    int32_t hits;          // hits added
    int32_t blood;         // blood splashes to show
    int32_t sparks;        // minus the spark puffs to show
    uint32_t attacker;     // NID of the attacker; 0 in a record made for blood or sparks alone
    uint32_t target;       // NID of the target
    ShotRequest shot;      // the summed hit (see shot_AddHit)
    PolarVector push;      // the summed push (x, y, z; length, pitch, yaw after the frame step)
    float bloodPoint[3];
    float sparkPoint[3];
    Sector* bloodSector;
    Sector* sparkSector;
};

// A projectile descriptor, cached per level by file name.
enum : uint32_t { SHOT_NAME = 32 };
struct ProjectileDef {
    char fileName[SHOT_NAME];   // base name + ".itm" (the cache key); "" for a missing descriptor
    char modelName[SHOT_NAME];  // ANIM
    intptr_t model;             // '3DOF' resource, 0 none
    int16_t groundChor;         // GROUND_CHOR (read, not used)
    intptr_t deadItem;          // 'ITEM' resource named by DEAD_ITEM, 0 none
    char deadItemName[SHOT_NAME];
    float radius;               // RADIUS: blast radius
    float wallRadius;           // WALL_RADIUS
    float rate, mass, damage;   // the blast's push factors and centre damage
    float throwPitch;           // THROW_PITCH, degrees
    float collideRadius;        // COLLIDE_RADIUS
    int32_t life;               // LIFE: fuse time, ms
    int32_t allowBounce;        // ALLOW_BOUNCE
    intptr_t explosion;         // 'WAXF' resource named by EXPLOSION; 0: never explodes
    DigiSound* explodeSound;
    DigiSound* fuseSound;
};

// The logic data of a projectile actor.
struct ProjectileState {
    Actor* actor;
    int32_t kind;          // SHOT_THROWN or SHOT_EXPLOSIVE
    uint8_t held;          // in the thrower's hand
    uint8_t explode;       // explodes at the next Shot_Process
    uint32_t fuseEnd;      // game-clock ms; 0xFFFFFFFF for projectiles placed by the level
    ShotRequest request;   // shooter = thrower; damage = the impact damage still to deal
    uint8_t bounced;
    void* fuseSound;       // playing fuse sound (ShotHooks.playSoundAtActor's handle), 0 none
    void* pickupTable;     // placed projectiles: what the player gets
    ProjectileDef* def;
};

// ---- What the Shot module asks of its neighbours --------------------------------------------
// Every entry may be 0: then nothing happens, or the value noted. The program's
// wiring fills them from the player, Misc, FX, inventory and shell modules.
struct ShotHooks {
    Actor* (*localPlayerActor)(void);                 // 0: none
    PlayerRecord* (*localPlayer)(void);               // 0: none
    int (*gameType)(void);                            // 4, 5: network game; 0: 1
    int (*teamDamage)(void);                          // team-mates are valid targets; 0: no
    uint32_t* (*levelStats)(void);                    // the 15 level statistics words; 0: none
    // Sounds (priority, volume, flags as the game sounds take them); the
    // returned handle is only passed back to stopSound.
    void* (*playSoundAtActor)(DigiSound* sound, Actor* actor, int priority, int volume, int flags);
    void* (*playSoundAtPosition)(DigiSound* sound, Sector* sector, const float pos[3], int priority, int volume,
                                 int flags);
    void (*stopSound)(void* playing);
    // Effects.
    void (*bulletImpact)(Sector* sector, const float pos[3], int count);   // dust puffs (negative: no ricochet)
    void (*bulletHole)(Sector* sector, const float pos[3]);
    void (*smallSplash)(Sector* sector, const float pos[3], int withSound);
    void (*splash)(Sector* sector, const float pos[3], int kind, float scale);
    void (*blood)(Sector* sector, const float pos[3], int count);
    void (*bubbles)(Sector* sector, const float pos[3], int count);   // 0 to 3 bubbles with a sound
    void (*spawnBubble)(Sector* sector, const float pos[3]);
    // Objects: a 3D-model actor of a model resource; an object by item name
    // (mode 1: 3D model); a one-shot sprite of a costume resource.
    Actor* (*new3DObject)(intptr_t model, Sector* sector, const float pos[3]);
    Actor* (*createObject)(const char* itemName, Sector* sector, const float pos[3], int mode);
    Actor* (*createEffectActor)(intptr_t costume, Sector* sector, const float pos[3]);
    // Pickup tables of placed projectiles.
    void* (*readPickupTable)(MHANDLE deadItem, Actor* actor);
    void (*freePickupTable)(void* table);
    int (*givePickupTable)(void* player, void* table, int flag);   // non-zero when taken
    void (*armPickup)(Actor* actor, void* table);
    int (*savePickupTable)(SaveTransferFunc transfer, void* table);
    int (*restorePickupTable)(SaveTransferFunc transfer, void** table);
    // Network: a projectile's dead-reckoning state is created and marked.
    void (*markActorChanged)(Actor* actor);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define SHOT_HOOKS_SLOTS(X) \
    X(localPlayerActor) X(localPlayer) X(gameType) X(teamDamage) X(levelStats) X(playSoundAtActor) \
    X(playSoundAtPosition) X(stopSound) X(bulletImpact) X(bulletHole) X(smallSplash) X(splash) X(blood) \
    X(bubbles) X(spawnBubble) X(new3DObject) X(createObject) X(createEffectActor) X(readPickupTable) \
    X(freePickupTable) X(givePickupTable) X(armPickup) X(savePickupTable) X(restorePickupTable) \
    X(markActorChanged)
void Shot_SetHooks(const ShotHooks* hooks);   // copied; 0 clears
const ShotHooks* Shot_GetHooks(void);         // never 0

// ---- Life cycle ("Shot"; save section "ShoB" 1 0) ------------------------------------------
int Shot_SysInitialize(ModuleServices* services, ModuleDesc* desc);   // 0, 1 when initialised already
void Shot_SysTerminate(void);
int Shot_SysStartup(void);          // 0; 1 not initialised or started already
void Shot_SysShutdown(void);
int Shot_SysSave(SaveTransferFunc transfer);      // 0; exactly the 12-byte header
int Shot_SysRestore(SaveTransferFunc transfer);   // 0, 1 for another header
int Shot_SysOpen(void);             // per level: definition and projectile lists; 0
int Shot_SysClose(void);            // detaches projectile actors, frees definitions and states; 0
void Shot_RegisterFuncs(void);      // "shot_ProjectileDispatch", "shot_ExpProjectileDispatch"
void Shot_Process(void);            // per world tick: at most one explosion, then the hit messages

// ---- Attacks --------------------------------------------------------------------------------
// Carries out a request: kinds 0, 1 traced now (1 when something was hit);
// kind 2 a projectile actor (1; *out the actor or 0); kind 3 a lit projectile
// (0; *out the actor, 0 when it could not be made). The request is not kept.
int32_t Shot_ThrowProjectile(ShotRequest* request, Actor** out, int firstPellet);
int32_t shot_FireBullet(ShotRequest* request, int firstPellet);
void shot_AddHit(uint32_t attacker, uint32_t target, const ShotRequest* request);
void shot_AddBloodOrSparks(const ShotRequest* request, const CollideSegment* segment, int count);
// The push velocity of a received hit on a body of mass m, scaled by k.
void Shot_ComputeImpulse(const ShotRequest* request, float m, float k, float out[3]);
// Reads a received DbmShot back into a request (kind, damage, mass = scale,
// rate = momentum, pitch, yaw, collision hit point and coordinates) and the
// attacker's NID (the message source). 0 read, 1 refused.
int Shot_ReadHitMessage(const uint8_t* record, uint32_t length, ShotRequest* out, uint32_t* attacker);
// The hit list (for tests and the network dump): count and n-th record.
int32_t Shot_GetHitCount(void);
const ShotHitRecord* Shot_GetHit(int32_t n);

// ---- Projectiles -------------------------------------------------------------------------------
// The cached definition of a projectile descriptor (any path or extension is
// reduced to the base name + ".itm"); 0 when the name is not a plain name or
// the list cannot grow. A missing descriptor gives an empty definition that is
// not cached.
ProjectileDef* shot_LoadProjectile(const char* name);
int shot_AttachProjectile(const ShotRequest* request, Actor* actor);   // 0 bound
// Throws a held projectile (0: nothing) from the thrower's hand with power 0..1.
void Shot_ReleaseProjectile(Actor* projectile, Actor* thrower, float power);
void Shot_SetFuse(Actor* projectile, uint32_t ms);
ProjectileState* Shot_GetProjectileState(Actor* projectile);   // 0 when it is not one of ours
void shot_MoveProjectile(ProjectileState* state, Actor* actor, PhysicsContactFunc callback);
void shot_ProjectileHit(Actor* actor, CollideResult* hit, Wall* wall);
int32_t shot_ProjectileDispatch(int32_t count, intptr_t* words);
int32_t shot_ExpProjectileDispatch(int32_t count, intptr_t* words);
int shot_SaveProjectile(SaveTransferFunc transfer, const ProjectileState* state);
void shot_OnActorDeleted(Actor* actor);

// ---- Explosions --------------------------------------------------------------------------------
// The local effects of an explosion (also run for a received Explosion).
void Shot_ShowExplosion(const char* name, Sector* sector, const float pos[3]);
void shot_BlastDamage(Actor* target, intptr_t exploding);
// The blast falloff at distance d of a blast of radius r: 1 within r / 4,
// ((r - d) / (0.75 r))^2 up to r, 0 from r on.
float Shot_BlastFalloff(float radius, float d);

// ---- Names other modules use ------------------------------------------------------------------
// Throws a held projectile: the same as Shot_ReleaseProjectile.
inline void Shot_SetOwner(Actor* projectile, Actor* thrower, float power)
{
    Shot_ReleaseProjectile(projectile, thrower, power);
}
inline void Shot_HitPush(const ShotRequest* hit, float m, float k, float* x, float* y, float* z)
{
    float v[3];
    Shot_ComputeImpulse(hit, m, k, v);
    *x = v[0], *y = v[1], *z = v[2];
}
