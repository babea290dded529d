// The main program's shared state: the services table every module gets,
// the game-flow words other modules read and write, the results of the
// command line, and the seams through which the shell reaches modules that
// are filled in by later work (sound, display, interface, world).
#pragma once

#include <cstdint>

#include "core/Services.h"

// The program's one services table (filled by the program entry).
extern ModuleServices Main_services;

// Game-flow words (the part of the game status the shell uses so far).
enum : uint32_t {
    LOOPFLAG_QUIT = 0x1,         // leave the main loop
    GAMEFLAG_ONEFRAME = 0x1,     // one-frame request, cleared after the next page flip
};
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
