// The front end: the menu tree the main loop runs whenever no game is being
// played (main menu, a new single-player game through difficulty and mission,
// loading a saved game, options, quitting), the hosting branch that
// command-line hosting runs, command-line joining, and the list menu that
// chooses a mission. A completed branch leaves the shell's game-flow words set
// (scenario state 3 with the server's game description posted, or game state
// 7 for a restore); the shell's state machine starts the game from there.
#pragma once

#include <cstdint>

#include "ui/IFace.h"

struct GameInfo;

enum : int32_t {
    IFACE_MISSION_NAME = 512,
    IFACE_DIFFICULTY_EASY = 1 << 20,
    IFACE_DIFFICULTY_NORMAL = 1 << 21,
    IFACE_DIFFICULTY_HARD = 1 << 23,
};

// What the front end needs of the shell, the other interface screens and
// network play. Every slot may be 0: the step it serves is skipped (a menu or
// box that is not there answers as if left with Esc), except the host setup's
// slots (hostSetupDialog, chosenClass), where a 0 slot runs the interface's
// own host setup dialog (ui/IFaceMulti.h). The hosted game's name, password
// and mission come from the interface's own multiplayer settings.
struct IFaceFrontEndHost {
    // ---- The shell's game-flow words ----
    void (*resetGame)(void);                       // Main_ResetGame
    void (*setInvincible)(int on);                 // bit 2 of the cheat flags
    void (*setDifficulty)(uint32_t difficulty);
    void (*setCharacter)(int32_t character);
    void (*freeRecipe)(void);                      // frees and clears the mission recipe handle
    void (*activateServer)(const char* name);      // this machine becomes the server ("LOCAL", "HOST")
    void (*postGameInfo)(const GameInfo* info);    // the server's game description
    // Previous scenario state := scenario state, game type := type, start
    // option 2 := 1 when cheats is set, scenario state := 3 (ask for the game).
    // A gameType of -1 keeps the game type (a join).
    void (*startGame)(int32_t gameType, int cheats);
    void (*requestRestore)(const char* file);      // start option 2 := 1, game state 7
    void (*fatal)(const char* text);               // ends the program with the text; does not return
    const char* (*userName)(void);                 // the current user's name ("" default)
    // ---- The other screens ----
    int (*messageBox)(const char* const* items);   // prompt, choices, 0 -> index, -1 Esc
    int (*confirmQuit)(void);                      // 0 when the quit was confirmed
    const char* (*loadMenu)(void);                 // the chosen file, 0 none
    int (*optionsDialog)(void);                    // modal; its result
    int (*hostSetupDialog)(void);                  // 1 when it ended with a start
    int32_t (*chosenClass)(void);                  // the game class the host setup chose
    // ---- Network play ----
    int (*openNetwork)(void);                      // 0 when the driver opened
    void (*closeNetwork)(void);
    int (*setConnectAddress)(const char* address, const char* sessionName);   // non-zero when accepted
    int (*joinSession)(int isHost, const char* sessionName);   // 0 failed, 2 joined at once, 1 joined
    void (*postSessionDesc)(const uint8_t* desc, int32_t length);
    void (*setOwnName)(const char* name);          // the router's own name (79 characters)
    const char* (*ownName)(void);
    void (*openLoadScreen)(int32_t steps);
    void (*updateLoadScreen)(int32_t text);
    void (*closeLoadScreen)(void);
    void (*pumpMessages)(void);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define IFACE_FRONT_END_HOST_SLOTS(X) \
    X(resetGame) X(setInvincible) X(setDifficulty) X(setCharacter) X(freeRecipe) X(activateServer) \
    X(postGameInfo) X(startGame) X(requestRestore) X(fatal) X(userName) X(messageBox) X(confirmQuit) X(loadMenu) \
    X(optionsDialog) X(hostSetupDialog) X(chosenClass) X(openNetwork) X(closeNetwork) X(setConnectAddress) \
    X(joinSession) X(postSessionDesc) X(setOwnName) X(ownName) X(openLoadScreen) X(updateLoadScreen) \
    X(closeLoadScreen) X(pumpMessages)
extern IFaceFrontEndHost IFace_frontEnd;

// Runs the front-end tree: 1 when a branch completed, 0 otherwise.
int IFace_RunFrontEnd(void);
// The options tree from the in-game menu: 0.
int IFace_RunOptionsMenu(void);
// Hosting from the command line: 1 when the hosting branch completed.
int IFace_HostGame(const char* playerName);
// Joining from the command line (address or 0): 1 when joined.
int IFace_JoinGame(const char* address, const char* playerName);
// The index of the name chosen on the list menu, negative when none.
int IFace_ChooseFromList(IFACE_MENU* menu, const char* const* names);

// The chosen mission name ("" none) and the menus, for tests and the shell.
const char* IFace_GetChosenMission(void);
// Sets the chosen mission name (cut to 511 characters; 0 empties it): the
// host setup dialog's start.
void IFace_SetChosenMission(const char* name);
// The front end as at program start: every menu opens on its first item and
// no mission is chosen. The interface's shutdown calls it.
void IFace_ResetFrontEnd(void);
extern IFACE_MENU IFace_mainMenu;
extern IFACE_MENU IFace_difficultyMenu;
extern IFACE_MENU IFace_listMenu;
extern IFACE_MENU_NODE IFace_frontEndTree;
