// The interface's host slots and their defaults on the device layer.
#include <algorithm>
#include "ui/IFaceHost.h"

#include "devices/Control.h"
#include "devices/Display.h"
#include "devices/Drivers.h"
#include "devices/Sound.h"
#include "platform/OsMouse.h"

// Supplies the table of function pointers through which interface code reaches the display,
// pointer, sound, input drivers and preference store. IFace_ResetHost points the slots at small
// static adapters that forward to the device layer, or that return zero or do nothing where a
// program has to supply the behaviour. A static initializer at the end runs it during start-up, so
// the table is filled before main code uses it. The lock and unlock adapters share one static
// record, so they have to be called as a pair.
IFaceHost IFace_host;

// Filled by the lock and handed back by the unlock, so these defaults support one outstanding
// back-buffer lock at a time.
static BufferInfo ifacehost_locked;

static int ifacehost_LockScreen(Bitmap* screen)
{
    // On failure the bitmap is left untouched; the caller must then skip both drawing and the
    // unlock, as iface_MessageBoxEx does.
    if (Display_LockBuffer(DisplayBuffer_Back, &ifacehost_locked) != 0)
        return 1;
    screen->bits = ifacehost_locked.bits;
    screen->width = ifacehost_locked.width;
    screen->height = ifacehost_locked.height;
    screen->bytesPerPixel = ifacehost_locked.bytesPerPixel;
    return 0;
}

static void ifacehost_UnlockScreen(Bitmap* screen)
{
    Display_UnlockBuffer(DisplayBuffer_Back, &ifacehost_locked);
    // The pixel address holds good only while the buffer is locked, so it is cleared here. A null
    // screen is accepted because the unlock itself works from the static record.
    if (screen)
        screen->bits = nullptr;
}

static void ifacehost_PageFlip(void)
{
    Display_PageFlip();
}

static void ifacehost_BlankBuffers(int front, int back)
{
    Display_BlankBuffers(front, back);
}

static void ifacehost_GetScreenSize(int32_t* width, int32_t* height)
{
    DisplayModeInfo* mode = nullptr;
    // Without a current mode both outputs still get a usable size, so callers can centre and scale
    // without checking for failure.
    if (Display_GetDisplayMode(&mode) == 0 && mode) {
        *width = int32_t(mode->width);
        *height = int32_t(mode->height);
    } else {
        *width = 640;
        *height = 480;
    }
}

static void ifacehost_GetMouse(int* x, int* y, int* buttons)
{
    OsMouse_GetState(x, y, buttons);
}

// Serves two slots: isExclusiveDisplay (not exclusive) and quitRequested (no quit asked for).
static int ifacehost_Zero(void)
{
    return 0;
}

static void ifacehost_Nothing(void)
{
}

static void ifacehost_UpdateSounds(uint32_t now)
{
    Sound_Update(now);
}

static DigiSound* ifacehost_RegisterSound(const char* name, int32_t priority)
{
    return Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, priority);
}

static void ifacehost_UnregisterSound(DigiSound* sound)
{
    Sound_UnregisterDigi(sound);
}

static void ifacehost_PlaySound(DigiSound* sound)
{
    // registerSound may give null, so a missing click sound is passed over silently here and
    // callers need no test.
    if (!sound)
        return;
    int32_t id = Sound_CreateInstance(sound);
    if (id)
        Sound_PlayInstance(id);
}

static void ifacehost_PauseInput(void)
{
    Control_PauseDrivers();
}

static void ifacehost_ResumeInput(void)
{
    Control_ResumeDrivers();
}

// The preference store the drivers use: the current user's values, or the
// game-wide ones for section 0.
static int ifacehost_GetPreference(const char* section, const char* name, char* buffer, int32_t size)
{
    return Drivers_ServiceGetKey(section ? APP_KEY_USER : APP_KEY_GAME, section, name, buffer, size);
}

