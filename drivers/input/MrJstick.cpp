// MRJSTICK, the joystick input driver: adds the bound joystick sources'
// actions to the host's controller state every tick (Joy).
#include "drivers/common/DrvLib.h"
#include "drivers/input/Joy.h"

DRIVER_IDENTITY(DRIVER_KIND_INPUT, "Joystick", "Version 0.1 (7/3/96)", "0.1");

namespace {
bool mrjstick_initialised;
}  // namespace

// Every call that brings a table copies it and reads the settings; every call
// looks for the device again.
DRIVER_EXPORT int Initialize(_AppServices* services)
{
    if (services) {
        DrvLib_CopyServices(services);
        mrjstick_initialised = true;
        Joy_ReadSettings();
    }
    Joy_QueryDevice();
    return 0;
}

DRIVER_EXPORT void Terminate(void)
{
}

DRIVER_EXPORT int Startup(void*)
{
    return 0;
}

DRIVER_EXPORT void Shutdown(void)
{
}

DRIVER_EXPORT int Pause(void)
{
    return 1;
}

DRIVER_EXPORT int Resume(void)
{
    return 1;
}

DRIVER_EXPORT int Save(void)
{
    return 1;
}

DRIVER_EXPORT int Restore(void)
{
    return 1;
}

DRIVER_EXPORT int GetControllerState(CONTROLLER_STATE* state)
{
    return Joy_GetControllerState(state);
}

DRIVER_EXPORT int Configure(OsWindow parent)
{
    if (mrjstick_initialised)
        Joy_Configure(parent);
    return 0;
}
