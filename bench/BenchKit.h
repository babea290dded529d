// Small pieces the renderer benchmarks share: the processor's cycle counter
// and the checkered test texture of the renderer's tests.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine/Render.h"
#include "tests/engine/CheckerTexture.h"

namespace benchkit {

// The cycle counter (0 where the processor has none we read).
inline uint64_t Ticks()
{
#if defined(__x86_64__)
    return __rdtsc();
#else
    return 0;
#endif
}

// The renderer tests' checkered texture.
using Texture = CheckerTexture;

}  // namespace benchkit
