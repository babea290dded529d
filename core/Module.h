// The module registry and the life cycle every module follows.
//
// Each module exports one SysInitialize function; the program entry calls it
// with the services table and a ModuleDesc for the module to fill, and
// registers the descriptor when it succeeds. The registry runs the passes:
// startup, save, restore and pause oldest first; shutdown, terminate and
// resume newest first. A module's shutdown runs only after its startup
// succeeded, its terminate only after its SysInitialize succeeded.
#pragma once

#include <cstdint>

#include "core/Services.h"

typedef int (*ModuleInitFunc)(ModuleServices* services, struct ModuleDesc* desc);
typedef int (*ModuleIntFunc)(void);
typedef void (*ModuleVoidFunc)(void);
typedef int (*ModuleTransferFunc)(SaveTransferFunc transfer);

// The eight entries a module gives the registry; 0 = not provided.
struct ModuleDesc {
    ModuleInitFunc initialize;      // the module's SysInitialize: 0 success, 1 failure
    ModuleVoidFunc terminate;       // result ignored
    ModuleIntFunc startup;          // 0 success
    ModuleVoidFunc shutdown;        // result ignored
    ModuleTransferFunc save;        // 0 success, 1 failure
    ModuleTransferFunc restore;     // 0 success, 1 failure
    ModuleIntFunc pause;            // 0 success (driver modules pause their driver)
    ModuleVoidFunc resume;
};

enum : uint32_t {
    MODULE_INITIALISED = 1,
    MODULE_STARTED = 2,
    MODULE_PAUSED = 4,
};

// The registry's record of one module; its address is the module handle.
struct ModuleNode {
    ModuleNode* next;   // registered after this one, 0 for the newest
    ModuleNode* prev;   // registered before this one, 0 for the oldest
    ModuleNode* id;     // own address
    ModuleDesc desc;
    uint32_t flags;
};

// A module handle; 0 stands for every registered module.
typedef ModuleNode* MODULE;

int Module_SysInitialize(ModuleServices* services);   // 0, or 1 when already initialised
// The table the program handed to Module_SysInitialize (its one services
// table, whose file entries the resource layer switches); 0 before.
ModuleServices* Module_GetServices(void);
int Module_SysStartup(void);
void Module_SysShutdown(void);   // shutdown of every started node, newest first; flags kept
void Module_SysTerminate(void);  // terminate of every initialised node, newest first; frees all nodes

void Module_ClearDesc(ModuleDesc* desc);
MODULE Module_Register(const ModuleDesc* desc);       // handle, 0 when no memory
int Module_Unregister(MODULE handle);                  // 0, 1 when not registered
uint32_t Module_GetFlags(MODULE handle, uint32_t mask);
MODULE Module_FindByInit(ModuleInitFunc initialize);

int Module_Startup(MODULE handle);
int Module_Shutdown(MODULE handle);
int Module_Terminate(MODULE handle);
int Module_Save(MODULE handle, SaveTransferFunc transfer);
int Module_Restore(MODULE handle, SaveTransferFunc transfer);
int Module_Pause(MODULE handle);
int Module_Resume(MODULE handle);
