// What the Misc module's files share: the module record, the playing-sound
// list, the run-long effect costumes and the corpse slots' reset.
#pragma once

#include "core/List.h"
#include "core/ModuleLife.h"
#include "game/Misc.h"

extern ModuleLife misc_life;
extern LIST misc_soundList;           // PlayingSound items while a level is open, else 0
extern intptr_t misc_effectCostumes[MISC_EFFECT_COSTUMES];

inline ModuleServices* misc_Services(void)
{
    return ModuleLife_Services(&misc_life);
}

// Sounds: stop every listed sound and drop the list (level close).
void misc_StopAllSounds(void);
// The local player's actor and the game kind (4 and 5 are network games).
Actor* misc_LocalPlayer(void);
bool misc_IsNetworkGame(void);
// Corpses: forget every slot (startup, shutdown).
void misc_ClearCorpseSlots(void);
