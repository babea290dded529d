// The main program's shared state: the services table every module gets,
// the game-flow words other modules read and write, the results of the
// command line, and the seams through which the shell reaches modules that
// are filled in by later work (sound, display, interface, world).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Module.h"
#include "core/Services.h"

// The program's one services table (filled by the program entry).
extern ModuleServices Main_services;

struct Bitmap;
struct ClipRect;
struct PlayerRecord;   // the player module's record of the local player
struct View;
struct Level;
struct Actor;
struct StartPosition;

// ---- The game-flow words (GameStatus) ----

// Game states: what the main loop does this pass.
enum GameStateValue : int32_t {
    GAMESTATE_SETUP = 0,      // no player in a level; dispatches on the scenario state
    GAMESTATE_PLAY = 1,       // the player is in a level; dispatches on the scenario state
    GAMESTATE_ENDLEVEL = 2,   // the level ended
    GAMESTATE_RESTART = 3,    // restart the level
    GAMESTATE_PUSH = 4,       // push the running game and load pushedLevelName
    GAMESTATE_POP = 5,        // pop the pushed game
    GAMESTATE_UNUSED = 6,
    GAMESTATE_RESTORE = 7,    // restore the saved game restoreFileName
    GAMESTATE_LEAVE = 8,      // leave the game (back to the front end)
};
// Scenario states: the sub-state of game states 0 and 1.
enum ScenarioStateValue : int32_t {
    SCENARIO_FRONTEND = 0,       // go to the front end
    SCENARIO_NEXTCOMMAND = 1,    // next step of the game (recipe, pushed game, front end)
    SCENARIO_PLAYING = 2,        // one game frame per pass
    SCENARIO_ASKGAMEINFO = 3,    // ask the host for the game information
    SCENARIO_WAITGAMEINFO = 4,   // wait for it (falls back to 3 after 5000 ms)
    SCENARIO_ASKSTART = 5,       // ask the host for a start position
    SCENARIO_WAITSTART = 6,      // wait for it (falls back to 5 after 5000 ms)
    SCENARIO_OPENLOBBY = 7,
    SCENARIO_LOBBY = 8,
    SCENARIO_OPENPICK = 9,       // open the character pick screen
    SCENARIO_PICK = 10,
};
enum : int32_t {
    GAMETYPE_NONE = 0,
    GAMETYPE_LOCAL = 1,           // set up in the front end or by a recipe
    GAMETYPE_LOCALSUMMARY = 2,    // local, levels end with the summary screen
    GAMETYPE_COMMANDLINE = 3,     // one level named on the command line
    GAMETYPE_NETCLIENT = 4,
    GAMETYPE_NETHOST = 5,
    GAMETYPE_NETOTHER = 6,        // a further network type
};
enum : uint32_t {
    LOOPFLAG_QUIT = 0x1,         // leave the main loop
    LOOPFLAG_FRONTEND = 0x2,     // re-open the resources and run the front end
    LOOPFLAG_INGAMEMENU = 0x4,   // open the in-game menu
};
enum : uint32_t {
    GAMEFLAG_ONEFRAME = 0x1,       // one-frame request, cleared after the next game frame
    GAMEFLAG_RUNNING = 0x2,        // the main loop runs; router and dead reckoning are serviced
    GAMEFLAG_FULLMAP = 0x4,        // the automap fills the screen
    GAMEFLAG_SCOPE = 0x8,          // the scope view is up
    GAMEFLAG_LEVELLOADED = 0x20,   // a level is loaded
    GAMEFLAG_PUSHED = 0x80,        // a pushed game exists
    GAMEFLAG_NOSAVE = 0x100,       // saving and loading are not allowed
    GAMEFLAG_ITEMFLAGS = 0xFC000,  // bits 14-19: the level's item-file flags (cleared at a load)
    GAMEFLAG_CLEARINVENTORY = 0x80000,   // of those: the inventory goes with the level
};
enum : uint32_t {
    GAMEFLAG2_NOBLOOD = 0x2,
    GAMEFLAG2_GORESWITCH = 0x8,    // the gore switch is offered
    GAMEFLAG2_GOREDEFAULT = 0x10,  // blood shown by default
};
enum : uint32_t {
    CHEATFLAG_INVINCIBLE = 0x4,
    CHEATFLAG_BIT9 = 0x200,        // cleared at every new game
    CHEATFLAG_GAMETOGGLES = 0x1FB, // bits 0, 1, 3-7, 8: cleared by Main_ResetCheatState
};
// Debug switches live in Services_debugFlags (core/Services.h), shared with
// the printers; the ones the loop and the frame read:
enum : uint32_t {
    DEBUGFLAG_ANIMFREEZE = 1u << 3,   // the world step skips animation
    DEBUGFLAG_CLEARVIEW = 1u << 4,    // the view is cleared to colour 0 before rendering
    DEBUGFLAG_FRAMERATE = 1u << 5,    // the frame measures frames per second
    DEBUGFLAG_GAMETOGGLES = 0x87F,    // bits 0-6 and 11: cleared by Main_ResetCheatState
    DEBUGFLAG_NORENDER = 1u << 17,    // no view and no scope is rendered
    DEBUGFLAG_CONSOLEOPEN = 1u << 18, // the console is drawn over the frame
    DEBUGFLAG_EDITLINK = 1u << 19,    // the level-editor link is updated each frame
};
enum : uint32_t {
    DIFFICULTY_NOVICE = 0x100000,
    DIFFICULTY_NORMAL = 0x200000,
    DIFFICULTY_ADVANCED = 0x400000,
    DIFFICULTY_EXPERT = 0x800000,
};
enum : int32_t { TEAM_NONE = 0, TEAM_RED = 1, TEAM_BLUE = 2, TEAM_GREEN = 3, TEAM_BLACK = 4 };
enum : int32_t {
    MAIN_STATESTACK_SIZE = 10,      // pairs the state stack holds
    MAIN_STATE_TIMEOUT_MS = 5000,   // time-out of a request to the host
    MAIN_STATS_WORDS = 15,          // words of levelStats and totals
    MAIN_GAMEOPTIONS = 7,
    MAIN_NAME_SIZE = 512,
};
// The player record's flag bit set when the player has been killed.
constexpr uint32_t PLAYERFLAG_KILLED = 1u << 28;
// The level load's result for a level whose checksum is not the fixed one.
constexpr int MAIN_LOAD_BADCHECKSUM = -12345;

