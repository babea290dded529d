// Feeds arbitrary bytes as an autoplay file to the batch settings reader:
// every field stays inside its buffer, names stay terminated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/Services.h"
#include "fuzz/FuzzServices.h"
#include "game/MiscAutoplay.h"
#include "game/MiscModes.h"

// Each input goes to a scratch file, is loaded by path into the global settings, and those are
// then checked; abort reports a broken rule to the fuzzer.
static ModuleServices autoplayfuzz_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps parallel fuzzing processes from overwriting each other's file.
    static const std::string path = "/tmp/mr-autoplayfuzz-" + std::to_string(getpid()) + ".aut";
    static bool ready = false;
    if (!ready) {
        FuzzServices_Fill(&autoplayfuzz_services);
        Misc_present.services = &autoplayfuzz_services;
        ready = true;
    }
    if (size > 1 << 16)
        return 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the loader sees the whole input.
    fclose(f);
    // Even empty or malformed input must load with result 1.
    if (Misc_LoadAutoplayFile(path.c_str()) != 1)
        abort();
    const MiscAutoplaySettings& s = Misc_autoplay;
    if (strlen(s.gameName) > MISC_AUTOPLAY_NAME || strlen(s.playerName) > MISC_AUTOPLAY_NAME ||
        strlen(s.missionName) > MISC_AUTOPLAY_WORD + 4 || s.gameClass > 6)
        abort();
    return 0;
}
