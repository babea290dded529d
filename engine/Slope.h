// Sloped planes: a floor or ceiling tilted about one of its sector's walls
// (the hinge). Along the hinge the plane keeps the flat height; away from it
// the plane rises by tan(angle) per unit of horizontal distance. The plane is
// the set of points with y + gx x + gz z = constant.
#pragma once

#include <cstdint>

#include "core/Math.h"

struct Wall;
struct Sector;

struct Slope {
    Wall* hingeWall;          // the wall the plane turns about (0 until resolved)
    uint32_t hingeIndex;      // while a level loads: (sector index << 16) | wall index
    Sector* sector;           // the sector whose floor or ceiling this is
    uint16_t angle;           // 14-bit slope angle
    float minHeight, maxHeight;
    float gx, gz;
    float hingeStart[3];      // the hinge wall's first vertex at the hinge height
    float hingeEnd[3];        // its second vertex
    float constant;
    float along[3];           // unit vector from the hinge end to the hinge start
    float across[3];          // unit vector from the hinge end up the slope
    float alongDistance, acrossDistance;
    int32_t degenerate;       // 1 when the last plane was made flat (zero hinge or vertical angle)
};

// A cleared slope from the engine's allocator (min and max heights 0); 0 on failure.
Slope* Slope_Create(void);
void Slope_Free(Slope* slope);
void Slope_SetHingeWall(Slope* slope, Wall* wall);
// The hinge line from (x1, z1) to (x2, z2) at the given height.
void Slope_SetHingePoints(Slope* slope, float x1, float z1, float x2, float z2, float height);
// gx, gz, the constant and the two unit vectors from the hinge and the angle.
// A zero-length hinge or an angle whose tangent is not finite gives a level
// plane at the hinge height and reports it once.
void Slope_CalcPlane(Slope* slope);
// Min and max of the plane height over n points.
void Slope_CalcRangeOver(Slope* slope, const MathPoint* points, int32_t n);
// Signed height of the point above the plane.
float Slope_HeightAt(const Slope* slope, float x, float y, float z);
// Height of the plane at (x, z).
float Slope_PlaneY(const Slope* slope, float x, float z);
// Climb angle along the horizontal direction (dx, dz).
int16_t Slope_AngleAt(const Slope* slope, float dx, float dz);
