// The display driver's screen: taking the display, the mode, the flipping
// pair of buffers lent to the host frame by frame, clears and the palette.
#include "drivers/display/DDraw.h"

#include <cstring>

#include "platform/OsMouse.h"

// Opens the display, sets its mode and lends the two screen buffers to the host. Allocate chooses
// the device, creates the display object, lists its modes and hands over to SetDisplayMode, which
// builds the buffers and, for an 8-bit back buffer, the palette. A frame then goes through
// LockBuffer, UnlockBuffer and PageFlip, and DDraw_FreeDisplay takes it all down. Flags in ddraw
// record what exists and what is locked, and the helpers test them first, so a step that finds
// nothing to do returns early.
DRIVER_EXPORT int SetDisplayMode(DisplayModeInfo* mode);
DRIVER_EXPORT int BlankBuffers(int32_t front, int32_t back);

namespace {

void ddraw_LockFront(void)
{
    // Locks do not nest: a second lock keeps the first one's address, and one unlock ends both.
    if (ddraw.frontLocked || !ddraw.hasSurfaces)
        return;
    uint32_t result =
        DDraw_Retry([] { return OsSurface_Lock(ddraw.display, OS_BUFFER_FRONT, &ddraw.frontDesc); });
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while locking front buffer\n%s");
        // Reached when another failure is already being handled; the flag stays false, so
        // LockBuffer returns 1.
        return;
    }
    ddraw.frontLocked = true;
}

void ddraw_LockBack(void)
{
    if (ddraw.backLocked || !ddraw.hasSurfaces)
        return;
    uint32_t result = DDraw_Retry([] { return OsSurface_Lock(ddraw.display, OS_BUFFER_BACK, &ddraw.backDesc); });
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while locking back buffer\n%s");
        return;
    }
    ddraw.backLocked = true;
}

void ddraw_UnlockFront(void)
{
    if (!ddraw.frontLocked || !ddraw.hasSurfaces)
        return;
    uint32_t result = DDraw_Retry([] { return OsSurface_Unlock(ddraw.display, OS_BUFFER_FRONT); });
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while unlocking front buffer\n%s");
        return;
    }
    ddraw.frontLocked = false;
    ddraw.frontDesc.bits = nullptr;
}

void ddraw_UnlockBack(void)
{
    if (!ddraw.backLocked || !ddraw.hasSurfaces)
        return;
    uint32_t result = DDraw_Retry([] { return OsSurface_Unlock(ddraw.display, OS_BUFFER_BACK); });
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while unlocking back buffer\n%s");
        return;
    }
    ddraw.backLocked = false;
    ddraw.backDesc.bits = nullptr;
}

// Clears to colour 0 over the last size set, so SetDisplayMode records lastWidth and lastHeight
// before it fills new buffers. A clear that fails is not reported.
void ddraw_Fill(int which)
{
    int width = static_cast<int>(ddraw.lastWidth);
    int height = static_cast<int>(ddraw.lastHeight);
    DDraw_Retry([which, width, height] { return OsSurface_Fill(ddraw.display, which, 0, 0, width, height, 0); });
}

void ddraw_Flip(void)
{
    DDraw_Retry([] { return OsSurface_Flip(ddraw.display); });
}

}  // namespace

// Where the host window goes: over the whole screen when the display is
// exclusive, else a client area of the game's size.
void DDraw_PlaceWindow(const DisplayModeInfo* mode)
{
    if (!DDraw_IsWindow())
        return;
    // Takes the screen's size at the moment, not the mode's; SetDisplayMode therefore calls this
    // again once the mode is set.
    if (ddrawFlavour.exclusive) {
        int width = 0, height = 0;
        if (OsSurface_GetScreenSize(&width, &height) == OS_SURFACE_OK)
            OsWindow_SetClientSize(ddraw.window, width, height);
    } else if (mode) {
        OsWindow_SetClientSize(ddraw.window, static_cast<int>(mode->width), static_cast<int>(mode->height));
    }
}

