// The world modules of the fixtures of a running world, started and ended in
// order over a fixture's services: the named-function registry with its root
// table, the router, and the object database with its actors (and, when
// asked, collision and physics).
#pragma once

#include <gtest/gtest.h>

#include "core/Services.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace worldtest {

struct WorldModules {
    ModuleServices* worldServices = nullptr;
    SymbolTable* root = nullptr;
    bool withPhysics = false;

    // The registry and its root table, the table's services.
    void StartSymbols(ModuleServices* services)
    {
        worldServices = services;
        ASSERT_EQ(Symbol_SysInitialize(services, nullptr), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        root = Symbol_NewTable();
        CmmEng_SetRootTable(root);
        CmmEng_SetServices(services);
    }
    // The router; `driver` carries packets to other machines (none: nullptr).
    void StartRouter(const RouterNetDriver* driver)
    {
        ASSERT_EQ(Router_SysInitialize(worldServices, nullptr), 0);
        ASSERT_EQ(Router_SysStartup(), 0);
        if (driver) {
            RouterNetDriver copy = *driver;
            Router_SetNetDriver(&copy);
        }
    }
    // The world hooks (nullptr: none), the database open for a level with its
    // actors; physics: collision and physics too (with their entries of the
    // world hooks), without physics hooks.
    void StartDatabase(const WorldHooks* hooks, bool physics)
    {
        WorldHooks_Set(hooks);
        ASSERT_EQ(DB_SysInitialize(worldServices, nullptr), 0);
        ASSERT_EQ(DB_SysStartup(), 0);
        ASSERT_EQ(DB_SysOpen(), 0);
        ASSERT_EQ(Actor_SysOpen(), 0);
        withPhysics = physics;
        if (!physics)
            return;
        ASSERT_EQ(Collide_SysInitialize(worldServices, nullptr), 0);
        ASSERT_EQ(Collide_SysStartup(), 0);
        ASSERT_EQ(Physics_SysInitialize(worldServices, nullptr), 0);
        ASSERT_EQ(Physics_SysStartup(), 0);
        Physics_SetHooks(nullptr);
        // The actor sweep and the physics step, as the program's wiring gives them.
        WorldHooks world = *WorldHooks_Get();
        Collide_FillWorldHooks(&world);
        Physics_FillWorldHooks(&world);
        WorldHooks_Set(&world);
    }

    // Physics and collision, the database (the fixture closed the actors and
    // dropped its level), the router's queue, the world hooks and the router.
    void StopDatabaseAndRouter()
    {
        if (withPhysics) {
            Physics_SetHooks(nullptr);
            Physics_SysShutdown();
            Physics_SysTerminate();
            Collide_SysShutdown();
            Collide_SysTerminate();
        }
        DB_SysClose();
        DB_SysShutdown();
        DB_SysTerminate();
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
        WorldHooks_Set(nullptr);
        Router_SetNetDriver(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
    }
    void StopSymbols()
    {
        CmmEng_SetRootTable(nullptr);
        CmmEng_SetServices(nullptr);
        Symbol_SysShutdown();
        if (root)
            worldServices->memFree(root);
        root = nullptr;
        Symbol_SysTerminate();
    }
};

}  // namespace worldtest
