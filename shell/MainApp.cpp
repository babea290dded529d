// AppMain: the program's start-up in its fixed order, the run, and the end;
// Main_Initialize: the services table, the module registry, memory and the
// global handle heap; the handle heap's purge callback.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameClock.h"
#include "core/MemVirt.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/Term.h"
#include "devices/Display.h"
#include "engine/Tarn.h"
#include "platform/OsBackend.h"
#include "platform/OsDebug.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainWireCheck.h"
#include "shell/Platform.h"
#include "world/Server.h"

namespace {

const char main_safeExitName[] = "SafeExit";
const char main_startFailure[] = "Unable to start up Mesarider!";

enum : uint32_t {
    MAIN_HEAP_KB = 6000,
    MAIN_HEAP_MIN_KB = 3000,
    MAIN_HEAP_MAX_KB = 16383,   // the handle heap's blocks have 24-bit sizes
    MAIN_HEAP_HANDLES = 8192,
    MAIN_PURGE_THRESHOLD = 262144,
    MAIN_VHEAP_SIZE = 7168000,
    MAIN_VHEAP_ITEMS = 2048,
};

char main_programDir[MAIN_PATH_SIZE];
// Build date and time (20), " -- v. " and a line of MR.VER (100).
char main_version[20 + 7 + 100 + 1];
int32_t main_masterVolume = 96;
VirtHeap* main_virtualHeap;
HandleHeap* main_handleHeap;
long main_headlessPasses = -1;

// A number preference of the default user with its default, written back
// before it is used; text that is not a number reads 0.
long main_ReadNumber(const char* user, const char* section, const char* name, long defaultValue)
{
    char value[32];
    snprintf(value, sizeof value, "%ld", defaultValue);
    Platform_GetUserPreference(user, section, name, value, sizeof value);
    value[sizeof value - 1] = 0;
    Platform_SetUserPreference(user, section, name, value);
    return strtol(value, nullptr, 10);
}

// The user whose values the game reads and writes: "" is the default user
// ("Default User"), as the drivers and the interface name it; a null user
// would be the game-wide values.
const char* main_CurrentUser(void)
{
    return Main_args.userName;
}

// The handle heap's size in KB: "HeapSize" when present, at least 3000 KB
// and at most what the heap's block sizes can hold.
uint32_t main_HeapKilobytes(void)
{
    char value[32] = "";
    if (Platform_GetMachinePreference("HeapSize", value, sizeof value) != 0 || !value[0])
        return MAIN_HEAP_KB;
    value[sizeof value - 1] = 0;
    const unsigned long kb = strtoul(value, nullptr, 10);
    if (kb < MAIN_HEAP_MIN_KB)
        return MAIN_HEAP_MIN_KB;
    if (kb > MAIN_HEAP_MAX_KB) {
        Main_services.warningPrint("Main_Initialize: HeapSize %lu KB is more than %u KB; %u KB used\n", kb,
                                   unsigned(MAIN_HEAP_MAX_KB), unsigned(MAIN_HEAP_MAX_KB));
        return MAIN_HEAP_MAX_KB;
    }
    return uint32_t(kb);
}

// The report names the file and line of the failing step, not this one's
// (the defaults take the caller's place; both compilers of the build, the
// fuzz build's clang too, know these built-ins).
void main_Fatal(const char* message, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    Main_services.assertFail(message, file, line);
}

// Step 10: the display module, the main window and the game's mode.
int main_StartDisplay(void)
{
    // The box says in one sentence which step failed on this machine.
    const char* choice = MainDisplay_Choice();
    const char* failed = nullptr;
    if (MainDisplay_Startup(choice) != 0)
        failed = "No display driver in the drivers folder could be started.";
    else if (!Platform_CreateMainWindow(Platform_gameTitle, 0, 0, Main_gameWidth, Main_gameHeight))
        failed = "The game window could not be made.";
    else if (const int opened = MainDisplay_Open(choice, Main_gameWidth, Main_gameHeight); opened == 1)
        failed = "The display driver could not be opened.";
    else if (opened != 0)
        failed = "The display could not be set to the game's screen size.";
    if (failed) {
        Platform_MessageBox("%s\n\n%s", main_startFailure, failed);
        return 1;
    }
    MainDisplay_ClearScreens();
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    Main_gameWidth = width;
    Main_gameHeight = height;
    Main_viewRect = MainRect{0, 0, width, height};
    // The engine's views (and the scope's size) follow the screen.
    Tarn_SetScreenSize(width, height, 8);
    // The scope view: (height x 53 / 320) rows of the buffer's pitch.
    const size_t rows = size_t(height) * 53 / 320;
    Main_scopeBufferBytes = rows * size_t(width > 0 ? width : 1) + 1;
    Main_scopeBuffer = static_cast<uint8_t*>(Main_services.memAlloc(Main_scopeBufferBytes));
    if (!Main_scopeBuffer)
        main_Fatal("Ran out of memory while allocating the scope buffer!");
    return 0;
}

// Step 13: the virtual heap file.
void main_CreateVirtualHeap(void)
{
    char name[MAIN_PATH_SIZE + 16];
    char preference[MAIN_PATH_SIZE] = "";
    if (Platform_GetMachinePreference("Virtual Heap File", preference, sizeof preference) == 0 && preference[0])
        snprintf(name, sizeof name, "%s", preference);
    else
        snprintf(name, sizeof name, "%sVHEAP.DAT", main_programDir);
    Main_StartModule(MemVirt_SysInitialize);
    main_virtualHeap = MemVirt_CreateHeap(name, MAIN_VHEAP_SIZE, MAIN_VHEAP_ITEMS);
    if (!main_virtualHeap)
        main_Fatal("Not enough free disk space to allocate the virtual heap!");
}

// Step 16: the version text.
void main_ReadVersion(void)
{
    snprintf(main_version, sizeof main_version, "%s %s", __DATE__, __TIME__);
    MFILE file = Main_services.fileOpen("MR.VER", "r");
    if (!file)
        return;
    char line[101] = "";
    if (Main_services.fileGets(file, line, sizeof line)) {
        line[strcspn(line, "\r\n")] = 0;
        const size_t used = strlen(main_version);
        snprintf(main_version + used, sizeof main_version - used, " -- v. %s", line);
    }
    Main_services.fileClose(file);
}

}  // namespace

