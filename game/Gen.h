// Generators ("Gen"): points of the level that keep producing something:
// pickups that come back after they are taken, enemies that keep arriving,
// sounds at a point and ambient sounds. A level object whose descriptor
// names "Gen_New" becomes an inert marker and a generator of this module's
// list; one timed task runs them all. Geometry events reach a generator by
// its object id: 2006 generates at once, 2013 switches on, 2014 off.
//
// Save section "GenB" 1 1.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;

enum : uint32_t {
    GEN_ITEM = 0,
    GEN_ENEMY = 1,
    GEN_POINT_SOUND = 2,
    GEN_AMB_SOUND = 3,
    GEN_AMB_SOUND_INDOOR = 4,

    GEN_ON = 0x1,
    GEN_LOS_RULE = 0x2,
    GEN_NAME = 16,               // generatee: 15 characters and the NUL
    GEN_AUTO_VELOCITY = 0x10,    // generatee flags
};

struct Generatee {
    uint32_t kind;               // 0 actor, 1 sound instance
    Actor* actor;                // kind 0
    int32_t sound;               // kind 1: the sound instance id
    uint32_t pending;            // kind 0 restored before its actor: the actor's number, 0 none
};

struct Generator {
    uint32_t id;                 // WORLD_TAG_GENERATOR + low 16 bits of the own address
    uint32_t acadId;             // the level object it was made from
    uint32_t nid;                // object id, so that events reach it
    uint32_t type;               // GEN_ITEM ..
    char generatee[GEN_NAME];
    float pos[3];
    Sector* sector;
    uint16_t yaw;
    uint32_t frequency;          // ms between generations
    uint32_t spread;             // ms added to or taken from the frequency at random
    uint32_t startDelay;
    uint32_t nextTime;
    uint32_t generateeFlags;
    int32_t maximum;             // most alive at once
    float minDist, maxDist;      // the player's distance must lie between
    float volume;                // sound types, 0..127
    int32_t terminateCount;
    int32_t generated;
    int32_t live;
    uint32_t flags;              // GEN_ON, GEN_LOS_RULE
    Generatee* list;             // services allocator
    uint32_t listCount, listCapacity;
    DigiSound* sound;
    Generator* next;             // the module's list (creation order)
};

typedef void (*GenFreeFunc)(Generator* gen);

// Seams: 0 slots do the plain thing noted.
struct GenHooks {
    Actor* (*createObject)(const char* item, Sector* sector, float x, float y, float z);   // 0: none made
    void (*playSoundAtPosition)(DigiSound* sound, Sector* sector, float x, float y, float z);   // 0: silent
};
// The slots by name, for the wiring check (core/HookTable.h).
#define GEN_HOOKS_SLOTS(X) \
    X(createObject) X(playSoundAtPosition)
extern GenHooks Gen_hooks;

// ---- Life cycle ("Gen"; save "GenB" 1 1) --------------------------------------------------
int Gen_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Gen_SysTerminate(void);
int Gen_SysStartup(void);
void Gen_SysShutdown(void);
int Gen_SysSave(SaveTransferFunc transfer);
int Gen_SysRestore(SaveTransferFunc transfer);   // 0; 1 on a bad section
int Gen_Pause(void);
void Gen_Resume(void);
// The generator module's entries of the triggers' generator hooks, the
// host's generator messages and the world's network ids; the program's
// wiring calls them once at start-up.
struct HostHooks;
struct TriggerGeneratorHooks;
struct WorldHooks;
void Gen_FillTriggerHooks(TriggerGeneratorHooks* hooks);
void Gen_FillHostHooks(HostHooks* hooks);
void Gen_FillWorldHooks(WorldHooks* hooks);
int Gen_SysOpen(void);        // per level; 1 when already open
int Gen_SysClose(void);       // 1 when not open

// The "Gen_New" logic: code 101 makes a generator from the marker's descriptor.
int32_t Gen_New(int32_t argc, intptr_t* argv);
Generator* Gen_FindByAcadId(uint32_t acadId);
// 2006 generate now, 2013 on, 2014 off; the task runs at once.
void Gen_HandleMessage(Generator* gen, uint32_t type);
int Gen_AddFreeCallback(GenFreeFunc fn);   // 0
void Gen_RestartTimers(void);              // every generator's next time = now + start delay; running
int gen_Generate(Generator* gen);          // 1 when one was made
uint32_t gen_Tick(void);                   // one pass of the task; the next delay
void Gen_OnActorFree(Actor* actor);
void Gen_OnSectorFree(Sector* sector);
Generator* Gen_GetFirst(void);
uint32_t Gen_Count(void);
