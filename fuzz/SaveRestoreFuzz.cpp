// Restores saved games from random bytes over the demo level: whatever the
// file holds, a restore must fail or succeed without reading outside the
// stream, the level or its buffers, and the program must stay usable (the
// level loads again afterwards).
//
// The first input byte picks the mode: even, the rest of the input is the
// whole file; odd, a sound save made at start-up is damaged (a cut length,
// an offset, then the input's bytes written over it there), so that the
// fuzzer reaches the packed module sections quickly. SAVEFUZZ_SEEDS=DIR
// writes the sound save into DIR as a seed.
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
#include "core/FileUtil.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/MuScript.h"
#include "devices/Pcx.h"
#include "fuzz/FuzzServices.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "shell/Main.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"

namespace {

std::string fuzzDir;
std::string slot;
std::string goodSave;
std::vector<uint8_t> damaged;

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

bool Setup()
{
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    fuzzDir = std::string(cwd) + "/saverestore-fuzz-" + std::to_string(getpid()) + "/";
    OsDir_Make(fuzzDir.c_str());
    std::string archive = ReadAll(std::string(MR_GAME_DIR) + "/demo1.bmb");
    WriteAll(fuzzDir + "demo1.bmb", archive.data(), archive.size());
    Platform_SetProgram(nullptr, (fuzzDir + "mr").c_str());
    slot = fuzzDir + "fuzz.sav";

    // SAVEFUZZ_VERBOSE=1 shows what a restore said (to follow up a finding).
    if (!getenv("SAVEFUZZ_VERBOSE")) {
        FuzzServices_Fill(&Main_services);
    } else {
        Services_FillDefaults(&Main_services);
        Services_debugFlags |= DEBUGFLAG_LOG;
    }
    static void* heapData = Memory_Alloc(12 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 12 << 20, 8192));
    Module_SysInitialize(&Main_services);
    for (ModuleInitFunc init : {List_SysInitialize, FileUtil_SysInitialize, Res_SysInitialize, Kbd_SysInitialize,
                                Pcx_SysInitialize, Symbol_SysInitialize, Tokenize_SysInitialize, Item_SysInitialize,
                                Texture_SysInitialize, Level_SysInitialize, Router_SysInitialize,
                                Server_SysInitialize, DB_SysInitialize, MuScript_SysInitialize})
        if (!Main_StartModule(init))
            return false;
    Res_HookFileFunctions(&Main_services);
    Router_ResetSessionTable();
    if (Main_LoadLevel("demo1", 1) != 0)
        return false;
    // A sound save: actors in two sectors, statistics, a thumbnail.
    Level* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
    for (int i = 0; i < 3 && level->sectorCount > 1; ++i) {
        Sector* sector = &level->sectors[i % 2];
        Actor* a = Actor_NewWithNID(0);
        if (a)
            Actor_SetPosition(a, sector->vertices[0] + 1.0f, sector->floorHeight + 1.0f, sector->vertices[1] + 1.0f,
                              sector);
    }
    Main_services.handleUnlock(Main_GetLevel());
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
    // SAVEFUZZ_SEEDS=DIR writes the good save there as a first input.
    if (const char* seeds = getenv("SAVEFUZZ_SEEDS")) {
        std::string seed = std::string(1, '\0') + goodSave;
        WriteAll(std::string(seeds) + "/good-save", seed.data(), seed.size());
    }
    return !goodSave.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    if (!ready || size < 1)
        return 0;
    if (data[0] & 1) {
        if (size < 5)
            return 0;
        size_t cut = (size_t(data[1]) | size_t(data[2]) << 8) % (goodSave.size() + 1);
        size_t at = (size_t(data[3]) | size_t(data[4]) << 8) % (goodSave.size() + 1);
        damaged.assign(goodSave.begin(), goodSave.end());
        for (size_t i = 5; i < size && at < damaged.size(); ++i, ++at)
            damaged[at] = data[i];
        damaged.resize(cut ? cut : damaged.size());
        WriteAll(slot, damaged.data(), damaged.size());
    } else {
        WriteAll(slot, data + 1, size - 1);
    }
    Main_RestoreGame(slot.c_str());
    // The program goes on: the world runs, and the level loads again.
    if (Main_GetLevel())
        Actor_ProcessAll();
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
        Router_FreeMessage(h);
    // A failed restore may have taken any game words of the file (the game
    // then goes back to the menus, which start a new game from scratch).
    if (!Main_GetLevel()) {
        Main_status = GameStatus{};
        Main_status.difficulty = DIFFICULTY_NORMAL;
        if (Main_LoadLevel("demo1", 1) != 0)
            __builtin_trap();
    }
    return 0;
}
