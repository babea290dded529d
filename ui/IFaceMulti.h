// The two dialogs that set up a hosted network game: the host setup dialog
// (mission, game class, game name; picture "SMD216.PCX") and the multiplayer
// options dialog (time and kill limits, player limit, join password, start
// options 1 and 2; picture "MOD216.PCX"). Both run modally on the dialog
// engine inside the front end's hosting branch. What they need of the shell
// comes through IFace_multi; the stored settings go through IFace_host's
// preference slots.
//
// The join password is set only through the options dialog: it is kept in
// memory, never stored in the preferences and never written to any log.
#pragma once

#include <cstdint>

#include "ui/IFaceDialog.h"

enum : int32_t {
    IFACE_GAME_NAME = 14,        // the game name: 13 characters and the terminator
    IFACE_PASSWORD_SIZE = 41,    // the join password: 40 characters and the terminator
    IFACE_NUMBER_EDIT = 9,       // the number edits: 8 characters and the terminator
    IFACE_MAX_KILLS = 100,
    IFACE_MAX_PLAYERS = 254,
};

// What the multiplayer dialogs need of the shell. Every slot may be 0; the
// comment says what a 0 slot stands for.
struct IFaceMultiHost {
    int32_t (*team)(void);               // the player's team (Main_status.team); 0 slot: 0
    void (*setTeam)(int32_t team);       // written when hosting starts; 0 slot: not kept
    int (*startedWithHostOption)(void);  // non-zero when the program was started with -host (hides the password)
    uint32_t (*appFlags)(void);          // the host services' dwAppFlags (bit 1 hides the player-limit row); 0 slot: 0
};
// The slots by name, for the wiring check (core/HookTable.h).
#define IFACE_MULTI_HOST_SLOTS(X) \
    X(team) X(setTeam) X(startedWithHostOption) X(appFlags)
extern IFaceMultiHost IFace_multi;

// Dialog procedures.
uintptr_t iface_HostSetupProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2);
uintptr_t iface_MultiplayerOptionsProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2);

// Runs the host setup dialog modally: 1 when it ended with a start (the
// chosen mission, class and game name are then set), 0 when left.
int IFace_HostSetupDialog(void);
// Runs the multiplayer options dialog modally: 1 on OK (settings stored), 0 otherwise.
int IFace_MultiplayerOptionsDialog(void);

// What the host setup chose (valid after a start).
int32_t IFace_GetChosenClass(void);              // game class 1..6; 0 before any start
const char* IFace_GetMissionDisplayName(void);   // the mission's display name ("" none)
const char* IFace_GetGameName(void);             // the game name ("Default Game", "Mesarider" by default)
// Forgets the game name read from the preferences, the password and the
// chosen class (read afresh at the next use). The interface's shutdown calls it.
void IFace_ResetMultiplayer(void);
// The join password: "" when none. Owned by the module; never logged or stored.
const char* IFace_GetJoinPassword(void);
int IFace_JoinPasswordSet(void);                 // non-zero when a password is set
void IFace_SetJoinPassword(const char* password);   // cut to 40 characters; 0 clears
// The display name of a mission file name (the text at the start of its
// recipe "<name>.RCM", or the name itself), into out (size bytes). Returns out.
char* IFace_MissionDisplayName(const char* mission, char* out, int32_t size);

// The control tables (the tests read them).
extern IFACE_CONTROLS iface_hostSetupControls[];
extern IFACE_CONTROLS iface_multiplayerOptionControls[];
