// INF files: the sector machinery of one level. The 'INFF' resource (the
// level's name with ".inf") is read once after the level and its objects are
// loaded, while the level's table of sector names still exists; it creates
// the elevators and triggers the file describes and attaches them to their
// sectors and walls. The resource keeps no data of its own.
//
// Every name, index and count read from the file is checked: an unknown
// sector or slave name aborts the load with a message (result 1), a wall
// number outside its sector skips the item, words longer than their limit
// are cut, a keyword line without an elevator to act on is skipped, and
// level and movie names must be plain base names.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct ResRequest;
struct SymbolTable;

enum : int32_t {
    INF_MAX_ITEMS = 512,
    INF_LINE_SIZE = 256,
    INF_FIRST_WORD = 31,           // characters of a line's first word, an item type and name
    INF_WORD = 63,                 // characters of every other word
    INF_KEYWORD_COUNT = 92,
};

// ---- Life cycle ("Inf"; save tag "InfB", header only) -----------------------------------
int Inf_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Inf_SysTerminate(void);
int Inf_SysStartup(void);
void Inf_SysShutdown(void);
int Inf_SysSave(SaveTransferFunc transfer);
int Inf_SysRestore(SaveTransferFunc transfer);

// 'INFF' handler: load reads the file and registers the placeholder 1 (1 on
// success; ".inf load FAILED!!!" and 0 on failure); free: 1; other ops 0.
int Inf_ResourceHandler(ResRequest* request);
// Parses an open INF file against the named sectors of `sectors` (the
// level's table); 0 loaded, 1 missing file, wrong version or a bad name.
int Inf_LoadWith(MFILE file, SymbolTable* sectors);
int Inf_Load(MFILE file);          // with the level loader's table
// Resolves a reference ("SYSTEM", "!#id", "NAME", "NAME(#id)", "NAME(n)");
// the object (sector, wall, actor or generator) or 0.
void* inf_ParseSymbol(const char* text, SymbolTable* sectors, Sector** sector, Wall** wall, Actor** actor,
                      void** generator);

// The level mechanics' entries of their neighbours' hook tables: the object
// database's save, restore and free entries for triggers, elevators and
// animated textures, and the level loader's animated-texture, swing-door and
// shatter-trigger hooks (the shell loads the 'INFF' resource after the
// objects). The program's wiring calls them once at start-up.
struct LevelHooks;
struct WorldHooks;
void Inf_FillWorldHooks(WorldHooks* hooks);
void Inf_FillLevelHooks(LevelHooks* hooks);
// Registers the 'INFF' and 'ATXF' resource types.
void Inf_WireMechanics(void);
// Registers the animated textures', elevators' and triggers' wall and sector
// free callbacks, once after every start of the sector and wall modules
// (their start and shutdown drop the lists). The program does it once per
// run (Main_StartMechanics).
void Inf_AddFreeCallbacks(void);

// ---- The mechanics' life cycle as the program runs it ------------------------------------------
// Once per run, after the world modules have started (DB_SysStartup) and the
// timed tasks: initialises and starts the trigger, elevator, animated-texture
// and INF modules and wires them (Inf_WireMechanics). 0 success.
int Inf_StartMechanics(ModuleServices* services);
void Inf_StopMechanics(void);
// Per level: open before the level file loads (the level loader creates
// swing doors and shatter triggers), close after the level's logics are gone
// or before the level is freed (either order is safe). 0 success.
int Inf_OpenLevel(void);
void Inf_CloseLevel(void);
// Reads "<base>.inf" (the object file's base name) if it exists, for a
// caller that does not go through the 'INFF' resource. 0 loaded.
int Inf_LoadLevelInfo(const char* objectFile);
