#include "engine/RenderLevel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/Atx.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/Memory.h"
#include "engine/Render.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

// The debug flip negates every texture offset and angle of the drawn level,
// and a second flip restores them exactly.
TEST(RenderLevel, FlipTextureOffsetsNegatesSectorsAndWallsAndFlipsBack)
{
    Wall walls[2]{};
    Sector sectors[2]{};
    for (int k = 0; k < 4; ++k) {
        sectors[0].texU[k] = 1.5f + k;
        sectors[0].texV[k] = -2.0f - k;
        sectors[0].texAngle[k] = uint16_t(1000 * (k + 1));
        walls[1].texU[k] = 8.0f * k;
        walls[1].texV[k] = 3.25f;
    }
    sectors[0].wallCount = 2;
    sectors[0].walls = walls;
    Level level{};
    level.sectorCount = 2;
    level.sectors = sectors;

    Render_FlipTextureOffsets();   // nothing drawn yet: no effect, no crash
    Render_UseLevel(&level, nullptr);
    Render_FlipTextureOffsets();
    EXPECT_FLOAT_EQ(sectors[0].texU[2], -3.5f);
    EXPECT_FLOAT_EQ(sectors[0].texV[0], 2.0f);
    EXPECT_EQ(sectors[0].texAngle[0], uint16_t(65536 - 1000));
    EXPECT_FLOAT_EQ(walls[1].texU[3], -24.0f);
    EXPECT_FLOAT_EQ(walls[1].texV[1], -3.25f);

    Render_FlipTextureOffsets();
    EXPECT_FLOAT_EQ(sectors[0].texU[2], 3.5f);
    EXPECT_EQ(sectors[0].texAngle[3], 4000);
    EXPECT_FLOAT_EQ(walls[1].texV[1], 3.25f);

    Render_UseLevel(nullptr, nullptr);
    Render_FlipTextureOffsets();   // forgotten level: untouched
    EXPECT_FLOAT_EQ(sectors[0].texU[2], 3.5f);
}

namespace {

// A 4 x 4 texture of one colour in a handle, as the texture loader leaves it.
MHANDLE MakeTexture(uint8_t colour)
{
    MHANDLE pixels = Memory_GlobalAllocHandle(16);
    std::memset(MEMREF(pixels), colour, 16);
    MHANDLE h = Memory_GlobalAllocHandle(sizeof(TextureInfo));
    auto* info = static_cast<TextureInfo*>(MEMREF(h));
    *info = TextureInfo{};
    info->hPixels = pixels;
    info->width = info->height = 4;
    info->bytesPerPixel = 1;
    info->size = 16;
    info->heightShift = 2;
    return h;
}

}  // namespace

// The frames an animated texture's program shows resolve for the drawers
// even when the level's table does not list them (the program loads them
// itself); a texture neither listed nor shown by a program does not.
TEST(RenderLevel, AnimatedTextureFramesResolveWithoutATableEntry)
{
    std::vector<uint8_t> heapData(1 << 16);
    HandleHeap* heap = Memory_CreateHeap(heapData.data(), uint32_t(heapData.size()), 64);
    Memory_SetGlobalHeap(heap);
    MHANDLE still = MakeTexture(1), first = MakeTexture(2), frame = MakeTexture(3), stray = MakeTexture(4);
    AtxInstruction code[] = {{ATX_OP_TEXTURE, intptr_t(frame)}};
    MHANDLE program = Memory_GlobalAllocHandle(sizeof(AtxProgram));
    auto* atx = static_cast<AtxProgram*>(MEMREF(program));
    *atx = AtxProgram{};
    atx->hSelf = program;
    atx->hFirstTexture = intptr_t(first);
    atx->count = 1;
    atx->capacity = 1;
    atx->pCode = code;
    LevelTexture table[2]{};
    table[0].kind = LEVELTEX_STILL;
    table[0].handle = intptr_t(still);
    table[1].kind = LEVELTEX_ANIMATED;
    table[1].handle = intptr_t(program);
    Level level{};
    level.textureCount = 2;
    level.textures = table;
    Render_UseLevel(&level, nullptr);
    const struct {
        MHANDLE texture;
        bool resolves;
        uint8_t colour;
    } cases[] = {{still, true, 1}, {first, true, 2}, {frame, true, 3}, {stray, false, 0}, {program, false, 0}};
    for (const auto& c : cases) {
        RenderTexture out{};
        EXPECT_EQ(Render_ResolveTexture(WorldTexture(c.texture), &out), c.resolves) << int(c.colour);
        if (c.resolves && out.pixels) {
            EXPECT_EQ(out.pixels[0], c.colour);
        }
    }
    Render_UseLevel(nullptr, nullptr);
    Memory_SetGlobalHeap(nullptr);
    Memory_DestroyHeap(heap);
}
