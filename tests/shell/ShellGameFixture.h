// The program's level and save machinery over its own services table: the
// module registry with the modules a level needs in the program's order
// (lists, files, resources, keyboard, PCX, symbols, tokenizer, items,
// textures, the level, the router, the server and the world database), the
// global handle heap, and a program directory of the test's own holding a
// copy of the demo level's archive (so the save folder is the test's too).
#pragma once

#include <gtest/gtest.h>

#include "tests/TempDir.h"
#include "tests/core/ContentFixture.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "content/Wax.h"
#include "core/FileUtil.h"
#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "core/Task.h"
#include "core/Tokenize.h"
#include "devices/Control.h"
#include "devices/Kbd.h"
#include "devices/MuScript.h"
#include "devices/Pcx.h"
#include "devices/Sound.h"
#include "game/FX.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "platform/OsClock.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "shell/Main.h"
#include "shell/MainDebug.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"

namespace shelltest {

// What the services' printers printed, the printer that keeps it, and a
// file's bytes ("<none>" when it cannot be opened): the content tests' own.
using content_test::printed;
inline constexpr auto& Capture = content_test::capture;
inline constexpr auto& ReadAll = content_test::readFile;

// Reads a screen shot the program wrote (a PCX file); empty when there is
// none or it does not read.
inline std::vector<uint8_t> ReadShot(const std::string& path, int32_t* width, int32_t* height)
{
    const std::string bytes = ReadAll(path);
    std::vector<uint8_t> pixels;
    Bitmap bitmap{};
    if (bytes == "<none>" ||
        Pcx_ReadImageMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), 0, &bitmap, 0) != 0)
        return pixels;
    *width = bitmap.width;
    *height = bitmap.height;
    const auto* bits = static_cast<const uint8_t*>(Main_services.handleLock(bitmap.handle));
    pixels.assign(bits, bits + size_t(bitmap.width) * size_t(bitmap.height));
    Main_services.handleUnlock(bitmap.handle);
    Main_services.handleFree(bitmap.handle);
    return pixels;
}
// The screen shots 1..count that a run of the demo level took (the
// developer's screen-shot key) in the game folder `game`, read and removed;
// an empty one where a shot is missing.
inline std::vector<std::vector<uint8_t>> ReadShots(const std::string& game, int count)
{
    std::vector<std::vector<uint8_t>> shots;
    for (int n = 1; n <= count; ++n) {
        char name[64];
        MainDebug_ShotName("demo1", n, name, sizeof name);
        const std::string path = game + name;
        int32_t width = 0, height = 0;
        shots.push_back(ReadShot(path, &width, &height));
        std::remove(path.c_str());
    }
    return shots;
}
inline constexpr auto& WriteAll = content_test::writeFile;

class ShellGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's folder is one of the test's own.
        dir = testdir::Make("shellgame");
        ASSERT_FALSE(dir.empty());
        WriteAll(dir + "demo1.bmb", ReadAll(std::string(MR_GAME_DIR) + "/demo1.bmb"));
        Platform_SetProgram(nullptr, (dir + "mr").c_str());

        Services_FillDefaults(&Main_services);
        Main_services.statusPrint = Main_services.errorPrint = Main_services.warningPrint = Capture;
        Main_services.messagePrint = Main_services.debugPrint = Capture;
        printed().clear();
        Main_status = GameStatus{};
        Main_status.difficulty = DIFFICULTY_NORMAL;
        heapData = Memory_Alloc(12 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 12 << 20, 8192);
        Memory_SetGlobalHeap(heap);
        ASSERT_EQ(Module_SysInitialize(&Main_services), 0);
        for (ModuleInitFunc init : {List_SysInitialize, FileUtil_SysInitialize, Res_SysInitialize, Kbd_SysInitialize,
                                    Pcx_SysInitialize, Symbol_SysInitialize, Tokenize_SysInitialize,
                                    Item_SysInitialize, Texture_SysInitialize, Level_SysInitialize,
                                    Router_SysInitialize, Server_SysInitialize, DB_SysInitialize, MuScript_SysInitialize})
            ASSERT_TRUE(Main_StartModule(init)) << printed();
        Res_HookFileFunctions(&Main_services);
        Router_ResetSessionTable();
        saved.assign(Main_levelModules, Main_levelModules + MAIN_LEVEL_MODULES);
    }
    void TearDown() override
    {
        // After StartPlay: play stops, and the clock is the real one again at the end.
        const bool played = playing;
        if (playing)
            StopPlay();
        if (archive)
            res_FileClose((dir + "mesarider.bmb").c_str());
        archive = nullptr;
        Main_UnloadLevel();
        std::copy(saved.begin(), saved.end(), Main_levelModules);
        Module_Shutdown(nullptr);
        Module_SysShutdown();
        Res_UnhookFileFunctions(&Main_services);
        Module_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Platform_SetProgram(nullptr, nullptr);
        if (played)
            OsClock_SetManual(0);
        testdir::Remove(dir);
    }

    // The demo archive (item files, costumes, sounds) copied into the
    // test's program directory and opened, its costumes readable; closed by
    // the fixture's TearDown.
    void OpenDemoArchive()
    {
        WriteAll(dir + "mesarider.bmb", ReadAll(std::string(MR_GAME_DIR) + "/mesarider.bmb"));
        archive = res_FileOpen((dir + "mesarider.bmb").c_str());
        ASSERT_NE(archive, nullptr);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    }

    // Play through the program's wiring: the platform clock set by hand
    // (100000 ms), the modules the level and the player need (Cmm, Task,
    // Physics, Collide, Sound, Player, Inv) and then the extra ones, started
    // by the shell; the world wired (with the gameplay's named logics when
    // asked) and the level mechanics started. The fixture's TearDown stops
    // play and gives the clock back.
    void StartPlay(const std::vector<ModuleInitFunc>& extra = {}, bool registerLogics = false)
    {
        playing = true;
        OsClock_SetManual(1);
        OsClock_SetTime(100000);
        for (ModuleInitFunc init : {Cmm_SysInitialize, Task_SysInitialize, Physics_SysInitialize,
                                    Collide_SysInitialize, Sound_SysInitialize, Player_SysInitialize,
                                    Inv_SysInitialize})
            ASSERT_TRUE(Main_StartModule(init)) << printed();
        for (ModuleInitFunc init : extra)
            ASSERT_TRUE(Main_StartModule(init)) << printed();
        Main_WireWorld();
        if (registerLogics)
            Main_RegisterLogics();
        ASSERT_EQ(Main_StartMechanics(), 0) << printed();
    }
    // Play with the weapons of the demo archive (opened here): the effects,
    // the shots and the weapons started after play's modules, then the extra
    // ones, and the gameplay's named logics registered.
    void StartArmedPlay(std::initializer_list<ModuleInitFunc> extra = {})
    {
        ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
        std::vector<ModuleInitFunc> modules = {Misc_SysInitialize, FX_SysInitialize, Shot_SysInitialize,
                                               Weapon_SysInitialize};
        modules.insert(modules.end(), extra);
        ASSERT_NO_FATAL_FAILURE(StartPlay(modules, true));
    }
    // The demo level loaded as the program loads it (for a game of this
    // type), the game started and the player spawned at `start` with its
    // actor: the player is Main_status.player.
    void StartLevel(const StartPosition& start, int32_t gameType = GAMETYPE_COMMANDLINE)
    {
        Main_status.gameType = gameType;
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        Main_status.gameFlags |= GAMEFLAG_LEVELLOADED;
        ASSERT_EQ(Main_StartGame(nullptr), 0);
        ASSERT_NE(Main_status.player, nullptr);
        Main_SpawnPlayer(&start);
        ASSERT_NE(Main_status.player->pActor, nullptr);
    }
    // The player's controls as the program reads them (after StartPlay):
    // the key table beside the program and the controls module started with
    // the default key bindings. Keys go down and up in the keyboard's default
    // context at the game clock's time, so a key pressed between two passes
    // is held for the whole of the next one.
    void StartControls()
    {
        WriteAll(dir + "keytable.lst", ReadAll(std::string(MR_GAME_DIR) + "/keytable.lst"));
        ASSERT_TRUE(Main_StartModule(Control_SysInitialize)) << printed();
    }
    void PressKey(uint32_t key) { Kbd_KeyEvent(key, Main_services.getTime()); }
    void LetGoKey(uint32_t key) { Kbd_KeyEvent(key | KBD_KEY_RELEASE, Main_services.getTime()); }
    // A key held down for one pass.
    void TapKey(uint32_t key)
    {
        PressKey(key);
        Pass();
        LetGoKey(key);
    }

    // The player and its level, the mechanics and the
    // wiring go (the fixture's TearDown does this after StartPlay).
    void StopPlay()
    {
        if (Main_status.player) {
            Main_UnloadLevel();
            Player_Free(Main_status.player);
            Main_status.player = nullptr;
        }
        Main_StopMechanics();
        Main_UnwireWorld();
        playing = false;
    }
    // One pass of the main loop's play state: the clock on by passMs,
    // messages, the frame's world step, the costumes' frames (when asked:
    // the frame's drawing advances them), the timed tasks and the object
    // database's queue.
    void Pass(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            OsClock_SetTime(OsClock_GetTime() + passMs);
            main_TickWorld();
            main_WorldStep(1);
            if (tickCostumes)
                Wax_Tick();
            Task_Process();
            Dbm_ProcessRequests();
        }
    }

    std::string dir;
    ResFile* archive = nullptr;   // the demo archive, when opened
    bool playing = false;         // StartPlay ran; StopPlay not yet
    uint32_t passMs = 50;         // game time of a pass
    bool tickCostumes = false;    // Pass advances the costumes' frames
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;
    std::vector<MainLevelModule> saved;
};

}  // namespace shelltest
