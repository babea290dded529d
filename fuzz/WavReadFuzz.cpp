// Feeds arbitrary bytes to the WAV reader.
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "devices/Wav.h"

static int wavfuzz_Quiet(const char*, ...) { return 0; }
static MHANDLE wavfuzz_HandleAlloc(uint32_t size)
{
    auto h = static_cast<void**>(std::malloc(sizeof(void*)));
    *h = std::malloc(size ? size : 1);
    return h;
}
static void wavfuzz_HandleFree(MHANDLE h)
{
    std::free(*h);
    std::free(h);
}
static void* wavfuzz_HandleLock(MHANDLE h) { return *h; }
static void wavfuzz_HandleUnlock(MHANDLE) {}

static ModuleServices* wavfuzz_Services(void)
{
    static ModuleServices services;
    static bool ready;
    if (!ready) {
        Services_FillDefaults(&services);
        services.statusPrint = services.messagePrint = services.warningPrint = services.errorPrint =
            services.debugPrint = wavfuzz_Quiet;
        services.handleAlloc = wavfuzz_HandleAlloc;
        services.handleFree = wavfuzz_HandleFree;
        services.handleLock = wavfuzz_HandleLock;
        services.handleUnlock = wavfuzz_HandleUnlock;
        Wav_SysInitialize(&services, nullptr);
        ready = true;
    }
    return &services;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModuleServices* services = wavfuzz_Services();
    if (size > 0x7FFFFFFF)
        return 0;
    if (MHANDLE wave = Wav_ReadMemory(data, int32_t(size)))
        services->handleFree(wave);
    return 0;
}