static int ifacehost_SetPreference(const char* section, const char* name, const char* text)
{
    // The key must be chosen exactly as in the getter, or a value stored here would be looked up
    // under the other key.
    return Drivers_ServiceSetKey(section ? APP_KEY_USER : APP_KEY_GAME, section, name, text);
}

static int32_t ifacehost_GetMasterVolume(void)
{
    return Sound_GetMasterVolume();
}

static int32_t ifacehost_GetCharacter(void)
{
    return 0;
}

static void ifacehost_SetOption1(int)
{
}

// Until the status display draws its border, the part of the area outside
// the 3D view is cleared to colour 0; the view itself is drawn anew every
// frame and is left alone.
static void ifacehost_DrawBorder(Bitmap* target, const ClipRect* area, const ClipRect* view)
{
    if (!view || view->width <= 0 || view->height <= 0) {
        Graph_FillRect(target, nullptr, area->x, area->y, area->width, area->height, 0);
        return;
    }
    // Right and bottom edges are one past the last pixel, so a width is simply right minus left.
    const int32_t left = area->x, top = area->y, right = area->x + area->width, bottom = area->y + area->height;
    const int32_t vLeft = view->x, vTop = view->y, vRight = view->x + view->width, vBottom = view->y + view->height;
    // Drops empty and inverted strips, which the clamping below produces whenever the view touches
    // or passes an edge of the area.
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (x1 > x0 && y1 > y0)
            Graph_FillRect(target, nullptr, x0, y0, x1 - x0, y1 - y0, 0);
    };
    // For an area of 640x480 at 0,0 and a view of 400x300 at 100,50 the strips are rows 0 to 50,
    // rows 350 to 480, and, for rows 50 to 350, columns 0 to 100 and 500 to 640.
    fill(left, top, right, std::min(bottom, vTop));                     // above the view
    fill(left, std::max(top, vBottom), right, bottom);                  // below it
    const int32_t bandTop = std::max(top, vTop), bandBottom = std::min(bottom, vBottom);
    fill(left, bandTop, std::min(right, vLeft), bandBottom);            // beside it, left
    fill(std::max(left, vRight), bandTop, right, bandBottom);           // and right
}

static int ifacehost_NoTrace(const char*, ...) { return 0; }

// A slot added to IFaceHost needs a line here too, since the global table otherwise leaves it
// null. Slots replaced from another source file's static initializer may be overwritten, because
// the order of initialization between files is not fixed.
void IFace_ResetHost(void)
{
    IFace_host.lockScreen = ifacehost_LockScreen;
    IFace_host.unlockScreen = ifacehost_UnlockScreen;
    IFace_host.pageFlip = ifacehost_PageFlip;
    IFace_host.blankBuffers = ifacehost_BlankBuffers;
    IFace_host.getScreenSize = ifacehost_GetScreenSize;
    IFace_host.getMouse = ifacehost_GetMouse;
    IFace_host.isExclusiveDisplay = ifacehost_Zero;
    IFace_host.processMessages = ifacehost_Nothing;
    IFace_host.serviceFrame = ifacehost_Nothing;
    IFace_host.quitRequested = ifacehost_Zero;
    IFace_host.updateSounds = ifacehost_UpdateSounds;
    IFace_host.registerSound = ifacehost_RegisterSound;
    IFace_host.unregisterSound = ifacehost_UnregisterSound;
    IFace_host.playSound = ifacehost_PlaySound;
    IFace_host.pauseInput = ifacehost_PauseInput;
    IFace_host.resumeInput = ifacehost_ResumeInput;
    IFace_host.getPreference = ifacehost_GetPreference;
    IFace_host.setPreference = ifacehost_SetPreference;
    IFace_host.getMasterVolume = ifacehost_GetMasterVolume;
    IFace_host.getCharacter = ifacehost_GetCharacter;
    IFace_host.setMultiplayerOption1 = ifacehost_SetOption1;
    IFace_host.drawBorder = ifacehost_DrawBorder;
    IFace_host.trace = ifacehost_NoTrace;
}

// The slots hold their defaults before anyone asks.
static const int ifacehost_ready = (IFace_ResetHost(), 0);
