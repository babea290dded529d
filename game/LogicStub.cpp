// Temporary bodies of the enemy logic's operations still being written.
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Gen.h"
#include "game/InvLogic.h"
#include "game/Logic.h"
#include "game/Pickup.h"

void enemy_LoadWeaponSlots(void) {}
const WeaponModeParams* Enemy_GetWeaponSlot(int32_t) { return nullptr; }
