// The program entry, for now: fills the services table, brings up the
// registry, the memory module and the global handle heap, starts the first
// modules, reads the command line, marks the run as unfinished in the
// preferences, brings up the display around the main window, switches the
// file entries to the resource layer and mounts the game's data, opens the
// log and the console, starts the device modules, and then, until the main
// window is closed, pumps its messages, reads the console key and shows the
// title frame. At the end the modules shut down in reverse order, the run is
// marked as finished cleanly, and the modules are terminated at process exit.
//
// Without a display the platform runs headless: the program then ends after
// the start-up, unless MR_RUN_FRAMES=N asks for N passes of the pump.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameClock.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Path.h"
#include "core/Services.h"
#include "core/Term.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDebug.h"
#include "platform/OsSystem.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainFrame.h"
#include "shell/MainMovie.h"
#include "shell/MainSound.h"
#include "devices/Sound.h"
#include "shell/Platform.h"

static const char main_safeExitName[] = "SafeExit";
static const uint32_t main_passMs = 33;   // about 30 passes a second
static const uint32_t main_moviePassMs = 10;

// The global handle heap: 6000 KB with room for 8192 handles.
enum : uint32_t { MAIN_HEAP_KB = 6000, MAIN_HEAP_HANDLES = 8192, MAIN_PURGE_THRESHOLD = 262144 };

// The game display size the configuration program chose: game-wide
// "Display Width" and "Display Height", each read with its default and
// written straight back. A value that is no usable size gives the default.
static int main_ReadDisplaySize(const char* name, int defaultValue)
{
    char value[200];
    snprintf(value, sizeof value, "%d", defaultValue);
    Platform_GetUserPreference(nullptr, nullptr, name, value, sizeof value);
    value[sizeof value - 1] = 0;
    Platform_SetUserPreference(nullptr, nullptr, name, value);
    long size = strtol(value, nullptr, 10);
    return size > 0 && size <= 0x4000 ? int(size) : defaultValue;
}

static void main_Initialize(void)
{
    Services_FillDefaults(&Main_services);
    GameClock_Reset();
    Main_services.statusPrint("Timer Rate set at %f ticks/sec\n", double(Main_services.fTimerRate));
    if (Module_SysInitialize(&Main_services) != 0)
        Main_services.assertFail("result == SUCCESS", __FILE__, __LINE__);
    Main_services.atExit(Module_SysTerminate);
    Module_SysStartup();

    if (!Main_StartModule(Memory_SysInitialize))
        Main_services.assertFail("Memory Init Failure", __FILE__, __LINE__);
    void* heapData = Memory_Alloc(MAIN_HEAP_KB * 1024);
    if (!heapData)
        Main_services.assertFail("Handle Heap Init Failure", __FILE__, __LINE__);
    HandleHeap* heap = Memory_CreateHeap(heapData, MAIN_HEAP_KB * 1024, MAIN_HEAP_HANDLES);
    Memory_SetPurgeThreshold(heap, MAIN_PURGE_THRESHOLD);
    Memory_SetGlobalHeap(heap);
}

