// Level load and unload (see MainLevel.h): the per-level module table, the
// level's archive and files, the checksum, the shade tables and the reload
// of a level's geometry for a restored game.
#include "shell/MainLevel.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "content/ContentName.h"
#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/MuScript.h"
#include "engine/Shade.h"
#include "engine/Slope.h"
#include "engine/View.h"
#include "game/Enemy.h"
#include "game/FX.h"
#include "game/Gen.h"
#include "game/Inv.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Node.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "devices/Sound.h"
#include "shell/MainDebug.h"
#include "shell/MainFade.h"
#include "shell/Cheats.h"
#include "shell/Main.h"
#include "shell/MainWireModules.h"
#include "shell/MainScenery.h"
#include "shell/MainView.h"
#include "shell/Platform.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/NetMsg.h"
#include "net/DeadReck.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"
#include "world/Wall.h"
#include "net/Net.h"

int Main_ScreenOpen(void);   // MainScreen.cpp

int32_t Main_firstSpawn[2];

// The nineteen per-level modules in opening order. An entry with no
// functions belongs to a module that is not built yet.
MainLevelModule Main_levelModules[MAIN_LEVEL_MODULES] = {
    {"Misc", Misc_SysOpen, Misc_SysClose},
    {"Router", Router_SysOpen, Router_SysClose},
    {"Server", Server_SysOpen, Server_SysClose},
    {"NetMsg", NetMsg_SysOpen, NetMsg_SysClose},
    {"Node", Node_SysOpen, Node_SysClose},
    {"Actor", Actor_SysOpen, Actor_SysClose},
    {"FX", FX_SysOpen, FX_SysClose},
    {"Logic", Logic_SysOpen, Logic_SysClose},
    {"Enemy", Enemy_SysOpen, Enemy_SysClose},
    {"Gen", Gen_SysOpen, Gen_SysClose},
    {"Elevator", nullptr, nullptr},
    {"Weapon", Weapon_SysOpen, Weapon_SysClose},
    {"Shot", Shot_SysOpen, Shot_SysClose},
    {"DB", DB_SysOpen, DB_SysClose},
    {"Trigger", nullptr, nullptr},
    {"Screen", Main_ScreenOpen, Screen_SysClose},
    {"Map", Map_SysOpen, Map_SysClose},
    {"MuScript", MuScript_SysOpen, MuScript_SysClose},
    {"DeadReck", DeadReck_SysOpen, DeadReck_SysClose},
};

namespace {

MHANDLE main_level;             // the "LVTF" resource, locked while loaded
Level* main_levelRecord;        // its record (the handle stays locked)
intptr_t main_objects;
intptr_t main_inf;
char main_levelBase[256];       // the archive mounted for the level ("" none)
char main_lastLevel[512];       // the level loaded last: a new one drops purged resources
// How many entries of the table are open (0 .. MAIN_LEVEL_MODULES).
int main_openCount;
char main_trackName[600];       // the resource tracking file while tracking, "" otherwise

ModuleServices* mainLevel_Services(void)
{
    return &Main_services;
}

// The object loader's hook: every object of the level file becomes an actor
// from its item file (the object's flag asks for a model tilted to the floor),
// turned as the file places it.
void mainLevel_CreateObject(const char* name, Sector* sector, float x, float y, float z, int flag, uint32_t objectId,
                            uint32_t, int16_t pitch, int16_t yaw, int16_t roll)
{
    const float pos[3] = {x, y, z};
    Actor* actor = Misc_CreateObject(name, sector, pos, flag ? MISC_MODE_3DO : MISC_MODE_SPRITE, objectId);
    if (!Actor_IsValid(actor))
        return;
    actor->pitch = uint16_t(pitch & 0x3FFF);
    actor->yaw = uint16_t(yaw & 0x3FFF);
    actor->roll = uint16_t(roll & 0x3FFF);
    // What a player can find of it counts among the level's objects.
    Inv_CountLevelObject(actor);
    Main_services.statusPrint("Main_CreateObject: <%s> is actor %u\n", name, actor->number);
}

}  // namespace

