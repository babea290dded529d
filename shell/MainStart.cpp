// The program entry's start-up steps: the first modules, the switch of the
// file entries to the resource layer, the mounting of the game's data, the
// log and console, and the device modules the frame needs.
#include <cstdio>
#include <cstring>

#include "core/FileUtil.h"
#include "core/List.h"
#include "core/Module.h"
#include "core/Res.h"
#include "core/Task.h"
#include "core/Term.h"
#include "devices/Config.h"
#include "devices/Control.h"
#include "devices/Movie.h"
#include "devices/DLL.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "content/Wax.h"
#include "core/MemVirt.h"
#include "core/Tokenize.h"
#include "devices/Display.h"
#include "devices/Drivers.h"
#include "devices/Music.h"
#include "devices/MuScript.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "engine/Obj3DO.h"
#include "engine/Slope.h"
#include "engine/Tarn.h"
#include "game/FX.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Node.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "net/DeadReck.h"
#include "net/Net.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Server.h"
#include "world/Symbol.h"
#include "game/Enemy.h"
#include "game/Gen.h"
#include "game/Logic.h"
#include "shell/Main.h"
#include "ui/IFace.h"
#include "ui/Screen.h"
#include "ui/Info.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"

namespace {

// The game's archives in mounting order; the patch archives follow them.
const char* const main_archives[] = {
    "mesarider.bmb", "mrtex.bmb", "mrsfx.bmb", "mrobj.bmb", "mrgeo.bmb", "mrweap.bmb", "mrtaunt.bmb",
};
const char main_patchArchive[] = "mrpatch%c.bmb";
const char main_currentDirectory[] = ".\\";
const char main_dataFolder[] = "mesarider\\";

int32_t main_mountedDisc = -1;
// The debug recipe mounted with the disc, 0 none.
intptr_t main_debugRecipe;
const char main_debugRecipeName[] = "mrdebug.rcp";
char main_dataRoot[520];

const char* main_ProgramDirectory(char* buffer, size_t size)
{
    const char* path = Platform_GetProgramPath();
    snprintf(buffer, size, "%s", path ? path : "");
    // Cut after the last separator: the directory keeps its trailing one.
    char* cut = buffer;
    for (char* p = buffer; *p; ++p)
        if (*p == '\\' || *p == '/')
            cut = p + 1;
    *cut = 0;
    return buffer;
}

// Mounts an archive of the program directory when it is there; a missing
// archive is skipped without a message.
void main_Mount(const char* path, bool log = true)
{
    if (res_FileOpen(path) && log)
        Main_services.statusPrint("Main_OpenResources: mounted <%s>\n", path);
}

void main_MountArchive(const char* directory, const char* name, bool log = true)
{
    char path[600];
    if (snprintf(path, sizeof path, "%s%s", directory, name) >= int(sizeof path))
        return;
    if (Main_services.fileSize(path) < 0)
        return;
    main_Mount(path, log);
}

// Unmounts what is mounted under directory + name; nothing when nothing is.
void main_Unmount(const char* directory, const char* name)
{
    char path[600];
    snprintf(path, sizeof path, "%s%s", directory, name);
    for (ResFile* file = Res_FirstFile(); file; file = file->next)
        if (strcmp(file->name, path) == 0) {
            res_FileClose(path);
            return;
        }
}

// Whether the program's folder is among the resource module's mounts.
bool main_ProgramFolderMounted(void)
{
    char programDirectory[300];
    main_ProgramDirectory(programDirectory, sizeof programDirectory);
    for (ResFile* file = Res_FirstFile(); file; file = file->next)
        if (strcmp(file->name, programDirectory) == 0)
            return true;
    return false;
}

void main_PauseControls(void)
{
    Control_PauseDrivers();
}

void main_ResumeControls(void)
{
    Control_ResumeDrivers();
}

int main_InputDriversDisabled(void)
{
    return Main_optionFlags[OPTION_DISEXT] ? 1 : 0;
}

// The console functions that run an input driver's configuration dialog.
struct MainConfigCommand {
    const char* token;
    void (*run)(void);
};
const MainConfigCommand main_configCommands[] = {
    {"ConfigureJoystick", [] { Config_ConfigureDriver("Controls", "Joystick"); }},
    {"ConfigureMouse", [] { Config_ConfigureDriver("Controls", "Mouse"); }},
    {"ConfigureKeyboard", [] { Config_ConfigureDriver("Controls", "Keyboard"); }},
};

}  // namespace

