/*
 * Assembles a level in memory as linked sectors, walls and floor slopes. A builder from
 * WorldBuild_New collects sectors first; joining and sloping then find them by index, and
 * WorldBuild_Finish derives the bounds and wall data from the result. Everything is tied together
 * by raw pointers into blocks the builder owns, so the level it hands out lives no longer than the
 * builder. Joins and slopes belong before WorldBuild_Finish, which the two ready-made layouts call
 * themselves.
 */
#include "tools/WorldBuild.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Math.h"
#include "world/Slope.h"
#include "world/Wall.h"

struct WorldBuild {
    Level level{};
    int maxSectors = 0;
    std::unique_ptr<Sector[]> sectors;
    // Growing these vectors moves the owning pointers but not the blocks, so the addresses held by
    // walls and sectors stay valid.
    std::vector<std::unique_ptr<float[]>> blocks;   // vertices and view vertices
    std::vector<std::unique_ptr<Wall[]>> walls;
    std::vector<std::unique_ptr<Slope>> slopes;
    bool finished = false;
};

WorldBuild* WorldBuild_New(int maxSectors)
{
    // WorldBuild_MakeGrid relies on this null when cols * rows is not positive.
    if (maxSectors <= 0)
        return nullptr;
    auto* build = new WorldBuild;
    build->maxSectors = maxSectors;
    // Allocated once at full size and never grown, because walls keep pointers to their own and
    // adjoining sectors.
    build->sectors.reset(new Sector[size_t(maxSectors)]);
    std::memset(static_cast<void*>(build->sectors.get()), 0, sizeof(Sector) * size_t(maxSectors));
    build->level.sectors = build->sectors.get();
    build->level.sectorCount = 0;
    build->level.paletteIndex = 255;
    std::strcpy(build->level.name, "fixture.lvt");
    return build;
}

int WorldBuild_AddSector(WorldBuild* build, const float* xz, int vertexCount, float floorHeight,
                         float ceilingHeight)
{
    // Tested before the counter moves, so a refused sector uses up no index.
    if (!build || vertexCount < 3 || build->level.sectorCount >= build->maxSectors)
        return -1;
    int index = build->level.sectorCount++;
    Sector* sector = &build->sectors[size_t(index)];
    Sector_Init(sector);
    sector->index = index;
    sector->id = index;
    sector->floorHeight = floorHeight;
    sector->ceilingHeight = ceilingHeight;
    float* vertices = new float[2 * size_t(vertexCount)];
    // The trailing parentheses zero the view vertices, while the plain vertices are filled from
    // the caller's array, which need not outlive the call.
    float* views = new float[2 * size_t(vertexCount)]();
    std::memcpy(vertices, xz, sizeof(float) * 2 * size_t(vertexCount));
    build->blocks.emplace_back(vertices);
    build->blocks.emplace_back(views);
    Wall* walls = new Wall[size_t(vertexCount)];
    build->walls.emplace_back(walls);
    sector->vertices = vertices;
    sector->viewVertices = views;
    sector->vertexCount = vertexCount;
    sector->walls = walls;
    sector->wallCount = vertexCount;
    for (int i = 0; i < vertexCount; ++i) {
        Wall* wall = &walls[i];
        Wall_Init(wall);
        // Wraps the last wall to the first vertex: with 4 vertices, wall 3 runs from vertex 3 to
        // vertex 0. Neighbouring walls point at the same vertex, so moving a corner moves both.
        int j = (i + 1) % vertexCount;
        wall->wallIndex = i;
        wall->wallNumber = uint32_t(i);
        wall->pV1 = &vertices[2 * i];
        wall->pV2 = &vertices[2 * j];
        wall->pViewV1 = &views[2 * i];
        wall->pViewV2 = &views[2 * j];
        wall->pSectorOwner = sector;
        wall->baseX = vertices[2 * i];
        wall->baseZ = vertices[2 * i + 1];
        wall->light = 0;
    }
    return index;
}

int WorldBuild_AddBox(WorldBuild* build, float x0, float z0, float x1, float z1, float floorHeight,
                      float ceilingHeight)
{
    // This corner order gives the promised wall order, and winds clockwise only when x0 < x1 and
    // z0 < z1.
    const float xz[8] = {x0, z0, x0, z1, x1, z1, x1, z0};
    return WorldBuild_AddSector(build, xz, 4, floorHeight, ceilingHeight);
}

