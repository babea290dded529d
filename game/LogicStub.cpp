// Temporary bodies of the enemy logic's operations still being written.
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Gen.h"
#include "game/InvLogic.h"
#include "game/Logic.h"
#include "game/Pickup.h"

void Logic_RegisterLogics(void) {}
int32_t Enemy_BurstBehaviour(Actor*, EnemyLogic*, int32_t) { return 0; }
int32_t HidingBoss_New(int32_t, intptr_t*) { return 1; }
void enemy_LoadWeaponSlots(void) {}
void enemy_ClearHidingBoss(void) {}
void enemy_SetEndScreen(int32_t) {}
const WeaponModeParams* Enemy_GetWeaponSlot(int32_t) { return nullptr; }
