// The display driver's insides, shared by its units: the driver's global
// state, the devices and modes it knows, and the failure rule.
//
// The same sources make two libraries: brtddraw.so takes the screen
// exclusively (full screen, a display mode, the cursor hidden) and brtgdi.so
// shows the game in a window whose client area is the game's size, beside
// the other windows. Each library's own unit defines ddrawFlavour and its
// identity strings.
#pragma once

#include <cstdint>

#include "drivers/common/DrvLib.h"
#include "platform/OsSurface.h"

// What tells the two libraries apart.
struct DDrawFlavour {
    bool exclusive;        // full screen with display modes; else windowed
    const char* caption;   // caption of the failure box: the library's file name
};
extern const DDrawFlavour ddrawFlavour;

enum { DDRAW_MAX_DEVICES = 16, DDRAW_MAX_MODES = 128, DDRAW_TEXT = 64 };

struct DDrawDevice {
    uint8_t guid[16];        // all zero for the primary device
    uint32_t signature[2];   // of the description, then of the driver name
    uint32_t isPrimary;
    char description[DDRAW_TEXT];
    char driverName[DDRAW_TEXT];
    int osIndex;             // the platform's device index
};

struct DDrawState {
    // Life cycle and devices.
    int useCount;
    OsWindow window;
    bool started;
    DDrawDevice devices[DDRAW_MAX_DEVICES];
    int deviceCount;
    DDrawDevice* current;
    DisplayModeInfo modes[DDRAW_MAX_MODES];
    int modeCount;
    uint32_t storedWidth = 640;
    uint32_t storedHeight = 480;
    DisplayModeInfo storedMode;   // handed out by GetDisplayMode before Allocate

    // The display.
    OsDisplay display;
    bool allocated;
    DisplayModeInfo* currentMode;   // a record of modes, or 0
    uint32_t lastWidth;
    uint32_t lastHeight;
    uint32_t lastBpp;
    bool modeChanged;
    bool hasSurfaces;
    OsSurfaceDesc frontDesc;
    OsSurfaceDesc backDesc;
    bool frontLocked;
    bool backLocked;
    bool hasPalette;
    OsPaletteEntry palette[256];
    bool paused;      // Pause: the desktop shows over the game's mode (at least 640 x 480)
    bool gdiPaused;   // GDIPause: the desktop has its own mode back

    bool failing;   // the failure rule is running: later failures only return
};
extern DDrawState ddraw;

// The failure rule: formats message ("%x" the code, "%s" its description)
// into at most 300 characters, gives the screen back, shows the text in a
// box captioned with the library's name and ends the process with exit code
// 1. A failure met while this runs (for example inside the Shutdown it
// starts) returns at once and the first one goes on.
void DDraw_Fail(uint32_t code, const char* message);
const char* DDraw_ErrorText(uint32_t code);   // the code's description, "" when it has none

// Calls op again after restoring lost buffers, as long as the restore works.
template <typename Op>
uint32_t DDraw_Retry(Op op)
{
    for (;;) {
        uint32_t result = op();
        if (result != OS_SURFACE_ERR_LOST || !ddraw.display || OsSurface_Restore(ddraw.display) != OS_SURFACE_OK)
            return result;
    }
}

bool DDraw_IsWindow(void);                    // the host window still exists
uint32_t DDraw_DeviceSignature(const char* text);
void DDraw_EnumDisplayModesList(void);        // fills the mode list from the display object
int DDraw_FindDisplayMode(const DisplayModeInfo* requested);  // index or -1
int DDraw_CompareModes(const DisplayModeInfo* a, const DisplayModeInfo* b);
int DDraw_SelectDevice(const DisplayModeInfo* mode);  // the platform device to create the display on
int DDraw_EnumerateDevices(void);             // fills the device table; 0 ok
void DDraw_ResetDisplayState(void);           // the state at library load

void DDraw_Shutdown(void);                    // when started: cursor shown, display freed, not started

// Places the host window: over the whole screen when exclusive, else a
// client area of the mode's size.
void DDraw_PlaceWindow(const DisplayModeInfo* mode);
// Leaves a desktop pause, then a plain pause (before the display is freed).
void DDraw_LeavePauses(void);
// The surface work the pauses share.
void DDraw_UnlockBuffers(void);

// Surface work used by the life cycle.
int DDraw_FreeDisplay(void);
void DDraw_ReleaseSurfaces(void);