static Wall* worldBuild_Wall(WorldBuild* build, int sector, int wall)
{
    if (!build || sector < 0 || sector >= build->level.sectorCount)
        return nullptr;
    Sector* s = &build->sectors[size_t(sector)];
    return wall >= 0 && wall < s->wallCount ? &s->walls[wall] : nullptr;
}

int WorldBuild_Join(WorldBuild* build, int a, int wa, int b, int wb)
{
    Wall* wallA = worldBuild_Wall(build, a, wa);
    Wall* wallB = worldBuild_Wall(build, b, wb);
    // Joining a sector to itself is refused like a bad index.
    if (!wallA || !wallB || a == b)
        return 1;
    wallA->pAdjoin = &build->sectors[size_t(b)];
    wallA->pMirror = wallB;
    wallA->mirrorIndex = uint32_t(wb);
    wallB->pAdjoin = &build->sectors[size_t(a)];
    wallB->pMirror = wallA;
    wallB->mirrorIndex = uint32_t(wa);
    return 0;
}

int WorldBuild_JoinAll(WorldBuild* build)
{
    int joined = 0;
    for (int a = 0; a < build->level.sectorCount; ++a) {
        Sector* sa = &build->sectors[size_t(a)];
        // Starting at a + 1 visits each pair of sectors once and never pairs a sector with itself.
        for (int b = a + 1; b < build->level.sectorCount; ++b) {
            Sector* sb = &build->sectors[size_t(b)];
            for (int i = 0; i < sa->wallCount; ++i) {
                Wall* wa = &sa->walls[i];
                // A wall has one partner at most; joins made earlier by hand are kept.
                if (wa->pAdjoin)
                    continue;
                for (int j = 0; j < sb->wallCount; ++j) {
                    Wall* wb = &sb->walls[j];
                    if (wb->pAdjoin)
                        continue;
                    // The ends are compared exactly, without tolerance, so shared corners need
                    // equal floats. In the standard layout, room A's east wall runs (10,10) to
                    // (10,0) and room B's west wall (10,0) to (10,10), which match crosswise.
                    if (wa->pV1[0] == wb->pV2[0] && wa->pV1[1] == wb->pV2[1] && wa->pV2[0] == wb->pV1[0] &&
                        wa->pV2[1] == wb->pV1[1]) {
                        WorldBuild_Join(build, a, i, b, j);
                        ++joined;
                        break;
                    }
                }
            }
        }
    }
    return joined;
}

int WorldBuild_SetFloorSlope(WorldBuild* build, int sector, int hingeWall, uint16_t angle)
{
    Wall* hinge = worldBuild_Wall(build, sector, hingeWall);
    if (!hinge)
        return 1;
    Sector* s = &build->sectors[size_t(sector)];
    auto slope = std::make_unique<Slope>();
    std::memset(slope.get(), 0, sizeof(Slope));
    slope->hingeWall = hinge;
    slope->sector = s;
    slope->angle = angle;
    // The plane through the hinge at the flat floor height, rising by
    // tan(angle) per unit of distance toward the sector's inside.
    float p1[3] = {hinge->pV1[0], s->floorHeight, hinge->pV1[1]};
    float p2[3] = {hinge->pV2[0], s->floorHeight, hinge->pV2[1]};
    float ax = p1[0] - p2[0], ay = p1[1] - p2[1], az = p1[2] - p2[2];
    float length = std::sqrt(ax * ax + az * az);
    // (bx, bz) is the hinge direction turned a quarter toward the inside of a clockwise sector and
    // is as long as the hinge, so by is the rise over that distance. The mask wraps the angle at a
    // full turn.
    float bx = -az, by = std::tan(float(angle & 0x3FFF) * 6.283185307f / 16384.0f) * length, bz = ax;
    float k = 1.0f / (bz * ax - bx * az);
    slope->gx = (by * az - bz * ay) * k;
    slope->gz = (bx * ay - by * ax) * k;
    // Height on the plane is planeConstant - gx * x - gz * z, so gx and gz are negative where the
    // floor rises. For a west hinge at x = 25, floor 1 and angle 256, gx is about -0.0985 and the
    // constant about -1.46.
    slope->planeConstant = slope->gz * p2[2] + slope->gx * p2[0] + p2[1];
    std::memcpy(slope->hingeStart, p1, sizeof p1);
    std::memcpy(slope->hingeEnd, p2, sizeof p2);
    // A plane over a polygon has its extremes at corners, so testing the vertices is enough.
    float lo = 0, hi = 0;
    for (int v = 0; v < s->vertexCount; ++v) {
        float h = Slope_PlaneHeight(slope.get(), s->vertices[2 * v], s->vertices[2 * v + 1]);
        lo = v == 0 || h < lo ? h : lo;
        hi = v == 0 || h > hi ? h : hi;
    }
    slope->minHeight = lo;
    slope->maxHeight = hi;
    // Taken before the move below empties the local pointer; the slope itself stays where it is.
    s->floorSlope = slope.get();
    s->flags1 |= SECTOR_F1_FLOOR_SLOPE;
    build->slopes.push_back(std::move(slope));
    return 0;
}

