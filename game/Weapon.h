// The Weapon module: the local player's nine weapons.
//
// A weapon is an inventory item (a WeaponItem behind a movable handle) whose
// descriptor names a handler, a logic function registered by name. The player
// control calls the current weapon's handler with the button codes 105..113,
// the inventory with 101, 102, 123 and 124 (101 hands the new item's handle
// over through Inv_SetCreatedItem, as a 32-bit result cannot carry it); the state machine calls it back
// with -100..-96. The weapon's first-person sprite (the status display's
// weapon panel) sets the rhythm: its chor scripts call the weapon's animation
// logic with event 1 at the action frame and 98 or 99 at the end of a
// sequence. At the action frame the weapon builds shot requests and hands
// them to the Shot module.
//
// Handler call: four words (PlayerRecord*, code, item handle, mode or save
// transfer); the result is the new item handle for 101, else 0. Animation
// logic call: (item handle, event).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "game/Inv.h"
#include "game/Shot.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;
struct PlayerRecord;
struct WaxInstance;

// ---- Codes ------------------------------------------------------------------------------------
enum : int32_t {
    WEAPON_MSG_RESET = -100,     // put the weapon at rest now
    WEAPON_MSG_START = -99,      // start the mode in the fourth word
    WEAPON_MSG_RESTART = -98,    // start the same mode again (repeat)
    WEAPON_MSG_END = -97,        // end the mode in the fourth word
    WEAPON_MSG_SCOPE = -96,      // toggle the scope
    WEAPON_MSG_FIRE1 = 105, WEAPON_MSG_FIRE1_UP = 106,
    WEAPON_MSG_FIRE2 = 107, WEAPON_MSG_FIRE2_UP = 108,
    WEAPON_MSG_FIRE3 = 109, WEAPON_MSG_FIRE3_UP = 110,
    WEAPON_MSG_RELOAD = 111, WEAPON_MSG_RELOAD_UP = 112,
    WEAPON_MSG_RESELECT = 113,   // the current weapon chosen again: scope toggle
    WEAPON_EVENT_ACTION = 1,     // animation: the action frame
    WEAPON_EVENT_GOTO = 98,      // animation: end of a sequence (jump)
    WEAPON_EVENT_END = 99,       // animation: end of a sequence
};

// Machine states.
enum : int32_t {
    WEAPON_STATE_REST = -1,
    WEAPON_STATE_RELOAD = 3,
    WEAPON_STATE_KNIFE_WOUND = 4,
    WEAPON_STATE_TNT_WOUND = 5,
    WEAPON_REQUEST_SCOPE = 6,
};

// Capabilities a handler passes to the dispatcher.
enum : uint32_t {
    WEAPON_CAP_START0 = 0x1, WEAPON_CAP_END0 = 0x2, WEAPON_CAP_START1 = 0x4, WEAPON_CAP_END1 = 0x8,
    WEAPON_CAP_START2 = 0x10, WEAPON_CAP_END2 = 0x20, WEAPON_CAP_START_RELOAD = 0x40,
    WEAPON_CAP_END_RELOAD = 0x80, WEAPON_CAP_SCOPE = 0x100, WEAPON_CAP_RESET = 0x200,
};

// Cheat flag bits the weapons read.
enum : uint32_t { WEAPON_CHEAT_UNLIMITED_AMMO = 0x8, WEAPON_CHEAT_UNLIMITED_RELOAD = 0x40 };

// The seven values of one firing mode (keys ending in _1, _2, _3).
struct WeaponModeParams {
    float range;       // RANGE_n: longest travel
    float effRange;    // EFFRANGE_n: shortest regular travel
    float spread;      // SPREAD_n: pellet scatter, degrees (and the melee probe rule)
    float variance;    // VARIANCE_n: aim wobble, degrees
    float rate;        // RATE_n: throw speed; push factor
    float mass;        // MASS_n: push factor
    float damage;      // DAMAGE_n: one pellet before the random factor
};

