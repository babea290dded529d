// The router: moves message records between the modules of this machine and
// the other machines of a network game.
//
// A record posted to the own client is copied into the queue of its class
// (0 object database, 2 server, 3 router, 4 dead reckoning; 16 queues in all),
// from which its consumer takes it oldest first and frees it after handling it.
// A record posted to another client or to everybody leaves through the network
// driver as a packet: the marker byte 'G' followed by the record. Queued copies
// live in a handle heap of the router's own, whose purge callback frees waiting
// records of the types that are resent periodically before an allocation fails.
//
// Received packets enter the queues in one receive step at the start of every
// Router_ProcessMessages: each record is checked whole (NetMsg_CheckRecord)
// before it is queued; a bad one is dropped with a warning. Received records
// are only ever queued here, never sent on.
//
// The router also keeps the client table, runs the join of a network game on
// both sides, packs multiplex packets and sends chat lines.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "world/NetMsg.h"

struct ModuleDesc;

// What the router needs of the network driver. `user` is handed back to every
// entry; entries may be 0 while no driver is bound.
struct RouterNetDriver {
    // Creates (isHost) or joins a session and writes this machine's 16-byte
    // address; 0 on success.
    int (*openSession)(void* user, int isHost, const char* sessionDesc, const char* playerName,
                       uint8_t address[16]);
    void (*closeSession)(void* user);
    // Sends one packet to one 16-byte address, or to every other machine of the
    // session when address is 0. The result is not used.
    void (*send)(void* user, const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed);
    // Copies the next waiting packet into buffer and returns its length; 0 when
    // none waits. A packet longer than capacity is dropped and its full length
    // returned.
    uint32_t (*receive)(void* user, uint8_t* buffer, uint32_t capacity);
    void* user;
};

