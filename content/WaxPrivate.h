// Shared between the costume reader and the instance module.
#pragma once

#include "core/Services.h"

// The Wax module's services table (the defaults before it is initialised).
ModuleServices* wax_Services(void);
