// The loaded level as the world modules see it: the sector array and the
// values that actors and sectors read while the level runs.
//
// The level module (level loader) owns and fills this record; it may add
// fields of its own below the ones here. The world reads the sector array
// by index: a sector's index is its position in `sectors`, and the sector
// indexes of saved games and messages are these positions.
#pragma once

#include <cstdint>

#include "world/Sector.h"
#include "world/WorldTypes.h"

// One entry of the level's texture table and one shade entry (the level
// loader fills them; content/Level.h).
struct LevelTexture {
    uint16_t useCount;         // references by sectors and walls while loading
    uint16_t visUseCount;      // developer-mode count of parts that can show it
    uint16_t kind;             // 1 still ('TXTM'), 2 animated ('ATXF'); 0 empty
    intptr_t handle;           // the resource's data word
};
struct LevelShade {
    uint32_t colour;           // r | g << 8 | b << 16
    int32_t percent;
    int32_t type;              // 1 'G', 2 'T', 3 'L', 0 unset
};
struct ListHeader;

struct Level {
    char name[33];             // resource name of the level, shown by the usage dump
    int32_t sectorCount;
    Sector* sectors;           // sectorCount records in index order
    void* teamColorMaps[3];    // first team, second team, cheater; 0 when absent
    uint8_t paletteIndex;      // the current palette index (255 forces the next change)
    uint32_t flags;            // bit 0 summary screen in game type 2, bit 1 ranks by difficulty

    // ---- The level loader's fields (content/Level.h) ----
    char music[33];
    char (*paletteNames)[33];  // paletteCount names: base name + ".pcx"
    char (*cmapNames)[33];     // cmapCount names (colour maps load by the palette names)
    uint8_t paletteCount;
    uint8_t cmapCount;
    int32_t versionMajor, versionMinor;
    uint32_t lvtChecksum;      // token checksum of the level file
    uint32_t itemChecksum;     // of the level item file's preload list
    uint32_t obtChecksum;      // token checksum of the object file
    void** hLevelItem;         // the level item file ('ITEM'), 0 when absent
    intptr_t hMusicScript;
    intptr_t hDepthMap;
    uint8_t curCMap;           // 255: none
    intptr_t hCMap;
    intptr_t hPalette;
    void** hAltCMaps[3];       // the three alternate colour maps, 8192 bytes each
    LevelShade shades[16];     // entry 0 is never filled
    float lightSource[4];
    float parallaxX, parallaxY;
    int32_t textureCount;
    LevelTexture* textures;
    ListHeader* ptSounds;      // PtSound items
    int32_t maxLayer, minLayer;
    intptr_t blueWonSound, redWonSound, docWonSound, tagTransSound;
};

// The sector of an index read from a save or a message: 0 when the index lies
// outside the level (or there is no level).
inline Sector* Level_SectorAt(const Level* level, int64_t index)
{
    if (!level || !level->sectors || index < 0 || index >= level->sectorCount)
        return nullptr;
    return &level->sectors[index];
}