// What the router asks of the modules around it (object database, scores,
// interface, main loop). Every entry may be 0.
struct RouterHooks {
    void (*addClient)(uint32_t client);                     // a client got its address
    void (*sortScores)(void);
    void (*postScores)(void);
    void (*clearScores)(void);                              // frags, hold times, team scores
    void (*clearClientScore)(uint32_t client);              // one client's frags and hold time
    void (*getText)(int number, char* out, uint32_t cap);   // interface text of a number
    void (*messageBox)(const char* prompt, const char* choice);
    int (*escapePressed)(void);
    void (*serviceFrame)(void);                             // one service pass of the main loop
    void (*loadScreen)(int text);
    int (*gameState)(void);
    void (*setGameState)(int state, int previousState);
    void (*closeSession)(void);                             // the program's session close
    void (*resetSession)(void);                             // the program's session reset
    const char* (*joinPassword)(void);
    int (*isPlaying)(void* actor);                          // a player actor outside the lobby
    uint32_t (*actorTeam)(void* actor);                     // logicClass & 15
    void (*postComment)(const char* line, MsgAddress address);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define ROUTER_HOOKS_SLOTS(X) \
    X(addClient) X(sortScores) X(postScores) X(clearScores) X(clearClientScore) X(getText) X(messageBox) \
    X(escapePressed) X(serviceFrame) X(loadScreen) X(gameState) X(setGameState) X(closeSession) X(resetSession) \
    X(joinPassword) X(isPlaying) X(actorTeam) X(postComment)

enum : uint32_t {
    ROUTER_HEAP_SIZE = 0x80000,
    ROUTER_HEAP_HANDLES = 32768,
    ROUTER_PURGE_THRESHOLD = 16384,
    ROUTER_MULTIPLEX_LIMIT = 510,    // a record is added while offset + length < this
    ROUTER_MULTIPLEX_RING = 8,
    ROUTER_REASON_SIZE = 40,
};

struct ClientRecord {
    uint8_t address[16];     // all 0xFF: no client
    uint32_t lastHeard;      // platform time of the last announcement
    char name[100];
    void* pActor;            // the client's player actor
};

// One item of a multiplex list: the first item's `length` is the destination
// client; the others hold a record copy (services allocator) and its length,
// `copy` 0 once sent.
struct RouterMultiplexItem {
    uint32_t length;
    uint8_t* copy;
};

// A router's whole state. One exists from the start; tests make more and
// switch between them to link two routers in one process.
struct RouterContext;
RouterContext* Router_NewContext(void);           // a fresh, uninitialised router
void Router_FreeContext(RouterContext* context);  // shut down and terminate it first
RouterContext* Router_SelectContext(RouterContext* context);  // returns the previous one; 0 = the first

// Life cycle ("Router", save tag "RtrB").
int Router_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Router_SysTerminate(void);
int Router_SysStartup(void);
void Router_SysShutdown(void);
int Router_SysSave(SaveTransferFunc transfer);
int Router_SysRestore(SaveTransferFunc transfer);
int Router_SysOpen(void);
int Router_SysClose(void);

void Router_SetNetDriver(const RouterNetDriver* driver);   // copied; 0 unbinds
void Router_SetHooks(const RouterHooks* hooks);            // copied; 0 clears
const RouterHooks* Router_GetHooks(void);                  // never 0
void Router_SetPlayerName(const char* name);

// Sessions.
int Router_ResetSessionTable(void);
int Router_CloseSession(void);
int Router_JoinSession(int isHost, const char* sessionDesc);   // 1 joined or hosting, 0 failed
int Router_AssignClientID(const uint8_t* netAddress, int* isNew, const char* name);  // id, -1 when full
void Router_AnnounceSelf(void);
int Router_GetClientCount(void);
int Router_CountPlayingClients(void);
int Router_GetHighestClientID(void);
void Router_RequestActorCreates(void);
int Router_GetOwnClientID(void);                // 1 alone or hosting; -1 while waiting for an id
const uint8_t* Router_GetOwnAddress(void);      // 16 bytes, all 0xFF = none
ClientRecord* Router_GetClient(uint32_t client);  // 0 for ids above 255
int Router_IsSessionOpen(void);
// A machine that left the session: its record is cleared and it no longer
// counts; nothing for ids 0, 2, above 254 or without an address.
void Router_DropClient(uint32_t client);
const char* Router_GetRejectReason(void);
int Router_IsJoinAborted(void);

// Messages.
void Router_InitHeader(uint8_t* record);        // router header (class 3) of the own id
int Router_PostMessage(MsgAddress address, uint32_t type, uint8_t* record, uint16_t length);  // 0 done, 1 failed
int Router_PostToSelfAndAll(MsgAddress address, uint32_t type, uint8_t* record, uint16_t length);
MHANDLE Router_GetMessage(uint32_t cls);        // oldest waiting record of the class, 0 none
uint32_t Router_GetMessageLength(MHANDLE message);  // length of a taken record, 0 when not taken
void Router_FreeMessage(MHANDLE message);       // frees a taken record; others are ignored
int Router_ProcessMessages(void);
void Router_BeginLevelEnd(void);
int Router_IsLevelEnding(void);
void Router_FlushQueues(void);
void Router_DropQueuedSounds(void);
void Router_SetClassFlag(uint32_t cls, uint8_t value);
int Router_PurgeCallback(uint32_t bytesWanted);  // bytes freed
uint32_t Router_CountWaiting(uint32_t cls);      // waiting records of a class (16: all classes)

// The receive step: checks one packet and queues its record. 0 queued, 1 dropped.
int Router_ReceivePacket(const uint8_t* packet, uint32_t length);
// Sends one packet through the driver (the network module's SendBuffer).
void Router_SendBuffer(const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed);

// Multiplexing.
void Router_SetOpenMultiplexList(LIST list);     // the object database's open list, 0 none
LIST Router_NewMultiplexList(uint32_t client);
void Router_QueueMultiplexList(LIST list);      // the ring keeps 7; a full ring sends its oldest first
void Router_AddToMultiplexTable(LIST list, MsgAddress address, uint32_t type, const uint8_t* record,
                                uint16_t length);

// Chat.
void Router_PostComment(const char* text);
