// Feeds arbitrary bytes to the PCX picture reader, plain and quarter-turned.
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "devices/Pcx.h"

static int pcxfuzz_Quiet(const char*, ...) { return 0; }
static MHANDLE pcxfuzz_HandleAlloc(uint32_t size)
{
    auto h = static_cast<void**>(std::malloc(sizeof(void*)));
    *h = std::malloc(size ? size : 1);
    return h;
}
static void pcxfuzz_HandleFree(MHANDLE h)
{
    std::free(*h);
    std::free(h);
}
static void* pcxfuzz_HandleLock(MHANDLE h) { return *h; }
static void pcxfuzz_HandleUnlock(MHANDLE) {}

static ModuleServices* pcxfuzz_Services(void)
{
    static ModuleServices services;
    static bool ready;
    if (!ready) {
        Services_FillDefaults(&services);
        services.statusPrint = services.messagePrint = services.warningPrint = services.errorPrint =
            services.debugPrint = pcxfuzz_Quiet;
        services.handleAlloc = pcxfuzz_HandleAlloc;
        services.handleFree = pcxfuzz_HandleFree;
        services.handleLock = pcxfuzz_HandleLock;
        services.handleUnlock = pcxfuzz_HandleUnlock;
        Pcx_SysInitialize(&services, nullptr);
        ready = true;
    }
    return &services;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModuleServices* services = pcxfuzz_Services();
    if (size > 0x7FFFFFFF)
        return 0;
    for (int rotate = 0; rotate < 2; ++rotate) {
        Bitmap image{};
        if (Pcx_ReadImageMemory(data, int32_t(size), 0, &image, rotate) == 0)
            services->handleFree(image.handle);
    }
    return 0;
}
