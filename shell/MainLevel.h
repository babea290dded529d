// Level load and unload: the nineteen per-level modules opened through a
// fixed table and closed in exact reverse, the level's archive, its level,
// object and INF files, palettes, colour maps and shade tables, the level
// checksum, and the load screen with its progress bar.
//
// Per-level state is made only by the Open functions and freed only by the
// Close functions. An Open that fails closes the ones opened before it, in
// reverse, and fails the load; an unload closes every module whose Open
// succeeded, whatever a Close answers.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Level;

enum : uint32_t {
    GAMEFLAG_LEVEL_ITEMS = 0x80000,    // bit 19: the level's item flag
};

enum : int {
    MAIN_LEVEL_MODULES = 19,
    MAIN_LEVEL_OPEN_FAILED = 2,        // a per-level module did not open
};

// One entry of the per-level table: the module's name and its Open and
// Close functions (each takes nothing and returns 0 on success). A module
// that is not built yet has 0 in both: it has nothing to open.
struct MainLevelModule {
    const char* name;
    int (*open)(void);
    int (*close)(void);
};
// The table in opening order (Misc first, DeadReck last); closing runs it
// backwards. Modules built later put their functions in their entry.
extern MainLevelModule Main_levelModules[MAIN_LEVEL_MODULES];

// Opens every module of the table in order. When one fails, the ones opened
// before it are closed again in reverse and the result is non-zero (the
// failing module's index + 1); 0 when all opened.
int Main_OpenLevelModules(void);
// Closes, in reverse, every module whose Open succeeded; a Close that fails
// is logged and the others still run. Safe to call when nothing is open.
void Main_CloseLevelModules(void);
// 1 when the table's modules are open.
int Main_LevelModulesOpen(void);

// Loads a level: name is the base name, or a path from the command line
// whose directory the level file is read from (the archive, objects and INF
// go by base name). 0 on success, -12345 on a checksum mismatch, another
// non-zero value on any other failure (everything opened or loaded so far is
// closed and freed again).
int Main_LoadLevel(const char* name, int withObjects);
// Always safe, also without a level.
void Main_UnloadLevel(void);
// The level's geometry again, for a restored game: mounts the archive and
// loads the level file of a bare base name (palettes and shade tables only
// with withPalettes). 0 on success, 1 when the level could not be loaded.
int Main_LoadLevelForRestore(const char* name, int withPalettes);
// The level module's links to the shell (display palette, start position,
// object creation, load progress, the restore's reload); the slots already
// filled keep what they hold.
void Main_WireLevelContent(void);
// The level's palettes and colour maps, its depth map, palette 0 and colour
// map 0 current. 0.
int Main_LoadPalettes(MHANDLE level);
// The level's fifteen shade slots for every view: 0 built, 1 when the level
// has no current palette.
int Main_BuildLevelShadeTables(MHANDLE level);
// Loads "<base name>.inf"; 0 (a missing INF is only logged).
int Main_LoadInf(const char* name);

// Starts the content modules a level needs (those not started yet), registers
// their resource types and links the level module's restore to the shell.
// False when one does not start.
bool Main_StartLevelContent(void);
// The two first-spawn marks: both set to 1 by each level load (the spawn
// of the greetings reads and clears them).
extern int32_t Main_firstSpawn[2];
// The loaded level's handle ("LVTF"), 0 when none.
MHANDLE Main_GetLevel(void);
// True when name is a bare level or archive name: not empty, below 256
// characters, without a directory separator, drive colon or "..". Names
// that come from a saved game or a peer must pass it; names from the
// command line may keep a directory.
bool Main_IsBareLevelName(const char* name);

// ---- The load screen ----
// Opens it (nestable; an open one only takes the new total). Fatal when its
// picture "mm220.pcx" is missing.
void Main_OpenLoadScreen(int32_t total);
void Main_CloseLoadScreen(void);
void Main_AddLoadProgress(int32_t amount);
// One service pass, then, while the load screen is open, the text of
// LOCAL.MSG id textId (0: keep the last) and the bar at `at` of from..to of
// the current stage.
void Main_UpdateLoadScreen(int32_t textId, int32_t from, int32_t to, int32_t at);
// The same redraw without the service pass, for a caller in the middle of
// changing the world (a restore), where the router and the server must not run.
void Main_DrawLoadScreen(int32_t textId, int32_t from, int32_t to, int32_t at);
int Main_LoadScreenOpen(void);            // the open count
// The bar length in pixels for the counters (0 when the divisor is 0),
// clamped to 0..width.
int32_t Main_LoadBarLength(int32_t total, int32_t current, int32_t previous, int32_t from, int32_t to,
                           int32_t at, int32_t width);
// Forces the picture to be drawn again on the next update (a restore).
void Main_RedrawLoadScreen(void);
