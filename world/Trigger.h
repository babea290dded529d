// Triggers: relays that sit on a sector or a wall as logic nodes (type 1).
// An event that reaches one (an actor entering or leaving the sector, the
// player using a wall or sector, a shot, a message from another trigger or an
// elevator stop) is checked against the trigger's enable bit, the game's
// difficulty and its key items, and then relayed to the trigger's clients;
// the trigger also plays its sound, starts its movie, pushes a level, ends
// the level and works its wall switch.
//
// The INF loader creates triggers, the level loader creates the shatter
// triggers of breakable walls, and the object database saves, restores and
// frees them per logic node (WorldHooks' trigger entries). Open and close
// the module once per level.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;

// A target with the message it gets: a trigger's client (pTarget and its
// event filter in `event`) or an elevator stop's message. pTarget is a
// sector, wall, actor or generator record, 0 for the system (the server).
struct TargetMessage {
    void* pTarget;
    int32_t code;
    int32_t event;
    int32_t data1;
    int32_t data2;
};

enum : uint32_t {
    TRIGGER_ENABLED = 0x1,
    TRIGGER_END_LEVEL = 0x2,
    TRIGGER_AUTO_KEY = 0x1000,
    TRIGGER_AUTO_EXCLUDE = 0x2000,
    TRIGGER_KEY_REQUIRED = 0x10000,
    TRIGGER_KEY_TOGGLE_ONCE = 0x20000,
    TRIGGER_KEY_TOGGLE = 0x40000,
    TRIGGER_KEY_CONSUME = 0x80000,
    TRIGGER_DIFFICULTY_BITS = 0xF00000,
    TRIGGER_KIND_STANDARD = 0x4000000,
    TRIGGER_KIND_SECTOR = 0x8000000,
    TRIGGER_KIND_SWITCH1 = 0x10000000,
    TRIGGER_KIND_TOGGLE = 0x20000000,
    TRIGGER_KIND_SINGLE = 0x40000000,
    TRIGGER_KIND_SHATTER = 0x80000000u,
    TRIGGER_KIND_BITS = 0xFC000000u,
    TRIGGER_NAME_MAX = 255,           // movie and level names (saved with one length byte)
};

// Message codes of the level mechanics.
enum : uint32_t {
    MECH_EVENT = 2006,               // DbmEvent
    MECH_NEXT_STOP = 2007,
    MECH_PREV_STOP = 2008,
    MECH_GOTO_STOP = 2010,
    MECH_DONE = 2012,
    MECH_MASTER_ON = 2013,
    MECH_MASTER_OFF = 2014,
    MECH_SET_BITS = 2015,
    MECH_CLEAR_BITS = 2016,
    MECH_COMPLETE = 2017,
    MECH_WAKEUP = 2018,
    MECH_USER_MSG = 2021,
    MECH_SWITCH_TOGGLE = 2023,
    MECH_SWITCH_GOTO = 2024,
    MECH_SWITCH_BACK = 2025,
    MECH_SWITCH_FLIP = 2026,
};

struct Trigger {
    void* pObject;             // the sector or wall it sits on
    uint32_t flags;            // TRIGGER_*
    LogicNode* pNode;          // type 1, handler Trigger_Fire
    LIST pClients;             // TargetMessage items in file order
    int32_t message;           // code sent to the clients (2006 at creation)
    int32_t event;             // the message's words
    int32_t data1;
    int32_t data2;
    int32_t reserved[2];       // 0xFFFFFFFF and 0 at creation; only saved and restored
    int32_t keyId;             // USE_ID of the key item, 0 none
    int32_t excludeId;         // USE_ID of an item that refuses, 0 none
    WorldSound sound;          // played when it fires, 0 none
    char* spawnLevel;          // owned, 0 none
    void* pSpawnClient;        // handed to the pushed level, 0 none
    char* movie;               // owned, 0 none
};

// ---- Life cycle ("Trigger"; save tag "TrgB", header only) -----------------------------
int Trigger_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Trigger_SysTerminate(void);
int Trigger_SysStartup(void);          // registers the actor delete callback
void Trigger_SysShutdown(void);        // closes when still open
int Trigger_SysOpen(void);             // per level; 1 when already open or not started
int Trigger_SysClose(void);            // frees every trigger
int Trigger_IsOpen(void);
int Trigger_SysSave(SaveTransferFunc transfer);
int Trigger_SysRestore(SaveTransferFunc transfer);

// ---- Records -------------------------------------------------------------------------
// A trigger of kind (one TRIGGER_KIND_*) on a sector or wall; its node carries
// the kind's masks. Another kind value gives a trigger without a node. 0 when
// the module is not open or memory is short.
Trigger* Trigger_Create(uint32_t kind, void* object);
TargetMessage* Trigger_AddClient(Trigger* trigger, void* target, int32_t filter);   // 0 no memory
void Trigger_Free(Trigger* trigger);
void Trigger_Fire(void* trigger, uint32_t code, const uint32_t* words);   // the node's handler
// Sets an owned name (movie or level), cut to TRIGGER_NAME_MAX characters.
void Trigger_SetName(char** field, const char* name);
// A message of type code with the words 0, data1, data2 to the host's server.
void Trigger_Broadcast(int32_t code, int32_t data1, int32_t data2);
// Sends one stop message or client message: DB_PostEvent to its target, or
// the broadcast when it has none.
void Trigger_SendMessage(const TargetMessage* message);

// Free callbacks of sectors and walls (the shell registers them).
void Trigger_OnSectorFree(Sector* sector);
void Trigger_OnWallFree(Wall* wall);
// An actor or generator goes away: clients naming it are dropped.
void Trigger_OnObjectGone(void* object);

// ---- Saved games --------------------------------------------------------------------------
int Trigger_Save(SaveTransferFunc transfer, void* trigger);                          // 0 success
int Trigger_RestoreTrigger(SaveTransferFunc transfer, void* object, Level* level);   // 0, 1 error
int Trigger_SaveClient(SaveTransferFunc transfer, const TargetMessage* client);
int Trigger_RestoreClient(SaveTransferFunc transfer, TargetMessage* client, Level* level);
// A sound reference through the sound module (an empty name without one).
int Trigger_SaveDigiRef(SaveTransferFunc transfer, WorldSound sound);
int Trigger_RestoreDigiRef(SaveTransferFunc transfer, WorldSound* sound);
// An object reference (kind word and indexes) as the saves write it.
int Trigger_SaveObjectRef(SaveTransferFunc transfer, void* object, int withGenerator);
int Trigger_RestoreObjectRef(SaveTransferFunc transfer, void** object, Level* level, int withGenerator);

// Generators as the mechanics see them (the generator module fills these).
struct TriggerGeneratorHooks {
    uint32_t (*acadId)(void* generator);
    void* (*findByAcadId)(uint32_t acadId);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define TRIGGER_GENERATOR_HOOKS_SLOTS(X) \
    X(acadId) X(findByAcadId)
extern TriggerGeneratorHooks Trigger_generatorHooks;
