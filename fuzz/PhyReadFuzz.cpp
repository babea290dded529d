// Reads the input as a PHY tuning file through the physics module's reader.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/OsFile.h"
#include "world/Phys.h"

// Takes the place of all five print services, so that the messages random input provokes don't
// flood the output or slow the run.
static int quiet(const char*, ...)
{
    return 0;
}

namespace {
ModuleServices fuzz_services;
std::string fuzz_path;
}  // namespace

static void fuzz_Setup()
{
    Services_FillDefaults(&fuzz_services);
    fuzz_services.statusPrint = fuzz_services.messagePrint = fuzz_services.warningPrint = quiet;
    fuzz_services.errorPrint = fuzz_services.debugPrint = quiet;
    Physics_SysInitialize(&fuzz_services, nullptr);
    // The process id gives each fuzzer running in parallel a file of its own.
    fuzz_path = "/tmp/mr_fuzz_phy_" + std::to_string(getpid()) + ".phy";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (fuzz_Setup(), true);
    (void)ready;
    OsFile* f = OsFile_Open(fuzz_path.c_str(), "wb");
    if (!f)
        return 0;
    OsFile_Write(f, data, int32_t(size));
    OsFile_Close(f);

    MFILE file = fuzz_services.fileOpen(fuzz_path.c_str(), "rt");
    if (!file)
        return 0;
    PhysicsParams params;
    // The struct starts out uninitialised, so its values are looked at only after the reader
    // reports success with 0.
    if (Physics_ReadParams(file, &params) == 0) {
        // Every value that entered is a finite number.
        const float* words = reinterpret_cast<const float*>(&params);
        // Reads the struct as a plain array, which relies on PhysicsParams beginning with 16
        // floats without gaps; a change to its layout must be matched here.
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(words[i]))
                std::abort();
    }
    fuzz_services.fileClose(file);
    return 0;
}