struct GameStatus {
    int32_t gameState;            // GameStateValue
    int32_t scenarioState;        // ScenarioStateValue
    int32_t prevGameState;        // each value before its last change
    int32_t prevScenarioState;
    int32_t gameType;             // GAMETYPE_*
    int32_t gameClass;            // network game class 1-6, 0 outside network games
    uint32_t loopFlags;           // LOOPFLAG_*
    uint32_t gameFlags;           // GAMEFLAG_*
    uint32_t gameFlags2;          // GAMEFLAG2_*
    uint32_t cheatFlags;          // CHEATFLAG_* and the cheat toggles
    uint32_t difficulty;          // one of DIFFICULTY_*
    int32_t character;            // 1-6
    int32_t team;                 // TEAM_*
    int32_t badge;                // rank 1-4
    int32_t gameOptions[MAIN_GAMEOPTIONS];   // the network game options; [2] is on in every local game
    uint32_t multiplayerSettings; // bit 0 mirrors the interface's start option 1
    int32_t levelOutcome;         // how the last level ended (gameplay logics)
    int32_t outcomeDetail;
    int32_t tauntType;            // the level's taunts: 0 none, 1 mine, 2 town, 3 cliff
    uint32_t pushOrigin;          // NID of the wall, sector or actor whose trigger asked for the push, 0 none
    int32_t levelStats[MAIN_STATS_WORDS];
    int32_t totals[MAIN_STATS_WORDS];
    PlayerRecord* player;         // the local player, 0 none
    char levelName[MAIN_NAME_SIZE];          // the level to load, or loaded
    char pushedLevelName[MAIN_NAME_SIZE];    // the level a push loads
    char restoreFileName[MAIN_NAME_SIZE];    // the saved game game state 7 restores
    intptr_t recipe;              // the running mission recipe ("RCPB" resource), 0 none
    void* lobby;                  // the lobby dialog while open, 0 none
    void* pickScreen;             // the pick screen while open, 0 none
    int32_t insideDispatch;       // 1 while main_CoreLoop runs a state handler
    int32_t debugSector;          // the sector the debug pages show
    int32_t stateStack[MAIN_STATESTACK_SIZE][2];   // (game state, scenario state) pairs
    int32_t stackDepth;
    uint32_t stackDeadline;       // game-clock ms at which the top pair is fallen back to
};
extern GameStatus Main_status;

