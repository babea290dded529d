// The pixel test of a sprite hit: whether a trace that reached an actor drawn
// as a sprite meets an opaque pixel of the frame it shows toward the trace.
#include <cmath>
#include <cstring>

#include "content/Wax.h"
#include "core/Math.h"
#include "engine/Draw.h"
#include "engine/Sprite.h"
#include "world/Actor.h"

namespace {

// The pixel at (column, row from the bottom) of a world-sprite cell: columns
// stored one after another, bottom pixel first, raw or run-length coded
// through a table of column offsets. 0 for anything outside the data.
uint8_t spritePixel_At(const CostumeCell* cell, uint32_t column, uint32_t fromBottom)
{
    const uint8_t* data = Wax_CellData(cell);
    const uint64_t size = cell->dataSize;
    if (!(cell->flags & CELL_RLE)) {
        const uint64_t at = uint64_t(column) * cell->height + fromBottom;
        return at < size ? data[at] : 0;
    }
    if (uint64_t(cell->width) * 4 > size)
        return 0;
    uint32_t start;
    std::memcpy(&start, data + size_t(column) * 4, 4);
    if (start >= size)
        return 0;
    uint8_t line[WAX_MAX_CELL_SIZE];
    RLE_DecodeLine(line, data + start, int32_t(cell->height), int32_t(size - start));
    return line[fromBottom];
}

}  // namespace

int Sprite_PixelTest(Actor* actor, int32_t viewAngle, float offset, float height)
{
    if (!actor || actor->repType != REP_WAX || !actor->pRepInstance)
        return 1;
    CostumeFrame frame;
    if (Wax_CalcFrame(static_cast<const WaxInstance*>(actor->pRepInstance), viewAngle, &frame) != 0)
        return 0;
    // The cel spans the body's width (twice the radius) and its height.
    const float width = 2.0f * std::fabs(actor->radius), tall = std::fabs(actor->height);
    if (!(width > 0.0f) || !(tall > 0.0f))
        return 0;
    const uint32_t layers = frame.layerCount < WAX_MAX_LAYERS ? frame.layerCount : WAX_MAX_LAYERS;
    for (uint32_t i = 0; i < layers; ++i) {
        const FrameLayer& layer = frame.layers[i];
        const CostumeCell* cell = Wax_LockCell(layer.cell);
        if (!cell)
            continue;
        uint8_t pixel = 0;
        const int32_t columns = int32_t(cell->width), rows = int32_t(cell->height);
        if (columns > 0 && rows > 0 && columns <= int32_t(WAX_MAX_CELL_SIZE) && rows <= int32_t(WAX_MAX_CELL_SIZE)) {
            int32_t column = Math_FloatToIntRound(float(columns) * (offset + layer.offsetX + frame.x) / width);
            const int32_t row = Math_FloatToIntRound(float(rows) * (tall - layer.top - frame.y - height) / tall);
            if (column >= 0 && column < columns && row >= 0 && row < rows) {
                if (layer.flags & LAYER_MIRROR)
                    column = columns - 1 - column;
                pixel = spritePixel_At(cell, uint32_t(column), uint32_t(rows - 1 - row));
            }
        }
        Wax_UnlockCell(layer.cell);
        if (pixel)
            return 1;
    }
    return 0;
}
