// Sectors: the cells of the world. A sector is a polygon in the x/z plan
// (y is up) bounded by its walls, with a floor and a ceiling height (each may
// be a sloped plane) and the physical values physics reads.
//
// The records belong to the loaded level (Level.h): the level loader runs
// Sector_Init on each element of its sector array and fills the fields from
// the level file. This module answers the geometric questions (which sector
// holds a point, which wall a segment crosses first, whether a body fits),
// makes the elevators' height, wall and texture moves, builds the sectors'
// line-of-sight lists, posts sector events and saves and restores each
// sector's changeable state for the level's save section.
//
// Every entry point that takes a sector checks its tag through the services'
// assertion (a programming error, never a data error). Indexes read from a
// save are checked against the level and fail the restore instead.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

// Bits of `flags1` (the level file's first FLAGS word) that the world reads.
enum : uint32_t {
    SECTOR_F1_SKY = 0x1,               // open sky: bodies are not bounded by the ceiling
    SECTOR_F1_RIDE_FLOOR_ONLY = 0x40,  // the velocity carries only actors on the floor
    SECTOR_F1_KILL = 0x1000000,        // non-player, non-projectile actors entering die
    SECTOR_F1_FLOOR_SLOPE = 0x40000000,
    SECTOR_F1_CEILING_SLOPE = 0x80000000u,
};

// Bits of `flags2`.
enum : uint32_t {
    SECTOR_F2_CHANGED = 0x1,           // changed since the last replication; every setter sets it
    SECTOR_F2_HEIGHT_QUEUED = 0x4,     // set by dead reckoning
    SECTOR_F2_NID_ASSIGNED = 0x10,     // the NID was given after load
    SECTOR_F2_LIGHT_QUEUED = 0x20,     // set by dead reckoning
    SECTOR_F2_SAVE_VADJOIN = 0x1000000,
    SECTOR_F2_SAVE_BASEVEL = 0x2000000,
    SECTOR_F2_SAVE_VELOCITY = 0x4000000,
};

enum : uint32_t {
    SECTOR_TEX_FLOOR = 0,
    SECTOR_TEX_CEILING = 1,
    SECTOR_TEX_FLOOR_OVERLAY = 2,
    SECTOR_TEX_CEILING_OVERLAY = 3,
    SECTOR_LOS_MAX = 512,              // indexes a line-of-sight list holds at most
};

struct Sector {
    uint32_t address;          // WORLD_TAG_SECTOR + low 16 bits of the own address; 0 once freed
    int32_t index;             // position in the level's sector array (-1 until the level sets it)
    int32_t id;                // SECTOR number of the level file, -1 by default
    float layer;
    uint32_t netId;            // NID given when a logic is attached; 0 none
    uint8_t palette;           // level palette shown while the local player is inside
    uint8_t colorMap;
    int32_t light;             // ambient light 0-31, default 31
    float* vertices;           // vertexCount (x, z) pairs; the level owns them
    float minX, maxX, minZ, maxZ;   // bounding box at load (wall moves do not update it)
    float friction;            // default 1.0
    float gravity;             // default -60.0
    float* baseVelocity;       // three f32 (services allocator, freed by Sector_Free), 0 none
    float* velocity;           // three f32, the current velocity, 0 none
    float elasticity;          // default 0.3
    Actor* actors;             // head of the actors in the sector (Actor.sectorNext)
    WorldSound floorSound;     // ambient sound; released by Sector_Free
    WorldTexture textures[4];  // SECTOR_TEX_*
    float texU[4];
    float texV[4];
    uint16_t texAngle[4];      // 16384 per turn
    float ceilingHeight;
    float floorHeight;
    Slope* ceilingSlope;       // present when flags1 has SECTOR_F1_CEILING_SLOPE; the level owns it
    Slope* floorSlope;         // present when flags1 has SECTOR_F1_FLOOR_SLOPE
    Sector* vadjoin;           // the sector stacked on or under this one
    LogicNode* logics;         // head of the logic nodes (DB.h)
    int16_t* paLOS;            // line-of-sight list: count, then count indexes; built on first use
    int32_t vertexCount;
    float* viewVertices;       // vertexCount view-space (x, z) pairs, written by the renderer
    int32_t wallCount;
    Wall* walls;               // wallCount walls; wall i's vertex 2 is wall i + 1's vertex 1
    uint32_t renderFirstSegment;   // renderer's per-frame words, 0 at load
    uint32_t renderSegmentCount;
    uint32_t passStamp;        // pass counter of the last sweep that visited the sector
    uint32_t renderFrameProjected;
    uint32_t renderFrameVisited;   // number of the frame that last drew the sector
    uint32_t flags1;           // first FLAGS word of the level file (SECTOR_F1_*)
    uint32_t flags2;           // second FLAGS word (SECTOR_F2_*)
};

