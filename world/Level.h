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

struct Level {
    char name[33];             // resource name of the level, shown by the usage dump
    int32_t sectorCount;
    Sector* sectors;           // sectorCount records in index order
    void* teamColorMaps[3];    // first team, second team, cheater; 0 when absent
    uint8_t paletteIndex;      // the current palette index (255 forces the next change)
    uint32_t flags;            // bit 0 summary screen in game type 2, bit 1 ranks by difficulty
};

// The sector of an index read from a save or a message: 0 when the index lies
// outside the level (or there is no level).
inline Sector* Level_SectorAt(const Level* level, int64_t index)
{
    if (!level || !level->sectors || index < 0 || index >= level->sectorCount)
        return nullptr;
    return &level->sectors[index];
}
