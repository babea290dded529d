// Shared between the physics module's files; not for other modules.
#pragma once

#include "core/Services.h"

// The module's services table, or the defaults before Physics_SysInitialize
// (the PHY handler may be registered and used before the module starts).
ModuleServices* physics_Services(void);
