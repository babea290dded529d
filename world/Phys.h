// The physics module: moves bodies through the sector world (gravity,
// friction, currents, floors and ceilings, sliding along walls, stepping up,
// swimming), offers the building blocks of the player's control, a path test,
// a ballistic aiming solver, two named logic functions and the loader of the
// PHY tunings (world/PhysTune.h).
//
// Units: world units, seconds, 14-bit angles (16384 per turn); y is up.
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "world/PhysTune.h"

// ---- Life cycle ("Physics"; save section "PhyB") ---------------------------
// Startup registers "Physics_LogicNew" and "Physics_Dispatch" by name.
int Physics_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Physics_SysTerminate(void);
int Physics_SysStartup(void);
void Physics_SysShutdown(void);
int Physics_SysSave(SaveTransferFunc transfer);
int Physics_SysRestore(SaveTransferFunc transfer);