typedef void (*SectorDeleteFunc)(Sector* sector);

// ---- Life cycle ("Sector"; save tag "SecB") ----------------------------------------
int Sector_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Sector_SysTerminate(void);
int Sector_SysStartup(void);
void Sector_SysShutdown(void);
int Sector_SysSave(SaveTransferFunc transfer);      // header only; 0
int Sector_SysRestore(SaveTransferFunc transfer);   // 0, 1 on a header mismatch
int Sector_Pause(void);                             // 0
void Sector_Resume(void);

// ---- Records ------------------------------------------------------------------------
void Sector_Init(Sector* sector);                   // defaults; queues the light for replication
void Sector_Free(Sector* sector);                   // walls freed, callbacks run, own blocks freed
// 0; 1 when the list cannot grow or already holds fn (logged).
int Sector_AddDeleteCallback(SectorDeleteFunc fn);
SectorDeleteFunc Sector_GetDeleteCallback(int index);   // in call order; 0 past the last
uint32_t Sector_GetMemorySize(const Sector* sector);
void Sector_UpdateWalls(Sector* sector);            // after any height change
int Sector_GetConvexity(const Sector* sector);      // 2 convex, 1 reflex corner, 0 not closed
void Sector_GetExtent(const Sector* sector, float out[4]);   // min x, min z, width, depth

// Heights at a point: the slope's plane when there is one, else the flat height.
float Sector_FloorAt(const Sector* sector, float x, float z);
float Sector_CeilingAt(const Sector* sector, float x, float z);

// ---- Queries -------------------------------------------------------------------------
Sector* Sector_FindByID(const Level* level, int32_t id);
Sector* Sector_FindForPoint(const Level* level, float x, float y, float z);
Sector* Sector_FindNearPoint(Sector* sector, float x, float y, float z);
Sector* Sector_FindFor2DPoint(const Level* level, float x, float z);
int Sector_Which2D(Sector* sector, float x, float z, float* outArea);   // 1 inside; area may be 0
int Sector_FitsHeight(Sector* sector, float x, float z, float bottom, float top, float maxStep);
Wall* Sector_FindWallOnSegment(Sector* sector, float x1, float z1, float x2, float z2);
Wall* Sector_FindNextWallOnSegment(Sector* sector);
void Sector_GetWallCrossing(float* outDistance, float* outX, float* outZ);
Wall* Sector_FindMarkedWall(Sector* sector);
// The current segment shared with the wall and collision modules.
void Sector_SetSegment(float x1, float z1, float x2, float z2);
void Sector_GetSegment(float out[4]);               // x1, z1, x2, z2

// ---- Moves (elevators) ----------------------------------------------------------------
void Sector_AdjustHeights(Sector* sector, float dFloor, float dCeiling);
void Sector_ShiftAnchoredTextures(Sector* sector, float dFloor);
void Sector_ShiftMirrorTextures(Sector* sector, float dFloor);
void sector_ShiftWallTexture(Wall* wall, float dFloor);
int Sector_RotateWalls(Sector* sector, int32_t angle, float cx, float cz);      // 1 when blocked
int Sector_MoveWalls(Sector* sector, float distance, float dirX, float dirZ);   // 1 when blocked
void Sector_ScrollWallTextures(Sector* sector, float du, float dv);
void Sector_QueueReplication(Sector* sector);

// ---- Events ---------------------------------------------------------------------------
void Sector_PostTriggerEvent(Sector* target, Actor* actor, uint32_t mask, uint32_t extra);
// point = {x, z, radius}
void Sector_PostEventInRadius(Sector* sector, const float point[3], uint32_t mask);

// ---- Line of sight ---------------------------------------------------------------------
int Sector_BuildLOS(Sector* sector);                // the list's count, built on first use
uint16_t Sector_GetLOSIndex(Sector* sector, int i);
Sector* Sector_GetLOSSector(Sector* sector, int i);

// ---- Per-sector save record ------------------------------------------------------------
int Sector_SaveSector(SaveTransferFunc transfer, Sector* sector);                // 0
// 0, or 1 for a record that does not fit the loaded level (nothing outside an array is touched).
int Sector_RestoreSector(SaveTransferFunc transfer, Sector* sector, const Level* level);
