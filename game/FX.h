// The FX module: short-lived effects of combat and water (blood, bubbles,
// sparks, explosion fragments, dust and ricochets of bullet impacts, bullet
// holes, splashes), each with its sound; the logics of thrown dynamite and
// knives and of level mine cars; the mine-car sounds and the train sway.
//
// The effect sprites and sounds are loaded per level (FX_SysOpen) and
// released at its close; a missing one leaves its effect without picture or
// sound. Particles are local actors with the FX bit in their logic class and
// small logics of their own. In a network game the effects with a posting
// form tell the other machines to spawn the same (FXSpawn, at most three per
// frame); the receiver spawns without posting again (FX_SpawnEffect).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;

// FXSpawn kinds.
enum : uint32_t {
    FX_KIND_BLOOD = 0,
    FX_KIND_BUBBLES = 1,
    FX_KIND_SPARKS = 2,
    FX_KIND_FRAGMENTS = 3,
    FX_KIND_IMPACT = 4,
    FX_KIND_IMPACT_QUIET = 5,     // bullet impact without ricochet
    FX_BULLET_HOLES = 32,         // the ring: the 33rd hole removes the first
    FX_SPAWN_MAX = 64,            // a received count is clamped to this
};

// ---- Effects that also tell the other machines ---------------------------------------------
void FX_Blood(Sector* sector, const float pos[3], int32_t count);      // nothing with blood off
void FX_Bubbles(Sector* sector, const float pos[3], int32_t count);    // one of five bubble sounds
void FX_BulletImpact(Sector* sector, const float pos[3], int32_t count);   // count < 0: no ricochet
void FX_Sparks(Sector* sector, const float pos[3], int32_t count);
void FX_ExplosionFragments(Sector* sector, const float pos[3]);        // 2, 4, 6 or 8, with "explode.wav"

// ---- Local effects ------------------------------------------------------------------------------
void FX_SpawnBlood(Sector* sector, const float pos[3], int32_t count);
void FX_SpawnBubble(Sector* sector, const float pos[3]);
void FX_SpawnSpark(Sector* sector, const float pos[3]);
void FX_SpawnExplosionFragment(Sector* sector, const float pos[3]);
void FX_SpawnBulletImpact(Sector* sector, const float pos[3], int32_t count);   // |count| dust puffs
void FX_SmallSplash(Sector* sector, const float pos[3], int32_t withSound);
void FX_Splash(Sector* sector, const float pos[3], int32_t withSound, float scale);
void FX_BulletHole(Sector* sector, const float pos[3]);
// A received FXSpawn (kind as above, parameter the count; 4 with a negative
// count is the quiet impact); counts are clamped to FX_SPAWN_MAX, other kinds ignored.
void FX_SpawnEffect(uint32_t kind, Sector* sector, const float pos[3], int32_t parameter);
Actor* FX_GetBulletHole(int32_t slot);     // the ring's actor in a slot (0..31), 0 none
int32_t FX_CountActors(void);              // live actors with the FX bit (tests, the dump)

// ---- Logics (registered by FX_RegisterLogics, in this order) -----------------------------------
void FX_RegisterLogics(void);   // once per run (FX_SysStartup); names already registered are left alone
int32_t fx_BubbleLogic(int32_t count, intptr_t* words);
int32_t fx_BloodLogic(int32_t count, intptr_t* words);
int32_t FX_MineCar(int32_t count, intptr_t* words);
int32_t FX_Dynamite(int32_t count, intptr_t* words);
int32_t FX_Knife(int32_t count, intptr_t* words);
int32_t FX_Spark(int32_t count, intptr_t* words);
int32_t FX_ExplosionFragment(int32_t count, intptr_t* words);

// ---- Mine cars ------------------------------------------------------------------------------------
// The sounds of one rolling car; allocated by its owner (the player's car,
// or a level car's logic, which keeps it per actor).
struct MineCarSound {
    const char* railName;      // "rail.wav"
    DigiSound* rail;           // looping, volume follows the speed
    uint32_t railInstance;     // 0 when none
    const char* clickName;     // "thunk.wav"
    DigiSound* click;          // every 10 units of travel
    float travel;              // rolled since the last click
    const char* pullName;      // "pull.wav"
    DigiSound* pull;           // looping while pushed or pulled
    uint32_t pullInstance;     // 0 when none
};

void FX_MineCarStart(MineCarSound* record, Actor* actor);    // registers the three, starts the rail at the actor
void FX_MineCarStop(MineCarSound* record);                   // stops and unregisters everything
void FX_MineCarRoll(MineCarSound* record, float distance, float speed, const float pos[3]);
void FX_MineCarPull(MineCarSound* record, const float pos[3]);
void FX_MineCarStopPull(MineCarSound* record);
int FX_SaveMineCar(void);                                    // 0; nothing is saved
int FX_RestoreMineCar(SaveTransferFunc transfer, Actor* actor, MineCarSound* record);   // starts afresh; 0
MineCarSound* FX_GetMineCarSound(Actor* actor);              // a level car's record, 0 none
// The moving-train level's sway of the player's actor (velocity and eye height).
void FX_TrainSway(Actor* actor);
inline void FX_Sway(Actor* actor) { FX_TrainSway(actor); }

// ---- Module life cycle ("FX", save tag "FxmB") ------------------------------------------------------
int FX_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void FX_SysTerminate(void);
int FX_SysStartup(void);         // the bullet-hole delete callback
// The effects' entries of the physics hooks (mine cars, small splashes);
// the program's wiring calls it once at start-up.
struct PhysicsHooks;
void FX_FillPhysicsHooks(PhysicsHooks* hooks);
void FX_SysShutdown(void);
int FX_SysSave(SaveTransferFunc transfer);
int FX_SysRestore(SaveTransferFunc transfer);
int FX_Pause(void);              // 0
void FX_Resume(void);
int FX_SysOpen(void);            // per level: effect sounds and sprites; 1 when already open
int FX_SysClose(void);           // bullet holes, sounds and sprites go; 0
