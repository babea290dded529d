// The dead-reckoning module: keeps remote players and projectiles moving
// smoothly between network updates, measures every machine's clock against
// this one, and carries the host's level changes (heights, slopes, wall
// vertices, sector and wall flags, lights) to the other machines.
//
// It owns message class 4 and drains it once per service pass
// (DeadReck_ProcessRequests): clock queries and answers, actor updates and
// the level-change messages. Everything read from a message is checked before
// use: sector and wall indexes against the loaded level, positions and
// velocities finite and bounded, entries against the record's end.
//
// The per-actor state (DeadReckState, world/WorldHooks.h) lives in the actor's
// pDeadReck field, is made on first use and freed by an actor-delete callback.
// DeadReck_Fill*Hooks give the dead-reckoning entries of the world's hooks
// (WorldHooks, HostHooks, MechHooks) so the actor, sector, wall, elevator and
// object-database code reaches this module; the program's wiring calls them
// once at start-up.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldHooks.h"

struct ModuleDesc;
struct Actor;
struct Sector;
struct Wall;

enum : uint32_t {
    DEADRECK_LAG_INTERVAL = 30000,     // ms between clock queries
    DEADRECK_NEWCOMER_INTERVAL = 1000, // ms between queries of machines not yet measured
    DEADRECK_PACK_INTERVAL = 100,      // ms between level-change messages
    DEADRECK_REFRESH_BUDGET = 25,      // items per rolling resend
    DEADRECK_ENTRY_ROOM = 494,         // entry bytes of one level-change message
    DEADRECK_LAG_SIZE = 28,            // QueryLagTime / ResponseLagTime record
    DEADRECK_UPDATE_SIZE = 62,         // PostNewLinearDeadReckInfo record
    DEADRECK_CLIENTS = 256,
};
// The player record's flag of a jump in progress (its update carries the
// vertical velocity after this frame's gravity).
constexpr uint32_t DEADRECK_PLAYER_JUMPING = 0x2000;

// One queued level change: kind 0..9, the sector's and wall's places, and up
// to four values (floats as their bit patterns).
enum : uint32_t {
    ARCH_CEILING_SLOPE = 0, ARCH_FLOOR_SLOPE, ARCH_SLOPES, ARCH_CEILING_HEIGHT, ARCH_FLOOR_HEIGHT,
    ARCH_HEIGHTS, ARCH_WALL_VERTICES, ARCH_SECTOR_FLAGS, ARCH_WALL_FLAGS, ARCH_SECTOR_LIGHT, ARCH_KINDS,
};
struct ArchChangeRequest {
    uint32_t kind;
    uint16_t sector;
    uint16_t wall;
    uint32_t values[4];
};

// ---- Life cycle ("DeadReck", save tag "DrkB"), per level Open / Close ----------------
int DeadReck_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void DeadReck_SysTerminate(void);
int DeadReck_SysStartup(void);     // clock tables cleared, next query now, delete callback
void DeadReck_SysShutdown(void);   // the change queue destroyed
struct HostHooks;
struct MechHooks;
void DeadReck_FillWorldHooks(WorldHooks* world);
void DeadReck_FillHostHooks(HostHooks* host);
void DeadReck_FillMechHooks(MechHooks* mech);
int DeadReck_Save(SaveTransferFunc transfer);
int DeadReck_Restore(SaveTransferFunc transfer);
int DeadReck_SysOpen(void);        // resume position 0, new shatter list
int DeadReck_SysClose(void);       // shatter list destroyed

// ---- Per pass ----------------------------------------------------------------------
// 1 when no session is open or no level is loaded; else packs the host's
// changes, sends the periodic clock query and handles every class-4 message: 0.
int DeadReck_ProcessRequests(void);
void DeadReck_ProcessShatterList(void);

// ---- Clocks ------------------------------------------------------------------------
uint32_t DeadReck_ToLocalTime(uint32_t client, uint32_t time);   // own client: unchanged
void DeadReck_QueryLagTime(uint32_t client);
void deadreck_OnLagResponse(uint32_t client, uint32_t responderTime, uint32_t querierTime);
int32_t DeadReck_GetClockOffset(uint32_t client);   // 0: not measured (or an id above 255)
uint32_t DeadReck_GetRoundTrip(uint32_t client);

// ---- Actors ------------------------------------------------------------------------
int DeadReck_PostActorUpdate(Actor* actor);          // 1 for no actor
int DeadReck_PredictPosition(Actor* actor);          // 1 when the actor has no state
DeadReckState* DeadReck_GetActorState(Actor* actor); // made on first use; 0 when out of memory
void DeadReck_MarkActorChanged(Actor* actor);        // players and projectiles: force the next update
void DeadReck_FreeActorState(Actor* actor);
int32_t DeadReck_InputFunc(int32_t count, intptr_t* words);   // "DRECK_PEX"
void DeadReck_RegisterSymbols(void);
// The network upkeep's refresh: posts this machine's player (its eye actor)
// when its last update is more than 1000 ms old; non-zero when it posted.
int DeadReck_PostPlayerUpdate(uint32_t now);

// ---- Level changes (host side queue; each reads the record now) ----------------------
void DeadReck_QueueCeilingSlope(Sector* sector);
void DeadReck_QueueFloorSlope(Sector* sector);
void DeadReck_QueueSlopes(Sector* sector);
void DeadReck_QueueCeilingHeight(Sector* sector);
void DeadReck_QueueFloorHeight(Sector* sector);
void DeadReck_QueueHeights(Sector* sector);
void DeadReck_QueueWallVertices(Wall* wall);
void DeadReck_QueueSectorFlags(Sector* sector);
void DeadReck_QueueWallFlags(Wall* wall);
void DeadReck_QueueSectorLight(Sector* sector);
// The slope entry the elevators call: kind 0, 1 or 2 by the slopes the sector has.
void DeadReck_QueueSectorSlopes(Sector* sector);

void deadreck_QueueRequest(const ArchChangeRequest* request);    // merge or append (host, session, id 1)
void deadreck_AppendRequest(const ArchChangeRequest* request);   // append, no merge, no test
// Encodes pending requests from *position on into buffer (room bytes); returns
// the bytes written and advances *position past every request it took.
uint32_t deadreck_PackRequests(uint8_t* buffer, uint32_t room, uint16_t* position);
// Applies a level-change payload (u16 count, entries) of `length` bytes.
void deadreck_ApplyChanges(const uint8_t* payload, uint32_t length);
uint32_t DeadReck_GetPendingCount(void);
void DeadReck_SendArchitectureTo(uint32_t client);
void DeadReck_RefreshArchitecture(void);
