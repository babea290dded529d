// The database module: ties the world records together.
//
// It runs the life cycle of its four sub-modules (walls, sectors, actors and
// object ids), keeps the logic nodes that level mechanics (triggers,
// elevators, animated textures) attach to walls and sectors and calls them
// for events, posts events by object with a guard against repeats, holds the
// pass counter that traces use, and writes and reads the world's part of a
// saved game ("Db B" after the "WalB", "SecB", "ActB" and "DbmB" sections).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

enum : uint32_t {
    LOGIC_TYPE_TRIGGER = 1,
    LOGIC_TYPE_ELEVATOR = 2,
    LOGIC_TYPE_ATX = 8,
    DB_REPEAT_MS = 250,              // the same event again within this is a repeat
    DB_EVENT_ENTER = 4,              // masks of DbmEvent's first word
    DB_EVENT_LEAVE = 8,
    DB_EVENT_USE = 0x10,
    DB_EVENT_SHOT = 0x100,
    DB_EVENT_SWITCH = 0x2000,
    DB_SAVE_END = 0xFFFFFFFFu,
};

// A node's handler: (logic record, message code, the message's three words).
typedef void (*LogicHandler)(void* data, uint32_t code, const uint32_t* words);

struct LogicNode {
    uint32_t logicType;        // LOGIC_TYPE_*
    LogicHandler handler;
    void* data;                // the trigger, elevator or animated texture
    uint32_t eventMask;        // event masks answered; all bits when attached
    uint32_t classMask;        // sender classes answered; all bits when attached
    LogicNode* next;           // next node of the same wall or sector
};

// ---- Life cycle ("DB"; the level's 14th open entry) -----------------------------------------
int DB_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void DB_SysTerminate(void);
int DB_SysStartup(void);
void DB_SysShutdown(void);
int DB_Pause(void);
void DB_Resume(void);
int DB_SysOpen(void);            // node pool and repeat list; 1 when already open
int DB_SysClose(void);           // 1 when not open
int DB_SysSave(SaveTransferFunc transfer);      // sub-module sections, then "Db B"
int DB_SysRestore(SaveTransferFunc transfer);   // 1 on any bad section or index

// The level whose sectors the world works on (the shell sets it at level
// load, 0 at unload). Saves and restores resolve sector indexes against it.
void DB_SetLevel(Level* level);
Level* DB_GetLevel(void);

// ---- Logic nodes ------------------------------------------------------------------------------
LogicNode* DB_AddLogic(void* object, void* data, uint32_t logicType, LogicHandler handler);  // 0 unless wall/sector
void DB_RemoveLogic(void* object, LogicNode* node);
void DB_RemoveLogicsByType(void* object, uint32_t logicType);   // 0: every type
// Calls the handlers of the object's nodes that answer mask and senderClass.
// A handler may detach nodes (its own among them) while the walk runs.
void DB_SendToLogics(void* object, uint32_t code, const uint32_t* words, uint32_t mask, uint32_t senderClass);

// ---- Events ------------------------------------------------------------------------------------
// target and source: a wall, sector, actor or generator record (source may be 0).
void DB_PostEvent(void* target, void* source, uint32_t code, uint32_t w1, uint32_t w2, uint32_t w3);
void DB_PostTriggerEvent(void* target, void* source, uint32_t mask);
void DB_PostShatterWall(Wall* wall);
int DB_SetInDispatch(int value);         // previous value
int DB_GetInDispatch(void);

// ---- Pass counter ---------------------------------------------------------------------------------
uint32_t DB_NewPassStamp(void);          // adds 1, returns the new value
uint32_t DB_GetPassStamp(void);
void DB_ResetPassStamp(void);

// The NID of any world record by its class tag (0 none).
uint32_t DB_GetNID(const void* record);
