// The program's entry: one copy per user (a second start asks the first to
// come to the front and ends), then AppMain brings every module up in a
// fixed order, runs the game and takes everything down again.
//
// Without a display the platform runs headless: the main loop then ends
// after the start-up, unless MR_RUN_FRAMES=N asks for N passes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDebug.h"
#include "platform/OsInstance.h"
#include "platform/OsSystem.h"
#include "shell/Main.h"
#include "shell/Platform.h"

namespace {

// "Multiple Windows" (no user, no section), read with the default "N" and
// written straight back: "Y" or "y" lets any number of copies run.
bool main_MultipleWindows(void)
{
    char value[4] = "N";
    Platform_GetUserPreference(nullptr, nullptr, "Multiple Windows", value, sizeof value);
    value[sizeof value - 1] = 0;
    Platform_SetUserPreference(nullptr, nullptr, "Multiple Windows", value);
    return value[0] == 'Y' || value[0] == 'y';
}

}  // namespace

int main(int argc, char** argv)
{
    // Unattended runs may play a script of key events (see PlatformScript.cpp);
    // a stepped script holds the clock, so it is read before anything else.
    if (const char* script = getenv("MR_INPUT_SCRIPT"))
        Platform_LoadInputScript(script);
    Platform_SetTimeBase(OsClock_GetTime());
    if (!main_MultipleWindows()) {
        int32_t holder = 0;
        if (OsInstance_Acquire("mesarider", &holder) == 1) {
            // Another copy runs: it comes to the front, this one ends.
            OsInstance_RequestRaise(holder);
            return 0;
        }
    }
    // The debug output options switch the printers on before the command
    // line is read, so that the start-up can be followed too.
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "-ds") || !strcmp(argv[i], "/ds") || !strcmp(argv[i], "-df") || !strcmp(argv[i], "/df"))
            Services_debugFlags |= DEBUGFLAG_LOG;
    // Argument 0 is the program file's full path.
    static char programPath[MAIN_PATH_SIZE];
    if (OsSystem_GetProgramPath(programPath, sizeof programPath) != 0)
        snprintf(programPath, sizeof programPath, "%s", argc > 0 ? argv[0] : "mr");
    if (argc > 0)
        argv[0] = programPath;
    std::atexit(OsBackend_Stop);   // after the modules' terminate, which runs first
    const long frames = getenv("MR_RUN_FRAMES") ? strtol(getenv("MR_RUN_FRAMES"), nullptr, 10) : -1;
    Main_SetHeadlessPasses(frames);
    const int result = AppMain(argc, argv);
    OsInstance_Release();
    return result == 0 ? 0 : 1;
}
