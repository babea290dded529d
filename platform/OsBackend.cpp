/*
 * Starts one back end, keeps its operations table and hands that table to the rest of the platform
 * layer. backendKind and backendOps change together: both are set once a start has run and both
 * are cleared by the stop. Callers that ask for the table or the headless test start the back end
 * on demand, while asking for the kind or the name never starts anything.
 */
#include "platform/OsBackend.h"

#include "platform/OsClock.h"
#include "platform/OsWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int backendKind = OS_BACKEND_NONE;
const OsBackendOps* backendOps;

int backend_Run(int kind)
{
    if (kind == OS_BACKEND_SDL) {
        // A display server that is named but busy (or still starting) can
        // refuse a first connection: a few tries before running headless.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // The pause comes before each retry only, so a refusing display costs at most three
            // waits of 250 ms, 750 ms in all.
            if (attempt > 0)
                OsClock_Sleep(250);
            if (osSdlOps.start() == 0) {
                backendOps = &osSdlOps;
                backendKind = OS_BACKEND_SDL;
                return backendKind;
            }
        }
        fputs("Platform: no display could be opened; running headless\n", stderr);
    }
    osHeadlessOps.start();
    backendOps = &osHeadlessOps;
    backendKind = OS_BACKEND_HEADLESS;
    return backendKind;
}

bool backend_HasDisplay()
{
    // A variable that is set but empty counts as no display.
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}
}  // namespace

int OsBackend_Start(void)
{
    // The environment is read only while nothing runs, so a later change to it has no effect until
    // a stop.
    if (backendKind != OS_BACKEND_NONE)
        return backendKind;
    const char* choice = getenv("MR_PLATFORM");
    if (choice && strcmp(choice, "headless") == 0)
        return backend_Run(OS_BACKEND_HEADLESS);
    if (choice && strcmp(choice, "sdl") == 0)
        return backend_Run(OS_BACKEND_SDL);
    if (choice && *choice)
        fprintf(stderr, "Platform: unknown MR_PLATFORM \"%s\" (headless or sdl)\n", choice);
    return backend_Run(backend_HasDisplay() ? OS_BACKEND_SDL : OS_BACKEND_HEADLESS);
}

int OsBackend_StartKind(int kind)
{
    if (backendKind == kind)
        return backendKind;
    // The running kind is stopped first, which also destroys its windows.
    OsBackend_Stop();
    return backend_Run(kind == OS_BACKEND_SDL ? OS_BACKEND_SDL : OS_BACKEND_HEADLESS);
}

int OsBackend_Kind(void)
{
    return backendKind;
}

int OsBackend_IsHeadless(void)
{
    return OsBackend_Start() == OS_BACKEND_HEADLESS ? 1 : 0;
}

void OsBackend_Stop(void)
{
    if (backendKind == OS_BACKEND_NONE)
        return;
    // Windows go first, while the table and the back end behind them still exist.
    OsWindow_DestroyAll();
    backendOps->stop();
    backendOps = nullptr;
    backendKind = OS_BACKEND_NONE;
}

const char* OsBackend_Name(void)
{
    return backendOps ? backendOps->name : "none";
}

const OsBackendOps* OsBackend_Ops(void)
{
    OsBackend_Start();
    return backendOps;
}
