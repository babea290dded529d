// The engine module's life cycle.

#include "engine/Tarn.h"

#include "core/Math.h"
#include "core/ModuleLife.h"
#include "engine/Block.h"
#include "engine/Scope.h"
#include "engine/View.h"

namespace {

// Carries the engine module through initialise, startup, shutdown and terminate, with tarn_life
// recording the stage reached. Tarn_SysInitialize passes the remaining entry points out through
// desc; Tarn_SysStartup builds the World, the tables, two views and the scope mask, and
// Tarn_SysShutdown releases them. Tarn_SetScreenSize only stores numbers that startup reads, so it
// must run before startup to shape the views.
ModuleLife tarn_life = {"Tarn", nullptr, false, false};
int32_t g_screenWidth = 320, g_screenHeight = 200, g_screenDepth = 8;
int32_t g_scopeSize = 53;

int tarn_Pause(void)
{
    return 0;
}

void tarn_Resume(void)
{
}

}   // namespace

ModuleServices* Tarn_Services(void)
{
    return ModuleLife_Services(&tarn_life);
}

int Tarn_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&tarn_life, services, desc, Tarn_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Tarn_SysTerminate;
        desc->startup = Tarn_SysStartup;
        desc->shutdown = Tarn_SysShutdown;
        desc->save = Tarn_SysSave;
        desc->restore = Tarn_SysRestore;
        desc->pause = tarn_Pause;
        desc->resume = tarn_Resume;
    }
    return 0;
}

void Tarn_SysTerminate(void)
{
    ModuleLife_Terminate(&tarn_life);
    tarn_life.phs = nullptr;
}

int Tarn_SysStartup(void)
{
    if (!tarn_life.initialised) {
        Tarn_Services()->statusPrint("Tarn_SysStartup:  Attempt to Startup uninitialized module\n");
        return 1;
    }
    // A second start fails here, before the running World and its views are touched.
    if (tarn_life.started) {
        ModuleLife_Failed(&tarn_life);
        Tarn_Services()->errorPrint("Tarn_SysStartup: Attempt to restart Tarn system\n");
        return 1;
    }
    if (ModuleLife_BeginStartup(&tarn_life) != 0)
        return 1;
    // Must precede the views: it clears the World's slots, and World_AddView below needs g_world
    // set.
    World_SysStartup();
    Math_BuildTables();
    Tarn_DetectMMX();
    View* main = View_Create(g_screenWidth, g_screenHeight, g_screenDepth, 4096);
    View* scope = main ? View_Create(g_scopeSize, g_scopeSize, 8, 273) : nullptr;
    if (!main || !scope) {
        // No view is in a World slot yet, so World_SysShutdown would not find the main view and it
        // is destroyed by hand.
        if (main)
            View_Destroy(main);
        World_SysShutdown();
        ModuleLife_Failed(&tarn_life);
        Tarn_Services()->errorPrint("Tarn_SysStartup: the views could not be created\n");
        return 1;
    }
    // From here the World owns both views and World_SysShutdown destroys them.
    World_AddView(g_world, main);
    World_AddView(g_world, scope);
    // Without a mask the scope is pasted as a whole square.
    Scope_BuildMask(g_scopeSize, g_scopeSize);
    ModuleLife_Started(&tarn_life);
    return 0;
}

void Tarn_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown gets to change the state; the World is torn down only after
    // a completed startup.
    const bool wasStarted = tarn_life.started;
    ModuleLife_Shutdown(&tarn_life);
    if (wasStarted)
        World_SysShutdown();
    Scope_FreeMask();
}

int Tarn_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&tarn_life, transfer, ModuleTag("TarB"), "Saving: Tarn System") != 0) {
        ModuleLife_Failed(&tarn_life);
        return 1;
    }
    ModuleLife_Success(&tarn_life);
    return 0;
}

int Tarn_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&tarn_life, transfer, ModuleTag("TarB")) != 0)
        return 1;
    ModuleLife_Success(&tarn_life);
    return 0;
}

int Tarn_SetScreenSize(int32_t width, int32_t height, int32_t depth)
{
    g_screenWidth = width;
    g_screenHeight = height;
    g_screenDepth = depth;
    // Integer division rounds down: width 640 gives 106, width 512 gives 84. Height plays no part.
    g_scopeSize = width * 53 / 320;
    return 0;
}

int32_t Tarn_GetScopeSize(void)
{
    return g_scopeSize;
}
