// One run of the game between the start-up and the program's end: the
// remaining modules, the sound and music drivers, the system palette, the
// sound list, the game item file, the opening movies and the main loop.
#include <cstdio>
#include <cstring>

#include "content/Atx.h"
#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "game/MoviePlay.h"
#include "core/Res.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Movie.h"
#include "devices/MuScript.h"
#include "devices/Music.h"
#include "devices/Pcx.h"
#include "devices/Sound.h"
#include "platform/OsClock.h"
#include "shell/Main.h"
#include "shell/MainWireCheck.h"
#include "shell/MainWireModules.h"
#include "shell/MainScenery.h"
#include "shell/Rcp.h"
#include "shell/MainDisplay.h"
#include "shell/MainFade.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "shell/MainLoopPrivate.h"
#include "shell/MainPresent.h"
#include "shell/MainSound.h"
#include "shell/Platform.h"
#include "world/PhysTune.h"
#include "game/Misc.h"
#include "net/DeadReck.h"

namespace {

enum : int32_t { MAIN_SOUNDLIST_MAX = 4096, MAIN_ITEM_NAME = 64, MAIN_NAMED_ITEMS = 9 };
// The game's own item file. Resource names keep to 8.3, so the game's name
// is cut to eight characters.
constexpr char MAIN_GAME_ITEMS[] = "mesaride.itm";

intptr_t* main_soundList;   // registered sounds ("WAVD" resources), 0 entries empty
int32_t main_soundCount;
char* main_weaponNames[MAIN_NAMED_ITEMS + 1];
char* main_ammoNames[MAIN_NAMED_ITEMS + 1];

void main_FreeSoundList(void)
{
    if (main_soundList)
        Main_services.memFree(main_soundList);
    main_soundList = nullptr;
    main_soundCount = 0;
}

// "sounds.lst": "NUM SOUNDS: n" gives a list of n entries; "index letter
// file" registers the sound at the letter's priority (H 107, M 64, else 1).
void main_ReadSoundList(void)
{
    MFILE file = Main_services.fileOpen("sounds.lst", "r");
    if (!file)
        return;
    char line[1025];
    while (Main_services.fileGets(file, line, sizeof line)) {
        int count = 0;
        if (sscanf(line, "NUM SOUNDS: %d", &count) == 1) {
            main_FreeSoundList();
            if (count <= 0 || count > MAIN_SOUNDLIST_MAX)
                continue;
            main_soundList = static_cast<intptr_t*>(Main_services.memAlloc(sizeof(intptr_t) * size_t(count)));
            if (main_soundList) {
                memset(main_soundList, 0, sizeof(intptr_t) * size_t(count));
                main_soundCount = count;
            }
            continue;
        }
        int index = -1;
        char letter = 0;
        char name[256];
        if (sscanf(line, "%d %c %255s", &index, &letter, name) != 3)
            continue;
        if (!main_soundList || index < 0 || index >= main_soundCount)
            continue;
        const int32_t priority = letter == 'H' ? 107 : letter == 'M' ? 64 : 1;
        main_soundList[index] = reinterpret_cast<intptr_t>(Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, priority));
    }
    Main_services.fileClose(file);
}

void main_FreeItemNames(void)
{
    for (int n = 0; n <= MAIN_NAMED_ITEMS; ++n) {
        if (main_weaponNames[n])
            Main_services.memFree(main_weaponNames[n]);
        if (main_ammoNames[n])
            Main_services.memFree(main_ammoNames[n]);
        main_weaponNames[n] = main_ammoNames[n] = nullptr;
    }
}