enum : uint32_t { WEAPON_NAME = 32, WEAPON_CLASS = INV_CLASS_WEAP };
// The most pellets one round throws (each is a full trace), as for the enemies.
constexpr int32_t WEAPON_MAX_SHOT_MULTIPLES = 16;

// A weapon's inventory record (all zero unless set).
struct WeaponItem {
    InvItem inv;                       // the inventory's part: class 'WEAP', NAME, FUNC (logic), COUNT, MAX_COUNT
    char handlerName[WEAPON_NAME];     // registered name of the handler that built it
    char spriteCostume[WEAPON_NAME];   // first-person sprite ".nwx"
    char animLogic[WEAPON_NAME];       // registered name of the animation logic
    MHANDLE self;                      // the record's own handle (the sprite's owner)
    char scopeItem[WEAPON_NAME];       // SCOPE_ITEM (may be empty)
    uint8_t hasScope;
    int32_t scopeX, scopeY;
    int16_t restChor;
    int16_t fireChor[3];
    int16_t noAmmoChor[3];
    int16_t reloadChor;                // 0: cannot be reloaded by hand
    int16_t extraChor;
    int16_t scopeRestChor;
    int16_t scopeFireChor[3];
    int16_t scopeNoAmmoChor[3];
    DigiSound* fireSound[3];
    DigiSound* noAmmoSound[3];
    DigiSound* actionSound[3];
    DigiSound* reloadSound;
    DigiSound* extraSound;
    WeaponModeParams mode[3];
    int32_t flashIntensity;
    float kickAmount;                  // default 0.2
    uint8_t noAmmoNeeded;              // fist, knife, dynamite
    uint8_t autoReload;
    int32_t loadedShots;
    int32_t shotCapacity;
    int32_t shotMultiples;             // 0..WEAPON_MAX_SHOT_MULTIPLES pellets per round
    char projectile[WEAPON_NAME];      // PROJECTILE descriptor
    char ammo[WEAPON_NAME];            // AMMO item name
};

