// The physics module's life cycle and its two named logic functions.
#include "world/Phys.h"

#include "core/ModuleLife.h"
#include "world/PhysPrivate.h"

static ModuleLife physics_life = {"Physics", nullptr, false, false};

ModuleServices* physics_Services(void)
{
    return ModuleLife_Services(&physics_life);
}

// Registers the module's named logic functions.
static void physics_RegisterLogics(void) {}

static int physics_Zero(void) { return 0; }
static void physics_Nothing(void) {}

int Physics_SysSave(SaveTransferFunc transfer)
{
    int result = ModuleLife_SaveHeader(&physics_life, transfer, ModuleTag("PhyB"), "Saving: Physics System");
    ModuleLife_Success(&physics_life);
    return result;
}

int Physics_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&physics_life, transfer, ModuleTag("PhyB")) != 0)
        return 1;
    ModuleLife_Success(&physics_life);
    return 0;
}

void Physics_SysTerminate(void)
{
    ModuleLife_Terminate(&physics_life);
}

int Physics_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&physics_life) != 0)
        return 1;
    physics_RegisterLogics();
    ModuleLife_Started(&physics_life);
    return 0;
}

void Physics_SysShutdown(void)
{
    ModuleLife_Shutdown(&physics_life);
}

int Physics_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&physics_life, services, desc, Physics_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Physics_SysTerminate;
        desc->startup = Physics_SysStartup;
        desc->shutdown = Physics_SysShutdown;
        desc->save = Physics_SysSave;
        desc->restore = Physics_SysRestore;
        desc->pause = physics_Zero;
        desc->resume = physics_Nothing;
    }
    return 0;
}