char* main_CopyName(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(Main_services.memAlloc(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

// The game item file MAIN_GAME_ITEMS: default pickup sound, gore, the
// weapon and ammunition names, and the opening movies.
void main_ReadGameItems(void)
{
    if (Main_services.fileSize(MAIN_GAME_ITEMS) < 0)
        return;
    MHANDLE item = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), MAIN_GAME_ITEMS));
    if (!item)
        return;
    char text[MAIN_ITEM_NAME + 5];
    if (Item_GetDataStr(item, "DEFSND_PICKUP", text, MAIN_ITEM_NAME + 1) == 0) {
        strcat(text, ".wav");
        Atx_SetDefaultPickupSound(text);
    }
    int32_t value = 0;
    if (Item_GetDataInt(item, "GORE_SWITCH", &value) == 0 && value)
        Main_status.gameFlags2 |= GAMEFLAG2_GORESWITCH;
    else
        Main_status.gameFlags2 &= ~GAMEFLAG2_GORESWITCH;
    value = 0;
    if (Item_GetDataInt(item, "GORE_DEF", &value) == 0 && value)
        Main_status.gameFlags2 |= GAMEFLAG2_GOREDEFAULT;
    else
        Main_status.gameFlags2 &= ~GAMEFLAG2_GOREDEFAULT;
    char blood[5];
    snprintf(blood, sizeof blood, "%s", (Main_status.gameFlags2 & GAMEFLAG2_GOREDEFAULT) ? "19" : "17");
    Platform_GetUserPreference(nullptr, nullptr, "Internal Backswitching", blood, sizeof blood);
    blood[sizeof blood - 1] = 0;
    Platform_SetUserPreference(nullptr, nullptr, "Internal Backswitching", blood);
    if (strcmp(blood, "19") == 0)
        Main_status.gameFlags2 &= ~GAMEFLAG2_NOBLOOD;
    else
        Main_status.gameFlags2 |= GAMEFLAG2_NOBLOOD;
    main_FreeItemNames();
    for (int n = 1; n <= MAIN_NAMED_ITEMS; ++n) {
        char key[16];
        snprintf(key, sizeof key, "WEAPON_%d", n);
        if (Item_GetDataStr(item, key, text, MAIN_ITEM_NAME + 1) == 0)
            main_weaponNames[n] = main_CopyName(text);
        snprintf(key, sizeof key, "AMMO_%d", n);
        if (Item_GetDataStr(item, key, text, MAIN_ITEM_NAME + 1) == 0)
            main_ammoNames[n] = main_CopyName(text);
    }
    const int mode = Rcp_GetModuleMode();
    if (mode != 2 && !Main_optionFlags[OPTION_LEVEL] && !Main_optionFlags[OPTION_BATCH] &&
        !Main_optionFlags[OPTION_HOST] && !Main_optionFlags[OPTION_JOIN]) {
        for (const char* key : {"PREOPEN", "OPEN1"}) {
            char movie[MAIN_ITEM_NAME + 1];
            if (Item_GetDataStr(item, key, movie, sizeof movie) == 0 && movie[0])
                Main_PlayMovie(movie, MovieOpen_AutoZoom);
        }
    }
    Res_Free(reinterpret_cast<intptr_t>(item));
}

// The system palette "syspal.pcx", all 256 colours, when it is there.
void main_LoadSystemPalette(void)
{
    if (Main_services.fileSize("syspal.pcx") < 0)
        return;
    const intptr_t palette = Res_Alloc(ResType("PCXP"), "syspal.pcx");
    if (!palette)
        return;
    MHANDLE handle = reinterpret_cast<MHANDLE>(palette);
    if (auto* colours = static_cast<Palette*>(Main_services.handleLock(handle))) {
        Display_SetPaletteRange(colours, 0, 256);
        Main_services.handleUnlock(handle);
    }
    Res_Free(palette);
}

}  // namespace

void Main_RegisterResourceTypes(void)
{
    Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
    Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
    Res_RegisterType(ResType("ITEM"), Item_LoadItem);
    Res_RegisterType(PHYSICS_RES_TYPE, physics_LoadPhysics);
    Res_RegisterType(MUSCRIPT_RESOURCE_TYPE, MuScript_LoadResource);
    // Wave sounds: read by the Sound module's reader, purged to the virtual heap.
    Res_RegisterType(SOUND_RESOURCE_TYPE, Misc_WaveResourceHandler);
    Res_RegisterType(RCP_RESOURCE_TYPE, Rcp_ResourceHandler);
    // Sprite costumes and models have their handlers before anything asks for
    // one: a costume loaded without its handler would stay raw file bytes.
    MainScenery_Start();
}

