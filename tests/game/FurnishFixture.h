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

namespace furnish {

inline std::string printed;
inline int Capture(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printed += line;
    return n;
}
inline uint32_t ClockTime()
{
    return OsClock_GetTime();
}
inline std::map<std::string, std::string> prefs;
inline int GetPref(const char* user, const char* section, const char* name, char* buffer, int32_t size)
{
    auto it = prefs.find(std::string(user ? user : "<game>") + "|" + section + "\\" + name);
    if (it == prefs.end())
        return 1;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return 0;
}
inline int SetPref(const char* user, const char* section, const char* name, const char* data)
{
    prefs[std::string(user ? user : "<game>") + "|" + section + "\\" + name] = data;
    return 0;
}
inline const char* ProgramPath()
{
    return MR_GAME_DIR "/mr";
}
inline const char* UserName()
{
    return "tester";
}

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    OsFile* f = OsFile_Open(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    OsFile_Write(f, bytes.data(), int32_t(bytes.size()));
    OsFile_Close(f);
}

// A RIFF WAVE file of 16-bit mono samples all at level.
inline std::string WavFile(uint32_t rate, uint32_t frames, int16_t level)
{
    std::string f;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        f += char(v & 0xFF);
        f += char(v >> 8);
    };
    f += "RIFF";
    u32(36 + frames * 2);
    f += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(level));
    return f;
}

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
    std::string text = "ITEM 1.0\nNAME " + name + "\nFUNC " + func + "\nANIM " + anim + "\n";
    text += "DATA " + std::to_string(data.size()) + "\n";
    for (const std::string& line : data)
        text += line + "\n";
    WriteFile(name + ".itm", text);
}

// The save stream of the tests.
inline std::vector<uint8_t> stream;
inline size_t readAt;
inline bool restoring;
inline int Transfer(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (!restoring) {
        stream.insert(stream.end(), bytes, bytes + count);
        return 0;
    }
    if (count > stream.size() - readAt)
        return 1;
    std::memcpy(bytes, stream.data() + readAt, count);
    readAt += count;
    return 0;
}
inline void BeginSave()
{
    stream.clear();
    restoring = false;
}
inline void BeginRestore()
{
    readAt = 0;
    restoring = true;
}

inline Actor* listener;   // the local player's actor of the tests, 0 none
inline bool bloodOff;
inline uint32_t gameFlags = 0x20;
inline int gameKind;

class FurnishFixture : public ::testing::Test {
protected:
    enum : int { A = 0, B = 1, H = 2 };
    ModuleServices phs{};
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;
    SymbolTable* root = nullptr;
    WorldBuild* build = nullptr;
    Level* level = nullptr;
    std::string oldDir;

    Sector* S(int i) { return &level->sectors[i]; }

    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        printed.clear();
        prefs.clear();
        listener = nullptr;
        bloodOff = false;
        gameFlags = 0x20;
        gameKind = 0;
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string dir = std::string("furnish_") + info->test_suite_name() + "_" + info->name();
        OsDir_Make(dir.c_str());
        ASSERT_EQ(chdir(dir.c_str()), 0);

        Services_FillDefaults(&phs);
        phs.statusPrint = phs.messagePrint = phs.warningPrint = phs.errorPrint = phs.debugPrint = Capture;
        phs.getTime = ClockTime;
        Math_BuildTables();
        ASSERT_EQ(Memory_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Memory_SysStartup(), 0);
        heapData = Memory_Alloc(8 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 8 << 20, 8192);
        Memory_SetGlobalHeap(heap);
        ASSERT_EQ(List_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        ASSERT_EQ(Res_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&phs);
        ASSERT_EQ(Tokenize_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Item_SysInitialize(&phs, nullptr), 0);
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        ASSERT_EQ(Wav_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Drivers_SysInitialize(&phs, nullptr), 0);
        DriversHost host{};
        host.getProgramPath = ProgramPath;
        host.getUserPreference = GetPref;
        host.setUserPreference = SetPref;
        host.getUserName = UserName;
        Drivers_SetHost(&host);
        ASSERT_EQ(Symbol_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        root = Symbol_NewTable();
        CmmEng_SetRootTable(root);
        CmmEng_SetServices(&phs);
        ASSERT_EQ(Wax_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Wax_SysStartup(), 0);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        ASSERT_EQ(Obj3DO_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Obj3DO_SysStartup(), 0);

        ASSERT_EQ(Router_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Router_SysStartup(), 0);
        WorldHooks world{};
        Wax_FillWorldHooks(&world);
        world.gameFlags = [] { return gameFlags; };
        world.gameKind = [] { return gameKind; };
        WorldHooks_Set(&world);
        ASSERT_EQ(DB_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(DB_SysStartup(), 0);
        ASSERT_EQ(DB_SysOpen(), 0);
        ASSERT_EQ(Actor_SysOpen(), 0);
        ASSERT_EQ(Collide_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Collide_SysStartup(), 0);
        ASSERT_EQ(Physics_SysInitialize(&phs, nullptr), 0);
        ASSERT_EQ(Physics_SysStartup(), 0);
        Physics_SetHooks(nullptr);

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
        Physics_SetHooks(nullptr);
        Physics_SysShutdown();
        Physics_SysTerminate();
        Collide_SysShutdown();
        Collide_SysTerminate();
        DB_SysClose();
        DB_SysShutdown();
        DB_SysTerminate();
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
        WorldHooks_Set(nullptr);
        HostHooks_Set(nullptr);
        Router_SetNetDriver(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
        Obj3DO_SysShutdown();
        Obj3DO_SysTerminate();
        Wax_SysShutdown();
        Wax_SysTerminate();
        CmmEng_SetRootTable(nullptr);
        CmmEng_SetServices(nullptr);
        Symbol_SysShutdown();
        if (root)
            phs.memFree(root);
        Symbol_SysTerminate();
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        Wav_SysTerminate();
        Item_SysTerminate();
        Tokenize_SysTerminate();
        Res_PurgeAll();
        Res_UnhookFileFunctions(&phs);
        Res_SysShutdown();
        Res_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Memory_SysShutdown();
        Memory_SysTerminate();
        OsClock_SetManual(0);
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        OsBackend_Stop();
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
