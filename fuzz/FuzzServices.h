// The services table the fuzz targets hand to the modules they drive: the
// defaults, with every printer silenced (a target prints nothing per input)
// and, where asked, movable handles on the C heap so that no heap module has
// to be started.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/List.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "world/CmmEng.h"
#include "world/Router.h"
#include "world/Symbol.h"

inline int FuzzServices_Quiet(const char*, ...) { return 0; }

// Fills `services` with the defaults and silences its printers.
inline void FuzzServices_Fill(ModuleServices* services)
{
    Services_FillDefaults(services);
    services->statusPrint = services->messagePrint = services->warningPrint = services->errorPrint =
        services->debugPrint = FuzzServices_Quiet;
}

// Movable handles as a malloc'ed pointer to a malloc'ed block: fixed in
// place, which is all a reader under test needs of them.
inline void FuzzServices_UseMallocHandles(ModuleServices* services)
{
    services->handleAlloc = [](uint32_t size) -> MHANDLE {
        auto h = static_cast<void**>(std::malloc(sizeof(void*)));
        *h = std::malloc(size ? size : 1);
        return h;
    };
    services->handleFree = [](MHANDLE h) {
        std::free(*h);
        std::free(h);
    };
    services->handleLock = [](MHANDLE h) -> void* { return *h; };
    services->handleUnlock = [](MHANDLE) {};
}

// The world's lower modules for the targets that drive the world: a global
// heap of 8 MB, lists, symbols, the logic engine with one logic `logicName`
// (a function that does nothing) and the router with an empty session table
// (over `driver` when one is given). `services` stays in use: keep it alive.
inline void FuzzServices_StartWorld(ModuleServices* services, const char* logicName, const RouterNetDriver* driver)
{
    static void* heapData = Memory_Alloc(8 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 8 << 20, 4096));
    List_SysInitialize(services, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(services, nullptr);
    Symbol_SysStartup();
    CmmEng_SetRootTable(Symbol_NewTable());
    CmmEng_SetServices(services);
    CmmEng_AddFunc(logicName, [](int32_t, intptr_t*) -> int32_t { return 0; }, 0);
    Router_SysInitialize(services, nullptr);
    Router_SysStartup();
    if (driver)
        Router_SetNetDriver(driver);
    Router_ResetSessionTable();
}
