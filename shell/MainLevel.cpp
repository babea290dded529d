// The level load of the program: the content modules the level needs, its
// archive, the level and object files, palette 0 and colour map 0. The full
// load (load screen, INF, music, actors) grows here as those modules arrive.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "devices/DisplayPalette.h"
#include "engine/Slope.h"
#include "shell/Main.h"
#include "shell/MainScenery.h"
#include "shell/MainView.h"
#include "world/Symbol.h"

namespace {

bool main_contentStarted;
MHANDLE main_level;
intptr_t main_objects;
char main_levelBase[64];

bool main_StartContent(void)
{
    if (main_contentStarted)
        return true;
    for (ModuleInitFunc init : {Symbol_SysInitialize, Tokenize_SysInitialize, Item_SysInitialize,
                                Texture_SysInitialize, Level_SysInitialize})
        if (!Main_StartModule(init))
            return false;
    Res_RegisterType(ResType("ITEM"), Item_LoadItem);
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
    Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
    Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
    Level_hooks.setPaletteRange = [](const void* palette, int32_t first, int32_t count) {
        return Display_SetPaletteRangeEx(static_cast<const Palette*>(palette), first, first, count);
    };
    Level_hooks.difficulty = []() { return Main_status.difficulty ? Main_status.difficulty : 0x200000u; };
    Level_hooks.gameKind = []() { return Main_status.gameType; };
    Level_hooks.slopeFinish = Slope_FinishPlane;
    Level_hooks.setStartPosition = MainView_SetStart;
    if (MainScenery_Start())
        Level_hooks.createObject = MainScenery_CreateObject;
    main_contentStarted = true;
    return true;
}

}  // namespace

int Main_LoadLevel(const char* name, int withObjects)
{
    Main_UnloadLevel();
    MainView_StartEngine();
    if (!main_StartContent()) {
        Main_services.errorPrint("Main_LoadLevel: the content modules did not start\n");
        return 1;
    }
    Path_GetBaseName(name, main_levelBase, sizeof main_levelBase - 8);
    char file[80];
    snprintf(file, sizeof file, "%s.bmb", main_levelBase);
    Main_MountProgramArchive(file);
    Res_FreePurged();

    snprintf(file, sizeof file, "%s.lvt", main_levelBase);
    Main_services.statusPrint("Loading level file <%s>\n", file);
    main_level = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), file));
    if (!main_level) {
        Main_services.errorPrint("Main_LoadLevel: Failed to load level file <%s>.\n", file);
        return 1;
    }
    Res_SetFreeOnRelease(intptr_t(main_level), 1);
    Level_SetCurrent(main_level);
    auto* level = static_cast<Level*>(Main_services.handleLock(main_level));
    // The palettes: the depth map, then palette 0 and colour map 0.
    Texture_CreateDefaultDepthMap("defdmp.pcx");
    level->hDepthMap = Res_Alloc(ResType("DMPF"), "defdmp.pcx");
    const uint32_t checksum = level->lvtChecksum;
    char palette[LEVEL_NAME_SIZE];
    snprintf(palette, sizeof palette, "%s", level->paletteCount ? level->paletteNames[0] : "");
    level->paletteIndex = 0xff;
    Main_services.handleUnlock(main_level);
    if (Level_ChangePalette(main_level, 0, 1) == 0)
        Main_services.statusPrint("Main_LoadLevel: level palette <%s> set\n", palette);
    Level_ChangeCMap(main_level, 0);
    if (checksum != LEVEL_FIXED_CHECKSUM) {
        Main_services.errorPrint("Main_LoadLevel: level checksum %08X is not a valid level's\n", checksum);
        Main_UnloadLevel();
        return -12345;
    }
    int result = 0;
    if (withObjects) {
        snprintf(file, sizeof file, "%s.obt", main_levelBase);
        Main_services.statusPrint("Loading object file <%s>\n", file);
        main_objects = Res_Alloc(ResType("OBTF"), file);
        if (!main_objects) {
            Main_services.errorPrint("Main_LoadObjects: Failed to load level object data file <%s>\n", file);
            result = 1;
        }
    }
    Level_LoadAltColorMaps(main_level);
    MainView_UseLevel(main_level);
    return result;
}

void Main_UnloadLevel(void)
{
    MainScenery_Clear();
    MainView_ForgetLevel();
    if (main_objects) {
        Res_Free(main_objects);
        main_objects = 0;
    }
    if (main_level) {
        Level_SetCurrent(nullptr);
        Res_Free(intptr_t(main_level));
        main_level = nullptr;
        Res_PurgeAll();
    }
    if (main_levelBase[0]) {
        char file[80];
        snprintf(file, sizeof file, "%s.bmb", main_levelBase);
        Main_UnmountProgramArchive(file);
        main_levelBase[0] = 0;
    }
}
