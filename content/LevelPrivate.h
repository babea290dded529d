// What the level module's units share among themselves.
#pragma once

#include "content/Level.h"
#include "core/ModuleLife.h"

// The module's life-cycle record (LevelServices.cpp).
extern ModuleLife level_life;

// Runs the registered free callbacks on a level about to be freed.
void level_RunFreeCallbacks(Level* level);

// The load screen's texts while the loaders read the textures, the sectors
// and the objects.
enum : int32_t {
    LEVEL_TEXT_LOADING_TEXTURES = 901,
    LEVEL_TEXT_BUILDING_SECTORS = 902,
    LEVEL_TEXT_PLACING_OBJECTS = 903,
};
// Shows the load screen with the text (0: the text stays) and done of
// total; the screen's refresh keeps messages, sound and the network going.
void Level_ShowLoadScreen(int32_t textId, int32_t total, int32_t done);
