// A driver for the configuration program's tests, built several times with
// other identities. Its constructor, its mode listing and its Configure each
// append a line to the file named by MR_CFGTEST_LOG, so a test can tell
// what of it ran. CFGTEST_KIND 0 builds a library without identity strings.
#include <cstdio>
#include <cstdlib>

#include "drivers/common/DrvLib.h"

#if CFGTEST_HAS_IDENTITY
DRIVER_IDENTITY(CFGTEST_KIND, CFGTEST_NAME, "Test Version 1.0", "1.0");
#endif

namespace {

void cfgtest_Log(const char* what)
{
    const char* path = getenv("MR_CFGTEST_LOG");
    if (!path || !*path)
        return;
    if (FILE* file = fopen(path, "a")) {
        fprintf(file, "%s %s\n", what, CFGTEST_FILE);
        fclose(file);
    }
}

[[gnu::constructor]] void cfgtest_Load()
{
    cfgtest_Log("load");
}

DisplayModeInfo cfgtest_modes[] = {
    {800, 600, 8, DISPLAYMODE_PALETTISED, nullptr, {}},
    {320, 200, 8, DISPLAYMODE_PALETTISED, nullptr, {}},
    {1024, 768, 16, 0, nullptr, {}},
    {640, 480, 8, DISPLAYMODE_PALETTISED, nullptr, {}},
    {1024, 768, 8, DISPLAYMODE_PALETTISED, "This mode may not be shown by every monitor.", {}},
};

}  // namespace

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    return DrvLib_CopyServices(services);
}

DRIVER_EXPORT void Terminate(void)
{
    DrvLib_ResetServices();
}

DRIVER_EXPORT int GetDisplayModeList(int32_t* count, DisplayModeInfo** modes)
{
    cfgtest_Log("modes");
    *count = int32_t(sizeof cfgtest_modes / sizeof cfgtest_modes[0]);
    *modes = cfgtest_modes;
    return 0;
}

#if CFGTEST_HAS_CONFIGURE
// Records the parent's client size and leaves a value in the store.
DRIVER_EXPORT int Configure(OsWindow parent)
{
    int width = 0, height = 0;
    OsWindow_GetClientSize(parent, &width, &height);
    char line[64];
    snprintf(line, sizeof line, "configure %dx%d", width, height);
    cfgtest_Log(line);
    sharedAppServices.setKey(APP_KEY_USER, "CfgTest", CFGTEST_FILE, "configured");
    return 0;
}
#endif
