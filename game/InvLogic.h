// The inventory item logics: the logic functions that give the items of the
// player's inventory and the plain objects of the world their behaviour. The
// item record, its filling, saving and freeing are game/Inv.h; the pickups
// lying in the world are game/Pickup.h.
//
// Inventory codes to an item's logic (INV_MSG_*, game/Inv.h): argv[0] the
// player record, argv[1] the code, argv[2] the item handle (101: the item
// descriptor; the new handle is handed over with Inv_SetCreatedItem),
// argv[3] an argument (123/124: the transfer).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "game/Inv.h"

// Registers the 18 item and pickup logics by their own names. Once at start.
void Inv_RegisterLogics(void);

// ---- The logics ----------------------------------------------------------------------------
int32_t Inv_GenericObject(int32_t argc, intptr_t* argv);
int32_t Inv_IRFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_IBFlagObject(int32_t argc, intptr_t* argv);
int32_t Inv_IBallObject(int32_t argc, intptr_t* argv);
int32_t Inv_IDocObject(int32_t argc, intptr_t* argv);
// Health items: use (114) below health 10 raises it by the count; the rest of
// the count stays; at health 10 the use-fail sound plays.
int32_t Inv_HealthObject(int32_t argc, intptr_t* argv);
// Plain world objects (barrels, signs): costume, SHOOT / NUDGE classes, chor calls.
int32_t Inv_Object(int32_t argc, intptr_t* argv);
// The costume of a world object from its descriptor's ANIM: 0 ok, 1 failed or none.
int inv_LoadCostume(Actor* actor, MHANDLE item);
// Key items for the level mechanics: whether the local player carries an
// item with that USE_ID, and that item's use-failed (which 0) or
// use-started (which 1) sound (a DigiSound, 0 none).
int Inv_PlayerHasKey(int32_t useId);
void* Inv_KeyUseSound(int32_t useId, int which);
// A sound played here only (volume 64, priority 127, flags 4).
void inv_PlayLocal(void* sound);
