// The furniture modules (Misc, FX, Node) in a running world: the headless
// platform with its clock-driven mixer and the real sound driver, memory,
// lists, resources over a scratch folder of the test's own, items, sprite
// costumes and models made by our tools, the named-function registry, a
// router, the database with its actors, collision and physics, and a built
// level of rooms: A and B joined at x = 10, and a closed room H (x 0..10,
// z 20..30) that neither sees nor is seen from them.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "content/Item.h"
#include "content/Wax.h"
#include "content/WaxHooks.h"
#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/Res.h"
#include "core/Services.h"
#include "core/Tokenize.h"
#include "devices/Drivers.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "engine/Obj3DO.h"
#include "game/FX.h"
#include "game/Misc.h"
#include "game/Node.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "platform/OsSound.h"
#include "tools/ModelWriter.h"
#include "tools/WaxWriter.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/HostHooks.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

#include "tests/core/TestHost.h"
#include "tests/world/WorldModules.h"

namespace furnish {

using testhost::Capture;
using testhost::ClockTime;
using testhost::GetPref;
using testhost::printed;
using testhost::prefs;
using testhost::ProgramPath;
using testhost::SetPref;
using testhost::UserName;
using testhost::WavFile;
using testhost::WriteFile;

// A costume made by the costume tool from its description.
inline void WriteCostume(const std::string& name, const std::string& description)
{
    WaxDesc desc;
    std::string error;
    ASSERT_TRUE(WaxWriter_Compile(description, &desc, &error)) << error;
    std::vector<uint8_t> bytes = WaxWriter_Build(desc);
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

// A model made by the model tool.
inline void WriteModel(const std::string& name, const std::string& description)
{
    ModelSource source;
    std::string error;
    ASSERT_TRUE(ModelWriter_Parse(description, &source, &error)) << error;
    WriteFile(name, ModelWriter_Text(source));
}

// An item file: NAME, FUNC, ANIM and DATA lines ("INT k v", "FLOAT k v", "STR k w").
inline void WriteItem(const std::string& name, const std::string& func, const std::string& anim,
                      const std::vector<std::string>& data = {})
{
    WriteFile(name + ".itm", testhost::ItemFileText(name, func, anim, data));
}

// The save stream of the tests.
using testhost::BeginRestore;
using testhost::BeginSave;
using testhost::readAt;
using testhost::restoring;
using testhost::stream;
using testhost::Transfer;

inline Actor* listener;   // the local player's actor of the tests, 0 none
inline bool bloodOff;
inline uint32_t gameFlags = 0x20;
inline int gameKind;

class FurnishFixture : public ::testing::Test, protected testhost::HostModules, protected worldtest::WorldModules {
protected:
    enum : int { A = 0, B = 1, H = 2 };
    WorldBuild* build = nullptr;
    Level* level = nullptr;

    Sector* S(int i) { return &level->sectors[i]; }

    void SetUp() override
    {
        listener = nullptr;
        bloodOff = false;
        gameFlags = 0x20;
        gameKind = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        ASSERT_NO_FATAL_FAILURE(
            StartHost(std::string("furnish_") + info->test_suite_name() + "_" + info->name(), 8 << 20, 8192));
        Math_BuildTables();
        ASSERT_EQ(Tokenize_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Item_SysInitialize(&phs, nullptr), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        ASSERT_NO_FATAL_FAILURE(StartSymbols(&phs));
        ASSERT_EQ(Wax_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Wax_SysStartup(), 0);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        ASSERT_EQ(Obj3DO_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Obj3DO_SysStartup(), 0);

        ASSERT_NO_FATAL_FAILURE(StartRouter(nullptr));
        WorldHooks world{};
        Wax_FillWorldHooks(&world);
        Obj3DO_FillWorldHooks(&world);
        world.gameFlags = [] { return gameFlags; };
        world.gameKind = [] { return gameKind; };
        ASSERT_NO_FATAL_FAILURE(StartDatabase(&world, true));

        build = WorldBuild_New(4);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 0, 10, 10, 0, 10), A);
        ASSERT_EQ(WorldBuild_AddBox(build, 10, 0, 20, 10, 0, 10), B);
        ASSERT_EQ(WorldBuild_AddBox(build, 0, 20, 10, 30, 0, 10), H);
        WorldBuild_JoinAll(build);
        level = WorldBuild_Finish(build);
        ASSERT_NE(level, nullptr);
        DB_SetLevel(level);

        ASSERT_EQ(Sound_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Sound_SysStartup(), 0);
        ASSERT_EQ(Sound_OpenDriver(nullptr), 0) << printed;
        Sound_Update(OsClock_GetTime());   // the driver learns the audible distance

        Misc_hooks = MiscHooks{};
        Misc_hooks.localPlayer = [] { return listener; };
        Misc_hooks.bloodOff = [] { return bloodOff ? 1 : 0; };
        ASSERT_EQ(Misc_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Node_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(FX_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Misc_SysStartup(), 0);
        ASSERT_EQ(Node_SysStartup(), 0);
        ASSERT_EQ(FX_SysStartup(), 0);
        PhysicsHooks physics = *Physics_GetHooks();
        FX_FillPhysicsHooks(&physics);
        Physics_SetHooks(&physics);
        FX_RegisterLogics();
    }

    // Opens the three modules for the level (after the test wrote its files).
    void OpenLevel()
    {
        ASSERT_EQ(Misc_SysOpen(), 0);
        ASSERT_EQ(Node_SysOpen(), 0);
        ASSERT_EQ(FX_SysOpen(), 0);
    }

    void TearDown() override
    {
        FX_SysClose();
        Actor_SysClose();
        Node_SysClose();
        Misc_SysClose();
        FX_SysShutdown();
        Node_SysShutdown();
        Misc_SysShutdown();
        FX_SysTerminate();
        Node_SysTerminate();
        Misc_SysTerminate();
        Misc_hooks = MiscHooks{};
        Sound_SysShutdown();
        Sound_SysTerminate();
        DB_SetLevel(nullptr);
        WorldBuild_Free(build);
        HostHooks_Set(nullptr);
        StopDatabaseAndRouter();
        Obj3DO_SysShutdown();
        Obj3DO_SysTerminate();
        Wax_SysShutdown();
        Wax_SysTerminate();
        StopSymbols();
        Item_SysTerminate();
        Tokenize_SysTerminate();
        Res_PurgeAll();
        StopHost();
    }

    // A local actor standing in a sector (the tests' player and victims).
    Actor* Stand(int sector, float x, float z)
    {
        Actor* a = Actor_NewWithNID(0);
        Actor_SetPosition(a, x, 0.0f, z, S(sector));
        a->height = 6.0f;
        a->eyeHeight = 5.0f;
        a->radius = 1.0f;
        return a;
    }
    // Game frames: the clock, the actors, the sprites and the sound messages.
    void Frames(int count, uint32_t ms = 50)
    {
        for (int i = 0; i < count; ++i) {
            OsClock_Advance(ms);
            Actor_ProcessAll();
            Wax_Tick();
            Misc_Process();
            Sound_Update(OsClock_GetTime());
        }
    }
    static int CountActors()
    {
        int n = 0;
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            ++n;
        return n;
    }
};

}  // namespace furnish
