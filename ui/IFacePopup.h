// The popup layer: message boxes, the in-game menu, the save and load menus
// and the level summary are drawn over a frozen image of the screen. The
// first open captures the back buffer into entries 1..49 of the popup palette
// ("POP_PAL.PCX", optionally blended towards a colour), shows that palette and
// pauses the input drivers; popups nest, and the last close ends the layer.
// Also: full-screen pictures (load, draw, free) and a timed palette fade.
#pragma once

#include <cstdint>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"

struct TextContext;

enum : int32_t {
    IFACE_POPUP_OPEN = 0,          // argument: blend percent; pointer: the colour (red low byte)
    IFACE_POPUP_REDRAW = 1,        // the captured image to the back buffer
    IFACE_POPUP_CLOSE = 2,         // argument 1 keeps the screen, 0 restores
    IFACE_POPUP_PULSE = 3,
    IFACE_POPUP_TEXTMAP = 4,       // argument 0 normal, 1 highlight; pointer: TextContext*
    IFACE_POPUP_BACKGROUND = 5,    // argument 1; pointer: Bitmap* receiving the image's header
    IFACE_POPUP_FORCECLOSE = 6,    // argument as for close
    IFACE_POPUP_PALETTE = 7,       // argument 0 saved, 1 popup; pointer: Palette*
};

// One entry for all operations: 0 done, 1 for an unknown operation and as
// each operation states (open without memory, redraw while inactive).
int IFace_Popup(int32_t operation, int32_t argument, uintptr_t pointer);
int32_t IFace_PopupCount(void);    // opens not yet closed
int IFace_PopupActive(void);       // 1 while the captured image exists

// A loaded full-screen picture.
struct IFACE_PICTURE {
    intptr_t bitmapResource;       // 'PBMP'
    intptr_t paletteResource;      // 'PCXP', 0 when there is none
    Bitmap bitmap;                 // header as stored: the pixel handle
    Bitmap locked;                 // filled while drawing
};
IFACE_PICTURE* IFace_LoadPicture(const char* name);   // 0 when the picture is missing
int IFace_DrawPicture(Bitmap* target, ClipRect* clip, IFACE_PICTURE* picture);   // 0
int IFace_FreePicture(IFACE_PICTURE* picture);        // 0 when a bitmap was released, else 1
// Fades the display palette to the colour over the time (platform clock),
// then sets every entry to it; black also clears both display buffers.
void IFace_FadeToColour(uint32_t milliseconds, uint32_t colour);