// Class flags by gameClass 0-6: bit 0 team classes coloured red/blue by their
// team (1, 4, 5), bit 1 classes 2 and 3.
extern const uint8_t Main_classFlags[7];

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

// The two module tables: {SysInitialize, handle} pairs ending with a 0
// function; a handle is 0 until its module is registered.
struct MainModuleEntry {
    ModuleInitFunc initialize;
    MODULE handle;
};
extern MainModuleEntry Main_firstTable[];
extern MainModuleEntry Main_secondTable[];
// Initialises and registers both tables in order; a failure stops its own
// table only.
void Main_InitializeTables(void);
// Starts the first table's registered modules in order; 1 at the first failure.
int Main_StartFirstTable(void);
// Forgets the tables' handles (after the modules were terminated).
void Main_ClearTables(void);
// Module_Startup of the table entry with that function; 1 when none has it.
int Main_StartTableModule(ModuleInitFunc initialize);
// Starts one module: through its table entry when it has one, else it is
// initialised, registered and started on its own. False when a step fails.
bool Main_StartModule(ModuleInitFunc initialize);
// True when that module is registered and started; else it is started as
// Main_StartModule does. What a module registered with another (resource
// types, handlers) went with that module's shutdown: callers register again.
bool Main_EnsureModule(ModuleInitFunc initialize);
// The first table started module by module, then the task module (the
// start-up of tests that bring up the shell piece by piece). False at the
// first that fails.
bool Main_StartFirstModules(void);
// Switches the services table's file entries to the resource layer: from
// then on plain names are looked up in the mounted directories and archives.
void Main_HookResources(void);
// Registers the resource types of the program's own handlers and links the
// world modules (router, server, object database, world records) to the
// shell; Main_UnwireWorld takes the links away again.
void Main_WireWorld(void);
// The enemies', pickups' and generators' seams to the game (shell/MainEnemies.cpp).
void Main_WireEnemies(void);
void Main_UnwireWorld(void);
// The platform's hooks, filled once by Main_WireWorld from the display, the
// input drivers, the music, the presentation modes and the game loop;
// Main_UnwireWorld puts the defaults back.
void MainPlatform_Wire(void);
// The interface's menus and the shell values they read (shell/MainWireMenus.cpp),
// part of the program's wiring (Main_WireWorld); Main_UnwireMenus takes them away.
void Main_WireMenus(void);
void Main_UnwireMenus(void);
// The front end as the program's first screen: the shell's game-flow words
// for its branches, and the loop's front-end step (shell/MainFrontEnd.cpp);
// part of the program's wiring (Main_WireWorld). Main_UnwireFrontEnd closes
// the front end's screens and takes the words away.
void Main_WireFrontEnd(void);
void Main_UnwireFrontEnd(void);
// One run of the interface's menu tree (the loop's front-end step).
void Main_RunFrontEnd(void);
// Closes the lobby and the pick screen when a run ends inside them.
void Main_CloseFrontEndScreens(void);
// Network play from the command line ("-host", "-join") and its unattended
// form (shell/MainNetPlay.cpp); wired with the network module.
void Main_WireNetPlay(void);
void Main_UnwireNetPlay(void);
// The lobby's choice when an unattended run decides it: -2 not unattended
// (the lobby dialog decides), -1 not yet, else the dialog's return value.
int Main_NetPlayLobbyChoice(void);
// 1 once the host's player has left its lobby (always 1 on the host): a
// member's lobby offers its start buttons from then on.
int Main_NetPlayHostPlays(void);
// The join password this machine gives when it joins ("" none); in memory only.
const char* Main_NetPlayJoinPassword(void);
// One pass of the open lobby: logs who is listed and whether this machine
// may start, when that changed (the log on).
void Main_NetPlayLobbyPass(void);
// The network module's per-pass statistics, and the state line of network
// play (the log on) every few seconds.
void Main_NetPlayTickStats(void);
// The gameplay modules' named functions (logics, item logics, weapon
// handlers, shot functions), registered once per run.
void Main_RegisterLogics(void);
// The text of a LOCAL.MSG id into out (at most size - 1 characters and the
// terminator); 0 when the id is known, else 1 and out as it was.
int Main_GetText(int id, char* out, uint32_t size);
// The world's first view (the player's eye) and the loaded level, as the
// status display draws them (shell/MainScreen.cpp); 0 when there is none.
View* Main_ScreenView(void);
Level* Main_ScreenLevel(void);
// The level mechanics (triggers, elevators, animated textures, INF files)
// start with the run, once the world modules run, and take their entries of
// the per-level table; stopping gives the entries back. 0 when running.
int Main_StartMechanics(void);
void Main_StopMechanics(void);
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
// Unmounts everything Main_OpenResources mounted; no disc is mounted after.
void Main_CloseResources(void);
int32_t Main_GetMountedDisc(void);   // -1 when none
// Opens the log (the "df" file when one was named) and, when the log switch
// is on, the console is wanted and not open yet, the console over the whole
// display; sets or clears the console-open debug flag accordingly.
void Main_OpenDebugOutput(int consoleWanted);
// The device modules' hosts (the input drivers' Control host, the
// configuration dialogs' host) and the input drivers' pause and resume in
// the drivers' host: part of the program's wiring (Main_WireWorld);
// Main_UnwireDevices takes them away (Main_UnwireWorld).
void Main_WireDevices(void);
void Main_UnwireDevices(void);
// Starts the device modules the frame and the controls need (Graph, PCX,
// Control, Config, after the keyboard and driver modules) and adds the
// console's driver-dialog commands. False when one does not start.
bool Main_StartDevices(void);
// Takes the console's driver-dialog commands away (before the modules shut down).
void Main_StopDevices(void);
// The input drivers' pause and resume as the platform's hooks
// (shell/MainStart.cpp); the program's wiring (MainPlatform_Wire) takes them.
struct PlatformHooks;
void Main_FillPlatformControlHooks(PlatformHooks* hooks);