void Main_SetHeadlessPasses(long passes)
{
    main_headlessPasses = passes;
}

long Main_GetHeadlessPasses(void)
{
    return main_headlessPasses;
}

const char* Main_GetVersion(void)
{
    return main_version;
}

const char* Main_GetProgramDir(void)
{
    return main_programDir;
}

void Main_SetMasterVolume(int32_t volume)
{
    char value[16];
    snprintf(value, sizeof value, "%d", int(volume));
    Platform_SetUserPreference(main_CurrentUser(), "SOUND", "Master Volume", value);
    main_masterVolume = int32_t(main_ReadNumber(main_CurrentUser(), "SOUND", "Master Volume", volume));
}

int32_t Main_GetMasterVolume(void)
{
    return main_masterVolume;
}

uint32_t main_OutOfHeap(uint32_t bytesWanted)
{
    uint32_t freed = 0;
    Res_Purge(bytesWanted, &freed);
    if (freed == 0) {
        char name[MAIN_PATH_SIZE + 16];
        snprintf(name, sizeof name, "%sheap.log", main_programDir);
        Memory_DumpHeap(main_handleHeap, 0, name);
        snprintf(name, sizeof name, "%sres.log", main_programDir);
        Res_Dump(name, 0);
        main_Fatal("Ran out of heap space!");
    }
    return freed;
}

int Main_Initialize(ModuleServices* services)
{
    Services_FillDefaults(services);
    GameClock_Reset();
    services->statusPrint("Timer Rate set at %f ticks/sec\n", double(services->fTimerRate));

    Main_gameWidth = int32_t(main_ReadNumber(nullptr, nullptr, "Display Width", 640));
    main_masterVolume = int32_t(main_ReadNumber(main_CurrentUser(), "SOUND", "Master Volume", main_masterVolume));
    Main_gameHeight = int32_t(main_ReadNumber(nullptr, nullptr, "Display Height", 480));
    {
        char value[16] = "14";
        Platform_GetUserPreference(nullptr, nullptr, "View Box", value, sizeof value);
        value[sizeof value - 1] = 0;
        long index = strtol(value, nullptr, 10);
        if (index < 1 || index > 17) {
            index = 14;
            snprintf(value, sizeof value, "14");
        }
        Platform_SetUserPreference(nullptr, nullptr, "View Box", value);
        Main_viewBoxIndex = int32_t(index);
    }
    // A size that no display can have falls back to the default.
    if (Main_gameWidth <= 0 || Main_gameWidth > 0x4000)
        Main_gameWidth = 640;
    if (Main_gameHeight <= 0 || Main_gameHeight > 0x4000)
        Main_gameHeight = 480;

    if (Module_SysInitialize(services) != 0)
        main_Fatal("result == SUCCESS");
    services->atExit(Module_SysTerminate);
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    if (Memory_SysInitialize(services, &desc) != 0)
        main_Fatal("Memory Init Failure");
    MODULE memory = Module_Register(&desc);
    if (!memory || Module_Startup(memory) != 0)
        main_Fatal("Initalization Failure");

    const uint32_t kb = main_HeapKilobytes();
    void* heapData = Memory_Alloc(kb * 1024);
    if (!heapData)
        main_Fatal("Handle Heap Init Failure");
    main_handleHeap = Memory_CreateHeap(heapData, kb * 1024, MAIN_HEAP_HANDLES);
    Memory_SetPurgeCallback(main_handleHeap, [](uint32_t bytes) { return int(main_OutOfHeap(bytes)); });
    Memory_SetPurgeThreshold(main_handleHeap, MAIN_PURGE_THRESHOLD);
    Memory_SetGlobalHeap(main_handleHeap);

    // The game status starts as a fresh program's.
    GameStatus status{};
    status.difficulty = DIFFICULTY_NORMAL;
    status.character = 2;
    status.badge = 1;
    status.gameOptions[2] = 1;
    snprintf(status.levelName, sizeof status.levelName, "%s", Main_status.levelName);
    Main_status = status;
    Server_ClearGameInfo(Server_GetGameInfo());
    Platform_SyncTickOffset();
    snprintf(main_version, sizeof main_version, "%s %s", __DATE__, __TIME__);
    return 1;
}

