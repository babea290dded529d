// Animated textures: small programs read from ATX files (resource type
// 'ATXF') that show a sequence of textures in one texture slot of a wall or
// a sector, play sounds, change their speed, jump and stop. The level loader
// starts one instance per slot that names a ".ATX" texture; Atx_Tick
// advances every instance by the game time that passed; switch and stop
// messages step a stopped instance by hand; saved games keep the instances
// with their logic nodes (type 8).
//
// Every program is bounded: a jump leads to an instruction of the table, a
// run of instructions that shows nothing ends after one pass over the table,
// a rate of 0 pauses the instance, a rate of any size runs at most
// ATX_MAX_RUN instructions per update, and a saved program counter or frame
// outside the program is refused.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct ResRequest;

enum : uint32_t {
    ATX_OP_GOTO = 0,
    ATX_OP_STOP = 1,
    ATX_OP_RATE = 2,
    ATX_OP_TEXTURE = 3,
    ATX_OP_START_SOUND = 4,
    ATX_ON_SECTOR = 0x1,
    ATX_ON_WALL = 0x2,
    ATX_WAITING = 0x100,
    ATX_NO_FRAME = 1000,
    ATX_MAX_INSTRUCTIONS = 4096,     // INST counts above this are refused
    ATX_MAX_RUN = 4096,              // instructions one update runs at most, whatever the RATE
    ATX_LINE_SIZE = 128,
};

struct AtxInstruction {
    uint32_t op;                     // ATX_OP_*
    intptr_t operand;                // target index, rate, texture handle or sound
};

// The data of an 'ATXF' resource, a movable block.
struct AtxProgram {
    MHANDLE hSelf;
    intptr_t hFirstTexture;          // shown as soon as an instance starts
    uint16_t count;                  // instructions in pCode
    uint16_t capacity;
    AtxInstruction* pCode;
};

struct AtxInstance {
    uintptr_t id;                    // own address
    uint32_t rate;                   // steps per second; 0 pauses
    int32_t pc;                      // next instruction
    int32_t frame;                   // last TEXTURE instruction shown, ATX_NO_FRAME before
    uint32_t lastTick;               // game ms up to which it has been advanced
    uint16_t flags;                  // ATX_ON_*, ATX_WAITING
    void* target;                    // the Sector or Wall
    uint32_t slot;                   // texture slot 0-3
    LogicNode* node;                 // its logic node (type 8)
    intptr_t hProgram;               // the 'ATXF' handle
    AtxInstance* next;               // running list, newest first
};

// ---- Life cycle ("Atx"; save tag "AtxB", header only) ----------------------------------------
int Atx_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Atx_SysTerminate(void);
int Atx_SysStartup(void);            // empties the running list
void Atx_SysShutdown(void);          // frees every instance left
int Atx_SysSave(SaveTransferFunc transfer);
int Atx_SysRestore(SaveTransferFunc transfer);

// ---- Programs -----------------------------------------------------------------------------
// 'ATXF' handler: load (1 registered), free (1), size (1); other ops 0.
int Atx_ResourceHandler(ResRequest* request);
// Reads one program from an open file; 0 when the file gives none.
MHANDLE atx_LoadAtxFile(MFILE file, const char* name);

// ---- Instances ------------------------------------------------------------------------------
AtxInstance* Atx_AttachToSector(intptr_t program, Sector* sector, int32_t slot, int32_t rate);   // 0 no memory
AtxInstance* Atx_AttachToWall(intptr_t program, Wall* wall, int32_t slot, int32_t rate);
void Atx_Free(void* instance);
void Atx_OnSectorFree(Sector* sector);
void Atx_OnWallFree(Wall* wall);
void Atx_Tick(void);                 // every world tick
// Runs steps (negative: that many manual steps) of one instance.
void atx_UpdateAtx(AtxInstance* instance, int32_t steps);
void atx_HandleMessage(void* instance, uint32_t code, const uint32_t* words);
// A received SetAtxState100 record; 0.
int Atx_NetUpdate(const uint8_t* record, uint32_t length);
AtxInstance* Atx_GetFirst(void);     // the running list, newest first

// ---- Saved games ------------------------------------------------------------------------------
int Atx_SaveAtx(SaveTransferFunc transfer, void* instance);      // 0 success
int Atx_RestoreAtx(SaveTransferFunc transfer, void* object);     // 0, 1 refused

// ---- Level things kept here ----------------------------------------------------------------------
int Atx_SetDefaultPickupSound(const char* name);   // 0 registered
intptr_t Atx_GetDefaultPickupSound(void);
void Atx_CreateSystemDefault(void);                 // 'TXTM' "sysdef.pcx"
