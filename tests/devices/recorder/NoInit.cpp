// A display driver by its identity strings that exports no Initialize.
#include "drivers/common/DrvLib.h"

DRIVER_IDENTITY(DRIVER_KIND_DISPLAY, "No Initialize", "Version 0", "0");

DRIVER_EXPORT int Startup(void*)
{
    return 0;
}