// ======================================================================
// The game-state machine and main loop (MainLoop*.cpp)
// ======================================================================

// Moves the machine: each value's old one goes to its previous field.
void Main_SetGameState(int32_t gameState);
void Main_SetScenarioState(int32_t scenarioState);
void Main_SetStates(int32_t gameState, int32_t scenarioState);
// Game types 4, 5 and 6 are network games; every part of the shell asks here.
bool Main_IsNetworkGame(void);

// The main loop: passes until the quit flag is set.
void main_CoreLoop(void);
// Ends the loop by itself after `passes` passes (-1: never), and makes each
// pass take at least minPassMs (0: as fast as it goes).
void Main_SetPassLimit(long passes, uint32_t minPassMs);
// Counts one pass of the main loop or one frame of the interface's modal
// loops; once the limit is reached sets the quit flag and returns 1 (so that
// a run limited to N passes also ends inside a menu or a dialog).
int Main_CountPass(void);
// The main loop tells the observer (the whole-frame benchmark) of the start
// of every pass with the passes counted so far; while one is set the passes
// run as fast as they go (no minimum time). Null: none.
using MainPassObserver = void (*)(long passes);
void Main_SetPassObserver(MainPassObserver observer);
// With a stepped key script: logs the pass being played and the player's
// place ("Main: pass 812, player at (x, y, z) facing yaw in sector n"), at
// every pass that plays key events and at every change of state, so that a
// scripted run's log tells what happened at which pass.
void Main_LogScriptPass(void);
// One pass of the loop's state dispatch (the handler of gameState); 1 when
// it dealt with the pass. The loop calls it with insideDispatch = 1.
int main_DispatchState(void);

