// Display surfaces: display devices and their modes, a display object used
// exclusively (full screen) or beside other windows, a flipping pair of
// pixel buffers (front and back) that really swap on flip, locking, colour
// fills and a 256-entry palette for 8-bit buffers.
//
// Buffers live in memory; pitch = width x bytes per pixel. On every flip the
// sdl back end converts the new front buffer (through the palette at 8 bits)
// into the display object's window, scaled to fit its client area; headless
// keeps the buffers and converts only when a test reads the frame back.
// Everything here belongs to the thread that owns the windows.
#pragma once

#include <cstdint>

#include "platform/OsWindow.h"

typedef struct OsDisplayTag* OsDisplay;   // 0 = none

// Result codes: 0 success, otherwise one of these (never 0).
enum : uint32_t {
    OS_SURFACE_OK = 0,
    OS_SURFACE_ERR_GENERIC = 0x4D530001,        // anything not listed below
    OS_SURFACE_ERR_INVALIDPARAMS = 0x4D530002,  // a null or out-of-range argument
    OS_SURFACE_ERR_OUTOFMEMORY = 0x4D530003,
    OS_SURFACE_ERR_UNSUPPORTED = 0x4D530004,    // the operation makes no sense in this state
    OS_SURFACE_ERR_NODEVICE = 0x4D530010,       // no such display device
    OS_SURFACE_ERR_NOWINDOW = 0x4D530011,       // the window is not a live window
    OS_SURFACE_ERR_NOEXCLUSIVE = 0x4D530012,    // the operation needs exclusive use
    OS_SURFACE_ERR_EXCLUSIVEHELD = 0x4D530013,  // another display object holds the screen exclusively
    OS_SURFACE_ERR_INVALIDMODE = 0x4D530014,    // the device offers no such mode
    OS_SURFACE_ERR_NOMODE = 0x4D530015,         // no display mode has been set
    OS_SURFACE_ERR_NOBUFFERS = 0x4D530016,      // the flipping pair does not exist
    OS_SURFACE_ERR_BUFFERSEXIST = 0x4D530017,   // the flipping pair exists already
    OS_SURFACE_ERR_LOCKED = 0x4D530018,         // the buffer is locked
    OS_SURFACE_ERR_NOTLOCKED = 0x4D530019,      // the buffer is not locked
    OS_SURFACE_ERR_NOPALETTE = 0x4D53001A,      // no palette exists (or the buffers are not 8-bit)
    OS_SURFACE_ERR_LOST = 0x4D53001B,           // the buffers' memory was taken away: OsSurface_Restore, then again
};

// One display device. Device 0 is the primary display (primary = 1).
struct OsDisplayDeviceInfo {
    int index;
    int primary;
    char description[64];   // terminated
    char driverName[64];    // terminated
};

// One mode a device offers.
enum : uint32_t { OS_MODE_PALETTE = 0x1 };   // the mode's pixels are palette indexes (8 bits)
struct OsDisplayModeDesc {
    int width;
    int height;
    int bpp;          // 8, 16 (5-6-5) or 32 (x8-r8-g8-b8)
    uint32_t caps;    // OS_MODE_*
};

// Enumeration callbacks return 1 to go on, 0 to stop.
typedef int (*OsDisplayDeviceFunc)(const OsDisplayDeviceInfo* device, void* user);
typedef int (*OsDisplayModeFunc)(const OsDisplayModeDesc* mode, void* user);

// Cooperation with the other windows.
enum : uint32_t {
    OS_COOP_NORMAL = 0x0,      // beside other windows: the buffers show in the window's client area
    OS_COOP_EXCLUSIVE = 0x1,   // the screen belongs to this object (needs OS_COOP_FULLSCREEN)
    OS_COOP_FULLSCREEN = 0x2,  // the window covers the screen; the mode's frame is scaled to fit
};

enum { OS_BUFFER_BACK = 0, OS_BUFFER_FRONT = 1 };

// A locked buffer (and the description of an unlocked one, with bits 0).
struct OsSurfaceDesc {
    uint8_t* bits;   // first pixel while locked, else 0
    int pitch;       // bytes per row = width x bytes per pixel
    int width;
    int height;
    int bpp;
};

// A palette entry (the flags byte is kept, not interpreted).
struct OsPaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

