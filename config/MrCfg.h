// MRCFG, the configuration program: one dialog in which the player chooses
// the display driver and its mode, the sound driver and whether CD music
// plays, and runs a chosen driver's own configuration ("Advanced"). Drivers
// are found by their identity strings, read from the library files without
// running them; a display driver is loaded for real only to list its modes,
// and a driver's Configure runs over a 640 x 480 background window. The
// choices become game-wide preferences that the game reads at start-up.
//
// Everything runs on the thread of the windows.
#pragma once

#include <cstdint>

#include "drivers/common/DriverContract.h"
#include "platform/OsDialog.h"

// Control ids of the dialog "MR_CONFIG".
enum : int32_t {
    MRCFG_ID_OK = 1,
    MRCFG_ID_CANCEL = 2,
    MRCFG_ID_DISPLAY_PAGE = 1000,     // radio buttons choosing the page
    MRCFG_ID_SOUND_PAGE = 1010,
    MRCFG_ID_DISPLAY_LABEL = 2000,
    MRCFG_ID_DISPLAY_LIST = 2010,     // display drivers (item data: the path)
    MRCFG_ID_DISPLAY_ADVANCED = 2030,
    MRCFG_ID_MODES_LABEL = 2040,
    MRCFG_ID_MODES_LIST = 2050,       // modes (item data: index into the mode table)
    MRCFG_ID_SOUND_LABEL = 3000,
    MRCFG_ID_SOUND_LIST = 3010,       // sound drivers (item data: the path)
    MRCFG_ID_SOUND_ADVANCED = 3020,
    MRCFG_ID_MUSIC_LABEL = 3030,
    MRCFG_ID_MUSIC_FRAME = 3040,
    MRCFG_ID_MUSIC_ACTIVE = 3050,
};

// One kind of driver the program chooses: its page name, the kind string a
// driver's string 1010 must equal, and the preference holding the choice.
struct DRIVER_CLASS {
    const char* szName;
    const char* szTag;
    const char* szDefaultTag;
};
extern const DRIVER_CLASS DriverClasses[2];

// A listed display mode; the warning is the program's own copy.
struct DISPLAY_MODE_DATA {
    uint32_t iWidth;
    uint32_t iHeight;
    char* szWarning;
};
enum { MRCFG_MAX_MODES = 40 };

// The program: programPath is the program file (its directory becomes
// current and holds drivers/), commandLine the arguments joined ("DISPLAY"
// or "SOUND", any case, picks the first page). Runs the dialog until OK,
// CANCEL or close; returns 1.
int WinMain(const char* programPath, const char* commandLine);
// The page a command line opens first: 0 display, 1 sound ("SOUND" wins).
int MrCfg_FirstSide(const char* commandLine);

// The dialog procedure of "MR_CONFIG".
intptr_t ConfigDlgProc(OsDialog hDlg, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The template of "MR_CONFIG" (for tests that look at its layout).
const OsDialogTemplate* MrCfg_DialogTemplate(void);
// The background window (0 outside WinMain).
OsWindow MrCfg_BackWindow(void);

// Fills list with the drivers of kind szTag, sorted by description, and
// selects the one whose path equals selected ignoring case (else the first).
void LookForDLLS(OsDialog hDlg, int32_t list, const char* szTag, const char* selected);
// Lists the 8-bit modes of the display driver at path, selecting the one
// nearest to width x height. Returns 1 when the driver exports "Configure".
int SetDisplayModeList(OsDialog hDlg, int32_t list, const char* path, uint32_t width, uint32_t height);
// 1 when the library at path loads and exports "Configure".
int GetSoundConfig(OsDialog hDlg, const char* path);
// Loads the driver at path and runs its Configure over the background
// window, titled after description; "Unable to load DLL %s!" when it cannot load.
void MrCfg_RunAdvanced(OsDialog hDlg, const char* path, const char* description);
// The mode table filled by SetDisplayModeList, and its release.
const DISPLAY_MODE_DATA* MrCfg_Mode(int32_t index);
void MrCfg_FreeModes(void);
// Shows the controls of page side and hides those of the other page.
void SelectDialogSide(OsDialog hDlg, const int32_t* const* lists, int side, int count);
// Resizes window so that its client area is width x height.
void SetClientArea(OsWindow window, int width, int height);
// Formats (at most 300 characters) into a box captioned "CFG_DLG".
void ErrMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The services table handed to a loaded driver: the window, the store's
// key services and printers that print nothing; every other slot 0.
void MrCfg_BuildServices(_AppServices* table, OsWindow window);
// Links the store's key services (the game's layout, the default user).
void MrCfg_LinkPreferences(const char* programPath);
