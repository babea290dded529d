// The scope view: the zoomed second view (World view slot 1, a square of the
// scope size with a narrow field of view) drawn after the main view and
// pasted into the display buffer as a square, or as a disc cut out of the
// square while the player's cloak is shown, centred on a screen point.
#pragma once

#include <cstdint>

struct Bitmap;
struct ClipRect;
struct View;

// What the scope reads of the player; every slot may be 0 (off).
struct ScopeHooks {
    int (*scopeLight)(void);   // non-zero: the scope-light cheat is on (draw at full light)
    int (*cloakShown)(void);   // non-zero: the cloak effect is shown (paste the disc only)
};
// The slots by name, for the wiring check (core/HookTable.h).
#define SCOPE_HOOKS_SLOTS(X) \
    X(scopeLight) X(cloakShown)
extern ScopeHooks Scope_hooks;

// The size of the square the scope picture is pasted as, for a box or
// screen of the given width: width x 53 / 320.
inline int32_t Scope_ScaledSize(int32_t width) { return width * 53 / 320; }

// Draws the scope view into buffer (the view's width squared bytes, row pitch
// = its width) through View_Render, and pastes the centred d x d square of
// it (d = the view box's scaled size, at most the view's width) into the
// display bitmap with its centre at (centreX, centreY), cut to the view box.
// Logs "ScopeSize = %d, scopeScaledSquareSize = %d\n" through the status
// printer. Nothing is pasted when the cut square is empty. Returns 0.
int View_RenderScope(View* view, uint8_t* buffer, int32_t centreX, int32_t centreY, Bitmap* display,
                     const ClipRect* viewBox);

// The scope mask: size x size bytes, 1 outside the disc of the diameter
// (held to the size) and 0 inside. Built at engine start-up for the scope
// size. BuildMask returns 0, or 1 when the memory cannot be had (no mask:
// the square stays whole).
int Scope_BuildMask(int32_t size, int32_t diameter);
// Rebuilds the mask when its size or diameter differs (or there is none),
// then sets to 0 every byte of buffer (size x size) under a mask byte of 1.
void Scope_ApplyMask(int32_t size, int32_t diameter, uint8_t* buffer);
void Scope_FreeMask(void);
// The mask and its size and diameter (0 and 0 when there is none).
const uint8_t* Scope_GetMask(int32_t* size, int32_t* diameter);