// The two module tables, in the order of initialisation, registration,
// start-up and every registry pass. Modules that are not built into the
// program have no entry; each takes its place here when it comes.
MainModuleEntry Main_firstTable[] = {
    {List_SysInitialize, nullptr},
    {FileUtil_SysInitialize, nullptr},
    {Res_SysInitialize, nullptr},
    {Kbd_SysInitialize, nullptr},
    {Platform_SysInitialize, nullptr},
    {Text_SysInitialize, nullptr},
    {Term_SysInitialize, nullptr},
    {DLL_SysInitialize, nullptr},
    {Drivers_SysInitialize, nullptr},
    {nullptr, nullptr},
};

MainModuleEntry Main_secondTable[] = {
    {Display_SysInitialize, nullptr},
    {Sound_SysInitialize, nullptr},
    {Music_SysInitialize, nullptr},
    {Movie_SysInitialize, nullptr},
    {MemVirt_SysInitialize, nullptr},
    {Cmm_SysInitialize, nullptr},
    {Symbol_SysInitialize, nullptr},
    {Graph_SysInitialize, nullptr},
    {Pcx_SysInitialize, nullptr},
    {Wav_SysInitialize, nullptr},
    // Costumes and models come before the modules that hold instances of
    // them (the interface's pointer, the status display): those shut down first.
    {Wax_SysInitialize, nullptr},
    {Obj3DO_SysInitialize, nullptr},
    {Info_SysInitialize, nullptr},
    {Player_SysInitialize, nullptr},
    {Tarn_SysInitialize, nullptr},
    {Rcp_SysInitialize, nullptr},
    {Item_SysInitialize, nullptr},
    {Texture_SysInitialize, nullptr},   // the textures of the level content, with the items
    // Network
    {Network_SysInitialize, nullptr},
    {Physics_SysInitialize, nullptr},
    {Router_SysInitialize, nullptr},
    {Collide_SysInitialize, nullptr},
    {IFace_SysInitialize, nullptr},
    {Enemy_SysInitialize, nullptr},
    {Shot_SysInitialize, nullptr},
    // Inf
    {Control_SysInitialize, nullptr},
    {Inv_SysInitialize, nullptr},
    {Weapon_SysInitialize, nullptr},
    {DeadReck_SysInitialize, nullptr},
    {Screen_SysInitialize, nullptr},
    {Server_SysInitialize, nullptr},
    {Slope_SysInitialize, nullptr},
    {Config_SysInitialize, nullptr},
    {Misc_SysInitialize, nullptr},   // objects, corpses, game sounds
    {FX_SysInitialize, nullptr},     // effects and mine cars
    {NetMsg_SysInitialize, nullptr},
    {MuScript_SysInitialize, nullptr},
    {Tokenize_SysInitialize, nullptr},
    // Rcp
    {Level_SysInitialize, nullptr},
    {Task_SysInitialize, nullptr},
    {Gen_SysInitialize, nullptr},
    {DB_SysInitialize, nullptr},   // with its sub-modules Wall, Sector, Actor and Dbm
    // Elevator, Trigger, Atx
    {Logic_SysInitialize, nullptr},
    {Node_SysInitialize, nullptr},   // after the logics: "Node_New" is theirs when they have it
    {nullptr, nullptr},
};

namespace {

// Initialises and registers every entry of a table until one fails; the
// entries after a failure stay without a handle. 0, or 1 after a failure.
int main_InitializeTable(MainModuleEntry* table)
{
    for (MainModuleEntry* entry = table; entry->initialize; ++entry) {
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        if (entry->initialize(&Main_services, &desc) != 0)
            return 1;
        entry->handle = Module_Register(&desc);
    }
    return 0;
}

MainModuleEntry* main_FindEntry(ModuleInitFunc initialize)
{
    for (MainModuleEntry* table : {Main_firstTable, Main_secondTable})
        for (MainModuleEntry* entry = table; entry->initialize; ++entry)
            if (entry->initialize == initialize)
                return entry;
    return nullptr;
}

}  // namespace