void Main_WireLevelContent(void)
{
    // The level module reloads a restored level through the shell.
    Level_restoreHooks.loadLevelForRestore = [](const char* name, int withPalettes) -> MHANDLE {
        return Main_LoadLevelForRestore(name, withPalettes) == 0 ? main_level : nullptr;
    };
    Level_restoreHooks.loadPalettes = [](MHANDLE) { return 0; };
    Level_restoreHooks.refreshLoadScreen = [](int32_t total, int32_t done) { Main_DrawLoadScreen(0, 0, total, done); };
    if (!Level_hooks.setPaletteRange)
        Level_hooks.setPaletteRange = [](const void* palette, int32_t first, int32_t count) {
            return Display_SetPaletteRangeEx(static_cast<const Palette*>(palette), first, first, count);
        };
    if (!Level_hooks.difficulty)
        Level_hooks.difficulty = []() { return Main_status.difficulty ? Main_status.difficulty : 0x200000u; };
    if (!Level_hooks.gameKind)
        Level_hooks.gameKind = []() { return Main_status.gameType; };
    if (!Level_hooks.slopeFinish)
        Level_hooks.slopeFinish = Slope_FinishPlane;
    if (!Level_hooks.setStartPosition)
        Level_hooks.setStartPosition = MainView_SetStart;
    if (!Level_hooks.loadProgress)
        Level_hooks.loadProgress = Main_AddLoadProgress;
    if (!Level_hooks.updateLoadScreen)
        Level_hooks.updateLoadScreen = Main_UpdateLoadScreen;
    // The level's objects come alive from their item files.
    if (!Level_hooks.createObject)
        Level_hooks.createObject = mainLevel_CreateObject;
    if (!Level_hooks.restoreObject)
        Level_hooks.restoreObject = [](const char* name, Sector* sector, float x, float y, float z) {
            Node_RestoreFromObject(name, sector, x, y, z);
        };
}

namespace {

// The content modules run and their resource types are registered, at every
// level: a module shut down since the last level (and the resource module's
// types with it) is started and registered again.
bool main_StartContent(void)
{
    Main_WireLevelContent();
    for (ModuleInitFunc init : {Symbol_SysInitialize, Tokenize_SysInitialize, Item_SysInitialize,
                                Texture_SysInitialize, Level_SysInitialize})
        if (!Main_EnsureModule(init))
            return false;
    Res_RegisterType(ResType("ITEM"), Item_LoadItem);
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
    Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
    Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
    // The sprite and model modules start with the content.
    MainScenery_Start();
    return true;
}

// The level's archive "<base>.bmb", mounted once per level.
void mainLevel_MountArchive(const char* base)
{
    if (main_levelBase[0] && strcmp(main_levelBase, base) == 0)
        return;
    if (main_levelBase[0]) {
        char old[300];
        snprintf(old, sizeof old, "%s.bmb", main_levelBase);
        Main_UnmountProgramArchive(old);
    }
    snprintf(main_levelBase, sizeof main_levelBase, "%s", base);
    char file[300];
    snprintf(file, sizeof file, "%s.bmb", base);
    Main_MountProgramArchive(file);
}

// A different level than the last one drops the resources kept for the old one.
void mainLevel_ForgetOldLevel(const char* name)
{
    if (strcmp(main_lastLevel, name) == 0)
        return;
    snprintf(main_lastLevel, sizeof main_lastLevel, "%.255s", name);
    Res_FreePurged();
}

// Loads the level file; on success the level is current, locked and handed
// to the world. palettes: its palettes and shade tables too. 0, or 1.
int mainLevel_LoadLvt(const char* file, int palettes)
{
    ModuleServices* phs = mainLevel_Services();
    phs->statusPrint("Loading level file <%s>\n", file);
    auto level = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), file));
    if (!level) {
        phs->errorPrint("Main_LoadLevel: Failed to load level file <%s>.\n", file);
        return 1;
    }
    Res_SetFreeOnRelease(intptr_t(level), 1);
    main_level = level;
    Level_SetCurrent(level);
    main_levelRecord = static_cast<Level*>(phs->handleLock(level));
    DB_SetLevel(main_levelRecord);
    if (palettes && Main_LoadPalettes(level) == 0)
        Main_BuildLevelShadeTables(level);
    // The replication marks start clear.
    for (int32_t i = 0; i < main_levelRecord->sectorCount; ++i) {
        Sector* sector = &main_levelRecord->sectors[i];
        sector->flags2 &= ~0xFu;
        for (int32_t w = 0; w < sector->wallCount; ++w)
            sector->walls[w].flags2 &= ~0x7u;
    }
    return 0;
}

void mainLevel_FreeFiles(void)
{
    // The level's sprite characters leave their sectors before the level goes.
    MainScenery_Clear();
    if (main_inf) {
        Res_Free(main_inf);
        main_inf = 0;
    }
    if (main_objects) {
        Res_Free(main_objects);
        main_objects = 0;
    }
    if (main_level) {
        MainView_ForgetLevel();
        DB_SetLevel(nullptr);
        Level_SetCurrent(nullptr);
        mainLevel_Services()->handleUnlock(main_level);
        Res_Free(intptr_t(main_level));
        main_level = nullptr;
        main_levelRecord = nullptr;
        Res_PurgeAll();
    }
}