int AppMain(int argc, char** argv)
{
    const char* programPath = argc > 0 && argv[0] ? argv[0] : "mr";
    Platform_SetProgram(nullptr, programPath);
    Path_GetDriveAndDirectory(programPath, main_programDir, sizeof main_programDir);
    if (main_programDir[0])
        Platform_SetWorkingDirectory(main_programDir);
    Platform_LoadString(1000, Platform_gameTitle, sizeof Platform_gameTitle);

    Main_Initialize(&Main_services);
    char safeExit[8] = "";
    Platform_GetMachinePreference(main_safeExitName, safeExit, sizeof safeExit);
    Platform_SetMachinePreference(main_safeExitName, "NOPE");

    int result = 1;
    if (Module_SysStartup() == 0) {
        Main_InitializeTables();
        if (Main_StartFirstTable() == 0) {
            Main_ResetCommandLine();
            Main_hooks.setMasterVolume = Main_SetMasterVolume;
            main_ProcessCommandLine(argc, argv, nullptr);
            Term_SetDestroyWindowHook(Platform_DestroyWindowSlot);
            if (Main_args.displayWidth && Main_args.displayHeight) {
                Main_gameWidth = Main_args.displayWidth;   // "vm" on the command line wins
                Main_gameHeight = Main_args.displayHeight;
            }
            if (Main_optionFlags[OPTION_TOKENIZE]) {
                result = Main_Tokenize(Main_args.tokenizeName);
            } else {
                if (Main_optionFlags[OPTION_SAFE]) {
                    Main_optionFlags[OPTION_W] = 1;
                    Main_optionFlags[OPTION_DISEXT] = 1;
                    Main_optionFlags[OPTION_NOSOUND] = 1;
                }
                if (Main_optionFlags[OPTION_W])
                    Main_windowedDriver = 1;
                else if (Main_optionFlags[OPTION_FS])
                    Main_exclusiveDisplay = 1;
                // The program's one wiring place fills every table, the
                // drivers' host among them, before the display starts; in
                // developer mode the tables are noted there.
                Main_WireWorld();
                if (Main_optionFlags[OPTION_DEV])
                    Main_NoteWiring();
                if (main_StartDisplay() == 0) {
                    Res_HookFileFunctions(&Main_services);
                    Main_RegisterResourceTypes();
                    main_CreateVirtualHeap();
                    Main_OpenResources(0);
                    // The device modules start (the console's surfaces come
                    // from the Graph module) before the console opens.
                    if (!Main_StartDevices())
                        Main_services.errorPrint("AppMain: the device modules did not start\n");
                    MainDisplay_InstallConsole();
                    Main_OpenDebugOutput((Services_debugFlags & DEBUGFLAG_CONSOLE) ? 1 : 0);
                    main_ReadVersion();
                    Main_services.statusPrint("Main: window %dx%d on the %s back end\n", Main_gameWidth,
                                              Main_gameHeight, OsBackend_Name());
                    Main_services.statusPrint("Main: version %s\n", main_version);
                    if (OsBackend_IsHeadless() && main_headlessPasses < 0)
                        OsDebug_Output("Mesarider: no display, running headless: started and stopped "
                                       "(MR_RUN_FRAMES=N runs N passes).\n");
                    Main_SetPassLimit(OsBackend_IsHeadless() && main_headlessPasses < 0 ? 0 : main_headlessPasses,
                                      10);
                    main_RunSession();
                    result = 0;
                }
            }
        }
    }
    if (main_virtualHeap)
        MemVirt_DestroyHeap(main_virtualHeap);
    main_virtualHeap = nullptr;
    MainDisplay_RemoveConsole();
    Main_UnwireWorld();
    Module_SysShutdown();
    Platform_SetMachinePreference(main_safeExitName, "YUP");
    return result;
}