void Main_InitializeTables(void)
{
    main_InitializeTable(Main_firstTable);
    main_InitializeTable(Main_secondTable);
}

int Main_StartFirstTable(void)
{
    for (MainModuleEntry* entry = Main_firstTable; entry->initialize; ++entry)
        if (entry->handle && Module_Startup(entry->handle) != 0)
            return 1;
    return 0;
}

void Main_ClearTables(void)
{
    for (MainModuleEntry* table : {Main_firstTable, Main_secondTable})
        for (MainModuleEntry* entry = table; entry->initialize; ++entry)
            entry->handle = nullptr;
}

int Main_StartTableModule(ModuleInitFunc initialize)
{
    MainModuleEntry* entry = main_FindEntry(initialize);
    if (!entry || !entry->handle)
        return 1;
    return Module_Startup(entry->handle);
}

bool Main_StartModule(ModuleInitFunc initialize)
{
    // A module of the tables starts through its entry; one outside them (or
    // before the tables were initialised) is brought up on its own.
    if (MainModuleEntry* entry = main_FindEntry(initialize); entry && entry->handle)
        return Module_Startup(entry->handle) == 0;
    if (MODULE module = Module_FindByInit(initialize))
        return Module_Startup(module) == 0;
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    if (initialize(&Main_services, &desc) != 0)
        return false;
    MODULE module = Module_Register(&desc);
    return module && Module_Startup(module) == 0;
}

bool Main_EnsureModule(ModuleInitFunc initialize)
{
    if (MODULE module = Module_FindByInit(initialize); module && Module_GetFlags(module, MODULE_STARTED))
        return true;
    return Main_StartModule(initialize);
}

bool Main_StartFirstModules(void)
{
    for (MainModuleEntry* entry = Main_firstTable; entry->initialize; ++entry)
        if (!Main_StartModule(entry->initialize))
            return false;
    return Main_StartModule(Task_SysInitialize);
}

void Main_HookResources(void)
{
    Res_HookFileFunctions(&Main_services);
}

void Main_CloseResources(void)
{
    if (main_mountedDisc < 0)
        return;
    if (main_debugRecipe) {
        Rcp_UnmountPathList(Rcp_GetPathList(reinterpret_cast<MHANDLE>(main_debugRecipe)));
        Res_Free(main_debugRecipe);
        main_debugRecipe = 0;
    }
    char programDirectory[300];
    main_ProgramDirectory(programDirectory, sizeof programDirectory);
    for (char n = '1'; n <= '9'; ++n) {
        char name[32];
        snprintf(name, sizeof name, main_patchArchive, n);
        main_Unmount(programDirectory, name);
    }
    for (const char* name : main_archives)
        main_Unmount(programDirectory, name);
    main_Unmount(programDirectory, "");
    main_Unmount(main_currentDirectory, "");
    main_Unmount(main_dataRoot, "");
    main_mountedDisc = -1;
}

int Main_OpenResources(int32_t disc)
{
    // The mounts go with the resource module: a disc counts as mounted only
    // while the program's folder is still mounted (a restarted module has
    // none, whatever disc the run before mounted).
    if (disc == main_mountedDisc && main_ProgramFolderMounted())
        return 1;
    Main_CloseResources();
    char programDirectory[300];
    main_ProgramDirectory(programDirectory, sizeof programDirectory);
    // Every disc's data lies in the folder "mesarider" beside the program.
    snprintf(main_dataRoot, sizeof main_dataRoot, "%s%s", programDirectory, main_dataFolder);

    // A directory without files is not mounted (and says nothing).
    main_Mount(main_dataRoot);
    main_Mount(programDirectory);
    main_Mount(main_currentDirectory);
    for (const char* name : main_archives)
        main_MountArchive(programDirectory, name);
    for (char n = '1'; n <= '9'; ++n) {
        char name[32];
        snprintf(name, sizeof name, main_patchArchive, n);
        main_MountArchive(programDirectory, name);
    }
    Res_MoveFileToFront(programDirectory);
    Res_MoveFileToFront(main_currentDirectory);
    // The debug recipe adds its directories and archives (and those of the
    // machine preferences "MrPath" and "MrDebugPath").
    if (Main_services.fileSize(main_debugRecipeName) >= 0) {
        main_debugRecipe = Res_Alloc(RCP_RESOURCE_TYPE, main_debugRecipeName);
        if (main_debugRecipe) {
            MHANDLE recipe = reinterpret_cast<MHANDLE>(main_debugRecipe);
            Rcp_AddRegistryPaths(recipe);
            Rcp_MountPathList(Rcp_GetPathList(recipe));
        }
    }
    // Loose files of the program and the current directory come before the
    // archives and the recipe's paths.
    Res_MoveFileToFront(programDirectory);
    Res_MoveFileToFront(main_currentDirectory);
    main_mountedDisc = disc;
    return 1;
}

