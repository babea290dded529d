// A sprite costume of one w x h cell for the sprite tests: colour(x, y)
// gives its pixels (rows top first), 8 pixels a world unit, the anchor at
// the bottom middle, one frame seen from every side; the file's bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/WaxWriter.h"

inline std::vector<uint8_t> OneCellCostume(int w, int h, uint8_t (*colour)(int, int), uint32_t layerFlags, bool rle)
{
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = colour(x, y);
    WaxDesc d;
    d.scale = 14.0f / 8.0f;
    d.cells.push_back(WaxWriter_SpriteCell(p.data(), w, h, rle));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -w / 2, -int32_t(float(h) * d.scale), layerFlags}}});
    d.chors.push_back(WaxChorDesc{1, 1, 1, {0}});
    return WaxWriter_Build(d);
}
