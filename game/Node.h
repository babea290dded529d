// The Node module: points that level designers place for the enemies (plain
// points, hiding places, navigation points), kept in a permanent list filled
// from the level's objects and a temporary one, each node with the list of
// nodes seen from it (built once per level, after the objects are placed).
//
// A level object whose descriptor names the logic "Node_New" records a node
// and marks its actor a dummy, so no actor remains. Nodes live from the
// level's object loading to the level's close.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

enum : uint32_t {
    NODE_PLAIN = 0,
    NODE_HIDE = 2,                // TYPE "HIDE"
    NODE_NAV = 3,                 // TYPE "NAV"
    NODE_PERM_LIST = 0,
    NODE_TEMP_LIST = 1,
    NODE_TEMP_LIFE_MS = 120000,
    NODE_EYE_RAISE_TENTHS = 30,   // points are raised by 3.0 for the visibility test
};

struct Node {
    uint32_t type;                // NODE_PLAIN, NODE_HIDE, NODE_NAV
    Sector* sector;
    float x, y, z;
    uint32_t expiry;              // game clock ms; 0 permanent
    LIST visible;                 // Node* items seen from here (itself included); 0 none
    uint32_t lockCount;           // a locked node is not removed
    uint32_t listIndex;           // NODE_PERM_LIST or NODE_TEMP_LIST
    uint32_t tag;                 // the user's word, 0 at creation
};

// ---- Nodes -------------------------------------------------------------------------------------
int32_t Node_New(int32_t count, intptr_t* words);   // the "Node_New" logic
// A level object read again for a restored level: when its descriptor names
// the logic "Node_New", its node is made as at the level's first load (the
// saved game keeps no nodes). 1 when a node was made.
int Node_RestoreFromObject(const char* name, Sector* sector, float x, float y, float z);
Node* node_Add(uint32_t listIndex, Sector* sector, float x, float y, float z);   // 0 when refused
Node* Node_AddPermanent(Sector* sector, float x, float y, float z);
Node* Node_AddTemporary(Sector* sector, float x, float y, float z);
int Node_Remove(Node* node);      // 0; 1 (and nothing done) for a locked or unknown node
void Node_Lock(Node* node);
int Node_Unlock(Node* node);      // 0; 1 for a node that was not locked
void Node_SetTag(Node* node, uint32_t value);
Node* Node_GetFirst(void);        // permanent list first
Node* Node_GetNext(Node* node);   // after the last permanent node, the first temporary one
uint32_t Node_GetIndex(const Node* node);   // list << 16 | position from 1; 0 none
Node* Node_FromIndex(uint32_t index);       // 0 for 0, a temporary index, or past the end
int32_t Node_Count(void);
void Node_BuildVisibilityLists(void);
// One node's nine words (type, sector index, x, y, z, expiry, lock, list, tag).
// Restore gives 1 (node untouched) for a sector index outside the level.
int Node_SaveNode(SaveTransferFunc transfer, Node* node);
int Node_RestoreNode(SaveTransferFunc transfer, Node* node);
inline int Node_SaveNodes(SaveTransferFunc transfer, Node* node) { return Node_SaveNode(transfer, node); }
inline int Node_RestoreNodes(SaveTransferFunc transfer, Node* node) { return Node_RestoreNode(transfer, node); }
// Lines "node <index> type <T> sector <id> at (x, y, z) sees: <indexes>".
void Node_Dump(MFILE file);
// The level whose sectors the saved sector indexes count (0: DB's current level).
void Node_SetLevel(Level* level);

// ---- Module life cycle ("Node", save tag "NodB") ---------------------------------------------------
int Node_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Node_SysTerminate(void);
int Node_SysStartup(void);         // registers "Node_New" unless the enemy logics did
void Node_SysShutdown(void);
int Node_SysSave(SaveTransferFunc transfer);
int Node_SysRestore(SaveTransferFunc transfer);
int Node_Pause(void);
void Node_Resume(void);
int Node_SysOpen(void);
int Node_SysClose(void);          // every node and visible list goes
