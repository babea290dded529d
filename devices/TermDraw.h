// The console's drawing on the game screen: fills the log module's drawing
// seam (TermDrawHooks) with a console surface and a backing copy of the game
// frame, both 8-bit bitmaps, and draws the console lines on the surface with
// the system font in each line's colour. Colour 0 is the surface's
// transparent colour, so the game frame shows between the letters.
#pragma once

#include <cstdint>

struct Bitmap;

// Where the console is shown. Every entry may be 0; without a back buffer
// the console is still drawn over frames handed to Term_DrawConsole.
struct TermDrawDisplay {
    void (*getScreenSize)(int32_t* width, int32_t* height);  // visible size of the game's buffer
    int (*lockBack)(Bitmap* frame);    // 0 with the back buffer described in frame
    void (*unlockAndFlip)(void);       // after a successful lockBack
};
// The slots by name, for the wiring check (core/HookTable.h).
#define TERM_DRAW_DISPLAY_SLOTS(X) \
    X(getScreenSize) X(lockBack) X(unlockAndFlip)

// Installs the drawing hooks in the log module. The display is copied; 0
// keeps the previous one (none at first). The Text module must have started
// (the console draws with its system font).
void TermDraw_Install(const TermDrawDisplay* display);
// Sets the display alone (copied; 0 clears it), for a program that fills
// its tables before the display opens and installs the hooks later.
void TermDraw_SetDisplay(const TermDrawDisplay* display);
const TermDrawDisplay* TermDraw_GetDisplay(void);   // never 0
// Removes the hooks and frees the surfaces.
void TermDraw_Remove(void);
// The console surface and the backing copy, 0 while they do not exist.
const Bitmap* TermDraw_GetSurface(void);
const Bitmap* TermDraw_GetBacking(void);