// ---- Devices and modes ----
int OsSurface_EnumDevices(OsDisplayDeviceFunc callback, void* user);  // 0 ok, or an error code
uint32_t OsSurface_GetScreenSize(int* width, int* height);            // the primary screen's size in pixels

// ---- Display objects ----
OsDisplay OsSurface_CreateDisplay(int device, uint32_t* result);     // 0 and *result set on failure
uint32_t OsSurface_ReleaseDisplay(OsDisplay display);                 // frees buffers and palette, leaves exclusive use, restores the mode
uint32_t OsSurface_EnumModes(OsDisplay display, OsDisplayModeFunc callback, void* user);
// Exclusive use needs a live window and OS_COOP_FULLSCREEN; it makes the
// window cover the screen. OS_COOP_NORMAL gives the screen back (the window
// returns to its own size) and restores the display mode.
uint32_t OsSurface_SetCooperation(OsDisplay display, OsWindow window, uint32_t flags);
uint32_t OsSurface_SetMode(OsDisplay display, int width, int height, int bpp);  // exclusive only; a listed mode
uint32_t OsSurface_RestoreMode(OsDisplay display);                    // back to no mode set (the desktop's)
uint32_t OsSurface_GetMode(OsDisplay display, OsDisplayModeDesc* mode);  // the mode set; ERR_NOMODE when none

// ---- The flipping pair ----
// Exclusive: the pair takes the mode's size and depth (width, height and bpp
// must be 0 or equal to it). Normal: width x height, 8 bits (bpp 0 or 8).
// The pixels start at 0.
uint32_t OsSurface_CreateBuffers(OsDisplay display, int width, int height, int bpp);
uint32_t OsSurface_ReleaseBuffers(OsDisplay display);                 // also when locked
int OsSurface_HasBuffers(OsDisplay display);                          // 1 when the pair exists
uint32_t OsSurface_Describe(OsDisplay display, int which, OsSurfaceDesc* desc);  // bits 0 unless locked
uint32_t OsSurface_Lock(OsDisplay display, int which, OsSurfaceDesc* desc);      // ERR_LOCKED when locked already
uint32_t OsSurface_Unlock(OsDisplay display, int which);                         // ERR_NOTLOCKED when it is not
// Swaps the two buffers and shows the new front one. Refused while either is locked.
uint32_t OsSurface_Flip(OsDisplay display);
// Fills the rectangle (clipped to the buffer) with a pixel value.
uint32_t OsSurface_Fill(OsDisplay display, int which, int x0, int y0, int x1, int y1, uint32_t colour);
// Marks the buffers lost (as when another program takes the screen): lock,
// flip and fill answer ERR_LOST until OsSurface_Restore. For tests.
uint32_t OsSurface_InjectLost(OsDisplay display);
uint32_t OsSurface_Restore(OsDisplay display);                        // the pixels survive

// ---- The palette (8-bit buffers only) ----
uint32_t OsSurface_CreatePalette(OsDisplay display, const OsPaletteEntry* entries256);
uint32_t OsSurface_ReleasePalette(OsDisplay display);
int OsSurface_HasPalette(OsDisplay display);
uint32_t OsSurface_SetPaletteEntries(OsDisplay display, int first, int count, const OsPaletteEntry* entries);
uint32_t OsSurface_GetPaletteEntries(OsDisplay display, int first, int count, OsPaletteEntry* entries);

// ---- Reading frames back ----
// Copies a buffer's pixels (pitch bytes per row) into out; capacity in bytes.
uint32_t OsSurface_ReadBuffer(OsDisplay display, int which, uint8_t* out, int capacity);
// The front buffer as shown: width x height pixels 0x00RRGGBB.
uint32_t OsSurface_ReadFrame(OsDisplay display, uint32_t* out, int capacity, int* width, int* height);
// Converts an 8-bit frame through a palette into 0x00RRGGBB pixels (rows of
// width, out pitch = width). The same conversion the flip uses.
void OsSurface_ConvertFrame(const uint8_t* pixels, int pitch, int width, int height,
                            const OsPaletteEntry* palette256, uint32_t* out);
OsDisplay OsSurface_DisplayOf(OsWindow window);                       // the newest display object using window, or 0
int OsSurface_DisplayCount(void);                                     // live display objects

// ---- For tests: the modes every device offers ----
// Replaces the offered modes (count 0 or a null list: back to the built-in
// list). Kept until the next call.
void OsSurface_SetTestModes(const OsDisplayModeDesc* modes, int count);
