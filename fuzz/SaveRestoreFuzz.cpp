// Restores saved games from random bytes through the program's own wiring:
// the shell's modules for a level and for play (the player, its inventory,
// the weapons, shots, effects and the game's objects) started and wired as
// the program wires them, the demo level loaded with its objects and the
// player spawned in it with a six-shooter. Whatever the file holds, a restore
// must fail or succeed without reading outside the stream, the level or its
// buffers, leave nothing pointing into what it threw away, and the game must
// play on (a restored game runs a few passes; a failed one leaves the next
// restore to start from the menus' state).
//
// The first input byte picks the mode: even, the rest of the input is the
// whole file; odd, a sound save made at start-up is damaged: two bytes give
// an offset into its module sections unpacked (so the fuzzer reaches every
// section's records, whatever the packing), the rest of the input is written
// there, and the sections are packed again. SAVEFUZZ_SEEDS=DIR writes the
// sound save into DIR as a seed; SAVEFUZZ_VERBOSE=1 shows what a restore said.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "content/Wax.h"
#include "core/FileUtil.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "core/Task.h"
#include "core/Tokenize.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/MuScript.h"
#include "devices/Pcx.h"
#include "devices/Sound.h"
#include "fuzz/FuzzServices.h"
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
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"
#include "tests/shell/SaveFile.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/DbmDispatch.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"

namespace {

std::string fuzzDir;
std::string slot;
std::string goodSave;
savefile::SaveFile goodParts;
const StartPosition start{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 45.0f, 0.0f};

std::string ReadAll(const std::string& path)
{
    std::string out;
    if (OsFile* f = OsFile_Open(path.c_str(), "rb")) {
        char buffer[4096];
        int32_t n;
        while ((n = OsFile_Read(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
        OsFile_Close(f);
    }
    return out;
}

void WriteAll(const std::string& path, const void* data, size_t size)
{
    if (OsFile* f = OsFile_Open(path.c_str(), "wb")) {
        OsFile_Write(f, data, int32_t(size));
        OsFile_Close(f);
    }
}

// One pass of play: the clock on, messages, the world's frame step, the
// costumes, the timed tasks and the object database's queue.
void Pass()
{
    OsClock_SetTime(OsClock_GetTime() + 50);
    main_TickWorld();
    main_WorldStep(1);
    Wax_Tick();
    Task_Process();
    Dbm_ProcessRequests();
}

bool Setup()
{
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    fuzzDir = std::string(cwd) + "/saverestore-fuzz-" + std::to_string(getpid()) + "/";
    OsDir_Make(fuzzDir.c_str());
    for (const char* archive : {"demo1.bmb", "mesarider.bmb"}) {
        std::string bytes = ReadAll(std::string(MR_GAME_DIR) + "/" + archive);
        WriteAll(fuzzDir + archive, bytes.data(), bytes.size());
    }
    Platform_SetProgram(nullptr, (fuzzDir + "mr").c_str());
    slot = fuzzDir + "fuzz.sav";

    if (!getenv("SAVEFUZZ_VERBOSE")) {
        FuzzServices_Fill(&Main_services);
    } else {
        Services_FillDefaults(&Main_services);
        Services_debugFlags |= DEBUGFLAG_LOG;
    }
    static void* heapData = Memory_Alloc(12 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 12 << 20, 8192));
    Module_SysInitialize(&Main_services);
    // The level's modules, then play's, in the program's order.
    for (ModuleInitFunc init : {List_SysInitialize, FileUtil_SysInitialize, Res_SysInitialize, Kbd_SysInitialize,
                                Pcx_SysInitialize, Symbol_SysInitialize, Tokenize_SysInitialize, Item_SysInitialize,
                                Texture_SysInitialize, Level_SysInitialize, Router_SysInitialize,
                                Server_SysInitialize, DB_SysInitialize, MuScript_SysInitialize, Cmm_SysInitialize,
                                Task_SysInitialize, Physics_SysInitialize, Collide_SysInitialize, Sound_SysInitialize,
                                Player_SysInitialize, Inv_SysInitialize, Misc_SysInitialize, FX_SysInitialize,
                                Shot_SysInitialize, Weapon_SysInitialize})
        if (!Main_StartModule(init))
            return false;
    Res_HookFileFunctions(&Main_services);
    Router_ResetSessionTable();
    if (!res_FileOpen((fuzzDir + "mesarider.bmb").c_str()))
        return false;
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    OsClock_SetManual(1);
    OsClock_SetTime(100000);
    Main_WireWorld();
    Main_RegisterLogics();
    if (Main_StartMechanics() != 0)
        return false;
    Weapon_UsePanelStandIn();

    // The game as a command-line level starts it: the player in the hall
    // with a six-shooter, a few passes played.
    Main_status.gameType = GAMETYPE_COMMANDLINE;
    Main_status.difficulty = DIFFICULTY_NORMAL;
    if (Main_LoadLevel("demo1", 1) != 0)
        return false;
    Main_status.gameFlags |= GAMEFLAG_LEVELLOADED;
    if (Main_StartGame(nullptr) != 0 || !Main_status.player)
        return false;
    Main_SpawnPlayer(&start);
    if (!Main_status.player->pActor || Player_PickupItem(Main_status.player, "ipistol", 0) < 1)
        return false;
    for (int i = 0; i < 4; ++i)
        Pass();
    Main_status.levelStats[STAT_KILLS] = 3;
    uint8_t pixels[16 * 12] = {};
    Bitmap thumbnail{};
    thumbnail.bits = pixels;
    thumbnail.width = 16;
    thumbnail.height = 12;
    thumbnail.bytesPerPixel = 1;
    if (Main_SaveGame(slot.c_str(), "fuzz", &thumbnail) != 0)
        return false;
    goodSave = ReadAll(slot);
    if (const char* seeds = getenv("SAVEFUZZ_SEEDS")) {
        std::string seed = std::string(1, '\0') + goodSave;
        WriteAll(std::string(seeds) + "/good-save", seed.data(), seed.size());
    }
    return savefile::Split(goodSave, &goodParts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    if (!ready)
        __builtin_trap();
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        if (size < 3)
            return 0;
        savefile::SaveFile damaged = goodParts;
        size_t at = (size_t(data[1]) | size_t(data[2]) << 8) % (damaged.plain.size() + 1);
        for (size_t i = 3; i < size && at < damaged.plain.size(); ++i, ++at)
            damaged.plain[at] = data[i];
        const std::string bytes = damaged.Join();
        WriteAll(slot, bytes.data(), bytes.size());
    } else {
        WriteAll(slot, data + 1, size - 1);
    }
    const int result = Main_RestoreGame(slot.c_str());
    // The restored game plays on (the sanitizers watch what a failed one left).
    if (result == 0 && Main_GetLevel() && Main_status.player && Main_status.player->pActor)
        for (int i = 0; i < 2; ++i)
            Pass();
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
        Router_FreeMessage(h);
    return 0;
}
