// The program entry's display: binds the driver layer to the platform
// module, chooses and opens the display driver around the creation of the
// main window, sets the game's display mode, lends the back buffer to the
// frame drawing and the console, and draws a test pattern frame when there is
// nothing else to show.
#pragma once

#include <cstdint>

#include "core/Term.h"

struct Bitmap;
struct Palette;

// The driver the command line asks for: "brtgdi.so" with "w" or "safe",
// "brtddraw.so" with "fs", else 0 (the preference, then the default).
const char* MainDisplay_Choice(void);
// The display's part of the program's wiring (Main_WireWorld, before the
// display starts): the drivers' host (preferences, the program's path, the
// main window, the display's pause and resume, the drivers' dialogs through
// the interface), the display's window restore, and where the console is
// shown (TermDraw's display table).
void MainDisplay_Wire(void);
// Before the main window: starts the driver and display modules and probes
// the chosen driver with the host MainDisplay_Wire filled, which tells
// whether the display will be exclusive (Main_exclusiveDisplay,
// Main_windowedDriver). 0 ok, 1 when no display driver can be bound.
int MainDisplay_Startup(const char* choice);
// The display's entries of the platform's hooks (pause, resume, going away
// and coming back); the program's wiring (MainPlatform_Wire) takes them.
struct PlatformHooks;
void MainDisplay_FillPlatformHooks(PlatformHooks* hooks);
// After the main window: opens the driver for good and sets the display
// mode width x height at 8 bits, with the test pattern's palette, and locks
// the back buffer once to learn its visible size. 0 ok, 1 when the driver
// cannot be opened, 2 when the mode cannot be set.
int MainDisplay_Open(const char* choice, int width, int height);
// Clears the back buffer to colour 0, flips, and clears the new back buffer,
// so that both buffers are black. Nothing while the back buffer is locked.
void MainDisplay_ClearScreens(void);
// The input drivers' pause and resume for the drivers' host (0 unlinks them).
void MainDisplay_SetControlLinks(void (*pause)(void), void (*resume)(void));

// The visible size of the back buffer as learnt by MainDisplay_Open (0 x 0
// before), and the same as a rectangle at 0, 0.
void MainDisplay_GetVisibleSize(int32_t* width, int32_t* height);
TermRect MainDisplay_VisibleRect(void);
// Locks the back buffer and describes it in frame (its width is the pitch).
// 0 ok; 1 without a display, while the back buffer is locked already, or
// when the driver refuses.
int MainDisplay_LockBack(Bitmap* frame);
// Unlocks the back buffer locked by MainDisplay_LockBack (no flip).
void MainDisplay_UnlockBack(void);
// Sets the display mode width x height at 8 bits unless it is the current
// one, and learns the new visible size. 0 ok, 1 without a driver or when the
// mode cannot be set.
int MainDisplay_SetMode(int width, int height);
// Unlocks the back buffer locked by MainDisplay_LockBack and flips.
void MainDisplay_UnlockAndFlip(void);
// Lets the log module draw its console over the back buffer (TermDraw), or
// takes that away again (before the display closes). Installed once the
// display is open: until then the log's lines are echoed to the terminal,
// so that what goes wrong while the display starts can be read there.
void MainDisplay_InstallConsole(void);
void MainDisplay_RemoveConsole(void);
// Locks the back buffer, draws the test pattern for this pass, unlocks and
// flips. 0 ok, 1 when no buffer could be locked.
int MainDisplay_DrawFrame(uint32_t pass);

// The test pattern: eight colour bars over the top half, a grey ramp below
// them, a white frame one pixel inside the edges and a box that moves one
// step per pass along the bottom.
void MainDisplay_DrawTestPattern(Bitmap* bitmap, int width, int height, uint32_t pass);
void MainDisplay_TestPalette(Palette* palette);
