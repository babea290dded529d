// The record of a sloped floor or ceiling: a plane tilted about the hinge
// wall. The slope module (renderer) owns the plane arithmetic; the world
// reads the plane to find heights and saves the record's words after the
// angle unchanged.
//
// The height of the plane at (x, z) is planeConstant - gx x - gz z.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/WorldTypes.h"

struct Slope {
    Wall* hingeWall;           // the wall the plane turns about
    Sector* sector;            // the owner sector
    uint16_t angle;            // 16384 per turn
    // The 19 words after the angle, saved and restored as they are.
    float minHeight, maxHeight;
    float gx, gz;
    float hingeStart[3];
    float hingeEnd[3];
    float planeConstant;
    float along[3];
    float across[3];
    float alongDistance, acrossDistance;
};

enum : uint32_t { SLOPE_SAVED_WORDS = 19 };

inline float Slope_PlaneHeight(const Slope* slope, float x, float z)
{
    return slope->planeConstant - slope->gx * x - slope->gz * z;
}

// The saved words of a slope, in record order.
inline float* Slope_SavedWords(Slope* slope) { return &slope->minHeight; }
static_assert(sizeof(Slope) - offsetof(Slope, minHeight) == sizeof(float) * SLOPE_SAVED_WORDS,
              "the saved words close the record");
