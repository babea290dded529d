// Texture words of a loaded level resolved to texels for the drawers.

#include "engine/RenderLevel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "content/Atx.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

// Keeps the list of texture words that the current level may draw and answers the drawers' texture
// lookups from it. Render_UseLevel fills the list from the level's table and from animation
// programs, sorts it, installs LevelResolve and hands the colour map and falloff table to the
// views. A word that LevelResolve finds goes on to Render_TextureFromInfo, which checks the record
// before exposing its texels. The search relies on the sort, so words may be added only before it.
std::vector<intptr_t> g_stillTextures;   // sorted resource words of 'TXTM' textures
// Borrowed, not copied: Render_FlipTextureOffsets writes through it, so call Render_UseLevel with
// another level or null before this one is freed.
const Level* g_level;                    // the level being drawn

bool LevelResolve(WorldTexture word, RenderTexture* out)
{
    // A word is treated as a handle only once it is found in the list, so other values in wall or
    // sector data resolve to nothing.
    if (!word || !std::binary_search(g_stillTextures.begin(), g_stillTextures.end(), intptr_t(word)))
        return false;
    return Render_TextureFromInfo(intptr_t(word), out);
}

// An animated texture's program loads its frames itself: every texture it
// can show is known to the drawers too, whether the level's table lists it
// or not.
void AddAnimationFrames(intptr_t program)
{
    const auto* atx = static_cast<const AtxProgram*>(MEMREF(reinterpret_cast<MHANDLE>(program)));
    if (!atx || atx->hSelf != reinterpret_cast<MHANDLE>(program))
        return;   // not a loaded program
    if (atx->hFirstTexture)
        g_stillTextures.push_back(atx->hFirstTexture);
    for (uint16_t i = 0; atx->pCode && i < atx->count; ++i)
        if (atx->pCode[i].op == ATX_OP_TEXTURE && atx->pCode[i].operand)
            g_stillTextures.push_back(atx->pCode[i].operand);
}

void SetMaps(View* view, const uint8_t* cmap, const uint8_t* falloff)
{
    if (!view)
        return;
    // Cleared first because Render_SetColorMaps keeps the old valid flag unless both tables are
    // given; a level lacking one would otherwise inherit 1 from the level before.
    view->colourMap = nullptr;
    view->falloff = nullptr;
    view->colourMapsValid = 0;
    Render_SetColorMaps(view, cmap, falloff);
}

}   // namespace

bool Render_TextureFromInfo(intptr_t word, RenderTexture* out)
{
    if (!word)
        return false;
    MHANDLE h = reinterpret_cast<MHANDLE>(word);
    // One byte per texel: a 64 x 128 texture needs a size of at least 8192, and a smaller block is
    // refused.
    const TextureInfo* info = static_cast<const TextureInfo*>(MEMREF(h));
    // The loader packs the columns: column j starts at j x height, whatever
    // the height.
    if (!info || !info->hPixels || info->bytesPerPixel != 1 || info->width <= 0 || info->height <= 0 ||
        info->width > RENDER_TEXTURE_LIMIT || info->height > RENDER_TEXTURE_LIMIT || info->heightShift < 0 ||
        info->heightShift > 15 || int64_t(info->width) * info->height > int64_t(info->size))
        return false;
    out->pixels = static_cast<const uint8_t*>(MEMREF(info->hPixels));
    out->width = info->width;
    out->height = info->height;
    out->heightShift = info->heightShift;
    out->size = info->size;
    out->flags = info->flags;
    out->scaleShift = info->scaleShift;
    // The refusals above leave out untouched, but here it has been filled even if the pixels are
    // null, so callers must go by the result.
    return out->pixels != nullptr;
}

void Render_UseLevel(const Level* level, View* extra)
{
    g_stillTextures.clear();
    g_level = level;
    const uint8_t* cmap = nullptr;
    const uint8_t* falloff = nullptr;
    if (level) {
        for (int32_t i = 0; i < level->textureCount; ++i) {
            const LevelTexture& t = level->textures[i];
            if (t.kind == LEVELTEX_STILL && t.handle)
                g_stillTextures.push_back(t.handle);
            else if (t.kind == LEVELTEX_ANIMATED && t.handle)
                AddAnimationFrames(t.handle);
        }
        // Sorted once after both kinds of entry are in. Duplicates, such as a frame also listed in
        // the table, do not disturb the search.
        std::sort(g_stillTextures.begin(), g_stillTextures.end());
        if (level->hCMap)
            cmap = static_cast<const uint8_t*>(MEMREF(reinterpret_cast<MHANDLE>(level->hCMap)));
        if (level->hDepthMap)
            falloff = static_cast<const uint8_t*>(MEMREF(reinterpret_cast<MHANDLE>(level->hDepthMap)));
        Render_SetTextureResolver(LevelResolve);
    } else {
        Render_SetTextureResolver(nullptr);
    }
    if (g_world)
        for (View* v : g_world->views)
            SetMaps(v, cmap, falloff);
    SetMaps(extra, cmap, falloff);
}

void Render_FlipTextureOffsets(void)
{
    if (!g_level || !g_level->sectors)
        return;
    for (int32_t i = 0; i < g_level->sectorCount; ++i) {
        Sector& sector = g_level->sectors[i];
        for (int k = 0; k < 4; ++k) {
            sector.texU[k] = -sector.texU[k];
            sector.texV[k] = -sector.texV[k];
            // Negation wraps in 16 bits: 0x4000 becomes 0xC000 and a second flip returns it, while
            // 0 and 0x8000 map to themselves.
            sector.texAngle[k] = uint16_t(-int32_t(sector.texAngle[k]));
        }
        for (int32_t w = 0; sector.walls && w < sector.wallCount; ++w)
            for (int k = 0; k < 4; ++k) {
                sector.walls[w].texU[k] = -sector.walls[w].texU[k];
                sector.walls[w].texV[k] = -sector.walls[w].texV[k];
            }
    }
}
