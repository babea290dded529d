// Giving the screen to the desktop and taking it back. The buffers survive
// both pauses; what the screen took from them is restored by the lost-surface
// retry at the next use. A desktop (GDI) pause remembers a plain pause under
// it and goes back to it.
//
// On this platform leaving exclusive use always gives the desktop its own
// mode back, so a plain pause cannot keep the game's mode as a desktop pause
// does not: both show the desktop in its own mode, and taking the screen back
// always sets the game's mode again. Asking for 640 x 480 before leaving
// would be undone at once, so neither pause asks. Flipping to the desktop's
// surface and selecting the desktop palette have no counterpart here: the
// desktop draws in true colour beside the game's window.
#include "drivers/display/DDraw.h"

#include "platform/OsMouse.h"

DRIVER_EXPORT int BlankBuffers(int32_t front, int32_t back);
DRIVER_EXPORT int Pause(void);
DRIVER_EXPORT int Resume(void);
DRIVER_EXPORT int GDIResume(void);

namespace {

const char ddraw_modeFailure[] = "Error %x while setting setting the display mode\n%s";
const char ddraw_normalFailure[] = "Error %x while setting non-exclusive mode\n%s";

uint32_t ddraw_OwnCooperation(void)
{
    return ddrawFlavour.exclusive ? uint32_t{OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN} : uint32_t{OS_COOP_NORMAL};
}

uint32_t ddraw_Normal(void)
{
    return DDraw_Retry([] { return OsSurface_SetCooperation(ddraw.display, ddraw.window, OS_COOP_NORMAL); });
}

// Takes the screen back: the cursor hides, the host window is active and
// focused, the driver's own cooperation returns. false when another
// program holds the screen (nothing reported: the host may try again).
bool ddraw_TakeBack(void)
{
    if (ddrawFlavour.exclusive)
        OsMouse_ShowCursor(0);
    OsWindow_SetActive(ddraw.window);
    OsWindow_SetFocus(ddraw.window);
    uint32_t flags = ddraw_OwnCooperation();
    return DDraw_Retry([flags] { return OsSurface_SetCooperation(ddraw.display, ddraw.window, flags); }) ==
           OS_SURFACE_OK;
}

// Sets the game's mode again after the screen came back.
void ddraw_SetGameMode(void)
{
    const DisplayModeInfo* mode = ddraw.currentMode;
    if (!ddrawFlavour.exclusive || !mode)
        return;
    uint32_t result = DDraw_Retry([mode] {
        return OsSurface_SetMode(ddraw.display, int(mode->width), int(mode->height), int(mode->bitsPerPixel));
    });
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, ddraw_modeFailure);
        return;
    }
    DDraw_PlaceWindow(mode);
}

// A pause needs the display object, the host window and a current mode.
bool ddraw_CanPause(void)
{
    return ddraw.display && ddraw.currentMode && DDraw_IsWindow();
}

}  // namespace

void DDraw_LeavePauses(void)
{
    if (ddraw.gdiPaused)
        GDIResume();
    if (ddraw.paused)
        Resume();
}

DRIVER_EXPORT int Pause(void)
{
    if (ddraw.paused || !ddraw_CanPause())
        return 1;
    DDraw_UnlockBuffers();
    BlankBuffers(1, 1);
    uint32_t result = ddraw_Normal();
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, ddraw_normalFailure);
        return 1;
    }
    if (ddrawFlavour.exclusive)
        OsMouse_ShowCursor(1);
    ddraw.paused = true;
    return 0;
}

DRIVER_EXPORT int Resume(void)
{
    if (!ddraw.paused || !ddraw_CanPause()) {
        ddraw.paused = false;
        return 1;
    }
    if (!ddraw_TakeBack())
        return 1;   // still paused
    ddraw_SetGameMode();
    ddraw.paused = false;
    return 0;
}

DRIVER_EXPORT int GDIPause(void)
{
    if (ddraw.gdiPaused || !ddraw_CanPause())
        return 1;
    if (ddraw.paused) {
        // Remembered, so that GDIResume goes back to the plain pause.
        Resume();
        ddraw.paused = true;
    }
    DDraw_UnlockBuffers();
    BlankBuffers(1, 1);
    if (ddraw.modeChanged)
        DDraw_Retry([] { return OsSurface_RestoreMode(ddraw.display); });
    uint32_t result = ddraw_Normal();
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, ddraw_normalFailure);
        return 1;
    }
    if (ddrawFlavour.exclusive)
        OsMouse_ShowCursor(1);
    ddraw.gdiPaused = true;
    return 0;
}

DRIVER_EXPORT int GDIResume(void)
{
    if (!ddraw.gdiPaused || !ddraw_CanPause()) {
        ddraw.gdiPaused = false;
        return 1;
    }
    if (!ddraw_TakeBack())
        return 1;   // still paused to the desktop
    ddraw_SetGameMode();
    if (ddraw.paused) {
        ddraw.paused = false;
        Pause();
    }
    ddraw.gdiPaused = false;
    return 0;
}
