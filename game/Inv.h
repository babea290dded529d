// The inventory item record and the core inventory operations: an item of the
// player's inventory is an InvItem in a movable handle, created by the logic
// function its item descriptor names (FUNC) and kept in a slot of the
// player's record (game/Player.h). This header holds the record, the filling
// of a record from a descriptor, freeing, giving, saving and restoring one
// item, the pickup-message target and the drop flag; the item logics
// themselves ("Inv_GenericObject", "Inv_HealthObject", ...) and the ground
// pickups are registered by name by their own modules.
//
// Item logics are called through the named-function registry (world/CmmEng.h)
// with four words: the PlayerRecord, the code (INV_MSG_*), the item handle and
// an argument.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct PlayerRecord;
struct Level;
struct Sector;
struct Wall;
struct Actor;

// Item classes: four characters, the first in the high byte.
constexpr uint32_t InvClass(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}
// An item file's ITEM_CLASS text packed as above; the class of the item
// "<name>.itm" (0: no such item or no class).
uint32_t Inv_PackItemClass(const char* text);
uint32_t Inv_ItemClassOf(const char* name);
constexpr uint32_t INV_CLASS_WEAP = InvClass("WEAP");
constexpr uint32_t INV_CLASS_AMMO = InvClass("AMMO");
constexpr uint32_t INV_CLASS_HEAL = InvClass("HEAL");
constexpr uint32_t INV_CLASS_FUEL = InvClass("FUEL");
constexpr uint32_t INV_CLASS_ARMR = InvClass("ARMR");
constexpr uint32_t INV_CLASS_KEY = 0x4B455900;   // "KEY" and a zero byte: a level's keys
constexpr uint32_t INV_CLASS_PUZZ = InvClass("PUZZ");   // a level's puzzle pieces

// Codes an item's logic receives (words: player, code, item handle, argument).
enum : int32_t {
    INV_MSG_CREATE = 101,      // word 2: the descriptor's 'ITEM' handle, word 3: the name; returns the new handle
    INV_MSG_FREE = 102,
    INV_MSG_REMOVED = 104,     // taken out of the inventory
    INV_MSG_FIRE1_DOWN = 105, INV_MSG_FIRE1_UP = 106,
    INV_MSG_FIRE2_DOWN = 107, INV_MSG_FIRE2_UP = 108,
    INV_MSG_FIRE3_DOWN = 109, INV_MSG_FIRE3_UP = 110,
    INV_MSG_RELOAD_DOWN = 111, INV_MSG_RELOAD_UP = 112,
    INV_MSG_RESELECT = 113,    // the weapon chosen again while current
    INV_MSG_USE = 114,
    INV_MSG_TICK = 118,
    INV_MSG_SAVE = 123,        // word 3: the SaveTransferFunc
    INV_MSG_RESTORE = 124,
};

enum : uint32_t {
    INV_NAME_SIZE = 32,        // name, groundItem, logic: 31 characters and the terminator
    INV_MAX_RECORD = 16384,    // the largest record a restore accepts (weapons are the largest)
};

// One inventory item (a health item's record is one word longer; a weapon's
// record begins with these fields and goes on with its own).
struct InvItem {
    uint32_t itemClass;                 // ITEM_CLASS packed (INV_CLASS_*), 0 none
    char name[INV_NAME_SIZE];           // the descriptor's NAME
    char groundItem[INV_NAME_SIZE];     // GROUND_ITEM base name: dropped into the world as this item
    char logic[INV_NAME_SIZE];          // the descriptor's FUNC: receives the INV_MSG_* codes; "" none
    uint8_t noShow;                     // NO_SHOW: 1 when the item has no sprite instance unless the key says
    uint8_t noDrop;                     // NO_DROP
    intptr_t costume;                   // 'WAXF' resource data word (Res_Alloc), 0 none
    void* instance;                     // WaxInstance of the costume (owner: this record), 0 none
    void* useStartSound;                // DigiSound of SND_USE_S, 0 none
    void* useFailSound;                 // DigiSound of SND_USE_F, 0 none
    int32_t flags;                      // FLAGS (low 16 bits, sign-extended)
    int32_t count;                      // COUNT, 0 by default
    int32_t maxCount;                   // MAX_COUNT, 1 by default
    int32_t useId;                      // USE_ID (key items), 0 by default
    uint32_t recordBytes;               // bytes of the whole record (Inv_NewItem sets it; 0 = sizeof(InvItem))
};

