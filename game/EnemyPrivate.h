// Shared between the enemy module's and the enemy logic's source files.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "game/Logic.h"

ModuleServices* enemy_Services(void);
ModuleServices* logic_Services(void);
void enemy_LoadWeaponSlots(void);
void enemy_ClearHidingBoss(void);
void enemy_SetEndScreen(int32_t index);
int32_t enemy_GetEndScreen(void);
void enemy_MakeBoss(Actor* actor);
void enemy_ForgetActor(Actor* actor);
void logic_AdjustLevelTotal(float delta);
void logic_FreeNodeChain(EnemyLogic* logic);
// The current level's sector of an index (0 when out of range).
Sector* logic_SectorAt(int32_t index);
struct MemPool;
void logic_CountKill(void);
bool logic_BossAnnounced(void);
void logic_SetBossAnnounced(void);
DigiSound* logic_FallScream(void);
uint32_t* logic_FireThrottle(void);
uint32_t* logic_TauntThrottle(void);
MemPool* logic_NodePool(void);
EnemyKind* logic_FindKindCopy(const char* name);
EnemyKind* logic_NewKindCopy(const EnemyKind* from, const char* name);
bool logic_IsEnemyActor(const Actor* actor);
EnemyLogic* logic_AllocState(void);
// Grows a block of the services allocator (a null block is allocated); the
// old block stays valid when 0 is returned.
inline void* enemy_Grow(ModuleServices* phs, void* block, size_t bytes)
{
    return block ? phs->memRealloc(block, bytes) : phs->memAlloc(bytes);
}
