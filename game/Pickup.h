// Ground pickups: items lying in the world whose logic is one of the ground
// logics of the Inv module. Each carries a PickupTable read from its item
// descriptor (the inventory items a touching player receives, with counts,
// slots and messages, and a pickup sound). A touch is the collision step
// calling the pickup's logic with 116 (or 103) and the toucher's logic data.
// The same family carries the team-game objects (flags, bases, ball,
// document, safe), which exist only in their game classes.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct DigiSound;
struct PlayerRecord;

enum : int32_t {
    PICKUP_ITEM_NAME = 34,       // 32 characters kept, and the NUL
    PICKUP_MAX_ENTRIES = 64,     // entries a table may hold
};

struct PickupEntry {
    char item[PICKUP_ITEM_NAME]; // "" : an empty entry that gives nothing
    int16_t count;
    int16_t message;             // LOCAL.MSG id, -1 none
    int16_t slot;
};

// The logic data of a ground pickup (services allocator).
struct PickupTable {
    DigiSound* pickupSound;
    int16_t count;               // entries
    int16_t flags;               // FLAGS; bit 0: not counted in the statistics
    uint8_t ready;               // 0 while a dropped pickup waits for the player to step away
    PickupEntry entries[1];      // `count` entries (at least one is allocated)
};

// The instant pickup's own record (services allocator).
struct InstantPickup {
    DigiSound* sound;
    uint8_t health;              // tenths of a health point
    int32_t message;             // -1 none
};

// What the shell answers for the pickups (game settings, statistics, the
// listed sounds); 0 slots do the plain thing noted.
struct PickupHooks {
    void (*addLevelStat)(int32_t word, int32_t amount);     // 0: the player's statistics seam
    int32_t (*gameType)(void);                              // 0: single player
    int32_t (*gameClass)(void);                             // 0: 0
    uint32_t (*difficulty)(void);                           // 0: 0x200000
    void (*playListedSound)(int32_t index, Actor* actor);   // Inv_Object chor signal; 0: none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define PICKUP_HOOKS_SLOTS(X) \
    X(addLevelStat) X(gameType) X(gameClass) X(difficulty) X(playListedSound)
extern PickupHooks Pickup_hooks;

// Builds the table from the descriptor and marks the actor (class ITEM,
// LOGIC_ON while not ready). 0; 1 no memory.
int inv_ReadPickupTable(MHANDLE item, Actor* actor, PickupTable** out);
int inv_SavePickupTable(SaveTransferFunc transfer, PickupTable* table);
// 0; 1 on a bad stream (*out 0). Entry counts and names are bounded.
int inv_RestorePickupTable(SaveTransferFunc transfer, PickupTable** out);
void inv_FreePickupTable(PickupTable* table);
// Gives the local player the table's items; 1 when anything was taken.
int inv_GrantPickup(PlayerRecord* toucher, PickupTable* table, int flag);
// Readiness of a dropped pickup (code 118); 0.
int32_t inv_PickupTick(Actor* actor, PickupTable* table);
// The names other modules use for the same operations.
inline int32_t Inv_ArmPickup(Actor* actor, PickupTable* table) { return inv_PickupTick(actor, table); }
inline int Inv_GivePickupTable(PlayerRecord* player, PickupTable* table, int flag)
{
    return inv_GrantPickup(player, table, flag);
}

// ---- The ground logics ----------------------------------------------------------------------
// A dropped item's ground pickup: the count of its first granted item grows
// by count and it no longer counts as an item found. Nothing for an actor
// whose logic keeps no pickup table.
void Inv_AddToDroppedPickup(Actor* pickup, int32_t count);
// What an object adds to the level's objects found when a player takes all of
// it: one for each granted entry of a ground pickup that counts as found, one
// for the star or the cloak, 0 for anything else. Inv_CountLevelObject adds
// that to the level's objects (statistics word 7) as the level makes it.
int32_t Inv_FindableCount(const Actor* object);
void Inv_CountLevelObject(const Actor* object);

int32_t Inv_GroundObject(int32_t argc, intptr_t* argv);
int32_t Inv_InstantGroundObject(int32_t argc, intptr_t* argv);
int32_t Inv_GSheriffStar(int32_t argc, intptr_t* argv);
int32_t Inv_GVanishingCream(int32_t argc, intptr_t* argv);
int32_t Inv_GRFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_GBFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_GBallObject(int32_t argc, intptr_t* argv);
int32_t Inv_GDocObject(int32_t argc, intptr_t* argv);
int32_t Inv_GRFlagBaseObject(int32_t argc, intptr_t* argv);
int32_t Inv_GBFlagBaseObject(int32_t argc, intptr_t* argv);
int32_t Inv_GSafeObject(int32_t argc, intptr_t* argv);
