// Module state the Shot module's files share.
#pragma once

#include "core/List.h"
#include "core/ModuleLife.h"
#include "game/Shot.h"

extern ModuleLife shot_life;
extern LIST shot_defs;          // ProjectileDef, per level
extern LIST shot_projectiles;   // ProjectileState, per level
extern LIST shot_hits;          // ShotHitRecord, emptied every frame
extern int32_t shot_impacts;    // bullet impacts with effects this frame
extern uint32_t shot_impactNoise;   // game time of the next impact noise
extern uint32_t shot_exploder;  // NID credited with the next explosion
extern ShotHooks shot_hooks;

uint32_t shot_Now(void);
Actor* shot_LocalActor(void);
uint32_t shot_LocalNid(void);
bool shot_IsNetworkGame(void);
// An actor hit that counts (team rule of network games).
bool shot_HitCounts(const Actor* shooter, const Actor* target);
void shot_AddBloodOrSparksAt(const ShotRequest* request, float s, float c, int count);
// The explosion step of Shot_Process.
void shot_ExplosionStep(void);
// The logic data of an actor when it is a projectile state of the list.
ProjectileState* shot_StateOf(Actor* actor);
