// The enemy module ("Enemy"): the constructors that level objects name by
// their descriptor's FUNC, the seven kind templates, the level's boss, the
// hiding boss and the burst-fire behaviour, and the fifteen enemy weapon
// slots loaded once per run from their item files.
//
// Every constructor is a logic function (argc, argv): argv[0] the actor,
// argv[1] the code. 101 create (argv[2] the item descriptor), 102 free, 123
// save and 124 restore (argv[3] the transfer) go to Enemy_Construct; every
// other code to Logic_UpdateEnemy with the actor's EnemyLogic.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "game/Logic.h"

struct ModuleDesc;

// Enemy weapon slots (EnemyKind.weaponSlot).
enum : int32_t {
    ENEMY_SLOT_PISTOL = 0,       // "ipistol"
    ENEMY_SLOT_DYNAMITE = 1,     // "bgdynam"
    ENEMY_SLOT_KNIFE = 2,        // "bgknife"
    ENEMY_SLOT_FIST = 3,         // "bgfist"
    ENEMY_SLOT_SHOTGUN = 4,      // "bgsgun"
    ENEMY_SLOT_WEAPON0 = 5,      // "weapon0" .. "weapon9": 5 .. 14
    ENEMY_SLOTS = 15,
};

// The seven templates (constant but for their three sound handles).
extern EnemyKind BGYStatic, MarshalStatic, CivilianStatic, HidingBossStatic, BossBStatic, BossCStatic,
    ChickenStatic;

// ---- Life cycle ("Enemy") -----------------------------------------------------------------
int Enemy_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Enemy_SysTerminate(void);
int Enemy_SysStartup(void);
void Enemy_SysShutdown(void);
int Enemy_Save(SaveTransferFunc transfer);      // logs only; 0
int Enemy_Restore(SaveTransferFunc transfer);   // logs only; 0
int Enemy_SysOpen(void);    // per level: weapon slots (first time in the run), boss none; 0
int Enemy_SysClose(void);   // 0

// ---- Constructors (logic functions) --------------------------------------------------------
int32_t BGY_New(int32_t argc, intptr_t* argv);
int32_t Chicken_New(int32_t argc, intptr_t* argv);
int32_t Marshal_New(int32_t argc, intptr_t* argv);
int32_t Civilian_New(int32_t argc, intptr_t* argv);
int32_t Dynamite_New(int32_t argc, intptr_t* argv);
int32_t BossA_New(int32_t argc, intptr_t* argv);
int32_t BossB_New(int32_t argc, intptr_t* argv);
int32_t BossC_New(int32_t argc, intptr_t* argv);
int32_t HidingBoss_New(int32_t argc, intptr_t* argv);
int32_t Generic_New(int32_t argc, intptr_t* argv);
// The common part: 101, 102, 123, 124. 0; 1 when the create or restore failed.
int32_t Enemy_Construct(int32_t argc, intptr_t* argv);

// The sixteen character names registered on the boss and common constructors
// (content data; index 0 is character name 1).
extern const char* const Enemy_characterNames[16];

// ---- Lookups ------------------------------------------------------------------------------
// The kind template and the logic name to bind, by the descriptor's FUNC.
void Enemy_LookupKindByFunc(MHANDLE item, EnemyKind** kind, const char** boundName);
// The template of that name (without regard to case), else BGYStatic; the
// bound name is the constructor's registered name.
void Enemy_LookupKindByName(const char* name, EnemyKind** kind, const char** boundName);
Actor* Enemy_GetBoss(void);
void Enemy_SetBoss(Actor* actor);         // only when no boss is recorded
void Enemy_RegisterKindSounds(EnemyKind* kind);
// The weapon slot record (0 before the first level open or out of range).
const WeaponModeParams* Enemy_GetWeaponSlot(int32_t slot);
// The slot for a WEAPON value ("pistol", "shotgun", "fist", "weapon0".."weapon9"); -1 unknown.
int32_t Enemy_SlotForWeaponName(const char* value);

// ---- Special behaviours ----------------------------------------------------------------------
int32_t Enemy_BurstBehaviour(Actor* actor, EnemyLogic* logic, int32_t event);