constexpr uint32_t MAINLEVEL_HOST_CLIENT = 1;   // the host is client 1

void mainLevel_RequestHostObjects(void)
{
    const int32_t own = Router_GetOwnClientID();
    if (own <= 0)
        return;
    NetMessage* request = NetMsg_MakeDbmGeneric(MSG_ObjectRequest);
    if (!request)
        return;
    const NID object0 = NetMsg_MakeAddress(MSG_CLASS_DBM, uint32_t(own), 0);
    NetMsg_SetSource(request->bytes, object0);
    NetMsg_SetTarget(request->bytes, object0);
    NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, MAINLEVEL_HOST_CLIENT, 0), MSG_RELIABLE, request);
}

}  // namespace

bool Main_IsBareLevelName(const char* name)
{
    return Content_IsPlainName(name, 256);
}

MHANDLE Main_GetLevel(void)
{
    return main_level;
}

int Main_LevelModulesOpen(void)
{
    return main_openCount > 0 ? 1 : 0;
}

bool Main_StartLevelContent(void)
{
    return main_StartContent();
}

int Main_OpenLevelModules(void)
{
    ModuleServices* phs = mainLevel_Services();
    if (main_openCount)
        Main_CloseLevelModules();
    for (int i = 0; i < MAIN_LEVEL_MODULES; ++i) {
        const MainLevelModule& m = Main_levelModules[i];
        if (m.open && m.open() != 0) {
            phs->errorPrint("Main_LoadLevel: %s_SysOpen failed\n", m.name);
            Main_CloseLevelModules();
            return i + 1;
        }
        main_openCount = i + 1;
    }
    return 0;
}

void Main_CloseLevelModules(void)
{
    while (main_openCount > 0) {
        const MainLevelModule& m = Main_levelModules[--main_openCount];
        if (m.close && m.close() != 0)
            mainLevel_Services()->errorPrint("Main_UnloadLevel: %s_SysClose failed\n", m.name);
    }
}