const char* Main_GetWeaponName(int n)
{
    return n >= 1 && n <= MAIN_NAMED_ITEMS ? main_weaponNames[n] : nullptr;
}

const char* Main_GetAmmoName(int n)
{
    return n >= 1 && n <= MAIN_NAMED_ITEMS ? main_ammoNames[n] : nullptr;
}

intptr_t Main_GetListedSound(int32_t index)
{
    return main_soundList && index >= 0 && index < main_soundCount ? main_soundList[index] : 0;
}

int32_t Main_GetListedSoundCount(void)
{
    return main_soundCount;
}

int main_RunSession(void)
{
    // The program's wiring (Main_WireWorld, at start-up) is done. In developer
    // mode every slot that the start-up changed after it is named (the links
    // made later on purpose, Main_WireWorld says which); then it is noted
    // again, and each level load checks that no module changed it.
    if (Main_optionFlags[OPTION_DEV]) {
        Main_CheckWiringKept("the start-up");
        Main_NoteWiring();
    }
    // Everything still waiting starts in table order.
    if (Module_Startup(nullptr) != 0) {
        Main_services.errorPrint("main_RunSession: the modules did not start\n");
        return 0;
    }
    Main_StartMechanics();
    MainSound_Start();
    Main_SetViewBox(Main_viewBoxIndex);
    Main_SetMenuDisplayMode();
    main_LoadSystemPalette();
    for (const char* name : {"BORDER.PCX", "MAPBACK.PCX"}) {
        if (Main_services.fileSize(name) < 0)
            continue;   // a missing texture leaves the screen without one
        const intptr_t texture = Res_Alloc(ResType("TXTM"), name);
        if (!texture)
            continue;
        if (name[0] == 'B')
            Screen_SetBorderTexture(texture);
        else
            Map_SetBackgroundTexture(texture);
    }
    Main_RegisterLogics();
    DeadReck_RegisterSymbols();
    if (Main_optionFlags[OPTION_RCP]) {
        Main_status.recipe = Res_Alloc(RCP_RESOURCE_TYPE, Main_args.recipeName);
        if (Main_status.recipe) {
            Main_status.prevScenarioState = Main_status.scenarioState;
            Main_status.scenarioState = SCENARIO_NEXTCOMMAND;
        }
    }
    main_ReadSoundList();
    MainFade_Start();
    Main_runActive = 1;
    // Developer mode names every hook slot the start-up left empty.
    if (Main_optionFlags[OPTION_DEV]) {
        Main_LogEmptySlots();
        Main_LogFreeCallbacks();
    }

    if (Main_optionFlags[OPTION_VIDEO]) {
        // The user named this file: it may lie outside the game's folders.
        Main_PlayMovie(Main_args.movieName, MovieOpen_AutoZoom | MOVIE_FLAG_ANY_PATH);
    } else {
        main_ReadGameItems();
        main_CoreLoop();
        // A run that ends inside the lobby or the pick screen closes them
        // before the end movie takes the movie driver.
        Main_CloseFrontEndScreens();
        Main_SetMenuDisplayMode();
        Misc_PlayEndMovie();
    }

    Main_runActive = 0;
    mainLoop_UnloadLevel();
    Main_StopMechanics();
    MainFade_Stop();
    main_FreeSoundList();
    main_FreeItemNames();
    MainSound_Stop();
    Main_StopDevices();
    // The console goes back to the terminal before the modules shut down.
    MainDisplay_RemoveConsole();
    if (Main_scopeBuffer)
        Main_services.memFree(Main_scopeBuffer);
    Main_scopeBuffer = nullptr;
    Main_scopeBufferBytes = 0;
    // The front end's screens close while the interface still runs.
    Main_CloseFrontEndScreens();
    Module_Shutdown(nullptr);
    return 0;
}
