// Actors: every object of the world that has a position and may move or act
// (the player's body and camera, enemies, items, projectiles, corpses, short
// effects).
//
// The module allocates actors from a per-level pool, keeps them in one world
// list and in one list per sector, binds them to object ids, attaches a
// logic function by name (CmmEng registry), and once per world tick runs
// every actor: floor riding, team colours, the logic tick, the dead-reckoning
// decision and the removal of actors in killing sectors. It writes and reads
// the "ActB" save section and dumps actors as text.
//
// A logic is called as (argc, words): words[0] the actor, words[1] a code,
// further words by code (LOGIC_MSG_*). A tick answers 0 done, 1 destroy the
// actor now, 2 nothing further this frame; any other answer is reported and
// taken as 2, so content cannot end the program.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

// ACTOR_FLAGS (word `flags`).
enum : uint32_t {
    ACTOR_MASTER = 0x1,
    ACTOR_MOBILE = 0x2,
    ACTOR_VISIBLE = 0x4,
    ACTOR_SHADE = 0x8,
    ACTOR_LIGHTSRC = 0x10,
    ACTOR_ISEYE = 0x20,
    ACTOR_LOGIC_ON = 0x40,
    ACTOR_PROCESSED = 0x80,
    ACTOR_NO_COLLIDE = 0x100,
    ACTOR_IS_DUMMY = 0x200,
    ACTOR_AUTO_VELOCITY = 0x400,
    ACTOR_CHEATER = 0x800,
    ACTOR_MAPNOSHOW = 0x2000,
    ACTOR_DEAD = 0x4000,
    ACTOR_CRITICAL_ITEM = 0x8000,
    ACTOR_FLAGS_DIRTY = 0x80000000u,
};

// LOGIC_CLASS (word `logicClass`); the team number is in bits 0-3.
enum : uint32_t {
    LC_TEAM_MASK = 0xF,
    LC_RED_TEAM = 1,
    LC_BLUE_TEAM = 2,
    LC_GREEN_TEAM = 3,
    LC_BLACK_TEAM = 4,
    LC_PLAYER = 0x10,
    LC_PROJECTILE = 0x20,
    LC_LOGIC = 0x40,
    LC_GOODGUY = 0x80,
    LC_BADGUY = 0x100,
    LC_SMART = 0x200,
    LC_ITEM = 0x400,
    LC_CORPSE = 0x800,
    LC_NUDGE = 0x1000,
    LC_SHOOT = 0x2000,
    LC_VERMIN = 0x4000,
    LC_GENERATEE = 0x8000,
    LC_HAS_RED_FLAG = 0x10000,
    LC_HAS_BLUE_FLAG = 0x20000,
    LC_HAS_DOCUMENT = 0x40000,
    LC_HAS_BALL = 0x80000,
    LC_IS_IT = 0x100000,
    LC_BOSS = 0x200000,
    LC_EXPLODE = 0x400000,
    LC_FX = 0x800000,          // short-lived effect, never saved
    LC_IN_LOBBY = 0x1000000,   // logic not ticked
    LC_CLOAKED = 0x2000000,
    LC_CIVILIAN = 0x4000000,
    LC_PIXEL_TEST = 0x80000000u,
};

// Logic message codes.
enum : int32_t {
    LOGIC_MSG_DELETE = 94,
    LOGIC_MSG_CREATE = 101,
    LOGIC_MSG_FREE = 102,
    LOGIC_MSG_TOUCH = 116,
    LOGIC_MSG_TICK = 118,
    LOGIC_MSG_NETWORK = 120,
    LOGIC_MSG_SAVE = 123,
    LOGIC_MSG_RESTORE = 124,
};

enum : uint32_t {
    REP_NONE = 0,
    REP_WAX = 1,               // sprite costume ('WAXF')
    REP_3DO = 2,               // 3D model ('3DOF')
    ACTOR_LOGIC_NAME = 32,     // logicFunc size: 31 characters and the NUL
    ACTOR_ITEM_NAME = 20,
    ACTOR_CLAIM_MS = 2000,
};

constexpr float ACTOR_NO_FLOOR = -2147483648.0f;   // lastFloor before any floor was met