int Main_LoadLevel(const char* name, int withObjects)
{
    ModuleServices* phs = mainLevel_Services();
    Main_UnloadLevel();
    if (!name || !*name)
        return 1;
    Display_SetColorizeLevel(0);
    Main_SetFadeLevel(0);
    MainView_StartEngine();
    if (!main_StartContent()) {
        phs->errorPrint("Main_LoadLevel: the content modules did not start\n");
        return 1;
    }
    char base[256];
    Path_GetBaseName(name, base, sizeof base);
    if (!Main_IsBareLevelName(base)) {
        phs->errorPrint("Main_LoadLevel: <%s> is not a level name\n", name);
        return 1;
    }
    // "track": the resources this level uses are written to
    // "<program directory><base>.trk" at unload.
    if (Main_optionFlags[OPTION_TRACK]) {
        const char* program = Platform_GetProgramPath();
        char directory[512];
        Path_GetDriveAndDirectory(program ? program : "", directory, sizeof directory);
        if (snprintf(main_trackName, sizeof main_trackName, "%s%s.trk", directory, base) < int(sizeof main_trackName))
            Res_TrackingOn();
        else
            main_trackName[0] = 0;
    }
    Main_ResetCheatState();
    GameStatus& g = Main_status;
    g.levelOutcome = g.outcomeDetail = 0;
    g.pushOrigin = 0;
    g.gameFlags &= ~GAMEFLAG_ITEMFLAGS;
    Main_firstSpawn[0] = Main_firstSpawn[1] = 1;
    Main_frameCount = 0;

    Main_OpenLoadScreen(withObjects ? 90 : 60);
    Main_UpdateLoadScreen(900, 0, 1, 0);
    int result = 0;
    if (Main_OpenLevelModules() != 0)
        result = MAIN_LEVEL_OPEN_FAILED;
    if (result == 0) {
        Network_ResetStats();
        std::memset(g.levelStats, 0, sizeof g.levelStats);
        if (Main_IsNetworkGame())
            g.difficulty = DIFFICULTY_NORMAL;
        // The player's auto-aim tolerances follow the difficulty.
        if (g.difficulty == DIFFICULTY_NOVICE)
            Player_SetAutoAimAngles(910, 455);
        else if (g.difficulty == DIFFICULTY_ADVANCED || g.difficulty == DIFFICULTY_EXPERT)
            Player_SetAutoAimAngles(227, 113);
        else
            Player_SetAutoAimAngles(455, 227);
        mainLevel_MountArchive(base);
        mainLevel_ForgetOldLevel(base);
        // A name with a directory (from the command line) reads the level
        // file from there; everything else goes by base name.
        char directory[512];
        Path_GetDriveAndDirectory(name, directory, sizeof directory);
        char file[800];
        snprintf(file, sizeof file, "%s%s.lvt", directory, base);
        result = mainLevel_LoadLvt(file, 1);
    }
    if (result == 0) {
        Kbd_ResetAll();
        const uint32_t checksum = main_levelRecord->lvtChecksum;
        const uint32_t netChecksum = checksum ^ main_levelRecord->itemChecksum;
        if (checksum != LEVEL_FIXED_CHECKSUM) {
            phs->errorPrint("Main_LoadLevel: level checksum %08X is not a valid level's\n", checksum);
            result = MAIN_LOAD_BADCHECKSUM;
        } else if (g.gameType == GAMETYPE_NETHOST && !Main_optionFlags[OPTION_NOCHECK]) {
            GameInfo* info = Server_GetGameInfo();
            info->checksumCopy = info->levelChecksum = netChecksum;
        } else if (g.gameType == GAMETYPE_NETCLIENT) {
            GameInfo* info = Server_GetGameInfo();
            if (info->levelChecksum && info->levelChecksum != netChecksum) {
                result = MAIN_LOAD_BADCHECKSUM;
                Cheats_WriteChecksumError();
            }
        }
    }
    if (result == 0 && withObjects) {
        char file[300];
        snprintf(file, sizeof file, "%s.obt", base);
        phs->statusPrint("Loading object file <%s>\n", file);
        main_objects = Res_Alloc(ResType("OBTF"), file);
        if (!main_objects) {
            phs->errorPrint("Main_LoadObjects: Failed to load level object data file <%s>\n", file);
            result = 1;
        } else {
            Res_SetFreeOnRelease(main_objects, 1);
            // Every object is placed: the nodes learn which others they see.
            Node_BuildVisibilityLists();
            Main_LoadInf(base);
        }
    }
    if (result == 0) {
        // The level's own music script plays while the level runs.
        if (main_levelRecord->music[0]) {
            main_levelRecord->hMusicScript = Res_Alloc(MUSCRIPT_RESOURCE_TYPE, main_levelRecord->music);
            if (main_levelRecord->hMusicScript) {
                MuScript_Start(reinterpret_cast<MHANDLE>(main_levelRecord->hMusicScript));
                phs->statusPrint("Main_LoadLevel: music script <%s> started\n", main_levelRecord->music);
            } else {
                phs->warningPrint("Main_LoadLevel: music script <%s> not loaded\n", main_levelRecord->music);
            }
        }
        // The other machines are asked for the actors they create.
        Router_RequestActorCreates();
    }
    Main_CloseLoadScreen();
    if (result == 0) {
        Misc_ClearScreens();
        // The load screen held the whole palette: the level's goes back.
        main_levelRecord->paletteIndex = 0xff;
        Level_ChangePalette(main_level, 0, 1);
        Level_LoadAltColorMaps(main_level);
        MainView_UseLevel(main_level);
        g.gameFlags |= GAMEFLAG_LEVELLOADED;
        // A client asks the host for all of the host's objects at once
        // (object 0 of its own client names the request).
        if (g.gameType == GAMETYPE_NETCLIENT && Router_IsSessionOpen())
            mainLevel_RequestHostObjects();
        Gen_RestartTimers();
    } else {
        // Nothing of a failed load stays: files, archive and per-level state.
        mainLevel_FreeFiles();
        Main_CloseLevelModules();
        if (main_levelBase[0]) {
            char file[300];
            snprintf(file, sizeof file, "%s.bmb", main_levelBase);
            Main_UnmountProgramArchive(file);
            main_levelBase[0] = 0;
        }
    }
    return result;
}

int Main_LoadInf(const char* name)
{
    ModuleServices* phs = mainLevel_Services();
    char base[256], file[300];
    Path_GetBaseName(name, base, sizeof base);
    snprintf(file, sizeof file, "%s.inf", base);
    phs->statusPrint("Loading inf file <%s>\n", file);
    if (main_inf)
        Res_Free(main_inf);
    main_inf = Res_Alloc(ResType("INFF"), file);
    if (!main_inf)
        phs->errorPrint("Main_LoadInf: Failed to load level INF file <%s>\n", file);
    else
        Res_SetFreeOnRelease(main_inf, 1);
    return 0;
}