// ---- Life cycle ("Inv"; save section "InvB", 1, 1 and nothing else) -----------------------
int Inv_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Inv_SysTerminate(void);
int Inv_SysStartup(void);
void Inv_SysShutdown(void);
int Inv_Save(SaveTransferFunc transfer);        // 0 when written
int Inv_Restore(SaveTransferFunc transfer);     // 0 when the header is exactly "InvB", 1, 1

// ---- Records --------------------------------------------------------------------------------
// A new cleared record in a movable handle of sizeof(InvItem) + extraBytes,
// filled from the descriptor (inv_LoadItemRecord); 0 when out of memory.
// It is also handed back as the created item (Inv_SetCreatedItem).
MHANDLE Inv_NewItem(MHANDLE descriptor, uint32_t extraBytes);
// The create code's result: a logic's 32-bit result word cannot carry a
// handle, so a logic answering INV_MSG_CREATE hands its new handle over here
// (Inv_NewItem does it itself); the pickup takes it after the call.
void Inv_SetCreatedItem(MHANDLE item);
MHANDLE Inv_TakeCreatedItem(void);   // the handle handed over since the last take, 0 none
// Fills the record from an 'ITEM' descriptor: name, costume and instance,
// logic, GROUND_ITEM, ITEM_CLASS, SND_USE_S/F, USE_ID, COUNT, MAX_COUNT,
// FLAGS, NO_SHOW, NO_DROP.
void inv_LoadItemRecord(MHANDLE descriptor, InvItem* item);
// Sends INV_MSG_FREE to the item's logic (when it has one), frees the sprite
// instance, the costume and the use sounds, and frees the handle. Handle 0: nothing.
void Inv_FreeItem(PlayerRecord* player, MHANDLE item);
// Picks the named item up (Player_PickupItem) and raises its count by
// `count`, capped at its maximum: the slot, 0 when nothing was given.
int32_t Inv_GiveItem(PlayerRecord* player, const char* name, int32_t slot, int32_t count);
// The developer's trace line of what the slot holds ("Inventory: NAME in slot
// S, count C, class TAG"); nothing without a trace hook or an item.
void Inv_TraceSlot(PlayerRecord* player, int32_t slot);
// Locks the record (0 for a handle that is 0); unlock with Inv_UnlockItem.
InvItem* Inv_LockItem(MHANDLE item);
void Inv_UnlockItem(MHANDLE item);

// ---- Saved games ------------------------------------------------------------------------------
// One item through the transfer (size, class, the three names, the bytes, the
// costume name, the instance, the two sounds, flags, count, maxCount, useId),
// then INV_MSG_SAVE / INV_MSG_RESTORE to its logic (which moves the rest of a
// longer record). 0 on success. The restore accepts record sizes from
// sizeof(InvItem) to INV_MAX_RECORD and names of at most 31 characters; on any
// failure *out is 0 and nothing leaks.
int Inv_SaveItem(SaveTransferFunc transfer, MHANDLE item);
int Inv_RestoreItem(SaveTransferFunc transfer, MHANDLE* out);

// ---- Pickup messages and drops ---------------------------------------------------------------
// The P_MSG_TO target: "SYSTEM" none; "!#<hex>" the actor of that level
// object id; "<hex sector id>", optionally "(#<hex wall id>" or "(<decimal
// wall id>": the sector, or the wall when the sector has it (the sector is
// then 0). Outputs are 0 when not found.
void inv_ResolveMessageTarget(const Level* level, const char* name, Sector** sector, Wall** wall, Actor** actor);
// The drop flag the ground pickups read: while set, a new pickup starts unarmed.
void inv_SetDropMode(int on);
int Inv_GetDropMode(void);