// ---- What the weapons ask of their neighbours -----------------------------------------------
// Every entry may be 0: then nothing happens, or the value noted. The program's
// wiring fills them from the player, inventory and shell modules.
struct WeaponHooks {
    PlayerRecord* (*currentPlayer)(void);                  // 0: none
    Actor* (*playerActor)(PlayerRecord* player);           // 0: none
    MHANDLE (*currentWeapon)(PlayerRecord* player);        // handle in the current weapon slot; 0 none
    MHANDLE (*slotItem)(PlayerRecord* player, int slot);   // slots 1..25; 0 empty
    int (*findItem)(PlayerRecord* player, const char* name);          // slot, 0 none
    int (*findItemByHandle)(PlayerRecord* player, MHANDLE item);      // slot, 0 none
    int32_t (*itemCount)(PlayerRecord* player, int slot);
    void (*setItemCount)(PlayerRecord* player, int slot, int32_t count);
    void (*removeItemByName)(PlayerRecord* player, const char* name);
    int (*selectWeapon)(PlayerRecord* player, int slot);
    int (*giveItem)(PlayerRecord* player, const char* name, int32_t count);   // Inv_GiveItem
    char (*characterLetter)(PlayerRecord* player);          // 0: no character variants
    int32_t (*shootChor)(PlayerRecord* player);             // SHOOT_CHOR; 0: -1
    int32_t (*punchChor)(PlayerRecord* player);             // PUNCH_CHOR; 0: -1
    int32_t (*bodyChor)(PlayerRecord* player);              // the player actor's current chor; 0: -1
    float (*percentage)(PlayerRecord* player);              // 0: 100
    int (*starActive)(PlayerRecord* player);
    void (*autoAimTolerance)(PlayerRecord* player, int32_t* horizontal, int32_t* vertical);
    int (*autoAim)(void);                                   // the auto-aim preference
    int (*damageBoost)(void);
    uint32_t (*cheatFlags)(void);
    int (*gameType)(void);                                  // 0: 1
    void (*setScopeView)(int on);                           // game flag 8
    int (*trace)(const char* format, ...);                  // a line of the developer's trace; 0: none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define WEAPON_HOOKS_SLOTS(X) \
    X(currentPlayer) X(playerActor) X(currentWeapon) X(slotItem) X(findItem) X(findItemByHandle) X(itemCount) \
    X(setItemCount) X(removeItemByName) X(selectWeapon) X(giveItem) X(characterLetter) X(shootChor) X(punchChor) \
    X(bodyChor) X(percentage) X(starActive) X(autoAimTolerance) X(autoAim) X(damageBoost) X(cheatFlags) \
    X(gameType) X(setScopeView) X(trace)
void Weapon_SetHooks(const WeaponHooks* hooks);   // copied; 0 clears
const WeaponHooks* Weapon_GetHooks(void);         // never 0

// The weapon panel of the status display, as the machine sees it. The status
// display takes these over; until then Weapon_UsePanelStandIn() installs a
// stand-in that keeps the current weapon's sprite instance (bound to its
// animation logic), advances its chor script once per Weapon_Process and
// reports it raised as soon as it exists.
struct WeaponPanelHooks {
    WaxInstance* (*weaponInstance)(void);   // the weapon sprite, 0 none
    int (*isWeaponRaised)(void);            // non-zero once the sprite is fully up
    void (*kickWeapon)(int32_t x, int32_t y);   // sprite kick after a shot
    void (*frame)(void);                    // the panel's per-frame update; 0: none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define WEAPON_PANEL_HOOKS_SLOTS(X) \
    X(weaponInstance) X(isWeaponRaised) X(kickWeapon) X(frame)
void Weapon_SetPanelHooks(const WeaponPanelHooks* hooks);   // copied; 0 clears
const WeaponPanelHooks* Weapon_GetPanelHooks(void);
void Weapon_UsePanelStandIn(void);
// The stand-in's own pieces (the status display may reuse them).
WaxInstance* WeaponPanel_GetInstance(void);
void WeaponPanel_Frame(void);       // (re)makes the sprite for the current weapon, advances it
void WeaponPanel_Free(void);

// ---- Life cycle ("Weapon"; save section "WpnB" 1 0) -----------------------------------------
int Weapon_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Weapon_SysTerminate(void);
int Weapon_SysStartup(void);
void Weapon_SysShutdown(void);
int Weapon_SysSave(SaveTransferFunc transfer);      // 0; exactly the 12-byte header
int Weapon_SysRestore(SaveTransferFunc transfer);   // 0, 1 for another header
int Weapon_SysOpen(void);
int Weapon_SysClose(void);
void Weapon_RegisterHandlers(void);   // the nine handlers, then the nine animation logics

// ---- State machine ---------------------------------------------------------------------------
void Weapon_Process(void);            // per frame
void Weapon_Reset(void);              // at rest; -100 to the current weapon
int Weapon_IsReloading(void);
int Weapon_IsScopeOn(void);
void Weapon_OnHeldExplosion(Actor* actor);
// The common dispatcher of every handler: 1 handled (result written), 0 not.
int Weapon_RunHandler(intptr_t* args, const int32_t buttonModes[3], uint32_t caps, const char* animLogic,
                      const char* handlerName, intptr_t* result);
int weapon_TrackButton(intptr_t* args);   // 0: drop the press
void weapon_Advance(MHANDLE item);

// The machine's state, for the status display and tests.
struct WeaponMachineState {
    int32_t state, request;
    bool endAsked, released, actionSeen, sequenceEnded;
    bool held[4];
    uint32_t lastPress;
    uint32_t endRule;
    int32_t savedBodyChor;
    bool scopeOn;
    MHANDLE lastWeapon;
    Actor* heldProjectile;
    uint32_t windUpStart;
    float throwPower;
    uint32_t nextNoise;
};
WeaponMachineState* Weapon_GetMachine(void);

// ---- Descriptors -------------------------------------------------------------------------------
MHANDLE Weapon_LoadDescriptor(MHANDLE descriptor, PlayerRecord* player, const char* animLogic,
                              const char* handlerName);   // 0 when the handle cannot be had
void Weapon_Reload(WeaponItem* item, int withSound);
int Weapon_LoadWeaponItem(const char* fileName, int mode, WeaponModeParams* out);   // 0 read, 1 missing
void weapon_ReadModeParams(MHANDLE descriptor, int mode, WeaponModeParams* out);
int weapon_SaveItem(SaveTransferFunc transfer, const WeaponItem* item);   // 0
int weapon_RestoreItem(SaveTransferFunc transfer, MHANDLE item);         // 0, 1 refused
void weapon_FreeItem(PlayerRecord* player, MHANDLE item);               // code 102

// ---- Firing -------------------------------------------------------------------------------------
void weapon_BuildPlayerShot(ShotRequest* request, WeaponItem* item, int32_t kind, int mode, int kick);
void Weapon_BuildActorShot(ShotRequest* request, Actor* actor, const WeaponModeParams* params, int32_t kind);
void weapon_FireRounds(WeaponItem* item, int32_t count, int kick);
void weapon_Melee(WeaponItem* item);
void weapon_ReloadStep(WeaponItem* item);
void weapon_AutoAim(ShotRequest* request, PlayerRecord* player, int kick);
// Calls the logic of every BADGUY near the local player with (actor, code).
void Weapon_MakeNoise(float radius, int32_t code);

// ---- Enemy weapons --------------------------------------------------------------------------------
// Fifteen firing-mode records the enemies shoot with, filled once per run
// from "ipistol", then "bgdynam", "bgknife", "bgfist", "bgsgun", "weapon0" ..
// "weapon9" (each starting as a copy of the pistol).
enum : int32_t {
    WEAPON_ENEMY_PISTOL = 0, WEAPON_ENEMY_DYNAMITE, WEAPON_ENEMY_KNIFE, WEAPON_ENEMY_FIST,
    WEAPON_ENEMY_SHOTGUN, WEAPON_ENEMY_WEAPON0, WEAPON_ENEMY_SLOTS = 15,
};
void Weapon_LoadEnemyWeapons(void);           // first call per run loads; later calls do nothing
void Weapon_ForgetEnemyWeapons(void);         // the next load reads the files again
WeaponModeParams* Weapon_GetEnemyWeapon(int32_t slot);   // 0 out of range
int32_t Weapon_FindEnemyWeapon(const char* value);       // "pistol", "dynamite", ... "weapon9"; -1
// Fills a shot record for an enemy: Weapon_BuildActorShot with the slot's values.
void Weapon_FillShot(ShotRequest* request, Actor* actor, const WeaponModeParams* slot, int32_t kind, int32_t unused);

// ---- Handlers and animation logics (registered by name) ------------------------------------
int32_t Weapon_FistHandler(int32_t count, intptr_t* words);
int32_t Weapon_PistolHandler(int32_t count, intptr_t* words);
int32_t Weapon_RifleHandler(int32_t count, intptr_t* words);
int32_t Weapon_ShotgunHandler(int32_t count, intptr_t* words);
int32_t Weapon_DBShotgunHandler(int32_t count, intptr_t* words);
int32_t Weapon_SawedShotgunHandler(int32_t count, intptr_t* words);
int32_t Weapon_GatlingHandler(int32_t count, intptr_t* words);
int32_t Weapon_TNTHandler(int32_t count, intptr_t* words);
int32_t Weapon_KnifeHandler(int32_t count, intptr_t* words);
int32_t Weapon_FistWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_PistolWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_RifleWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_ShotgunWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_DBShotgunWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_SawedShotgunWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_GatlingWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_TNTWaxLogic(int32_t count, intptr_t* words);
int32_t Weapon_KnifeWaxLogic(int32_t count, intptr_t* words);