void Main_UnloadLevel(void)
{
    GameStatus& g = Main_status;
    g.gameFlags &= ~GAMEFLAG_LEVELLOADED;
    if (PlayerRecord* player = g.player) {
        // A level whose items say so takes the whole inventory with it.
        if (g.gameFlags & GAMEFLAG_CLEARINVENTORY)
            Player_ClearInventory(player, 0);
        // The player leaves its actor, which goes with the level.
        if (player->pActor)
            Player_DetachActor(player);
        // Keys and puzzle pieces belong to the level they were found in.
        for (uint32_t itemClass : {INV_CLASS_KEY, INV_CLASS_PUZZ}) {
            while (const int32_t slot = Player_FindItemOfClass(player, itemClass, 1)) {
                char name[INV_NAME_SIZE] = "";
                if (InvItem* item = Inv_LockItem(player->slots[slot])) {
                    std::snprintf(name, sizeof name, "%s", item->name);
                    Inv_UnlockItem(player->slots[slot]);
                }
                if (Player_RemoveItem(player, player->slots[slot]) != 0)
                    break;
                Main_DevTrace("Inventory: %s of slot %d stays with the level\n", name, int(slot));
            }
        }
    }
    if (main_levelRecord) {
        if (g.gameType == GAMETYPE_NETHOST) {
            Server_RequestEndLevel();
            Server_ProcessRequests();
        }
        if (main_levelRecord->hMusicScript)
            MuScript_Stop(reinterpret_cast<MHANDLE>(main_levelRecord->hMusicScript));
    }
    Sound_StopAll();
    if (main_levelBase[0]) {
        char file[300];
        snprintf(file, sizeof file, "%s.bmb", main_levelBase);
        Main_UnmountProgramArchive(file);
        main_levelBase[0] = 0;
    }
    mainLevel_FreeFiles();
    Main_CloseLevelModules();
    Main_SetMenuDisplayMode();
    if (Main_optionFlags[OPTION_TRACK] && main_trackName[0]) {
        Res_TrackingOff(main_trackName);
        main_trackName[0] = 0;
    }
    // A code half typed in this level does not carry into the next.
    MainDebug_CloseCodeEntry();
    Cheats_StopCapture();
}

int Main_LoadLevelForRestore(const char* name, int withPalettes)
{
    if (!Main_IsBareLevelName(name)) {
        mainLevel_Services()->errorPrint("Main_LoadLevelForRestore: <%s> is not a level name\n", name ? name : "");
        return 1;
    }
    if (!main_StartContent())
        return 1;
    MainView_StartEngine();
    mainLevel_FreeFiles();
    mainLevel_MountArchive(name);
    mainLevel_ForgetOldLevel(name);
    char file[300];
    snprintf(file, sizeof file, "%s.lvt", name);
    if (mainLevel_LoadLvt(file, withPalettes) != 0)
        return 1;
    // The saved game brings the actors back; the point sounds and the nodes
    // come from the object file, as when the level was first loaded (in the
    // same order: the enemies' saved node numbers name them again).
    snprintf(file, sizeof file, "%s.obt", name);
    Level_LoadObjectsForRestore(file);
    Node_BuildVisibilityLists();
    Kbd_ResetAll();
    Level_LoadAltColorMaps(main_level);
    MainView_UseLevel(main_level);
    return 0;
}

int Main_BuildLevelShadeTables(MHANDLE h)
{
    ModuleServices* phs = mainLevel_Services();
    if (!h)
        return 1;
    auto* level = static_cast<Level*>(phs->handleLock(h));
    int result = 1;
    if (level->hPalette) {
        result = 0;
        auto palette = reinterpret_cast<MHANDLE>(level->hPalette);
        const auto* colours = static_cast<const Palette*>(phs->handleLock(palette));
        for (int32_t v = 0; g_world && v < g_world->viewCount; ++v) {
            View* view = g_world->views[v];
            if (!view)
                continue;
            for (int32_t slot = 1; slot <= 15; ++slot) {
                const LevelShade& shade = level->shades[slot];
                switch (shade.type) {
                case 0:
                    break;
                case 1:
                    View_BuildShadeTableScale(view, colours, slot, shade.colour, shade.percent);
                    break;
                case 2:
                    View_BuildShadeTable(view, colours, slot, shade.colour, shade.percent);
                    break;
                case 3:
                    View_BuildShadeTableBlend(view, colours, slot, shade.colour, shade.percent);
                    break;
                default:
                    if (v == 0)
                        phs->errorPrint("Main_BuildLevelShadeTables:  invalid shade type in slot %i\n", int(slot));
                    break;
                }
            }
        }
        phs->handleUnlock(palette);
    }
    phs->handleUnlock(h);
    return result;
}