void Main_OpenDebugOutput(int consoleWanted)
{
    const char* logName = (Services_debugFlags & DEBUGFLAG_LOGFILE) ? Main_args.logFileName : nullptr;
    if ((Services_debugFlags & DEBUGFLAG_LOG) && consoleWanted &&
        !(Services_debugFlags & TERM_DEBUGFLAG_CONSOLEOPEN)) {
        TermRect rect = MainDisplay_VisibleRect();
        if (Term_Open(logName, 1, &rect) == 0)
            Services_debugFlags |= TERM_DEBUGFLAG_CONSOLEOPEN;
        else
            Services_debugFlags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
        return;
    }
    Term_Open(logName, 0, nullptr);
    Services_debugFlags &= ~TERM_DEBUGFLAG_CONSOLEOPEN;
}

void Main_WireDevices(void)
{
    ControlHost host{};
    host.debugText = Platform_DebugHook;
    host.getProgramPath = Platform_GetProgramPath;
    host.inputDriversDisabled = main_InputDriversDisabled;
    Control_SetHost(&host);
    ConfigHost config{};
    config.startTimer = Platform_StartTimer;
    config.stopTimer = Platform_StopTimer;
    config.getMainWindow = Platform_GetMainWindow;
    config.processMessages = [] { Platform_ProcessMessages(); };
    config.focusDisplayWindow = Platform_FocusDisplayWindow;
    config.serviceFrame = Main_ServiceFrame;
    Config_SetHost(&config);
    MainDisplay_SetControlLinks(main_PauseControls, main_ResumeControls);
}

void Main_UnwireDevices(void)
{
    Control_SetHost(nullptr);
    Config_SetHost(nullptr);
    MainDisplay_SetControlLinks(nullptr, nullptr);
}

bool Main_StartDevices(void)
{
    if (!Main_StartModule(Graph_SysInitialize) || !Main_StartModule(Pcx_SysInitialize) ||
        !Main_StartModule(Control_SysInitialize) || !Main_StartModule(Config_SysInitialize))
        return false;
    // Console functions that open the input drivers' own dialogs (the
    // options screen's buttons do the same).
    for (const MainConfigCommand& c : main_configCommands)
        Term_AddToken(c.token, TERM_TOKEN_FUNCTION, 0, reinterpret_cast<void*>(c.run), 0, 0);
    // Movies: the driver list is read now, a driver is bound only while a movie plays.
    if (!Main_StartModule(Movie_SysInitialize))
        return false;
    return true;
}

void Main_FillPlatformControlHooks(PlatformHooks* hooks)
{
    hooks->controlPauseDrivers = main_PauseControls;
    hooks->controlResumeDrivers = main_ResumeControls;
}

void Main_StopDevices(void)
{
    for (const MainConfigCommand& c : main_configCommands)
        Term_FreeToken(c.token);
}

int32_t Main_GetMountedDisc(void)
{
    return main_mountedDisc;
}

void Main_MountProgramArchive(const char* name)
{
    char programDirectory[300];
    main_MountArchive(main_ProgramDirectory(programDirectory, sizeof programDirectory), name, false);
}

void Main_UnmountProgramArchive(const char* name)
{
    char programDirectory[300];
    main_Unmount(main_ProgramDirectory(programDirectory, sizeof programDirectory), name);
}
