// The object database's message dispatch: once per frame the class-0 queue is
// drained and each record becomes an effect on this machine's world. A
// message for an object goes to that actor, wall, sector or generator; a
// global message creates the copy of a remote actor, binds the NID of a wall
// or sector, answers a request for objects, ends the level, starts the
// player, shows a chat line, spawns effects, plays sounds or applies the game
// configuration or the critical state.
//
// Also the posting functions that other modules use to announce actors, list
// their own actors, ask the host for permissions and objects and spread
// effects and chat.
//
// Every index, count and name of a received record is checked against the
// record and the running level before use; a record that does not fit is
// dropped.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/NetMsg.h"
#include "world/Server.h"
#include "world/WorldTypes.h"

enum : uint32_t {
    DBM_THROTTLE_ENTRIES = 40,
    DBM_THROTTLE_MS = 2000,
    DBM_FX_PER_FRAME = 3,
    DBM_OBJECT_LIST_MAX = 200,
    DBM_LIST_MARKER = 0xFFFF,
    DBM_SPAWN_GRACE_MS = 2000,
    LOGIC_MSG_ASK_PERMISSION = 132,
    LOGIC_MSG_PERMISSION_GRANTED = 133,
};

void Dbm_ProcessRequests(void);
void dbm_ProcessActorRequest(Actor* actor, const uint8_t* record, uint32_t length);
void dbm_CreateNewActor(const uint8_t* record, uint32_t length);

void Dbm_SendActorCreate(Actor* actor, MsgAddress address);
void Dbm_PostObjectList(void);
void Dbm_RequestObject(MsgAddress senderAddress, NID nid);
int dbm_RecentlyRequested(NID nid);          // 1 when asked for within 2000 ms (or no level runs)
NetMessage* Dbm_PostFXSpawn(uint32_t kind, uint32_t sector, const float pos[3], uint32_t parameter);
void Dbm_PostComment(const char* text, MsgAddress address);
// args[0] is the actor; at most 13 words. 0 posted, 1 refused.
int Dbm_AskLogicPermission(int32_t count, const intptr_t* args);
int Dbm_GrantLogicPermission(int32_t count, intptr_t* args);
void Dbm_AskServerCreateObject(const char* itemName, uint32_t sector, const float pos[3], uint32_t extra);
int Dbm_PostGameConfiguration(void);
int Dbm_IsPastSpawnGrace(void);

// The object database's copy of the critical state and of the game info.
CriticalState* Dbm_GetCriticalCopy(void);
GameInfo* Dbm_GetClientGameInfo(void);
// Clears the dispatch state (throttle, resume point, copies, spawn time).
void Dbm_ResetDispatch(void);
// The services whose game clock and printers the dispatch uses (0: the defaults).
void Dbm_SetDispatchServices(ModuleServices* services);
