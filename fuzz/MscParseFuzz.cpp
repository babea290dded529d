// Feeds arbitrary bytes to the music script parser, then starts and stops
// what it built (no music driver: jumps run, pieces are not opened).
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "devices/MuScript.h"

static int mscfuzz_Quiet(const char*, ...) { return 0; }
static MHANDLE mscfuzz_HandleAlloc(uint32_t size)
{
    auto h = static_cast<void**>(std::malloc(sizeof(void*)));
    *h = std::malloc(size ? size : 1);
    return h;
}
static void mscfuzz_HandleFree(MHANDLE h)
{
    std::free(*h);
    std::free(h);
}
static void* mscfuzz_HandleLock(MHANDLE h) { return *h; }
static void mscfuzz_HandleUnlock(MHANDLE) {}

static void mscfuzz_Setup(void)
{
    static ModuleServices services;
    static bool ready;
    if (ready)
        return;
    Services_FillDefaults(&services);
    services.statusPrint = services.messagePrint = services.warningPrint = services.errorPrint =
        services.debugPrint = mscfuzz_Quiet;
    services.handleAlloc = mscfuzz_HandleAlloc;
    services.handleFree = mscfuzz_HandleFree;
    services.handleLock = mscfuzz_HandleLock;
    services.handleUnlock = mscfuzz_HandleUnlock;
    MuScript_SysInitialize(&services, nullptr);
    ready = true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mscfuzz_Setup();
    if (size > 1 << 20)
        return 0;
    MHANDLE script = MuScript_ParseText(reinterpret_cast<const char*>(data), int32_t(size));
    if (!script)
        return 0;
    MuScript_Start(script);
    Music_SysProcess(script);
    MuScript_Stop(script);
    MuScript_FreeScript(script);
    return 0;
}
