// MRKBD, the keyboard binding driver: an input driver that adds nothing to
// the controller state itself. The game reads the keyboard and applies the
// "Keys" bindings on its own; this driver's part is to edit those bindings
// (KeyCfg), in the format the game reads.
#include "drivers/common/DrvLib.h"
#include "drivers/input/KeyCfg.h"

DRIVER_IDENTITY(DRIVER_KIND_INPUT, "Keyboard", "Version 0.1 (11/14/96)", "0.1");

namespace {
int32_t mrkbd_useCount;
bool mrkbd_initialised;
}  // namespace

// The first call that brings a table copies it; every call is counted.
DRIVER_EXPORT int Initialize(_AppServices* services)
{
    if (services && mrkbd_useCount == 0) {
        DrvLib_CopyServices(services);
        mrkbd_initialised = true;
    }
    ++mrkbd_useCount;
    return 0;
}

// The last call ends the initialised state.
DRIVER_EXPORT void Terminate(void)
{
    if (mrkbd_useCount > 0 && --mrkbd_useCount == 0)
        mrkbd_initialised = false;
}

DRIVER_EXPORT int Startup(void*)
{
    return DrvLib_DefaultResult();
}

DRIVER_EXPORT void Shutdown(void)
{
}

DRIVER_EXPORT int Pause(void)
{
    return DrvLib_DefaultResult();
}

DRIVER_EXPORT int Resume(void)
{
    return DrvLib_DefaultResult();
}

DRIVER_EXPORT int Save(void)
{
    return 1;
}

DRIVER_EXPORT int Restore(void)
{
    return 1;
}

// The game applies the bindings itself: nothing to add, and the record stays untouched.
DRIVER_EXPORT int GetControllerState(CONTROLLER_STATE*)
{
    return 1;
}

// The dialog edits the "Keys" bindings; nothing happens before Initialize.
DRIVER_EXPORT int Configure(OsWindow parent)
{
    if (mrkbd_initialised)
        KeyCfg_Configure(parent);
    return 0;
}