Level* WorldBuild_Finish(WorldBuild* build)
{
    for (int i = 0; i < build->level.sectorCount; ++i) {
        Sector* s = &build->sectors[size_t(i)];
        for (int v = 0; v < s->vertexCount; ++v) {
            float x = s->vertices[2 * v], z = s->vertices[2 * v + 1];
            s->minX = v == 0 || x < s->minX ? x : s->minX;
            s->maxX = v == 0 || x > s->maxX ? x : s->maxX;
            s->minZ = v == 0 || z < s->minZ ? z : s->minZ;
            s->maxZ = v == 0 || z > s->maxZ ? z : s->maxZ;
        }
        for (int w = 0; w < s->wallCount; ++w)
            Wall_UpdateGeometry(&s->walls[w]);
    }
    // A separate pass, so every sector already has its bounds and wall geometry when the first one
    // is updated, including those across an adjoin.
    for (int i = 0; i < build->level.sectorCount; ++i)
        Sector_UpdateWalls(&build->sectors[size_t(i)]);
    // Done last, so changed bits left by building or by the passes above are cleared too.
    for (int i = 0; i < build->level.sectorCount; ++i) {
        Sector* s = &build->sectors[size_t(i)];
        s->flags2 &= ~SECTOR_F2_CHANGED;
        for (int w = 0; w < s->wallCount; ++w)
            s->walls[w].flags2 &= ~WALL_F2_CHANGED;
    }
    build->finished = true;
    return &build->level;
}

Level* WorldBuild_GetLevel(WorldBuild* build) { return build ? &build->level : nullptr; }

void WorldBuild_Free(WorldBuild* build)
{
    if (!build)
        return;
    // Covers just the sectors added, as the unused rest of the array never went through
    // Sector_Init. It comes before the delete, while walls, vertices and slopes still exist.
    for (int i = 0; i < build->level.sectorCount; ++i)
        Sector_Free(&build->sectors[size_t(i)]);
    delete build;
}

WorldBuild* WorldBuild_MakeStandard(void)
{
    WorldBuild* build = WorldBuild_New(4);
    // The order of these calls fixes the sector indexes that the WORLDBUILD_ constants name.
    WorldBuild_AddBox(build, 0, 0, 10, 10, 0, 10);
    WorldBuild_AddBox(build, 10, 0, 20, 10, 0, 10);
    WorldBuild_AddBox(build, 20, 0, 25, 10, 1, 10);
    WorldBuild_AddBox(build, 25, 0, 35, 10, 1, 12);
    WorldBuild_JoinAll(build);
    // Hinged on the edge shared with the step, the floor meets it at height 1 and reaches about
    // 1.98 at x = 35.
    WorldBuild_SetFloorSlope(build, WORLDBUILD_SLOPE, WORLDBUILD_BOX_WEST, 256);
    WorldBuild_Finish(build);
    return build;
}

WorldBuild* WorldBuild_MakeGrid(int cols, int rows, float size)
{
    WorldBuild* build = WorldBuild_New(cols * rows);
    if (!build)
        return nullptr;
    // Rows outside and columns inside give index r * cols + c. Neighbouring boxes compute a shared
    // edge by the same product, so the exact comparison in WorldBuild_JoinAll matches; a grid of 3
    // x 2 gets 7 joined pairs.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            WorldBuild_AddBox(build, float(c) * size, float(r) * size, float(c + 1) * size, float(r + 1) * size, 0,
                              10);
    WorldBuild_JoinAll(build);
    WorldBuild_Finish(build);
    return build;
}
