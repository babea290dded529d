// MRM2, the mouse input driver: while the game owns the screen it captures
// the mouse and turns movement and buttons into controller channels (Mouse).
#include "drivers/common/DrvLib.h"
#include "drivers/input/Mouse.h"

DRIVER_IDENTITY(DRIVER_KIND_INPUT, "Mouse", "Version 0.1 (01/10/97)", "0.1");

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    return Mouse_Initialize(services);
}

DRIVER_EXPORT void Terminate(void)
{
    Mouse_Terminate();
}

DRIVER_EXPORT int Startup(void*)
{
    return Mouse_Startup();
}

DRIVER_EXPORT void Shutdown(void)
{
    Mouse_Shutdown();
}

DRIVER_EXPORT int Pause(void)
{
    return Mouse_Pause();
}

DRIVER_EXPORT int Resume(void)
{
    return Mouse_Resume();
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
    return Mouse_GetControllerState(state);
}

DRIVER_EXPORT int Configure(OsWindow parent)
{
    Mouse_Configure(parent);
    return 0;
}
