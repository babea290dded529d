// What the level module's units share among themselves.
#pragma once

#include "content/Level.h"
#include "core/ModuleLife.h"

// The module's life-cycle record (LevelServices.cpp).
extern ModuleLife level_life;

// Runs the registered free callbacks on a level about to be freed.
void level_RunFreeCallbacks(Level* level);
