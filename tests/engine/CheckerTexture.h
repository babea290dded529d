// A texture made in memory for the renderer's tests and benchmarks:
// column-major, each column bottom first (columns of 1 << shift bytes), 8 x 8
// checks around colour base with a little noise that never uses colour 0
// (unless the test fills it), and its record for the renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Render.h"

struct CheckerTexture {
    std::vector<uint8_t> pixels;
    RenderTexture info{};
    CheckerTexture(int w, int h, int shift, uint8_t base)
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
    void Fill(uint8_t colour)
    {
        for (uint8_t& p : pixels)
            p = colour;
    }
    WorldTexture Word() const { return WorldTexture(reinterpret_cast<intptr_t>(&info)); }
};
