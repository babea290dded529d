// The level: one 'LVTF' resource read from a level file (".lvt", text
// version 1.1, or its tokenized form ".lvB") into a Level record with its
// header, texture table and sectors of the world database; the level's
// objects ('OBTF', ".obt"), its item file, point sounds, palettes and colour
// maps, and the Level module's life cycle with the saved state of sectors
// and walls.
//
// One Level exists at a time; the shell keeps its handle as the current
// level. Sector i is entry i of pSectors, wall j of a sector entry j of its
// pWalls. Every count and index read from a file is checked: a level whose
// adjoin, mirror, vertex-adjoin or vertex index lies outside its array is
// refused (".lvt load FAILED!!!"); a texture index out of range is reported
// and the middle part takes texture 0.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "world/Level.h"

struct ModuleDesc;
struct ResRequest;
struct Slope;
struct SymbolTable;
struct TokenDef;

// The checksum every valid level file carries: the token checksum of the
// whole file. Our level compiler makes every level it writes carry it.
constexpr uint32_t LEVEL_FIXED_CHECKSUM = 0x4D455341;   // "MESA"

constexpr uint32_t LEVEL_PARSER_LVT = 0x2E4C5654;   // ".LVT"
constexpr uint32_t LEVEL_PARSER_OBT = 0x2E4F4254;   // ".OBT"

enum : int32_t {
    LEVEL_NAME_SIZE = 33,
    LEVEL_MAX_PALETTES = 255,
    LEVEL_MAX_SECTORS = 32767,      // the sector index travels as a u16 in saves and messages
    LEVEL_MAX_WALLS = 4096,         // per sector
    LEVEL_MAX_VERTICES = 4096,      // per sector
    LEVEL_MAX_TEXTURES = 4096,
    LEVEL_MAX_OFFSETS = 4096,       // FLOOR OFFSETS lines of one sector
    LEVEL_MAX_SHADES = 1024,
    LEVEL_LIGHT_MAX = 31,            // AMBIENT 0..31, a wall's LIGHT -31..31
    LEVEL_SHADE_PERCENT_MAX = 1000,  // SHADE percents 0..1000
    LEVEL_MAX_OBJECTS = 65536,
};

enum : uint16_t { LEVELTEX_STILL = 1, LEVELTEX_ANIMATED = 2 };

// A looping sound fixed in the level, playing while the player is on its layer.
struct PtSound {
    intptr_t pSound;         // the registered sound
    uint32_t instance;       // the playing instance's id, 0 when silent
    float layer;
    float x, y, z;
    int32_t active;
};

// Where the level module reaches modules that later work provides. Every
// slot may be 0: then nothing happens (and a lookup finds nothing).
struct LevelHooks {
    // Sounds ('WAVD'): registers name with its priority; 0 when it cannot.
    intptr_t (*registerDigi)(const char* name, int32_t priority);
    void (*unregisterDigi)(intptr_t sound);
    uint32_t (*startPtSound)(const PtSound* sound);     // instance id, 0 when none
    void (*stopPtSound)(uint32_t instance);
    // The display palette: colours first..first+count-1 of the palette.
    int (*setPaletteRange)(const void* palette, int32_t first, int32_t count);
    // Objects: the single-player start and the network starts (sector id,
    // x, y, z, pitch, yaw, roll in degrees); other objects by item name.
    void (*setStartPosition)(int32_t sectorId, float x, float y, float z, float pitch, float yaw, float roll);
    void (*addStartPosition)(int32_t sectorId, float x, float y, float z, float pitch, float yaw, float roll);
    void (*createObject)(const char* name, Sector* sector, float x, float y, float z, int flag, uint32_t objectId,
                         uint32_t flags, int16_t pitch, int16_t yaw, int16_t roll);
    // An object of a level loaded for a restore, which the saved game does not
    // bring back (the marks the enemies walk to: nodes); 0: none.
    void (*restoreObject)(const char* name, Sector* sector, float x, float y, float z);
    // The load screen: progress, and the screen shown with a text of the
    // table (0: the text stays) and done of total; each showing also services
    // messages, sound and the network during a long load.
    void (*loadProgress)(int32_t amount);
    void (*updateLoadScreen)(int32_t textId, int32_t from, int32_t total, int32_t done);
    // The shell's game state the object filter reads.
    int32_t (*gameClass)(void);          // 0 single player
    int32_t (*gameKind)(void);
    uint32_t (*difficulty)(void);        // one of 0x100000 .. 0x800000
    int (*netOption0)(void);
    // The player's layer for the point sounds; 0 when there is no player.
    int32_t (*playerLayer)(void);
    // Sloped planes: a new cleared slope (0: the services allocator), and the
    // plane finished once the hinge wall is known (hinge height, plane and
    // range). Without the second the plane stays flat at the hinge height.
    Slope* (*slopeCreate)(void);
    void (*slopeFinish)(Slope* slope, Sector* sector, float hingeHeight);
    void (*slopeFree)(Slope* slope);
    // Animated textures on a sector slot (0-3) or a wall slot (0-3).
    void (*atxAttachToSector)(intptr_t atx, Sector* sector, int32_t slot, int32_t rate);
    void (*atxAttachToWall)(intptr_t atx, Wall* wall, int32_t slot, int32_t rate);
    // The preset swinging door of a sector (flags bit 0x100), the trigger of
    // a shatterable wall (flags bit 0x4000), a secret sector found at load.
    void (*createSwingDoor)(Sector* sector);
    void (*createShatterTrigger)(Wall* wall);
    void (*countSecret)(void);