// Pushes the current pair and makes (state, scenario) current, with a
// deadline time-out ms from now; reset empties the stack first. 0, or 1 on
// overflow (the state is then unchanged).
int Main_StackNewGameState(int32_t state, int32_t scenario, uint32_t timeoutMs, int reset);
// At the deadline: falls back to the stacked pair (0) or, with an empty
// stack, resets the machine to 0/0 (1, "stack underflow"); before it 1.
int Main_CheckForTimeOut(uint32_t timeoutMs);

void Main_SpawnPlayer(const StartPosition* start);   // 0: the lobby placeholder
int Main_StartGame(const char* recipeName);         // 0 when a player was created
void Main_FallBackToMenu(void);                     // leave for game state 8
int Main_ResetGame(void);                           // 0; before a new game and a restore
void Main_ResetCheatState(void);
int Main_RequestRestart(void);                      // 0: game state 3
int Main_RequestRestore(const char* fileName);      // 0: game state 7
int Main_PauseGame(void);                           // 0
int Main_ResumeGame(void);                          // 0
int Main_EscapePressed(void);                       // 1 when Escape was typed
int Main_ResetSession(void);                        // 1
int Main_CloseSession(void);                        // 1
int main_ProcessNextCommand(void);
int main_PopIfPushed(void);                         // 0 when game state 5 was set
void main_ChangeCharacter(void);
int main_EndLevel(void);                            // 1
int main_LeaveGame(void);                           // 1
int main_RestartLocalLevel(void);                   // the load result
int main_RestartNetworkLevel(void);                 // 0
void main_InGameMenu(void);
// A LOCAL.MSG text with its first "%s" replaced by the name, into out (size
// bytes, terminated); every other character, "%" included, is copied as it
// is: such texts are content and never a format.
void Main_SubstituteName(const char* text, const char* name, char* out, size_t size);
// Shows a two-text LOCAL.MSG box ("&6110", "&6111" ...) through the
// interface; without one, logs the ids.
void Main_ShowMessage(const char* prompt, const char* choice);

// ======================================================================
// World tick and game frame (MainFrame*.cpp, MainFade.cpp)
// ======================================================================