void DDraw_ReleaseSurfaces(void)
{
    // Unlocking comes first, because the unlock functions do nothing once hasSurfaces is false.
    ddraw_UnlockBack();
    ddraw_UnlockFront();
    if (ddraw.display) {
        if (ddraw.hasSurfaces)
            OsSurface_ReleaseBuffers(ddraw.display);
        if (ddraw.hasPalette)
            OsSurface_ReleasePalette(ddraw.display);
    }
    ddraw.hasSurfaces = false;
    ddraw.hasPalette = false;
    ddraw.frontLocked = ddraw.backLocked = false;
    ddraw.frontDesc = OsSurfaceDesc{};
    ddraw.backDesc = OsSurfaceDesc{};
}

void DDraw_UnlockBuffers(void)
{
    ddraw_UnlockFront();
    ddraw_UnlockBack();
}

int DDraw_FreeDisplay(void)
{
    // Resuming needs the display object and the current mode, so the pauses end before either
    // goes.
    DDraw_LeavePauses();
    ddraw_UnlockFront();
    ddraw_UnlockBack();
    // A resume that cannot take the screen back leaves its flag set, so both flags are cleared
    // here by hand.
    ddraw.paused = false;
    ddraw.gdiPaused = false;
    BlankBuffers(1, 1);
    DDraw_ReleaseSurfaces();
    if (ddraw.display) {
        if (ddraw.modeChanged)
            OsSurface_RestoreMode(ddraw.display);
        if (DDraw_IsWindow()) {
            uint32_t result = OsSurface_SetCooperation(ddraw.display, ddraw.window, OS_COOP_NORMAL);
            if (result != OS_SURFACE_OK)
                DDraw_Fail(result, "Error %x while setting non-exclusive mode\n%s");
        }
        OsSurface_ReleaseDisplay(ddraw.display);
        ddraw.display = nullptr;
    }
    ddraw.allocated = false;
    // A later Allocate starts afresh: new surfaces and a new display mode.
    DDraw_ResetDisplayState();
    ddraw.modeChanged = false;
    return 0;
}

DRIVER_EXPORT int Allocate(DisplayModeInfo* mode)
{
    if (!DDraw_IsWindow() || !mode)
        return 1;
    if (ddrawFlavour.exclusive) {
        // The cursor's count ends at exactly -1: hidden, one show away from shown.
        int count = OsMouse_ShowCursor(0);
        while (count >= 0)
            count = OsMouse_ShowCursor(0);
        // From 1, the calls above give 0, then -1. From -1 the first call gives -2 and this loop
        // brings it back to -1, so a repeated Allocate does not sink the count.
        while (count < -1)
            count = OsMouse_ShowCursor(1);
    }
    // A matching device also becomes the current one, before DDraw_EnumDisplayModesList writes its
    // signatures into the new records.
    int device = DDraw_SelectDevice(mode);
    if (ddrawFlavour.exclusive)
        DDraw_PlaceWindow(mode);
    OsWindow_SetActive(ddraw.window);
    OsWindow_SetFocus(ddraw.window);
    if (ddraw.display) {
        // Allocated before without a Free: start from a clean display object.
        DDraw_ReleaseSurfaces();
        OsSurface_ReleaseDisplay(ddraw.display);
        ddraw.display = nullptr;
        // The current mode points into the list that is rebuilt below, and the new display object
        // has had no mode set yet, so both the mode and the last size are forgotten.
        DDraw_ResetDisplayState();
    }
    uint32_t result = 0;
    ddraw.display = OsSurface_CreateDisplay(device, &result);
    if (!ddraw.display) {
        DDraw_Fail(result, "Error %x while creating DirectDraw object\n%s");
        return 1;
    }
    ddraw.allocated = true;
    uint32_t flags = ddrawFlavour.exclusive ? OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN : OS_COOP_NORMAL;
    result = OsSurface_SetCooperation(ddraw.display, ddraw.window, flags);
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while setting exclusive mode\n%s");
        return 1;
    }
    DDraw_EnumDisplayModesList();
    return SetDisplayMode(mode);
}