    // Game flags and the taunt type set from the level item file.
    void (*setGameFlags)(uint32_t flags);
    void (*setTauntType)(int32_t type);
    int (*devMode)(void);                // the "dev" option is on
};
// The slots by name, for the wiring check (core/HookTable.h).
#define LEVEL_HOOKS_SLOTS(X) \
    X(registerDigi) X(unregisterDigi) X(startPtSound) X(stopPtSound) X(setPaletteRange) X(setStartPosition) \
    X(addStartPosition) X(createObject) X(restoreObject) X(loadProgress) X(updateLoadScreen) X(gameClass) X(gameKind) \
    X(difficulty) X(netOption0) X(playerLayer) X(slopeCreate) X(slopeFinish) X(slopeFree) X(atxAttachToSector) \
    X(atxAttachToWall) X(createSwingDoor) X(createShatterTrigger) X(countSecret) X(setGameFlags) X(setTauntType) \
    X(devMode)
extern LevelHooks Level_hooks;

// ---- Life cycle ("Level") ----
int Level_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Level_SysTerminate(void);
int Level_SysStartup(void);     // registers the '.LVT' and '.OBT' grammars
void Level_SysShutdown(void);
int Level_SysSave(SaveTransferFunc transfer);
int Level_SysRestore(SaveTransferFunc transfer);
ModuleServices* Level_Services(void);   // the module's table, the defaults before it is initialised

// The current level the save and the bogus-texture clearing work on (the
// shell's), 0 when none.
void Level_SetCurrent(MHANDLE level);
MHANDLE Level_GetCurrent(void);
// How a restore reaches the shell: loads the named level (a plain base name)
// and returns its handle, 0 on failure; then loads its palettes (0 success).
// refreshLoadScreen redraws the load screen's bar at `done` of `total`
// sectors while their saved items are read: a redraw only, with no service
// pass, since the router and the server must not run on a half-restored world.
struct LevelRestoreHooks {
    MHANDLE (*loadLevelForRestore)(const char* name, int flag);
    int (*loadPalettes)(MHANDLE level);
    void (*refreshLoadScreen)(int32_t total, int32_t done);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define LEVEL_RESTORE_HOOKS_SLOTS(X) \
    X(loadLevelForRestore) X(loadPalettes) X(refreshLoadScreen)
extern LevelRestoreHooks Level_restoreHooks;

// ---- Grammars ----
extern const TokenDef Level_lvtGrammar[];
extern const int32_t Level_lvtGrammarCount;
extern const TokenDef Level_obtGrammar[];
extern const int32_t Level_obtGrammarCount;

// ---- Loading ----
// Handler of 'LVTF' and 'OBTF'. Load: 1 when loaded and registered. Free:
// 'LVTF' frees the level; 1. Size ('LVTF'): adds the level's bytes; 0.
int Level_ResourceHandler(ResRequest* request);
int Level_Load(ResRequest* request);     // 0 loaded and registered, 1 failure
int Level_Free(MHANDLE level);           // 0
// The table of named sectors of the last load (the INF loader takes it).
SymbolTable* Level_GetSectorSymbols(void);
// Reads the object file of the current level; 0 when a player or start
// position was found.
int level_LoadObjects(ResRequest* request);
// Reads only the point sounds of an object file into the current level (a
// level loaded for a restore gets its actors from the saved game, its point
// sounds from here); 0 when the file was read.
int Level_LoadObjectsForRestore(const char* objectFile);
void level_LoadItemFile(const char* levelName, Level* level);
int Level_ClearBogusTextures(void);      // the count removed

// ---- Text lines ----
// Reads the next line with content into buffer (at most size - 1
// characters); lines whose first non-blank is '#', a carriage return or the
// end are skipped. 1 with a line, 0 at the end of the file.
int Level_ParseLine(MFILE file, char* buffer, int32_t size, int upper);
int Level_ParseLineWith(ModuleServices* phs, MFILE file, char* buffer, int32_t size, int upper);
// 1 when the line, after leading blanks, begins with keyword.
int Level_MatchKeyword(const char* line, const char* keyword);

// ---- Palettes and colour maps ----
int Level_AddFreeCallback(void (*callback)(Level* level));   // 0, 1 no memory
int Level_ChangePalette(MHANDLE level, int32_t index, int fallBack);   // 0 new palette taken
int Level_ChangeCMap(MHANDLE level, int32_t index);                    // 0 new colour map taken
int Level_LoadAltColorMaps(MHANDLE level);                             // 0

// ---- Point sounds ----
PtSound* Level_AddPtSound(Level* level, const char* name, float x, float y, float z, float layer,
                          int32_t priority, int32_t active);
int Level_UpdatePtSounds(MHANDLE level);   // 0

// Object filter bits of the second flag word.
enum : uint32_t {
    OBJFLAG_POINT_SOUND = 0x1,
    OBJFLAG_FACTORY = 0x8,
    OBJFLAG_ACTOR_BITS = 0x10,
    OBJMASK_NETOPTION = 0x200000,
};