int main(int argc, char** argv)
{
    // The debug output options switch the printers on before the command
    // line is read, so that the start-up can be followed too.
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "-ds") || !strcmp(argv[i], "/ds") || !strcmp(argv[i], "-df") || !strcmp(argv[i], "/df"))
            Services_debugFlags |= DEBUGFLAG_LOG;
    Platform_SetTimeBase(OsClock_GetTime());
    char programPath[1024];
    if (OsSystem_GetProgramPath(programPath, sizeof programPath) != 0)
        snprintf(programPath, sizeof programPath, "%s", argc > 0 ? argv[0] : "mr");
    Platform_SetProgram(nullptr, programPath);
    char programDir[1024];
    Path_GetDriveAndDirectory(programPath, programDir, sizeof programDir);
    if (programDir[0])
        Platform_SetWorkingDirectory(programDir);

    std::atexit(OsBackend_Stop);   // after the modules' terminate, which runs first
    main_Initialize();
    if (!Main_StartFirstModules())
        Platform_FatalError("Unable to start up Mesarider! The first modules did not start.");

    Main_ResetCommandLine();
    Main_hooks.setMasterVolume = Sound_SetMasterVolume;
    main_ProcessCommandLine(argc, argv, nullptr);
    Term_SetDestroyWindowHook(Platform_DestroyWindowSlot);

    Platform_SetMachinePreference(main_safeExitName, "NOPE");
    if (Main_optionFlags[OPTION_SAFE]) {
        Main_optionFlags[OPTION_W] = 1;
        Main_optionFlags[OPTION_DISEXT] = 1;
        Main_optionFlags[OPTION_NOSOUND] = 1;
    }
    if (Main_optionFlags[OPTION_W])
        Main_windowedDriver = 1;
    else if (Main_optionFlags[OPTION_FS])
        Main_exclusiveDisplay = 1;

    Platform_LoadString(1000, Platform_gameTitle, sizeof Platform_gameTitle);
    int width = main_ReadDisplaySize("Display Width", 640);
    int height = main_ReadDisplaySize("Display Height", 480);
    if (Main_args.displayWidth && Main_args.displayHeight) {
        width = Main_args.displayWidth;   // "vm" on the command line wins
        height = Main_args.displayHeight;
    }
    const char* displayChoice = MainDisplay_Choice();
    if (MainDisplay_Startup(displayChoice) != 0)
        Platform_FatalError("Unable to start up Mesarider! No display driver could be started.");
    Main_runActive = 1;
    Platform_SyncTickOffset();
    if (!Platform_CreateMainWindow(Platform_gameTitle, 0, 0, width, height)) {
        Platform_MessageBox("Unable to start up Mesarider! The main window could not be created.");
        OsDebug_ExitProcess(1);
    }
    if (MainDisplay_Open(displayChoice, width, height) != 0)
        Platform_FatalError("Unable to start up Mesarider! The display could not be opened.");

    // From here on data files are read through the resource layer.
    Main_HookResources();
    Main_OpenResources(0);
    // The console's surfaces come from the Graph module: it starts first.
    if (!Main_StartDevices())
        Platform_FatalError("Unable to start up Mesarider! The device modules did not start.");
    MainDisplay_InstallConsole();
    Main_OpenDebugOutput((Services_debugFlags & DEBUGFLAG_CONSOLE) ? 1 : 0);
    Main_services.statusPrint("Main: window %dx%d on the %s back end\n", width, height, OsBackend_Name());
    if (!MainSound_Start())
        Platform_FatalError("Unable to start up Mesarider! The sound modules did not start.");
    // The title frame sets the whole palette; a level named on the command
    // line loads after it, so that its own palette is the one shown.
    auto openFrame = [] {
        MainFrame_Open();
        if (Main_optionFlags[OPTION_LEVEL] && Main_status.levelName[0])
            Main_LoadLevel(Main_status.levelName, 1);
    };
    // A movie named on the command line plays first, its sound through the
    // sound driver's stream; the title frame and the level follow it.
    MainMovie_SetStreamSource(Sound_GetStreamFunctions);
    bool movie = Main_optionFlags[OPTION_VIDEO] && MainMovie_Open(Main_args.movieName) == 0;
    if (!movie)
        openFrame();

    long passes = -1;   // until the window is closed
    if (const char* frames = getenv("MR_RUN_FRAMES"))
        passes = strtol(frames, nullptr, 10);
    else if (OsBackend_IsHeadless())
        passes = 0;
    if (OsBackend_IsHeadless() && passes == 0)
        OsDebug_Output("Mesarider: no display, running headless: started and stopped "
                       "(MR_RUN_FRAMES=N pumps N passes).\n");

    for (long pass = 0; passes < 0 || pass < passes; ++pass) {
        Platform_ProcessMessages();
        if (Main_status.loopFlags & LOOPFLAG_QUIT)
            break;
        if (movie) {
            // The movie paces itself; passes come often enough for its frames.
            if (MainMovie_Pass() == 0) {
                movie = false;
                openFrame();
            }
            OsClock_Sleep(main_moviePassMs);
            continue;
        }
        MainFrame_ProcessKeys();
        MainSound_Frame();
        MainFrame_Present(static_cast<uint32_t>(pass));
        OsClock_Sleep(main_passMs);
    }
    MainMovie_Close();

    Main_runActive = 0;
    Main_UnloadLevel();
    MainSound_Stop();
    MainFrame_Close();
    Main_StopDevices();
    // The console goes back to the terminal before the display closes.
    MainDisplay_RemoveConsole();
    Module_Shutdown(nullptr);
    Module_SysShutdown();
    Platform_SetMachinePreference(main_safeExitName, "YUP");
    return 0;
}
