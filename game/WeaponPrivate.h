// Module state the Weapon module's files share.
#pragma once

#include "core/ModuleLife.h"
#include "game/Weapon.h"

extern ModuleLife weapon_life;
extern WeaponMachineState weapon_m;
extern WeaponHooks weapon_hooks;
extern WeaponPanelHooks weapon_panel;

uint32_t weapon_Now(void);
PlayerRecord* weapon_Player(void);
Actor* weapon_Actor(PlayerRecord* player);
uint32_t weapon_Cheats(void);
WeaponItem* weapon_Lock(MHANDLE item);
void weapon_Unlock(MHANDLE item);
WaxInstance* weapon_Sprite(void);
bool weapon_UnderWater(const Actor* actor);
void weapon_PlaySound(DigiSound* sound, Actor* actor);
// Calls a handler by name with the four words.
int32_t weapon_Call(const char* name, PlayerRecord* player, int32_t code, MHANDLE item, intptr_t word);
// Puts the sprite at rest (rest chor by the scope flag, saved body chor back) and state := -1.
void weapon_PutAtRest(PlayerRecord* player, WeaponItem* item);
// Shows 0 to 3 bubbles two actor radii ahead of a request's origin along its yaw.
void weapon_Bubbles(const ShotRequest* request, Actor* actor, int32_t count);
