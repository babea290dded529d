// The main program's shared state: the services table every module gets,
// the game-flow words other modules read and write, the results of the
// command line, and the seams through which the shell reaches modules that
// are filled in by later work (sound, display, interface, world).
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "core/Services.h"

// The program's one services table (filled by the program entry).
extern ModuleServices Main_services;

// Game-flow words (the part of the game status the shell uses so far).
enum : uint32_t {
    LOOPFLAG_QUIT = 0x1,         // leave the main loop
    GAMEFLAG_ONEFRAME = 0x1,     // one-frame request, cleared after the next page flip
    GAMEFLAG_LEVELLOADED = 0x20, // a level is loaded (spine-save; the loop's Main.h has it too)
    GAMEFLAG_PUSHED = 0x80,      // a pushed game exists (the same)
    GAMEFLAG_ITEMFLAGS = 0xFC000,   // bits 14-19, cleared by each level load (spine-save)
};
enum : int { MAIN_LOAD_BADCHECKSUM = -12345 };
// Frames drawn since the level was loaded (spine-save; the loop's Main.h has it too).
extern int32_t Main_frameCount;
enum : int32_t { GAMETYPE_NETCLIENT = 4, GAMETYPE_NETHOST = 5 };
enum : uint32_t {
    DIFFICULTY_NOVICE = 0x100000,
    DIFFICULTY_NORMAL = 0x200000,
    DIFFICULTY_ADVANCED = 0x400000,
    DIFFICULTY_EXPERT = 0x800000,
};
enum : int32_t { TEAM_NONE = 0, TEAM_RED = 1, TEAM_BLUE = 2, TEAM_GREEN = 3, TEAM_BLACK = 4 };

struct GameStatus {
    int32_t gameType;
    uint32_t loopFlags;
    uint32_t gameFlags;
    uint32_t difficulty;      // one of DIFFICULTY_*
    int32_t team;             // TEAM_*
    char levelName[512];

    // ---- Added by spine-save only so that this branch builds alone: the
    // loop's GameStatus (spine-contract.md) carries the same names ----
    int32_t gameState;
    int32_t scenarioState;
    int32_t prevGameState;
    int32_t prevScenarioState;
    int32_t gameClass;         // multi-player game class
    uint32_t cheatFlags;
    int32_t badge;             // BADGE_* of shell/MainSave.h, 0 none yet
    int32_t levelOutcome;
    int32_t outcomeDetail;
    uint32_t pushOrigin;       // NID of the wall, sector or actor that asked for the push, 0 none
    int32_t levelStats[15];    // STAT_* of shell/MainSave.h
    int32_t totals[15];
};
extern GameStatus Main_status;

// 1 from the start of the run to its end.
extern uint32_t Main_runActive;
// Display flags, rewritten whenever a display driver is bound: the driver
// takes the screen exclusively, or it is a windowed driver ("w" and "safe"
// set the latter too); flag 4 asks for an immediate pump after a minimise.
extern uint32_t Main_exclusiveDisplay;
extern uint32_t Main_windowedDriver;
extern uint32_t Main_driverFlag4;

// ---- The command line ----

// The options in table order; each has a flag word at its index.
enum MainOption : int {
    OPTION_DS, OPTION_DF, OPTION_DD, OPTION_MEMSAFETY, OPTION_W, OPTION_LEVEL, OPTION_VIDEO,
    OPTION_FILM, OPTION_RCP, OPTION_VM, OPTION_HELP, OPTION_CMM, OPTION_USER, OPTION_DEV,
    OPTION_FS, OPTION_NOSOUND, OPTION_DISEXT, OPTION_DIFF, OPTION_VOLUME, OPTION_TEAM,
    OPTION_SOUNDLIST, OPTION_SAFE, OPTION_TOKENIZE, OPTION_TRACK, OPTION_BATCH, OPTION_HOST,
    OPTION_JOIN, OPTION_NOCHECK,
    OPTION_COUNT
};
extern uint32_t Main_optionFlags[OPTION_COUNT];

// Names the command line leaves for the program entry. Longer arguments are
// cut to fit.
struct MainArguments {
    char movieName[512];
    char recipeName[512];      // "rcp" and "batch"
    char tokenizeName[512];
    char logFileName[512];
    char userName[80];         // the user whose preferences apply ("" = the default user)
    char playerName[80];       // "host" and "join"
    char hostAddress[80];      // "join"
    int32_t displayWidth;      // "vm": the game display size, 0 = as the preferences say
    int32_t displayHeight;
};
extern MainArguments Main_args;

// Reads the arguments from argv[1] on into the option flags, Main_status,
// Main_args and Services_debugFlags, reporting through Main_services'
// printers. `unused` is not read.
void main_ProcessCommandLine(int argc, char** argv, void* unused);
// Clears the command line's results (and the game status it writes).
void Main_ResetCommandLine(void);

// ---- Seams to modules that later work provides (0 = nothing happens) ----
struct MainHooks {
    void (*setMasterVolume)(int32_t volume);   // "volume" option
};
extern MainHooks Main_hooks;

// ---- The program entry's start-up steps (MainStart.cpp) ----

// Initialises, registers and starts one module with Main_services; false when
// any step fails.
bool Main_StartModule(ModuleInitFunc initialize);
// The first modules, in order: lists, directory listing, resources, keyboard,
// platform, text, log, libraries, tasks. False at the first that fails (the
// later ones are not started).
bool Main_StartFirstModules(void);
// Switches the services table's file entries to the resource layer: from
// then on plain names are looked up in the mounted directories and archives.
void Main_HookResources(void);
// Mounts the data of a disc unless it is mounted already: the folder
// "mesarider" beside the program, the program directory, the current
// directory, then "mesarider.bmb" .. "mrtaunt.bmb" and "mrpatch1.bmb" ..
// "mrpatch9.bmb" from the program directory (absent ones are skipped
// silently); then the program and the current directory move to the front,
// so that loose files come before archive members. Returns 1.
int Main_OpenResources(int32_t disc);
// Mounts (unmounts) an archive of the program directory; a missing one is
// skipped without a message.
void Main_MountProgramArchive(const char* name);
void Main_UnmountProgramArchive(const char* name);
// Loads a level by name (a base name, or a path of which the base name
// counts) from its archive "<name>.bmb" of the program directory or the
// mounted content: the level file, its palettes and colour maps (palette 0
// and colour map 0 made current) and, when withObjects, its object file.
// 0 on success, 1 when a file failed, -12345 when the level's checksum is
// not the fixed one. Main_UnloadLevel frees it again.
int Main_LoadLevel(const char* name, int withObjects);
void Main_UnloadLevel(void);
// Unmounts everything Main_OpenResources mounted; no disc is mounted after.
void Main_CloseResources(void);
int32_t Main_GetMountedDisc(void);   // -1 when none
// Opens the log (the "df" file when one was named) and, when the log switch
// is on, the console is wanted and not open yet, the console over the whole
// display; sets or clears the console-open debug flag accordingly.
void Main_OpenDebugOutput(int consoleWanted);
// Starts the device modules the frame and the controls need (Graph, PCX,
// Control, after the keyboard and driver modules) and links the input
// drivers' pause and resume to the platform and the drivers' host. False
// when one does not start.
bool Main_StartDevices(void);
// Unlinks the input drivers' pause and resume again (before the modules shut down).
void Main_StopDevices(void);
