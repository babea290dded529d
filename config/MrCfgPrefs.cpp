// The configuration program's preferences and the services it lends to the
// drivers it loads. The store and its layout are the game's own (shell's
// Platform preferences); the key services are the driver layer's, linked
// here with an empty user name, so a driver's "current user" is the
// default user as in the game before anyone has logged in.
#include <cstdio>
#include <string>

#include "config/MrCfg.h"
#include "devices/Drivers.h"
#include "shell/Platform.h"

namespace {

std::string mrcfg_programPath;

const char* mrcfg_UserName(void)
{
    return "";
}

const char* mrcfg_ProgramPath(void)
{
    return mrcfg_programPath.empty() ? nullptr : mrcfg_programPath.c_str();
}

// The drivers' printers: the program has no log, so they print nothing.
int mrcfg_Print(const char*, ...)
{
    return 0;
}

}  // namespace

void MrCfg_LinkPreferences(const char* programPath)
{
    mrcfg_programPath = programPath ? programPath : "";
    DriversHost host{};
    host.getMachinePreference = Platform_GetMachinePreference;
    host.getUserPreference = Platform_GetUserPreference;
    host.setUserPreference = Platform_SetUserPreference;
    host.getUserName = mrcfg_UserName;
    host.getProgramPath = mrcfg_ProgramPath;
    Drivers_SetHost(&host);
}

void MrCfg_BuildServices(_AppServices* table, OsWindow window)
{
    *table = _AppServices{};
    table->dwAppWnd = window;
    table->dwAppFlags = 0;
    table->errorPrint = mrcfg_Print;
    table->warningPrint = mrcfg_Print;
    table->statusPrint = mrcfg_Print;
    table->getKey = Drivers_ServiceGetKey;
    table->setKey = Drivers_ServiceSetKey;
}
