// Feeds arbitrary bytes to the PCX picture reader, plain and quarter-turned.
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "fuzz/FuzzServices.h"
#include "devices/Pcx.h"

static ModuleServices* pcxfuzz_Services(void)
{
    static ModuleServices services;
    static bool ready;
    // The services are static and filled once, so both passes and all later inputs share the same
    // set.
    if (!ready) {
        FuzzServices_Fill(&services);
        FuzzServices_UseMallocHandles(&services);
        Pcx_SysInitialize(&services, nullptr);
        ready = true;
    }
    return &services;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModuleServices* services = pcxfuzz_Services();
    // The reader takes a signed 32-bit length; a larger size would not survive the cast.
    if (size > 0x7FFFFFFF)
        return 0;
    for (int rotate = 0; rotate < 2; ++rotate) {
        Bitmap image{};
        // The picture's handle is ours to free only when the reader returns 0.
        if (Pcx_ReadImageMemory(data, int32_t(size), 0, &image, rotate) == 0)
            services->handleFree(image.handle);
    }
    return 0;
}
