// The platform module: the game's face to the operating system.
//
// It owns the game's one top-level window and is the only place where window
// messages are taken from the queue: the pump that every loop of the game
// calls once per pass turns key messages into key events with game-clock
// times, keeps the world ticking while the window is minimised, and a
// nestable 100 ms timer keeps it ticking while a blocking call holds the
// thread. It also keeps the preferences, shows message boxes with texts
// from the program's string table, ends the process on fatal errors, and
// offers the clocks, the mouse, window slots and a few host services.
//
// Modules that are built later (display, music, controls, interface, world
// step) are reached through Platform_hooks; an empty hook does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Services.h"
#include "platform/OsWindow.h"

struct ModuleDesc;
struct KbdContext;

// ---- Life cycle ("Platform", save tag "PltB") ----
int Platform_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Platform_SysTerminate(void);     // destroys the windows of slots 1 to 3
int Platform_SysStartup(void);        // makes the platform keyboard context
void Platform_SysShutdown(void);
int Platform_Save(SaveTransferFunc transfer);
int Platform_Restore(SaveTransferFunc transfer);
int Platform_Pause(void);             // 0
void Platform_Resume(void);

// ---- Main window, message pump and timer ----
enum { PLATFORM_SLOTS = 4, PLATFORM_SLOT_MAIN = 1 };
extern const char Platform_className[];          // "BrightmoorMesariderWClass"
// The caption of the main window and of every message box (at most 39
// characters); the program entry loads it from string 1000.
extern char Platform_gameTitle[40];

// Creates the main window once: full screen when the display is exclusive,
// else a captioned window whose client area is width x height. 1 when a
// main window exists afterwards, 0 when it cannot be made.
int Platform_CreateMainWindow(const char* title, int x, int y, int width, int height);
// The pump: handles every waiting message, reads the pump's key commands and,
// while the main window is minimised, keeps running world steps without
// returning. Always 1.
int Platform_ProcessMessages(void);
intptr_t Platform_MainWindowProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The display driver's pause callback: non-zero saves the display state and
// pauses the game ("going away"), 0 brings both back.
void Platform_OnActivateApp(int away);
void Platform_StartTimer(void);      // opens one level of the 100 ms world-step timer
void Platform_StopTimer(void);       // closes one; the timer stops with the last
int Platform_GetTimerNest(void);
// Asks a minimised exclusive window to come back and pumps until it has.
void Platform_RestoreWindow(void);
void Platform_FocusDisplayWindow(void);
int Platform_IsMinimized(void);
int Platform_IsAway(void);           // the display state is saved (minimised or paused)
KbdContext* Platform_GetKeyContext(void);
// Forgets every window slot, flag and the timer nest (after the windows are gone).
void Platform_ResetWindowState(void);

// ---- Preferences ----
// user 0 = game-wide values; "" = the user "Default User". section 0 or "" =
// none. Reads leave the buffer as it was unless they return 0.
int Platform_GetUserPreference(const char* user, const char* section, const char* name, char* buffer,
                               int32_t size);   // 0 read, non-zero otherwise; creates the key
// Writes data as value name; data 0 deletes the whole key of user and
// section instead. 0 on success.
int Platform_SetUserPreference(const char* user, const char* section, const char* name, const char* data);
int Platform_GetMachinePreference(const char* name, char* buffer, int32_t size);   // 0 read, 1 otherwise
void Platform_SetMachinePreference(const char* name, const char* data);
// The store key of a user and section, as the two operations above build it.
size_t Platform_PreferenceKey(const char* user, const char* section, char* buffer, size_t size);

// ---- Message boxes and exits ----
// Formats the text (cut at 299 characters); "&N" stands for string N of the
// program's table. Shows it with OK and Cancel while the input drivers and
// the display are paused. 1 for Cancel, 0 otherwise.
int Platform_MessageBox(const char* format, ...);
// Shows the text in an OK box once the screen and inputs are released, then
// ends the process at once with a non-zero status.
[[noreturn]] void Platform_FatalError(const char* format, ...);
// Releases the screen and inputs, reports the failed assertion and ends the
// process abnormally.
[[noreturn]] void Platform_Exit(const char* expression, const char* file, int line);
int Platform_AskSafeMode(void);      // 0 when the user answers Yes
void Platform_SetWindowTitle(const char* format, ...);
void Platform_DebugHook(const char* format, ...);   // takes problem reports; keeps none

