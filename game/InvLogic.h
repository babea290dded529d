// The inventory item logics ("Inv"): the logic functions that give the items
// of the player's inventory and the plain objects of the world their
// behaviour, the filling of an InvItem (game/Inv.h) from its descriptor, one
// item's save stream, and the costume of a world object. The pickups lying
// in the world are game/Pickup.h.
//
// Inventory codes to an item's logic: argv[0] the player record, argv[1] the
// code, argv[2] the item handle (101: the item descriptor; the logic answers
// the new handle), argv[3] an argument (123/124: the transfer).
//
// Save section "InvB" 1 1 (the header alone: items travel with the player).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct InvItem;
struct PlayerRecord;
struct DigiSound;

enum : int32_t {
    INV_MSG_REMOVED = 104,
    INV_MSG_USE = 114,
    INV_ITEM_TEXT = 32,          // name, groundItem, logic: 31 characters and the NUL
};

// Seams to the player and furniture modules; 0 slots do the plain thing noted.
struct InvHooks {
    // A sound played here only (volume 64, priority 127, flags 4). 0: silent.
    void (*playLocalSound)(DigiSound* sound);
    // The player's health: add (returns the amount added; 0 slot: nothing added) and read.
    float (*addHealth)(PlayerRecord* player, float amount);
    float (*getHealth)(PlayerRecord* player);
    // Puts an item into the inventory (Player_PickupItem): its slot 1..25, 0 none.
    int32_t (*pickupItem)(PlayerRecord* player, const char* name, int32_t slot);
    void* (*slotItem)(PlayerRecord* player, int32_t slot);   // the InvItem handle in a slot
    int32_t (*findItem)(PlayerRecord* player, const char* name);   // slot, 0 none
    void (*removeItem)(PlayerRecord* player, const char* name);
    void (*reloadWeapon)(PlayerRecord* player, int32_t slot);
    PlayerRecord* (*localPlayer)(void);
    void (*showText)(int32_t id, int32_t arg, int hasArg);   // Info_AddMessageArg + Info_ShowMessage
    void (*countItem)(int32_t items, int32_t gold);          // level statistics
    DigiSound* (*defaultPickupSound)(void);
    void (*startPowerUp)(PlayerRecord* player, int32_t which);   // 0 star, 1 cloak (30 s)
    void (*explodeAt)(Actor* actor);                              // Inv_Object chor call 5
    void (*playListedSound)(int32_t index, Actor* actor);        // chor signal n (checked by the caller)
};
extern InvHooks Inv_hooks;

// ---- Life cycle ("Inv"; save "InvB" 1 1) --------------------------------------------------
int Inv_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Inv_SysTerminate(void);
int Inv_SysStartup(void);
void Inv_SysShutdown(void);
int Inv_SysSave(SaveTransferFunc transfer);
int Inv_SysRestore(SaveTransferFunc transfer);   // 0 when the header is exactly "InvB", 1, 1

// Registers the 18 item and pickup logics by their own names. Once at start.
void Inv_RegisterLogics(void);

// Fills a cleared InvItem from a descriptor ('ITEM' handle).
void inv_LoadItemRecord(MHANDLE item, InvItem* record);
// One inventory item through the save stream; then its logic gets 123 / 124.
// The restore accepts only the two record sizes and names of at most 31
// characters. 0; 1 on a bad stream (*out 0).
int Inv_SaveItem(SaveTransferFunc transfer, MHANDLE item);
int Inv_RestoreItem(SaveTransferFunc transfer, MHANDLE* out);
void Inv_FreeItem(PlayerRecord* player, MHANDLE item);
// Puts the item into the inventory; its count becomes min(count + given, maxCount). The slot, 0 none.
int32_t Inv_GiveItem(PlayerRecord* player, const char* name, int32_t slot, int32_t count);
int inv_LoadCostume(Actor* actor, MHANDLE item);   // 0 ok, 1 failed or no ANIM
// Resolves a P_MSG_TO name: "SYSTEM", "!#<hex object id>", "<hex sector id>[(#<hex wall>|(<dec wall>]".
void inv_ResolveMessageTarget(Level* level, const char* name, Sector** sector, Wall** wall, Actor** actor);
void inv_SetDropMode(int flag);
int inv_GetDropMode(void);

// ---- The logics ----------------------------------------------------------------------------
int32_t Inv_GenericObject(int32_t argc, intptr_t* argv);
int32_t Inv_IRFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_IBFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_IBallObject(int32_t argc, intptr_t* argv);
int32_t Inv_IDocObject(int32_t argc, intptr_t* argv);
int32_t Inv_HealthObject(int32_t argc, intptr_t* argv);
int32_t Inv_Object(int32_t argc, intptr_t* argv);
