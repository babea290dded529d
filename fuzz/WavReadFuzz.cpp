// Feeds arbitrary bytes to the WAV reader.
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "fuzz/FuzzServices.h"
#include "devices/Wav.h"

// Passes each input to Wav_ReadMemory and frees the handle it may return, using services set up on
// the first call and dropping inputs too long for the reader's int32_t length.
static ModuleServices* wavfuzz_Services(void)
{
    static ModuleServices services;
    static bool ready;
    if (!ready) {
        FuzzServices_Fill(&services);
        FuzzServices_UseMallocHandles(&services);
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