DRIVER_EXPORT int SetDisplayMode(DisplayModeInfo* mode)
{
    if (!mode || !ddraw.display)
        return 1;
    // The current record itself passes straight on, which rebuilds the buffers in the same mode.
    // Another record with equal values returns at once and keeps the buffers.
    if (mode != ddraw.currentMode) {
        DisplayModeInfo* cur = ddraw.currentMode;
        if (cur && cur->width == mode->width && cur->height == mode->height &&
            cur->bitsPerPixel == mode->bitsPerPixel && cur->flags == mode->flags)
            return 0;
        // The mode found may be larger than asked. When nothing fits, the old mode and its buffers
        // stay in use.
        int index = DDraw_FindDisplayMode(mode);
        if (index < 0)
            return 1;
        ddraw.currentMode = &ddraw.modes[index];
    }
    DisplayModeInfo* chosen = ddraw.currentMode;
    if (ddrawFlavour.exclusive)
        DDraw_PlaceWindow(chosen);

    BlankBuffers(1, 1);
    DDraw_ReleaseSurfaces();

    if (chosen->width != ddraw.lastWidth || chosen->height != ddraw.lastHeight ||
        chosen->bitsPerPixel != ddraw.lastBpp) {
        uint32_t result = OS_SURFACE_OK;
        if (ddrawFlavour.exclusive)
            result = OsSurface_SetMode(ddraw.display, static_cast<int>(chosen->width),
                                       static_cast<int>(chosen->height), static_cast<int>(chosen->bitsPerPixel));
        // Noted before the result is tested: with modeChanged set, the shutdown inside DDraw_Fail
        // restores the desktop's mode.
        ddraw.lastWidth = chosen->width;
        ddraw.lastHeight = chosen->height;
        ddraw.lastBpp = chosen->bitsPerPixel;
        ddraw.modeChanged = true;
        DDraw_PlaceWindow(chosen);
        if (result != OS_SURFACE_OK) {
            DDraw_Fail(result, "Error %x while setting display mode\n%s");
            return 1;
        }
    }

    // In a window no display mode was set, so the size and the 8-bit depth are named here,
    // whatever depth the chosen mode has.
    uint32_t result = ddrawFlavour.exclusive
                          ? OsSurface_CreateBuffers(ddraw.display, 0, 0, 0)
                          : OsSurface_CreateBuffers(ddraw.display, static_cast<int>(chosen->width),
                                                    static_cast<int>(chosen->height), 8);
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while creating primary surface\n%s");
        return 1;
    }
    // Set before the descriptions are read, so that a shutdown after a failure there still
    // releases the buffers.
    ddraw.hasSurfaces = true;
    result = OsSurface_Describe(ddraw.display, OS_BUFFER_FRONT, &ddraw.frontDesc);
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while getting back buffer\n%s");
        return 1;
    }
    result = OsSurface_Describe(ddraw.display, OS_BUFFER_BACK, &ddraw.backDesc);
    if (result != OS_SURFACE_OK) {
        DDraw_Fail(result, "Error %x while getting back buffer attributes\n%s");
        return 1;
    }

    // The entries start black, until SetPaletteRange fills in colours. Other depths get no
    // palette, and SetPaletteRange then does nothing.
    if (ddraw.backDesc.bpp == 8) {
        for (OsPaletteEntry& entry : ddraw.palette)
            entry = OsPaletteEntry{0, 0, 0, 1};
        result = OsSurface_CreatePalette(ddraw.display, ddraw.palette);
        if (result != OS_SURFACE_OK) {
            DDraw_Fail(result, "Error %x while creating palette\n%s");
            return 1;
        }
        ddraw.hasPalette = true;
    }

    // Clearing, flipping and clearing again leaves both buffers filled with 0, whichever one is
    // now in front.
    ddraw_Fill(OS_BUFFER_BACK);
    ddraw_Flip();
    ddraw_Fill(OS_BUFFER_BACK);
    return 0;
}

DRIVER_EXPORT int Free(void)
{
    return DDraw_FreeDisplay();
}

