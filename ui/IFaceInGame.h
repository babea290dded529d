// Message boxes and the in-game menus: the one question box of the program
// (a prompt and choices over the frozen screen, answered by key or pointer),
// the quit confirmation, the pause notice, the in-game menu of each game
// type and the network text notice.
//
// The screens of this file and of IFaceSaveLoad, IFaceOptions and
// IFaceSummary reach the game around them (game type, pause, view box,
// statistics, player options...) through IFace_game below. Every slot has a
// default that does the plain thing without a game (noted beside it), so the
// screens run in tests; the program's wiring replaces them at start-up.
#pragma once

#include <cstdint>

struct Bitmap;

// What the menus need of the shell and the gameplay modules.
struct IFaceGameHost {
    int32_t (*gameType)(void);                    // 1..6 (Main_status.gameType); default 1
    uint32_t (*classFlags)(void);                 // flags of the game class (bit 0 team, bit 1 timed); 0
    void (*requestQuit)(void);                    // sets the quit bit of the loop flags; default: nothing
    void (*pauseGame)(void);                      // Main_PauseGame; default nothing
    void (*resumeGame)(void);                     // Main_ResumeGame; default nothing
    void (*invalidateScreen)(void);               // Screen_Invalidate; default nothing
    // The saved-games directory, ending with its separator, written into
    // buffer; 0 when it fits (and exists), non-zero otherwise. Default: "".
    int (*makeSaveDir)(char* buffer, int32_t size);
    void (*reapplyLevelPalette)(void);            // the loaded level's palette again, forced; default nothing
    // View box (1-based entries of the shell's table).
    int32_t (*getViewBox)(void);                  // default 1
    void (*setViewBox)(int32_t index);            // Main_SetViewBox (applies and stores); default nothing
    void (*putViewBox)(int32_t index);            // the shell's variable only, not applied; default nothing
    int32_t (*viewBoxCount)(void);                // default 1
    void (*viewBoxRect)(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height);   // default: unchanged
    void (*setMasterVolume)(int32_t volume);      // Main_SetMasterVolume; default Sound_SetMasterVolume
    int32_t (*getMusicMode)(void);                // Misc_GetMusicMode: 0 off, 1 on, other: no music driver; default 2
    void (*setMusicMode)(int32_t mode);           // default nothing
    // Player options (IFACE_OPTION_*): 0/1; save stores and applies.
    int (*loadOption)(int32_t option);            // default 0
    void (*saveOption)(int32_t option, int on);   // default nothing
    int32_t (*loadMapPreference)(void);           // 2..5; default 2
    void (*saveMapPreference)(int32_t mode);      // default nothing
    int32_t (*getModuleMode)(void);               // Rcp_GetModuleMode; default 0
    void (*setModuleMode)(int32_t mode);          // default nothing
    // Blood: allowed by the level's item file; suppressed (second game-flag
    // word bit 1); set or clear suppression (and the game-options bit).
    int (*bloodSwitchAllowed)(void);              // default 0
    int (*bloodSuppressed)(void);                 // default 0
    void (*setBloodSuppressed)(int on);           // default nothing
    void (*setInvincibleCheat)(int on);           // bit 2 of the cheat flags; default nothing
    // Statistics (15 words each) and the badge rank.
    int32_t* (*levelStats)(void);                 // default: a zeroed record of this module
    const int32_t* (*gameTotals)(void);           // default: a zeroed record of this module
    void (*addLevelStats)(void);                  // Main_AddLevelStats; default: adds into the default record
    int32_t (*getBadge)(void);                    // default 1
    void (*setBadge)(int32_t rank);               // default nothing
    int (*givePlayerItem)(const char* name);      // Player_PickupItem on the local player; 1 given, 0 none
    void (*setFixedColors)(void);                 // Misc_SetFixedColors; default nothing
    // Score table: 1 when a player of that rank exists (name up to size-1).
    int (*rankedPlayer)(int32_t rank, char* name, int32_t size, int32_t* team, int32_t* frags, int32_t* time);
    void (*teamScores)(int32_t* red, int32_t* blue);   // default 0, 0
    // Input drivers of a kind ("Controls") by display name ("~text": any
    // driver whose name does not occur in text). Defaults: Config_*.
    int (*isDriverInstalled)(const char* kind, const char* name);
    void (*configureDriver)(const char* kind, const char* name);
    // Levels 0..127 already scaled by the master volume. Defaults: the
    // sound and music devices (Sound_SetStreamVolume, Sound_SetGroupVolume,
    // Music_SetVolume).
    void (*setStreamVolume)(int32_t volume);
    void (*setGroupVolume)(int32_t group, int32_t volume);   // 0 effects, 1 taunts
    void (*setMusicVolume)(int32_t volume);
    // The clock of the screens' timed waits: it runs while the game is
    // paused. Default: the platform clock (OsClock_GetTime).
    uint32_t (*platformTime)(void);
    // The score of a statistics record (Main_ComputeScore); default 0.
    int32_t (*computeScore)(const int32_t* stats);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define IFACE_GAME_HOST_SLOTS(X) \
    X(gameType) X(classFlags) X(requestQuit) X(pauseGame) X(resumeGame) X(invalidateScreen) X(makeSaveDir) \
    X(reapplyLevelPalette) X(getViewBox) X(setViewBox) X(putViewBox) X(viewBoxCount) X(viewBoxRect) \
    X(setMasterVolume) X(getMusicMode) X(setMusicMode) X(loadOption) X(saveOption) X(loadMapPreference) \
    X(saveMapPreference) X(getModuleMode) X(setModuleMode) X(bloodSwitchAllowed) X(bloodSuppressed) \
    X(setBloodSuppressed) X(setInvincibleCheat) X(levelStats) X(gameTotals) X(addLevelStats) X(getBadge) \
    X(setBadge) X(givePlayerItem) X(setFixedColors) X(rankedPlayer) X(teamScores) X(isDriverInstalled) \
    X(configureDriver) X(setStreamVolume) X(setGroupVolume) X(setMusicVolume) X(platformTime) X(computeScore)
extern IFaceGameHost IFace_game;
void IFace_ResetGameHost(void);   // every slot back to its default

// Player options of the game-option dialog (loadOption / saveOption).
enum : int32_t {
    IFACE_OPTION_HEADWAVE = 0,
    IFACE_OPTION_AUTOAIM = 1,
    IFACE_OPTION_AUTOPITCH = 2,
    IFACE_OPTION_CROSSHAIR = 3,
    IFACE_OPTION_PITCHRETURN = 4,
};

// In-game menu actions.
enum : int32_t {
    IFACE_ACTION_RESUME = 0,
    IFACE_ACTION_RESTART = 1,
    IFACE_ACTION_LEAVE = 2,
    IFACE_ACTION_OPTIONS = 3,
    IFACE_ACTION_SAVE = 4,
    IFACE_ACTION_LOAD = 5,
    IFACE_ACTION_QUIT = 6,
};

// A message box: items[0] the prompt ("" for none), items[1..] the choices,
// then 0. A leading "|" marks the choice that plays the second click sound;
// "&N" is a LOCAL.MSG text. Returns the chosen choice (0 = first), -1 for
// Esc; 0 at once, showing nothing, while another box is open.
int IFace_MessageBox(const char* const* items);
// The same, but a box refused because another is open gives
// IFACE_MESSAGEBOX_BUSY instead of 0.
enum : int32_t { IFACE_MESSAGEBOX_BUSY = -2 };
int iface_MessageBoxEx(const char* const* items);

int IFace_ConfirmQuit(void);           // 0 quit confirmed (quit bit set); -1 not (also when a box is open)
void IFace_ShowPaused(int quiet);      // pauses, shows the pause notice unless quiet, resumes
int IFace_InGameMenu(void);            // IFACE_ACTION_*; Esc and unknown game types: resume
const char* IFace_InGameLoadMenu(void);   // the load menu; the file name or 0
int IFace_ShowNetMessage(const char* text);   // a received text (drawn literally) with one choice
