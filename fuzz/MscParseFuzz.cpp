// Feeds arbitrary bytes to the music script parser, then starts and stops
// what it built (no music driver: jumps run, pieces are not opened).
#include <cstdint>
#include <cstdlib>

#include "core/Services.h"
#include "fuzz/FuzzServices.h"
#include "devices/MuScript.h"

static void mscfuzz_Setup(void)
{
    static ModuleServices services;
    static bool ready;
    if (ready)
        return;
    FuzzServices_Fill(&services);
    FuzzServices_UseMallocHandles(&services);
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