// ---- Scripted input (unattended runs) ----
// Reads a script of key events ("<pass> <down|up|tap> <scan code>" a line);
// 0 when read, 1 when the file cannot be opened. Malformed lines are skipped.
int Platform_LoadInputScript(const char* path);
// A script with "step <ms>" holds the platform clock at a fixed reading;
// with "pace" too, a step also lasts at least its length of real time.
// Injects every event due at or before this pass into the keyboard path;
// with a step, every pass after the first moves the held clock by the step.
// Returns the number of events played.
int Platform_PlayInputScript(long pass);
// The script's step in milliseconds; 0 without a stepped script.
uint32_t Platform_InputScriptStep(void);
// One frame of a loop that runs inside a pass (a movie, the credits, a story
// page): the held clock moves by the script's step; nothing without a step.
void Platform_StepScriptClock(void);
int Platform_InputScriptDone(void);   // 1 once every event was played
// String id of the program's own table into buffer (terminated, cut to fit).
// Returns its length, 0 when the id is missing (buffer "").
int Platform_LoadString(uint32_t id, char* buffer, int size);

// ---- Clocks ----
uint32_t Platform_GetTime(void);              // ms since the time base
void Platform_SetTimeBase(uint32_t base);     // the platform clock's reading at program start
void Platform_SyncTickOffset(void);           // records game clock - platform clock
int32_t Platform_GetTickOffset(void);

// ---- Accessors and directories ----
void Platform_SetProgram(void* instance, const char* programPath);   // by the program entry
void* Platform_GetInstance(void);
const char* Platform_GetProgramPath(void);
OsWindow Platform_GetMainWindow(void);
OsWindow Platform_GetWindowSlot(int slot);    // 0 for a slot above 3
void Platform_DestroyWindowSlot(int slot);    // slots 1 to 3
void Platform_GetWorkingDirectory(char* buffer, int size);
void Platform_SetWorkingDirectory(const char* path);
// The program's directory followed by "SAVE\" into buffer, and creates that
// directory. 0 ok, 1 when the name does not fit (buffer "").
int Platform_MakeSaveDir(char* buffer, size_t size);
int Platform_GetMemoryStatus(uint64_t* availablePhysical, uint64_t* availableVirtual);   // 0
void Platform_GetComputerName(char* buffer, int size);   // the host's name; untouched on failure
void Platform_ClearExceptionFilter(void);
// Appends the formatted text (cut at 299 characters) to "mr.dbg" in the
// program's directory.
void Platform_AppendDebugFile(const char* format, ...);

// ---- Mouse ----
// Position in the game's logical screen coordinates (-1, -1 outside it or
// while another window is in front) and buttons 1 left, 2 middle, 4 right;
// a click released before this poll still counts once.
void Platform_GetMouseState(int* x, int* y, int* buttons);

// ---- Seams to modules built later ----
struct PlatformHooks {
    void (*tickWorld)(void);                // one world step
    void (*pauseGame)(void);                // default: stops the game clock
    void (*resumeGame)(void);               // default: restarts it
    void (*dropQueuedSounds)(void);         // the router's queued sound messages
    // Display module.
    int (*displaySetPauseFunc)(void (*pause)(int away));   // 1 once a display driver took it
    OsWindow (*displayGetMainWindow)(void); // default: the main window
    int (*displayIsPaused)(void);
    void (*displayPause)(void);
    void (*displayResume)(void);
    void (*displayDesktopPause)(void);      // hands the screen to the desktop
    void (*displayDesktopResume)(void);
    void (*displaySaveState)(void);         // palette protection, palette and mode
    void (*displayRestoreState)(void);      // mode, palette and protection written back
    void (*displayTouchBackBuffer)(void);   // locks and unlocks the back buffer once
    void (*displayCloseDriver)(void);
    void (*displayShutdown)(void);
    void (*clearScreens)(void);
    // Music, controls and interface.
    void (*musicPause)(void);
    void (*musicResume)(void);
    void (*controlPauseDrivers)(void);
    void (*controlResumeDrivers)(void);
    void (*screenInvalidate)(void);         // every status panel is redrawn
    void (*showPaused)(int noBox);
    void (*toggleTextMode)(void);
    void (*toggleVoiceMode)(void);
    void (*toggleMusicMode)(void);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define PLATFORM_HOOKS_SLOTS(X) \
    X(tickWorld) X(pauseGame) X(resumeGame) X(dropQueuedSounds) X(displaySetPauseFunc) X(displayGetMainWindow) \
    X(displayIsPaused) X(displayPause) X(displayResume) X(displayDesktopPause) X(displayDesktopResume) \
    X(displaySaveState) X(displayRestoreState) X(displayTouchBackBuffer) X(displayCloseDriver) X(displayShutdown) \
    X(clearScreens) X(musicPause) X(musicResume) X(controlPauseDrivers) X(controlResumeDrivers) \
    X(screenInvalidate) X(showPaused) X(toggleTextMode) X(toggleVoiceMode) X(toggleMusicMode)
extern PlatformHooks Platform_hooks;
void Platform_ResetHooks(void);   // back to the defaults
