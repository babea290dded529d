// Shared between the player module's files; not for other modules.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct PlayerRecord;
struct Actor;
struct TaskRecord;

// The module's services table (the defaults before Player_SysInitialize).
ModuleServices* player_Services(void);

// Degrees to 14-bit angle units.
constexpr float PLAYER_K = 45.5112f;

// Game types and the shell's words, through the hooks.
int32_t player_GameType(void);
int32_t player_GameClass(void);
uint32_t player_GameFlags(void);
uint32_t player_CheatFlags(void);
bool player_IsNetGame(void);
void player_AddLevelStat(int32_t word, int32_t amount);
uint32_t player_Now(void);

enum : uint32_t {
    PLAYER_CHEAT_INVINCIBLE = 0x4,
    PLAYER_CHEAT_NOHURT = 0x10,
    PLAYER_GAMEFLAG_HUD_HIDDEN = 0x10,
    PLAYER_GAMEFLAG_SCOPE = 0x8,
    PLAYER_GAMEFLAG_SCORES = 0x600,
    PLAYER_DEBUG_FLIGHT = 0x4,    // debug flag 4: free flight
};

// Options and state the control step reads (PlayerOptions.cpp).
extern int32_t player_autoPitchActive;
void player_SetOptionFlags(int movePitchReturn, int autoPitch, int autoAim, int headWave, int crosshair);
void player_ResetMapState(void);
void player_SetMapPreference(int32_t mode);
void player_SwitchMap(int32_t mode);   // through the automap hook, else stored

// Module state of the record's life (Player.cpp).
extern int32_t player_absoluteLook;      // channel 8 drives the pitch
extern int32_t player_lookAccumulator;   // -32768..32767
extern uint32_t player_reviveNotBefore;  // game clock ms
extern int32_t player_wasDead;
extern int32_t player_revivePending;
extern int32_t player_keepIt;
extern int32_t player_trainingLevel;
extern void* player_blipSound;
extern void* player_jetpackInstance;     // the looping jetpack sound's playing entry
extern float player_stepCounter;         // footstep distance counter
extern float player_lampFuelTimer;
extern float player_tiredTimer;

// Sounds of the player's table at the actor (0 sound: nothing).
void player_PlaySound(PlayerRecord* player, int32_t entry);
void player_StopJetpack(void);
void player_LampOut(PlayerRecord* player, bool now);
void player_AddLampFuel(int32_t amount);
void player_WeaponReset(void);
void player_ShowMessage(int32_t id);

// Damage flash (PlayerDamage.cpp).
void player_CreateFlashTask(void);
void player_RemoveFlashTask(void);
void player_ClearTint(void);
extern TaskRecord* player_idStarTask;
extern TaskRecord* player_idCloakTask;
extern int32_t player_starBlinks;
extern int32_t player_cloakBlinks;

// Inventory helpers (PlayerInv.cpp).
bool player_SlotIsWeapon(PlayerRecord* player, int32_t slot);
void player_MakeWeaponCurrent(PlayerRecord* player, int32_t slot);
void player_RemoveEverything(PlayerRecord* player);
void player_RemoveClass(PlayerRecord* player, uint32_t itemClass);
void player_DropAll(PlayerRecord* player);
int32_t player_ItemUseId(PlayerRecord* player, int32_t slot);
uint32_t player_ItemClass(PlayerRecord* player, int32_t slot);
bool player_ItemShown(PlayerRecord* player, int32_t slot);   // a non-weapon item that is not NO_SHOW
