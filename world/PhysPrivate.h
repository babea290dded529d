// Shared between the physics module's files; not for other modules.
#pragma once

#include <cstdint>

#include "core/Services.h"

// The module's services table, or the defaults before Physics_SysInitialize
// (the PHY handler may be registered and used before the module starts).
ModuleServices* physics_Services(void);

struct Sector;

// frameTime held to 0..0.25 s (NaN and negative times count as 0).
float physics_FrameTime(void);
// The elasticity of a friction mode: 0 (free), 0.2 (special) or the sector's.
float physics_Elasticity(const Sector* sector, int32_t mode);
