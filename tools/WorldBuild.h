// Builds levels in code: sectors from vertex lists, adjoined wall pairs,
// sloped floors, and a few ready-made layouts. Tests and benchmarks of the
// world, physics and renderer use it until level files load.
//
// The builder owns every block it makes (vertices, view vertices, walls,
// slopes, the sector array); WorldBuild_Free frees the sectors (Sector_Free)
// and then the blocks. The world modules (DB_SysInitialize and
// DB_SysStartup) must run before WorldBuild_Finish and until WorldBuild_Free.
#pragma once

#include <cstdint>

#include "world/Level.h"

struct WorldBuild;

// An empty level with room for at most maxSectors sectors.
WorldBuild* WorldBuild_New(int maxSectors);
// A sector of vertexCount (x, z) pairs, clockwise around the polygon; wall i
// runs from vertex i to vertex i + 1 (the last closes on the first). Returns
// the sector's index, -1 when full or fewer than 3 vertices.
int WorldBuild_AddSector(WorldBuild* build, const float* xz, int vertexCount, float floorHeight,
                         float ceilingHeight);
// Sectors wind clockwise in plan (x to the right, z up): each wall has the
// sector's inside on its right, as level files have it.
//
// An axis-aligned box room from (x0, z0) to (x1, z1); walls in the order
// west (x0), north (z1), east (x1), south (z0).
int WorldBuild_AddBox(WorldBuild* build, float x0, float z0, float x1, float z1, float floorHeight,
                      float ceilingHeight);
// Adjoins wall wa of sector a and wall wb of sector b as mirrors. 0, 1 when
// an index is out of range.
int WorldBuild_Join(WorldBuild* build, int a, int wa, int b, int wb);
// Adjoins every pair of walls of different sectors that share both end
// points (running opposite ways). Returns the number of pairs joined.
int WorldBuild_JoinAll(WorldBuild* build);
// Tilts the sector's floor about its wall hingeWall by angle (16384 per turn):
// the plane keeps the flat floor height along the hinge and rises into the
// sector. 0, 1 on a bad index.
int WorldBuild_SetFloorSlope(WorldBuild* build, int sector, int hingeWall, uint16_t angle);
// Bounding boxes, wall directions, adjoin types and part heights; the
// changed bits cleared as after a level load. Returns the level (owned by
// the builder).
Level* WorldBuild_Finish(WorldBuild* build);
Level* WorldBuild_GetLevel(WorldBuild* build);
void WorldBuild_Free(WorldBuild* build);

// The standard fixture: room A (0..10 x 0..10, floor 0, ceiling 10) and room
// B (10..20 x 0..10, same heights) joined by the wall at x = 10; a step C
// (20..25 x 0..10, floor 1) joined to B; a slope D (25..35 x 0..10, floor
// 1 rising at 45/8 degrees away from C) joined to C. Finished.
enum : int {
    WORLDBUILD_ROOM_A = 0,
    WORLDBUILD_ROOM_B = 1,
    WORLDBUILD_STEP = 2,
    WORLDBUILD_SLOPE = 3,
    WORLDBUILD_BOX_WEST = 0,     // wall indexes of a box room
    WORLDBUILD_BOX_NORTH = 1,
    WORLDBUILD_BOX_EAST = 2,
    WORLDBUILD_BOX_SOUTH = 3,
};
WorldBuild* WorldBuild_MakeStandard(void);
// A grid of cols x rows joined box rooms of the given size (index = row *
// cols + col), floors 0, ceilings 10. Finished.
WorldBuild* WorldBuild_MakeGrid(int cols, int rows, float size);
