// Object ids: per-client tables that map object numbers to this machine's
// records, so that messages can name actors, walls, sectors and generators.
//
// A NID is (client << 11) | object number (world/NetMsg.h). Every client id
// 0-255 may own one table of 2048 slots, a movable block of the global
// handle heap; the tables of clients 1 (host) and 2 (level objects) exist from
// startup, others are made when the router first learns of a client.
//
// New numbers are issued as late as possible after a free: a never-used
// number first, otherwise the one freed longest ago, so that a number just
// freed does not name a new object while messages for the old one travel.
// When every number of a client is bound, no number is issued (0) and the
// creator fails softly: a peer asking the host for objects cannot end it.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/NetMsg.h"

struct ModuleDesc;

enum : uint32_t {
    DBM_CLIENTS = 256,
    DBM_SLOTS = 2048,          // object numbers 0-2047; 1-2046 are issued
    DBM_LAST_ISSUED = 2046,
};

struct NIDSlot {
    void* pObject;             // the bound record, 0 when free
    uint32_t freedAt;          // platform time of the last free; 0 = never used
};

// ---- Life cycle (run by the DB module; save tag "DbmB") ----------------------------------
int Dbm_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Dbm_SysTerminate(void);
int Dbm_SysStartup(void);        // lists of clients 1 and 2
void Dbm_SysShutdown(void);      // frees every list
int Dbm_SysSave(SaveTransferFunc transfer);
int Dbm_SysRestore(SaveTransferFunc transfer);
int Dbm_Pause(void);
int Dbm_Resume(void);
int Dbm_SysOpen(void);           // per level: the chat sound
int Dbm_SysClose(void);
int Dbm_Reset(void);             // every list freed, clients 1 and 2 made again
int Dbm_FreeAll(void);           // every list freed

// ---- Object ids ------------------------------------------------------------------------
// 1..2046, or 0 when the client has no list or every number is bound (logged).
uint32_t Dbm_NewObjectID(uint32_t client);
// A new NID of the own client bound to record; 0 when none could be issued.
NID Dbm_NewLocalObjectID(void* record);
void* Dbm_GetObjectPtr(uint32_t client, int32_t objectNumber);   // 0 for -1, unknown or free
void* Dbm_ResolveNID(NID nid);                                   // the record bound to a NID, 0 none
void Dbm_SetObjectPtr(NID nid, void* record);                    // 0 frees and stamps the number
int Dbm_FreeNID(NID nid);                                        // 0
int Dbm_AddClient(uint32_t client);                              // 0 made, 1 exists or failed
int dbm_NewClientNIDList(uint32_t client);                       // 0, 1 above 255 or out of memory
int Dbm_RemoveClient(uint32_t client);                           // 0, 1 when the client has no list
int Dbm_HasClient(uint32_t client);
uint32_t Dbm_GetLastIssued(uint32_t client);

// ---- Messages between objects ------------------------------------------------------------
void Dbm_SendMessage(NID target, NID source, uint32_t type);

// ---- Debug ----------------------------------------------------------------------------
void Dbm_DumpNetUsage(MFILE file);
