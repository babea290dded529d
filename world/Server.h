// The server: runs on the host of a game (and on the lone machine of a local
// game). It owns the game description, the level's start positions and the
// critical state of the team games (who carries which flag, the ball or is
// "it", and which actors are the flags, bases, ball and document), answers
// the requests every machine posts to class 2, keeps the game-class
// mechanics going and sends the critical state to every machine as
// ServerCritical.
//
// The client side of the requests is a set of small posting functions that
// every machine uses. The server's random numbers come from an injectable
// source so that tests are repeatable.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/NetMsg.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

enum : uint32_t {
    SERVER_START_POSITIONS = 16,
    SERVER_CAPTURE_QUIET_MS = 10000,   // captures and end requests within this are ignored
    SERVER_NEW_IT_QUIET_MS = 5000,
    SERVER_UPKEEP_MS = 2500,
    SERVER_ADDRESS = 0x100800,         // class 2 of the host
};

// Slots of the actors of the critical state, as bits of `creating`.
enum : uint32_t {
    CRITICAL_BALL = 0x1,
    CRITICAL_RED_FLAG = 0x2,
    CRITICAL_RED_BASE = 0x4,
    CRITICAL_BLUE_FLAG = 0x8,
    CRITICAL_BLUE_BASE = 0x10,
    CRITICAL_DOCUMENT = 0x20,
};

// Who carries what in the team games and which actors are the flags, bases,
// ball and document. The actor fields are pointers of this machine; while one
// of them is being created its bit in `creating` is set, so the item's logic
// can tell that the server (or ServerCritical) is making it.
struct CriticalState {
    uint32_t ballHolder;       // client carrying the ball (class 3), 0 none
    Actor* pBall;
    uint32_t redHolder;        // client carrying the red flag (class 1)
    Actor* pRedFlag;
    Actor* pRedBase;
    uint32_t blueHolder;
    Actor* pBlueFlag;
    Actor* pBlueBase;
    Actor* pDocument;          // class 4
    uint32_t itClient;         // client that is "it" (class 2)
    uint32_t creating;         // CRITICAL_* bits of actors under creation
};

// ---- Life cycle ("Server"; save tag "SvrB") -------------------------------------------------
int Server_SysInitialize(ModuleServices* services, ModuleDesc* desc);  // 0, 1 when already initialised
void Server_SysTerminate(void);
int Server_SysStartup(void);       // clears the active flag, registers the actor delete callback
void Server_SysShutdown(void);
int Server_SysSave(SaveTransferFunc transfer);     // header and the active flag byte
int Server_SysRestore(SaveTransferFunc transfer);  // 0, 1 on a bad section
int Server_SysOpen(void);          // per level: empty start table, no bases chosen, no quiet window
int Server_SysClose(void);

// The random source: `next` gives one number, `seed` (may be 0) restarts it.
// 0 entries restore the C library's generator.
void Server_SetRandom(uint32_t (*next)(void), void (*seed)(uint32_t));

// ---- Game state ---------------------------------------------------------------------------------
void Server_ResetGame(void);       // game info, critical state, times, grace flags, started flag
int Server_ResetGameInfo(void);    // game info and critical state; 0
int Server_ClearGameInfo(GameInfo* info);
GameInfo* Server_GetGameInfo(void);
CriticalState* Server_GetCriticalState(void);
int Server_IsActive(void);
int Server_Activate(const char* mode);
int Server_Deactivate(void);
uint32_t Server_GetGameStartTime(void);            // platform ms; 0 before the first start request
const StartPosition* Server_PickStartPosition(void);   // a random entry, 0 when the table is empty
int Server_GetStartCount(void);
const StartPosition* Server_GetStartPosition(int index);   // 0 outside the table
int Server_GetBaseIndex(int team);                 // 1 red, 2 blue; -1 not chosen

// ---- Requests (every machine; to the host's class-2 queue) ---------------------------------------
int Server_RequestEndLevel(void);
int Server_RequestWonLevel(int team);
int Server_RequestGameInfo(void);
int Server_SetGameInfo(const GameInfo* info);
int Server_RequestStartPosition(uint8_t kind);
int Server_SetStartPosition(const StartPosition* position);
int Server_AddStartPosition(const StartPosition* position);
int Server_RequestNewIt(uint32_t client);

// ---- Host operations ------------------------------------------------------------------------------
void Server_ProcessRequests(void);     // drains class 2, then the game-class upkeep
void Server_DiscardRequests(void);     // every other machine: frees class 2 unread
void Server_PickNewIt(uint32_t client);   // 0: a random playing client
void Server_PostCritical(void);        // ServerCritical to self and everybody
void Server_DropFlags(uint32_t client);
void server_OnActorDelete(Actor* actor);

// ---- Every machine -----------------------------------------------------------------------------------
// Applies a ServerCritical record to `state` (the object database's copy).
void NetMsg_ApplyServerCritical(const uint8_t* record, uint32_t length, CriticalState* state);
