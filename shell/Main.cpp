// The program entry, for now: fills the services table, starts the first
// modules (log, keyboard, platform), reads the command line, opens the log,
// marks the run as unfinished in the preferences, and pumps the main window's
// messages until it is closed; then takes everything down in reverse order
// and marks the run as finished cleanly.
//
// Without a display the platform runs headless: the program then ends after
// the start-up, unless MR_RUN_FRAMES=N asks for N passes of the pump.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/GameClock.h"
#include "core/Module.h"
#include "core/Path.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/Kbd.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDebug.h"
#include "platform/OsSystem.h"
#include "shell/Main.h"
#include "shell/Platform.h"

static const char main_safeExitName[] = "SafeExit";
static const uint32_t main_passMs = 33;   // about 30 passes a second

static bool main_StartModule(ModuleInitFunc initialize)
{
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    if (initialize(&Main_services, &desc) != 0)
        return false;
    return Module_Register(&desc) != nullptr;
}

// A black frame, so that the window shows the game's screen from the start.
static void main_ShowBlankFrame(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    if (OsWindow window = Platform_GetMainWindow())
        OsWindow_PresentFrame(window, pixels.data(), width, height);
}

int main(int argc, char** argv)
{
    Platform_SetTimeBase(OsClock_GetTime());
    char programPath[1024];
    if (OsSystem_GetProgramPath(programPath, sizeof programPath) != 0)
        snprintf(programPath, sizeof programPath, "%s", argc > 0 ? argv[0] : "mr");
    Platform_SetProgram(nullptr, programPath);
    char programDir[1024];
    Path_GetDriveAndDirectory(programPath, programDir, sizeof programDir);
    if (programDir[0])
        Platform_SetWorkingDirectory(programDir);

    Services_FillDefaults(&Main_services);
    GameClock_Reset();
    if (Module_SysInitialize(&Main_services) != 0)
        Main_services.assertFail("result == SUCCESS", __FILE__, __LINE__);
    Module_SysStartup();
    bool started = main_StartModule(Term_SysInitialize) && main_StartModule(Kbd_SysInitialize) &&
                   main_StartModule(Platform_SysInitialize);
    if (!started || Module_Startup(nullptr) != 0)
        Platform_FatalError("Unable to start up Mesarider! The first modules did not start.");

    Main_ResetCommandLine();
    main_ProcessCommandLine(argc, argv, nullptr);
    Term_SetDestroyWindowHook(Platform_DestroyWindowSlot);
    const char* logName = (Services_debugFlags & DEBUGFLAG_LOGFILE) ? Main_args.logFileName : nullptr;
    if (Term_Open(logName, (Services_debugFlags & DEBUGFLAG_CONSOLE) ? 1 : 0, nullptr) == 0 &&
        (Services_debugFlags & DEBUGFLAG_CONSOLE))
        Services_debugFlags |= TERM_DEBUGFLAG_CONSOLEOPEN;

    Platform_SetMachinePreference(main_safeExitName, "NOPE");
    if (Main_optionFlags[OPTION_W] || Main_optionFlags[OPTION_SAFE])
        Main_windowedDriver = 1;
    else if (Main_optionFlags[OPTION_FS])
        Main_exclusiveDisplay = 1;

    Platform_LoadString(1000, Platform_gameTitle, sizeof Platform_gameTitle);
    int width = Main_args.displayWidth ? Main_args.displayWidth : 640;
    int height = Main_args.displayHeight ? Main_args.displayHeight : 480;
    Main_runActive = 1;
    Platform_SyncTickOffset();
    if (!Platform_CreateMainWindow(Platform_gameTitle, 0, 0, width, height)) {
        Platform_MessageBox("Unable to start up Mesarider! The main window could not be created.");
        OsDebug_ExitProcess(1);
    }
    Main_services.statusPrint("Main: window %dx%d on the %s back end\n", width, height, OsBackend_Name());
    main_ShowBlankFrame(width, height);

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
        OsClock_Sleep(main_passMs);
    }

    Main_runActive = 0;
    Module_Shutdown(nullptr);
    Module_SysShutdown();
    Platform_SetMachinePreference(main_safeExitName, "YUP");
    Module_SysTerminate();
    OsBackend_Stop();
    return 0;
}
