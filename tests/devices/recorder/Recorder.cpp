// A test driver that records every call it receives, one line each, in the
// file named by MR_RECORDER_LOG. Built once per kind (RECORDER_KIND). Its
// constructor and destructor record "load" and "unload", so a test can tell
// whether any of its code ran. It exports only some of the common entries
// (no SetKeyPath, Save, Restore or Configure) and three display entries.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drivers/common/DrvLib.h"
#include "platform/OsFile.h"

DRIVER_IDENTITY(RECORDER_KIND, RECORDER_NAME, "Version 9.9 (test)", "9.9");

namespace {
void recorder_Log(const char* format, ...)
{
    const char* path = getenv("MR_RECORDER_LOG");
    if (!path || !*path)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OsFile* file = OsFile_Open(path, "ab");
    if (!file)
        return;
    OsFile_Write(file, line, int32_t(strlen(line)));
    OsFile_Write(file, "\n", 1);
    OsFile_Close(file);
}

[[gnu::constructor]] void recorder_Load()
{
    recorder_Log("load");
}

[[gnu::destructor]] void recorder_Unload()
{
    recorder_Log("unload");
}
}  // namespace

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    recorder_Log("Initialize flags=%lu window=%d", services ? (unsigned long)services->dwAppFlags : 0ul,
                 services && services->dwAppWnd ? 1 : 0);
    if (DrvLib_CopyServices(services) != 0)
        return 1;
    // Bits the test asks this driver to raise in the host's flag word.
    if (const char* raise = getenv("MR_RECORDER_FLAGS"))
        services->dwAppFlags |= uintptr_t(strtoul(raise, nullptr, 10));
    if (const char* clear = getenv("MR_RECORDER_CLEAR_FLAGS"))
        services->dwAppFlags &= ~uintptr_t(strtoul(clear, nullptr, 10));
    char value[32] = "default";
    int found = sharedAppServices.getKey(APP_KEY_GAME, "Recorder", "Setting", value, sizeof value);
    recorder_Log("getKey=%d value=%s", found, value);
    sharedAppServices.statusPrint("recorder %s at 100%%\n", "up");
    return 0;
}

DRIVER_EXPORT void Terminate(void)
{
    recorder_Log("Terminate");
    DrvLib_ResetServices();
}

DRIVER_EXPORT int Startup(void* table)
{
    recorder_Log("Startup table=%s", table ? "given" : "none");
    return 0;
}

DRIVER_EXPORT void Shutdown(void)
{
    recorder_Log("Shutdown");
}

DRIVER_EXPORT int Pause(void)
{
    recorder_Log("Pause");
    return 0;
}

DRIVER_EXPORT int Resume(void)
{
    recorder_Log("Resume");
    return 0;
}

DRIVER_EXPORT OsWindow GetMainWindow(void)
{
    recorder_Log("GetMainWindow");
    return sharedAppServices.dwAppWnd;
}

DRIVER_EXPORT int PageFlip(void)
{
    recorder_Log("PageFlip");
    return 0;
}

DRIVER_EXPORT int BlankBuffers(int32_t front, int32_t back)
{
    recorder_Log("BlankBuffers %d %d", front, back);
    return 0;
}

// The driver's own name, read from its own file (freed with free()).
DRIVER_EXPORT char* Recorder_OwnName(void)
{
    return CopyResourceString(DrvLib_GetInstance(), DRIVER_STRING_NAME);
}

// Anything not marked for export stays inside the library.
int Recorder_Hidden(void)
{
    return 7;
}
