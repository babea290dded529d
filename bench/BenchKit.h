// Small pieces the renderer benchmarks share: the processor's cycle counter
// and a checkered test texture of the renderer's column-major layout.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine/Render.h"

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

// A w x h texture (columns of 1 << shift bytes) of 8 x 8 checks around
// colour base, with a little noise, and its record for the renderer.
struct Texture {
    std::vector<uint8_t> pixels;
    RenderTexture info{};
    Texture(int w, int h, int shift, uint8_t base)
    {
        pixels.resize(size_t(w) << shift);
        for (int c = 0; c < w; ++c)
            for (int r = 0; r < h; ++r)
                pixels[(size_t(c) << shift) + r] = uint8_t(base + ((c / 8 + r / 8) % 2) * 16 + (c + 3 * r) % 13);
        info.pixels = pixels.data();
        info.width = w;
        info.height = h;
        info.heightShift = shift;
        info.size = int32_t(pixels.size());
    }
    WorldTexture Word() const { return WorldTexture(reinterpret_cast<intptr_t>(&info)); }
};

}  // namespace benchkit