void main_TickWorld(void);        // the messaging step of every pass
void Main_ServiceFrame(void);     // a whole service pass for modal loops
void main_WorldStep(int inFrame); // one frame of world time (inFrame: the game frame's part only)
void main_DrawGameFrame(void);
void Main_SetGameDisplayMode(void);
// Menu mode with colourize, tint and fade level 0.
void Main_SetMenuDisplayMode(void);
void Main_SetViewBox(int32_t index);
void Main_SetViewBoxIndex(int32_t index);
int32_t Main_GetViewBoxCount(void);   // 17
void Main_GetViewBoxRect(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
int Main_PushGameDialog(void* procedure, void* controls);   // 0, 1 when the stack is full
void Main_PlayMovieInLevel(const char* name, uint32_t flags);
int32_t main_FadeTask(void);
void Main_StartSpawnFade(void);
void Main_StartDeathFade(void);
int32_t Main_GetFadeLevel(void);
void Main_SetFadeLevel(int32_t level);

int32_t Main_OverlayCount(void);      // dialogs on the overlay stack
void main_EditUpdate(void);           // the level-editor link's step (debug flag bit 19)
// Forgets the display kind, the overlays and the frame-rate ring (a new run, tests).
void Main_ResetFrameState(void);

extern int32_t Main_frameCount;        // frames of this level (the level load sets 0)
extern int32_t Main_viewBoxIndex;      // 1..16, default 14
extern int32_t Main_borderRedraw;      // frames that still repaint the border
extern int32_t Main_scopeX, Main_scopeY;
extern uint8_t* Main_scopeBuffer;      // rows of the scope view, 0 until the display is up
extern size_t Main_scopeBufferBytes;   // its size
extern double Main_framesPerSecond;
struct MainRect { int32_t x, y, width, height; };
extern MainRect Main_viewRect;         // where the 3D view lies on the screen
extern int32_t Main_gameWidth, Main_gameHeight;   // the game display size

// ======================================================================
// Program entry and run (Main.cpp, MainRun.cpp, MainInstance.cpp)
// ======================================================================

enum : int32_t { MAIN_PATH_SIZE = 261 };   // program path and directory: 260 characters
// AppMain: 0 after a run; 1 when the start-up failed; in tokenizing mode the
// tokenizer's result (0 done).
int AppMain(int argc, char** argv);
// MR_RUN_FRAMES: the number of main-loop passes a run makes (-1: until the
// window closes; headless without it the run makes none).
void Main_SetHeadlessPasses(long passes);
long Main_GetHeadlessPasses(void);   // -1: none were asked for
const char* Main_GetProgramDir(void);   // with its trailing separator
// The resource types of the program, in order.
void Main_RegisterResourceTypes(void);
int Main_Initialize(ModuleServices* services);     // 1
int main_RunSession(void);                          // 0
uint32_t main_OutOfHeap(uint32_t bytesWanted);
void Main_SetMasterVolume(int32_t volume);
int32_t Main_GetMasterVolume(void);
const char* Main_GetVersion(void);      // build date and time, " -- v. " and MR.VER's line
const char* Main_GetWeaponName(int n);  // "WEAPON_n" of the game item file, 1..9; 0 none
const char* Main_GetAmmoName(int n);
intptr_t Main_GetListedSound(int32_t index);   // "sounds.lst" entry; 0 outside 0..count-1
int32_t Main_GetListedSoundCount(void);
// Tokenizing mode: converts one ".lvt" or ".obt" file to its token form
// (the last letter becomes "b"). 0 done, else a failure (reported through
// the platform's debug hook).
int Main_Tokenize(const char* name);

// ======================================================================
// Provided by the level, save and debug side (MainLevel*.cpp,
// MainLoadScreen.cpp, MainSave*.cpp, MainDebug*.cpp); see the notes.
// ======================================================================

// The loaded level's "LVTF" handle is Level_GetCurrent() (content/Level.h),
// set by the level load and cleared by the unload.
// 0, MAIN_LOAD_BADCHECKSUM, or another non-zero failure.
int Main_LoadLevel(const char* name, int withObjects);
void Main_UnloadLevel(void);   // safe without a level
int Main_LoadPalettes(MHANDLE level);   // 0
void Main_OpenLoadScreen(int32_t total);
void Main_CloseLoadScreen(void);
void Main_AddLoadProgress(int32_t amount);
void Main_UpdateLoadScreen(int32_t textId, int32_t from, int32_t to, int32_t at);
int main_PushGame(void);                // 0 when the running game was pushed
int main_PopGame(void);                 // 1
int Main_Restore(MFILE file, int isPop);   // 0 on success
// Saves into a file name safely (a temporary written, renamed over the name
// when complete): 0 on success, the old file untouched on a failure.
int Main_SaveGame(const char* fileName, const char* description, Bitmap* thumbnail);
void main_ProcessKeys(void);            // debug keys, once a pass
void main_DrawDebugInfo(Bitmap* buffer, const ClipRect* visible);
void Main_DumpState(void);