struct Actor {
    uint32_t id;               // WORLD_TAG_ACTOR + low 16 bits of the own address; 0 once destroyed
    uint32_t number;           // serial number within the level, from 1; 0 = destroyed
    uint32_t acadId;           // level object the actor was made from (0 none)
    uint32_t netId;            // NID; 0 none
    uint32_t flags;            // ACTOR_*
    Actor* worldPrev;
    Actor* worldNext;
    Actor* sectorPrev;
    Actor* sectorNext;
    float pos[3];              // x, y (up), z
    uint16_t pitch, yaw, roll; // 16384 per turn
    Sector* pSector;           // the sector the actor is in, 0 none
    float height;
    float auxVector[3];        // saved and restored; gameplay's own use
    uint8_t showFlags;         // bit 0 team colour shown, bit 1 cheater colour shown
    uint32_t showTimer;        // game time of the next colour update
    uint32_t repType;          // REP_*
    Actor* pLinked;            // optional second actor owned by this one (saved nested)
    intptr_t hRep;             // costume resource (Res_Alloc data word), 0 none
    void* pRepInstance;        // the costume instance
    float repScale[2];         // costume scale x, y
    View* pView;               // the view this actor drives (ISEYE)
    uint16_t eyePitch, eyeYaw;
    float eyeHeight;
    uint32_t logicClass;       // LC_*
    float vel[3];              // units per second
    float accel[3];
    float radius;              // negative: passable by other actors
    uint32_t timer;            // game time at which the logic is next due
    void* logicData;           // the logic's data; for an ISEYE actor the player record
    char logicFunc[ACTOR_LOGIC_NAME];   // registered logic name, "" none
    void* pDeadReck;           // dead-reckoning state, 0 none
    float lastFloor;           // ACTOR_NO_FLOOR until physics met a floor
    char itemName[ACTOR_ITEM_NAME];
    uint32_t claimedBy;        // client holding the claim (network games)
    uint32_t claimExpires;     // platform time the claim ends
    uint8_t playerIdentity;
    float viewPos[3];          // view-space x, y, depth: written by the renderer each frame
};

typedef void (*ActorDeleteFunc)(Actor* actor);

// ---- Life cycle ("Actor"; save tag "ActB") --------------------------------------------
int Actor_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Actor_SysTerminate(void);
int Actor_SysStartup(void);      // registers "Actor_Dispatch" and the sector delete callback
void Actor_SysShutdown(void);
int Actor_Pause(void);
void Actor_Resume(void);
int Actor_SysOpen(void);         // per level: pool, lists, counter 0; 1 when already open
int Actor_SysClose(void);        // destroys every actor; 1 when not open
int Actor_SysSave(SaveTransferFunc transfer);
int Actor_SysRestore(SaveTransferFunc transfer);   // 0, 1 on a bad section (state as after a fresh open)

// ---- Creation and destruction ------------------------------------------------------------
Actor* Actor_New(void);                      // defaults, world-list tail, no NID, no sector; 0 when out of memory
Actor* Actor_NewWithNID(uint32_t nid);       // nid 0: a new NID of the own client
void Actor_Delete(Actor* actor);             // frees the NID first, so nothing is announced
int actor_Destroy(Actor* actor);             // 0; runs once per record
// 0; 1 when the list cannot grow or already holds fn (logged).
int Actor_AddDeleteCallback(ActorDeleteFunc fn);
void actor_FreeSectorActors(Sector* sector);

// ---- Placement -----------------------------------------------------------------------------
void Actor_SetSector(Actor* actor, Sector* sector);
void Actor_SetPosition(Actor* actor, float x, float y, float z, Sector* sector);
void Actor_PostPosition(Actor* actor, float x, float y, float z, uint32_t sectorIndex);
void Actor_SetChor(Actor* actor, uint32_t chor);
void Actor_SetFlags(Actor* actor, uint32_t flags);     // also sets ACTOR_FLAGS_DIRTY
void Actor_AddFlags(Actor* actor, uint32_t bits);
void Actor_ClearFlags(Actor* actor, uint32_t bits);

// ---- Logic binding ------------------------------------------------------------------------
int Actor_SetLogic(Actor* actor, const char* name, void* data);   // 0; 1 when a logic is bound already
void Actor_ClearLogic(Actor* actor);
int32_t Actor_Dispatch(int32_t argc, intptr_t* args);            // the "Actor_Dispatch" logic

// ---- Lists and lookups ---------------------------------------------------------------------
Actor* Actor_GetFirst(void);
void Actor_AddPlayer(Actor* actor);
Actor* Actor_GetFirstPlayer(void);
Actor* Actor_GetNextPlayer(void);
Actor* Actor_FindByNumber(uint32_t number);
Actor* Actor_FindByAcadId(uint32_t acadId);
void* Actor_GetPlayerRecord(Actor* actor);
int Actor_IsPassable(Actor* actor);
int Actor_IsNotItem(Actor* actor);
int Actor_Claim(uint32_t clientId, Actor* actor);                 // 0 granted, 1 refused
void Actor_SetWorldScale(float scale);
int Actor_ToggleCloak(Actor* actor);
int Actor_IsValid(const Actor* actor);       // a live actor record (tag matches)
uint32_t Actor_GetCounter(void);             // the number counter

// ---- Per frame -------------------------------------------------------------------------------
void Actor_ProcessAll(void);
float Actor_GetFrameTime(void);              // frameTime: seconds, at most 0.25
extern float frameTime;

// ---- Debug -------------------------------------------------------------------------------------
void Actor_DumpAll(MFILE file);
