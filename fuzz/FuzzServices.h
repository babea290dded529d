// The services table the fuzz targets hand to the modules they drive: the
// defaults, with every printer silenced (a target prints nothing per input)
// and, where asked, movable handles on the C heap so that no heap module has
// to be started.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/Services.h"

inline int FuzzServices_Quiet(const char*, ...) { return 0; }

// Fills `services` with the defaults and silences its printers.
inline void FuzzServices_Fill(ModuleServices* services)
{
    Services_FillDefaults(services);
    services->statusPrint = services->messagePrint = services->warningPrint = services->errorPrint =
        services->debugPrint = FuzzServices_Quiet;
}

// Movable handles as a malloc'ed pointer to a malloc'ed block: fixed in
// place, which is all a reader under test needs of them.
inline void FuzzServices_UseMallocHandles(ModuleServices* services)
{
    services->handleAlloc = [](uint32_t size) -> MHANDLE {
        auto h = static_cast<void**>(std::malloc(sizeof(void*)));
        *h = std::malloc(size ? size : 1);
        return h;
    };
    services->handleFree = [](MHANDLE h) {
        std::free(*h);
        std::free(h);
    };
    services->handleLock = [](MHANDLE h) -> void* { return *h; };
    services->handleUnlock = [](MHANDLE) {};
}
