// Walls: the edges of a sector's polygon. A solid wall bounds its sector; a
// wall with an adjoin opens into the sector behind it, and may have a second
// adjoin below the first (the band between the two openings is solid). Every
// adjoined wall has a mirror, the matching wall of the sector behind it.
//
// This module keeps an adjoined wall's parts consistent with the heights on
// both sides, tests the current segment against a wall, moves and rotates
// walls for elevators (reporting a blocking actor), posts the events of shots
// and of the player's use when they land on the overlay (the switch), and
// shatters walls. Walls live in their sector's wall array, filled by the level
// loader after Wall_Init.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

// Bits of `flags1` (the level file's first FLAGS word) that the world reads.
enum : uint32_t {
    WALL_F1_ANCHOR_FLOOR_TEX = 0x8,    // the floor-side texture follows floor moves
    WALL_F1_ANCHOR_OVERLAY = 0x10,     // the overlay follows floor moves
    WALL_F1_MOVES = 0x40,              // moved and rotated by the sector's wall moves
    WALL_F1_SCROLL_TOP = 0x80,
    WALL_F1_SCROLL_MIDDLE = 0x100,
    WALL_F1_SCROLL_BOTTOM = 0x200,
    WALL_F1_SCROLL_OVERLAY = 0x400,
    WALL_F1_SHOT_A = 0x800,            // reacts to shots (with WALL_F1_SHOT_B)
    WALL_F1_SHATTER = 0x4000,
    WALL_F1_SHOT_B = 0x8000,
};

// Bits of `flags2`.
enum : uint32_t {
    WALL_F2_CHANGED = 0x1,
    WALL_F2_VERTICES_QUEUED = 0x2,     // set by dead reckoning
    WALL_F2_FLAGS_CHANGED = 0x4,
    WALL_F2_NID_ASSIGNED = 0x8,
    WALL_F2_BARRIER = 0x20000000,      // separates a flags1-bit-28 sector from one without
};

// adjoinType bits.
enum : uint32_t {
    WALL_ADJ_UPPER = 1,
    WALL_ADJ_LOWER = 2,
    WALL_ADJ_SECOND = 4,
};

enum : uint32_t {
    WALL_TEX_TOP = 0,
    WALL_TEX_MIDDLE = 1,
    WALL_TEX_BOTTOM = 2,
    WALL_TEX_OVERLAY = 3,
    WALL_PART_UPPER = 0,
    WALL_PART_MIDDLE = 1,
    WALL_PART_LOWER = 2,
};

struct Wall {
    uint32_t id;               // WORLD_TAG_WALL + low 16 bits of the own address; 0 once freed
    uint32_t wallNumber;       // WALL number of the level file
    uint32_t netId;            // NID given when a logic is attached; 0 none
    int32_t wallIndex;         // position in the owner's wall array
    WorldTexture textures[4];  // WALL_TEX_*
    float texU[4];             // level value x 8
    float texV[4];
    float partHeight[3];       // height x 8 of the upper, middle and lower part
    float dirX, dirZ;          // unit direction vertex 1 -> vertex 2
    uint16_t angle;            // direction, 16384 per turn
    float length;
    int32_t light;
    Sector* pAdjoin;           // the sector behind, 0 for a solid wall
    Wall* pMirror;             // its matching wall
    Sector* pDAdjoin;          // the second sector behind, below the first
    Wall* pDMirror;
    uint32_t adjoinType;       // WALL_ADJ_*
    float* pV1;                // vertex 1 and 2 in the owner's `vertices`
    float* pV2;
    Sector* pSectorOwner;
    uint32_t flags1;           // WALL_F1_*
    uint32_t flags2;           // WALL_F2_*
    uint32_t mirrorIndex;      // saved and restored; the loader keeps the MIRROR number here
    uint32_t passStamp;        // pass counter of the last trace that visited the wall
    LogicNode* logics;         // head of the logic nodes (DB.h)
    float baseX, baseZ;        // vertex 1 at load; rotations start from it
    float* pViewV1;            // the vertices in the owner's `viewVertices`
    float* pViewV2;
    uint32_t dmirrorIndex;     // the loader's scratch (DMIRROR number) while linking mirrors
};

typedef void (*WallDeleteFunc)(Wall* wall);
// A sweep callback: 0 blocks, 1 ignores the actor, other values let geometry decide.
typedef int (*WallActorFunc)(Actor* actor);

// ---- Life cycle ("Wall"; save tag "WalB") --------------------------------------------
int Wall_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Wall_SysTerminate(void);
int Wall_SysStartup(void);
void Wall_SysShutdown(void);
int Wall_SysSave(SaveTransferFunc transfer);
int Wall_SysRestore(SaveTransferFunc transfer);
int Wall_Pause(void);
void Wall_Resume(void);

// ---- Records --------------------------------------------------------------------------
void Wall_Init(Wall* wall);                 // id set, all else 0, flags2 = changed
void Wall_Free(Wall* wall);                 // callbacks run, id cleared; nothing when already freed
// 0; 1 when the list cannot grow or already holds fn (logged).
int Wall_AddDeleteCallback(WallDeleteFunc fn);
WallDeleteFunc Wall_GetDeleteCallback(int index);   // in call order; 0 past the last
int Wall_SaveWall(SaveTransferFunc transfer, Sector* sector, Wall* wall);   // 0
// 0, or 1 for a record whose indexes do not fit the loaded level.
int Wall_RestoreWall(SaveTransferFunc transfer, Sector* sector, Wall* wall, const Level* level);

// ---- Geometry -------------------------------------------------------------------------
void Wall_ComputeAdjoinType(Wall* wall);
void Wall_ComputePartHeights(Wall* wall);
// segment = {start x, end x, start z, end z}; becomes the current crossing test.
int wall_CrossSegment(const float segment[4], Wall* wall);
void wall_CrossPoint(float out[2]);         // x, z of the last successful crossing
Sector* Wall_GetAdjoinAtHeight(Wall* wall, float y);
// Direction, length and angle from the vertices (a zero-length wall keeps its direction).
void Wall_UpdateGeometry(Wall* wall);

// ---- Moves ----------------------------------------------------------------------------
int Wall_Rotate(Wall* wall, float sin, float cos, float cx, float cz);   // 1 when an actor blocks
int Wall_Move(Wall* wall, float dx, float dz);                           // 1 when an actor blocks
Actor* Wall_GetBlockingActor(void);
Wall* Wall_GetBlockedWall(void);
void Wall_ClearBlocking(void);
int wall_MoveActorFilter(Actor* actor);
int wall_CrushFilter(Actor* actor);

// ---- Events ---------------------------------------------------------------------------
void Wall_PostTriggerEvent(Wall* wall, Actor* actor, uint32_t mask, uint32_t extra, float along, float height);
void wall_PostEventIfInside(Wall* wall, Actor* actor, uint32_t mask, uint32_t extra, float along, float height);
int Wall_OnShotHit(Wall* wall);             // 1: the trace goes on
void Wall_Shatter(Wall* wall, int post);
int Wall_IsNotFlag800(Wall* wall);
int Wall_IsPassableFilter(Wall* wall);