DRIVER_EXPORT int LockBuffer(int32_t which, BufferInfo* info)
{
    if ((which != DISPLAY_BUFFER_BACK && which != DISPLAY_BUFFER_FRONT) || !info)
        return 1;
    // Without buffers there is nothing to draw into: never a success with a
    // stale or null address.
    if (!ddraw.hasSurfaces)
        return 1;
    if (which == DISPLAY_BUFFER_BACK)
        ddraw_LockBack();
    else
        ddraw_LockFront();
    const OsSurfaceDesc& desc = which == DISPLAY_BUFFER_BACK ? ddraw.backDesc : ddraw.frontDesc;
    bool locked = which == DISPLAY_BUFFER_BACK ? ddraw.backLocked : ddraw.frontLocked;
    if (!locked || !desc.bits)
        return 1;
    info->bits = desc.bits;
    // The width is the step from row to row, which may be more than what is visible: a pitch of
    // 672 with 640 visible gives width 672 and visibleWidth 640.
    info->width = desc.pitch;
    info->height = desc.height;
    info->bytesPerPixel = desc.bpp / 8;
    info->x = 0;
    info->y = 0;
    info->visibleWidth = desc.width;
    info->visibleHeight = desc.height;
    return 0;
}

DRIVER_EXPORT int UnlockBuffer(int32_t which, BufferInfo* info)
{
    if (which == DISPLAY_BUFFER_BACK)
        ddraw_UnlockBack();
    else if (which == DISPLAY_BUFFER_FRONT)
        ddraw_UnlockFront();
    // Replaces the address in the host's record so that it is not used after the unlock; this
    // happens for an unknown buffer number too.
    if (info)
        info->bits = DISPLAY_UNLOCKED_BITS;
    return 0;
}

DRIVER_EXPORT int DirtyRect(const DriverRect*)
{
    return 0;   // the whole back buffer is always shown
}

DRIVER_EXPORT int PageFlip(void)
{
    if (ddraw.hasSurfaces)
        ddraw_Flip();
    return 0;
}

DRIVER_EXPORT int SetPaletteRange(const Palette* colours, int32_t first, int32_t count)
{
    if (!ddraw.hasPalette)
        return 0;
    // A Palette is its 256 colour words (0x00BBGGRR) and nothing else.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(colours);
    // Only entries inside the 256 change; a negative start or count changes none.
    if (words && first >= 0 && count > 0 && first < 256) {
        // first + count is not computed, so a huge count cannot overflow: first 250 with count 10
        // leaves 6, for entries 250 to 255.
        if (count > 256 - first)
            count = 256 - first;
        for (int32_t i = 0; i < count; ++i) {
            // The caller's words are read from 0 whatever first is: words[0] goes to entry first.
            // 0x00332211 is split into 0x11, 0x22, 0x33.
            uint32_t c = words[i];
            ddraw.palette[first + i] = OsPaletteEntry{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                                                      static_cast<uint8_t>((c >> 16) & 0xFF), 0};
        }
    }
    // This only prints a message; the whole table is still sent below, even when the range changed
    // nothing.
    if (ddraw.frontLocked || ddraw.backLocked)
        sharedAppServices.errorPrint("DirectDraw error: Calling SetPaletteRange while surfaces are locked!\n");
    uint32_t result = OsSurface_SetPaletteEntries(ddraw.display, 0, 256, ddraw.palette);
    if (result != OS_SURFACE_OK)
        DDraw_Fail(result, "Error %x while changing the palette\n%s");
    return 0;
}

DRIVER_EXPORT int BlankBuffers(int32_t front, int32_t back)
{
    if (!ddraw.hasSurfaces || !ddraw.display)
        return 1;
    // Only a buffer that is both asked for and locked brings the message, and the clearing goes
    // on.
    if ((front && ddraw.frontLocked) || (back && ddraw.backLocked))
        sharedAppServices.errorPrint("DirectDraw error: Calling BlankBuffers on a locked surface!\n");
    if (front)
        ddraw_Fill(OS_BUFFER_FRONT);
    if (back)
        ddraw_Fill(OS_BUFFER_BACK);
    return 0;
}
