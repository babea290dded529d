// The program entry, for now: fills the services table, registers and starts
// the core modules, and takes them down again in reverse order.
#include <cstring>

#include "core/GameClock.h"
#include "core/Module.h"
#include "core/Services.h"

static ModuleServices main_services;

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-ds") || !std::strcmp(argv[i], "/ds") || !std::strcmp(argv[i], "-df") ||
            !std::strcmp(argv[i], "/df"))
            Services_debugFlags |= DEBUGFLAG_LOG;
    Services_FillDefaults(&main_services);
    GameClock_Reset();
    if (Module_SysInitialize(&main_services) != 0)
        main_services.assertFail("result == SUCCESS", __FILE__, __LINE__);
    Module_SysStartup();
    Module_Startup(nullptr);
    Module_Shutdown(nullptr);
    Module_SysShutdown();
    Module_SysTerminate();
    return 0;
}
