// The level mechanics for the INF and animated-texture fuzz targets: the
// content modules over a scratch folder (ContentFuzz.h), a router and the
// world database with the standard built level, timed tasks, and the
// trigger, elevator, animated-texture and INF modules wired together; the
// built level's sectors by name (ROOMA, ROOMB, STEP, SLOPE).
#pragma once

#include "content/Atx.h"
#include "content/Inf.h"
#include "core/Memory.h"
#include "core/Task.h"
#include "fuzz/ContentFuzz.h"
#include "tools/WorldBuild.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Elevator.h"
#include "world/Router.h"
#include "world/Trigger.h"

namespace mechfuzz {

inline uint32_t clock;
inline uint32_t Now(void) { return clock; }
inline WorldBuild* build;
inline SymbolTable* names;

inline Level* level() { return WorldBuild_GetLevel(build); }

inline void setup(const char* const* files, int count)
{
    contentfuzz::setup(files, count);
    ModuleServices* phs = &contentfuzz::services;
    phs->getTime = Now;
    static void* heapData = Memory_Alloc(8 << 20);
    Memory_SetGlobalHeap(Memory_CreateHeap(heapData, 8 << 20, 4096));
    Router_SysInitialize(phs, nullptr);
    Router_SysStartup();
    Router_ResetSessionTable();
    Task_SysInitialize(phs, nullptr);
    Task_SysStartup();
    DB_SysInitialize(phs, nullptr);
    DB_SysStartup();
    DB_SysOpen();
    Actor_SysOpen();
    Inf_StartMechanics(phs);
    Inf_AddFreeCallbacks();
    Inf_OpenLevel();
    build = WorldBuild_MakeStandard();
    DB_SetLevel(level());
    names = Symbol_NewTable();
    const char* sectorNames[] = {"ROOMA", "ROOMB", "STEP", "SLOPE"};
    for (int i = 0; i < 4; ++i)
        Symbol_AddSymbol(names, sectorNames[i])->value = intptr_t(&level()->sectors[i]);
}

// Runs the world for a number of frames: animated textures, the elevator
// task, and the queued events dropped.
inline void run(int frames)
{
    for (int i = 0; i < frames; ++i) {
        clock += 97;
        frameTime = 0.1f;
        Atx_Tick();
        Task_Process();
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
            Router_FreeMessage(h);
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_SERVER))
            Router_FreeMessage(h);
    }
}

// Frees every logic of the level and opens the modules afresh.
inline void reset()
{
    for (int i = 0; i < level()->sectorCount; ++i) {
        Sector* s = &level()->sectors[i];
        for (int w = 0; w < s->wallCount; ++w)
            Atx_OnWallFree(&s->walls[w]);
        Atx_OnSectorFree(s);
    }
    Inf_OpenLevel();
}

}  // namespace mechfuzz
