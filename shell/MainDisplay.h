// The program entry's display: binds the driver layer to the platform
// module, chooses and opens the display driver around the creation of the
// main window, sets the game's display mode, and draws a test pattern frame
// each pass until the renderer exists.
#pragma once

#include <cstdint>

struct Bitmap;
struct Palette;

// The driver the command line asks for: "brtgdi.so" with "w" or "safe",
// "brtddraw.so" with "fs", else 0 (the preference, then the default).
const char* MainDisplay_Choice(void);
// Before the main window: starts the driver and display modules and probes
// the chosen driver, which tells whether the display will be exclusive
// (Main_exclusiveDisplay, Main_windowedDriver). 0 ok, 1 when no display
// driver can be bound.
int MainDisplay_Startup(const char* choice);
// After the main window: opens the driver for good and sets the display
// mode width x height at 8 bits, with the test pattern's palette. 0 ok, 1 when
// the driver cannot be opened or the mode cannot be set.
int MainDisplay_Open(const char* choice, int width, int height);
// Locks the back buffer, draws the test pattern for this pass, unlocks and
// flips. 0 ok, 1 when no buffer could be locked.
int MainDisplay_DrawFrame(uint32_t pass);

// The test pattern: eight colour bars over the top half, a grey ramp below
// them, a white frame one pixel inside the edges and a box that moves one
// step per pass along the bottom.
void MainDisplay_DrawTestPattern(Bitmap* bitmap, int width, int height, uint32_t pass);
void MainDisplay_TestPalette(Palette* palette);
