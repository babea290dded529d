// The running world of the world benchmarks, started when one is made and
// ended with it, so that every benchmark runs in a world of its own whatever
// ran before: quiet services on a clock the benchmark moves, the trig
// tables, a global heap, lists, the named-function registry, a router whose
// packets for other machines go nowhere, the database with its actors and,
// when asked, collision (and physics); and the benchmark's level.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Services.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace benchworld {

// The services' clock in milliseconds; the benchmarks move it.
inline uint32_t gameTime = 1000;
inline uint32_t Clock(void)
{
    return gameTime;
}
inline int Quiet(const char*, ...)
{
    return 0;
}
inline void DropPacket(void*, const uint8_t*, uint32_t, const uint8_t*, int) {}

// Seconds since `from`.
inline double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

class World {
public:
    enum Parts { BASIC = 0, COLLIDE = 1, PHYSICS = 3 };

    explicit World(int parts, int heapBytes = 8 << 20)
        : collide((parts & COLLIDE) != 0), physics((parts & PHYSICS) == PHYSICS)
    {
        Services_FillDefaults(&services);
        services.statusPrint = services.messagePrint = services.warningPrint = Quiet;
        services.errorPrint = services.debugPrint = Quiet;
        services.getTime = Clock;
        Math_BuildTables();
        heapData = Memory_Alloc(heapBytes);
        heap = Memory_CreateHeap(heapData, heapBytes, 4096);
        Memory_SetGlobalHeap(heap);
        List_SysInitialize(&services, nullptr);
        List_SysStartup();
        Symbol_SysInitialize(&services, nullptr);
        Symbol_SysStartup();
        root = Symbol_NewTable();
        CmmEng_SetRootTable(root);
        CmmEng_SetServices(&services);
        Router_SysInitialize(&services, nullptr);
        Router_SysStartup();
        Router_ResetSessionTable();
        RouterNetDriver driver{nullptr, nullptr, DropPacket, nullptr, nullptr, nullptr};
        Router_SetNetDriver(&driver);
        WorldHooks_Set(nullptr);
        DB_SysInitialize(&services, nullptr);
        DB_SysStartup();
        DB_SysOpen();
        Actor_SysOpen();
        if (collide) {
            Collide_SysInitialize(&services, nullptr);
            Collide_SysStartup();
        }
        if (physics) {
            Physics_SysInitialize(&services, nullptr);
            Physics_SysStartup();
            Physics_SetHooks(nullptr);
        }
        // The actor sweep and the physics step, as the program's wiring gives them.
        WorldHooks world = *WorldHooks_Get();
        if (collide)
            Collide_FillWorldHooks(&world);
        if (physics)
            Physics_FillWorldHooks(&world);
        WorldHooks_Set(&world);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The actors go, then the level and the modules, in reverse.
    ~World()
    {
        CloseActors();
        DB_SetLevel(nullptr);
        if (build)
            WorldBuild_Free(build);
        if (physics) {
            Physics_SysShutdown();
            Physics_SysTerminate();
        }
        if (collide) {
            Collide_SysShutdown();
            Collide_SysTerminate();
        }
        DB_SysClose();
        DB_SysShutdown();
        DB_SysTerminate();
        DropMessages();
        Router_SetNetDriver(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
        CmmEng_SetRootTable(nullptr);
        CmmEng_SetServices(nullptr);
        Symbol_SysShutdown();
        services.memFree(root);
        Symbol_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
    }

    // The level of a finished build (kept to the end), made current.
    Level* Use(WorldBuild* finished)
    {
        build = finished;
        level = WorldBuild_GetLevel(build);
        DB_SetLevel(level);
        return level;
    }
    // A grid of cols x rows square rooms of `size`, made current.
    Level* Grid(int cols, int rows, float size) { return Use(WorldBuild_MakeGrid(cols, rows, size)); }

    // Every actor goes (once: the world's end does it otherwise).
    void CloseActors()
    {
        if (actorsOpen)
            Actor_SysClose();
        actorsOpen = false;
    }

    // The object database's queue (wall crossings and the like) emptied.
    static void DropMessages()
    {
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
    }

    ModuleServices services{};
    Level* level = nullptr;

private:
    bool collide, physics;
    bool actorsOpen = true;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;
    SymbolTable* root = nullptr;
    WorldBuild* build = nullptr;
};

}  // namespace benchworld
