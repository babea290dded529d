// The display driver's life cycle, its devices and display modes, and the
// failure rule every display step goes through.
#include "drivers/display/DDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/OsDebug.h"
#include "platform/OsMessageBox.h"
#include "platform/OsMouse.h"

// Holds the state that the driver's functions share and leads it from load to unload. Initialize
// notes the host window, Startup fills the device table and picks the current device, and Shutdown
// or the last Terminate frees the display that Allocate opened. The mode list is made on demand;
// its records carry the current device's signatures, which DDraw_SelectDevice compares to find the
// device again when a mode comes back from the host. A failure given to DDraw_Fail shuts the
// driver down and ends the process.
DDrawState ddraw;

namespace {

struct DDrawErrorEntry {
    uint32_t code;
    const char* text;
};

// Descriptions of the platform's display results; ends with a pair without text.
const DDrawErrorEntry ddrawErrorText[] = {
    {OS_SURFACE_ERR_GENERIC, "There is an undefined error condition."},
    {OS_SURFACE_ERR_INVALIDPARAMS, "One or more of the parameters passed to the method are incorrect."},
    {OS_SURFACE_ERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
    {OS_SURFACE_ERR_UNSUPPORTED, "The operation is not supported."},
    {OS_SURFACE_ERR_NODEVICE, "The display device does not exist."},
    {OS_SURFACE_ERR_NOWINDOW, "The window is not a valid window."},
    {OS_SURFACE_ERR_NOEXCLUSIVE, "The operation needs exclusive use of the screen."},
    {OS_SURFACE_ERR_EXCLUSIVEHELD, "Another program holds the screen exclusively."},
    {OS_SURFACE_ERR_INVALIDMODE, "The display mode is not offered by the device."},
    {OS_SURFACE_ERR_NOMODE, "No display mode has been set."},
    {OS_SURFACE_ERR_NOBUFFERS, "The display buffers do not exist."},
    {OS_SURFACE_ERR_BUFFERSEXIST, "The display buffers exist already."},
    {OS_SURFACE_ERR_LOCKED, "The buffer is locked."},
    {OS_SURFACE_ERR_NOTLOCKED, "The buffer is not locked."},
    {OS_SURFACE_ERR_NOPALETTE, "No palette exists."},
    {OS_SURFACE_ERR_LOST, "The buffer memory was taken away and must be restored."},
    {0, nullptr},
};

// Library detach: the display goes back to the desktop.
[[gnu::destructor]] void ddraw_DetachProcess(void)
{
    DDraw_Shutdown();
}

int ddraw_AddDevice(const OsDisplayDeviceInfo* info, void*)
{
    if (ddraw.deviceCount >= DDRAW_MAX_DEVICES)
        return 1;   // recorded enough; the enumeration goes on
    // The slot is cleared before it is filled, since a second enumeration reuses it and an old
    // guid or primary mark must not survive.
    DDrawDevice* device = &ddraw.devices[ddraw.deviceCount++];
    *device = DDrawDevice{};
    device->osIndex = info->index;
    // Adding one keeps a secondary device with index 0 from looking like the primary's all-zero
    // guid. The low byte comes first: index 299 becomes 300, stored as 0x2C, 0x01.
    if (info->primary) {
        device->isPrimary = 1;
    } else {
        // The platform's index stands in for the device's identity.
        device->guid[0] = static_cast<uint8_t>(info->index + 1);
        device->guid[1] = static_cast<uint8_t>((info->index + 1) >> 8);
    }
    snprintf(device->description, sizeof device->description, "%s", info->description);
    snprintf(device->driverName, sizeof device->driverName, "%s", info->driverName);
    device->signature[0] = DDraw_DeviceSignature(device->description);
    device->signature[1] = DDraw_DeviceSignature(device->driverName);
    return 1;
}

int ddraw_AddMode(const OsDisplayModeDesc* mode, void*)
{
    if (ddraw.modeCount >= DDRAW_MAX_MODES)
        return 1;
    if (mode->width <= 0 || mode->height <= 0 || mode->bpp <= 0)
        return 1;   // an incomplete description
    uint32_t width = static_cast<uint32_t>(mode->width);
    uint32_t height = static_cast<uint32_t>(mode->height);
    // Keeps 320x200 and modes of 4:3 shape up to 800 wide: for 640, (3 * 640) >> 2 is 480.
    // 1024x768 has the shape but is dropped for its width.
    bool shape = (width == 320 && height == 200) || height == ((3 * width) >> 2);
    if (!shape || width > 800)
        return 1;
    DisplayModeInfo* record = &ddraw.modes[ddraw.modeCount++];
    *record = DisplayModeInfo{};
    record->width = width;
    record->height = height;
    record->bitsPerPixel = static_cast<uint32_t>(mode->bpp);
    record->flags = (mode->caps & OS_MODE_PALETTE) ? uint32_t{DISPLAYMODE_PALETTISED} : 0u;
    record->warning = nullptr;
    if (ddraw.current) {
        record->reserved[0] = ddraw.current->signature[0];
        record->reserved[1] = ddraw.current->signature[1];
    }
    return 1;
}

// Lists the modes without taking over the display for good.
void ddraw_CreateModeList(void)
{
    uint32_t result = 0;
    // DDraw_EnumDisplayModesList reads ddraw.display, so a temporary display object is put there
    // and taken away again afterwards.
    ddraw.display = OsSurface_CreateDisplay(0, &result);
    if (!ddraw.display) {
        DDraw_Fail(result, "Error %x while creating DirectDraw object\n%s");
        return;
    }
    DDraw_EnumDisplayModesList();
    OsSurface_ReleaseDisplay(ddraw.display);
    ddraw.display = nullptr;
}

}  // namespace

// ---- Shared helpers ----

bool DDraw_IsWindow(void)
{
    return ddraw.window && OsWindow_IsWindow(ddraw.window);
}

const char* DDraw_ErrorText(uint32_t code)
{
    for (const DDrawErrorEntry* e = ddrawErrorText; e->text; ++e)
        if (e->code == code)
            return e->text;
    return "";
}

// message is used as a format, so it must take the code first and the text second. Callers still
// return after this call, because it comes back when a failure is already being handled.
void DDraw_Fail(uint32_t code, const char* message)
{
    if (ddraw.failing)
        return;
    ddraw.failing = true;
    char text[300];
    snprintf(text, sizeof text, message, static_cast<unsigned>(code), DDraw_ErrorText(code));
    // The screen goes back before the box opens, so that the box does not have to appear over an
    // exclusive display. When the driver is not started this does nothing.
    DDraw_Shutdown();
    OsMessageBox_Show(nullptr, text, ddrawFlavour.caption, OS_MB_OK);
    OsDebug_ExitProcess(1);
}

// Adds the characters as signed values and puts the length in the top byte: "AB" gives 65 + 66 =
// 0x83 and length 2, so 0x02000083. A byte above 127 lowers the sum.
uint32_t DDraw_DeviceSignature(const char* text)
{
    uint32_t sum = 0;
    size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])));
    return sum | (static_cast<uint32_t>(length) << 24);
}

// Rewrites ddraw.modes in place, and ddraw.currentMode points into that array. Allocate therefore
// comes here only with the current mode reset.
void DDraw_EnumDisplayModesList(void)
{
    ddraw.modeCount = 0;
    uint32_t result = OsSurface_EnumModes(ddraw.display, ddraw_AddMode, nullptr);
    if (result != OS_SURFACE_OK)
        DDraw_Fail(result, "Error %x while determining video modes\n%s");
    // Ascending width, then height; equal sizes keep the device's order.
    std::stable_sort(ddraw.modes, ddraw.modes + ddraw.modeCount,
                     [](const DisplayModeInfo& a, const DisplayModeInfo& b) { return DDraw_CompareModes(&a, &b) < 0; });
}

int DDraw_CompareModes(const DisplayModeInfo* a, const DisplayModeInfo* b)
{
    if (a->width != b->width)
        return a->width < b->width ? -1 : 1;
    if (a->height != b->height)
        return a->height < b->height ? -1 : 1;
    // Depth takes no part, so 640x480 at 8 and at 16 bits count as equal.
    return 0;
}

// Finds the smallest mode of the same depth that is at least as wide and as high as asked. With
// 320x200, 320x240 and 640x480 in the list, 320x220 gives 320x240, while 800x600 gives -1.
int DDraw_FindDisplayMode(const DisplayModeInfo* requested)
{
    int best = -1;
    for (int i = 0; i < ddraw.modeCount; ++i) {
        const DisplayModeInfo& m = ddraw.modes[i];
        if (m.bitsPerPixel != requested->bitsPerPixel || m.width < requested->width || m.height < requested->height)
            continue;
        if (best < 0 || m.width < ddraw.modes[best].width ||
            (m.width == ddraw.modes[best].width && m.height < ddraw.modes[best].height))
            best = i;
    }
    return best;
}

int DDraw_SelectDevice(const DisplayModeInfo* mode)
{
    DDrawDevice* current = ddraw.current;
    if (current && mode->reserved[0] == current->signature[0] && mode->reserved[1] == current->signature[1])
        return 0;
    for (int i = 0; i < ddraw.deviceCount; ++i) {
        DDrawDevice* device = &ddraw.devices[i];
        if (device->signature[0] == mode->reserved[0] && device->signature[1] == mode->reserved[1]) {
            ddraw.current = device;
            return device->isPrimary ? 0 : device->osIndex;
        }
    }
    // No device matches, so ddraw.current stays as it is. The record GetDisplayMode builds before
    // Allocate has zero signatures, which no device with a non-empty description has.
    return 0;
}

int DDraw_EnumerateDevices(void)
{
    ddraw.deviceCount = 0;
    int result = OsSurface_EnumDevices(ddraw_AddDevice, nullptr);
    if (result != 0)
        DDraw_Fail(static_cast<uint32_t>(result), "Error %x while enumerating devices\n%s");
    return result;
}

void DDraw_ResetDisplayState(void)
{
    ddraw.currentMode = nullptr;
    // With the last size at zero, the next SetDisplayMode sees a change and sets the mode again.
    // modeChanged is left alone, because the desktop's mode may still have to be restored.
    ddraw.lastWidth = ddraw.lastHeight = ddraw.lastBpp = 0;
}

// ---- Life cycle ----

void DDraw_Shutdown(void)
{
    if (!ddraw.started)
        return;
    // Allocate leaves the cursor's count at -1, so one show makes it visible. If a pause already
    // showed it, leaving the pause in DDraw_FreeDisplay hides it once, which evens the count out.
    if (ddrawFlavour.exclusive)
        OsMouse_ShowCursor(1);
    DDraw_FreeDisplay();
    ddraw.started = false;
}

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    ++ddraw.useCount;
    if (!services)
        return 0;
    if (ddrawFlavour.exclusive)
        services->dwAppFlags |= APP_FLAG_EXCLUSIVE_DISPLAY;
    else
        services->dwAppFlags &= ~uintptr_t{APP_FLAG_EXCLUSIVE_DISPLAY};   // a window beside the others
    DrvLib_CopyServices(services);
    ddraw.window = services->dwAppWnd;
    return 0;
}

DRIVER_EXPORT void Terminate(void)
{
    if (ddraw.useCount <= 0)
        return;
    if (--ddraw.useCount == 0)
        DDraw_Shutdown();
}

DRIVER_EXPORT int Startup(void*)
{
    if (ddraw.started || !DDraw_IsWindow())
        return 0;
    DDraw_EnumerateDevices();
    if (ddraw.deviceCount == 0)
        return 1;
    ddraw.current = &ddraw.devices[0];   // when no device is flagged primary, the first one
    for (int i = 0; i < ddraw.deviceCount; ++i)
        if (ddraw.devices[i].isPrimary) {
            ddraw.current = &ddraw.devices[i];
            break;
        }
    char value[100] = "";
    if (sharedAppServices.getKey(APP_KEY_GAME, "DirectDraw", "VideoMode", value, sizeof value) == 0) {
        value[sizeof value - 1] = 0;
        int width = 0, height = 0;
        // Both numbers must be read and be positive: "800x600" is taken, while "800" alone leaves
        // the stored size as it was, 640x480 at first.
        if (sscanf(value, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            ddraw.storedWidth = static_cast<uint32_t>(width);
            ddraw.storedHeight = static_cast<uint32_t>(height);
        }
    }
    ddraw.started = true;
    return 0;
}

DRIVER_EXPORT void Shutdown(void)
{
    DDraw_Shutdown();
}

DRIVER_EXPORT int Save(void)
{
    return 0;
}

DRIVER_EXPORT int Restore(void)
{
    return 0;
}

DRIVER_EXPORT OsWindow GetMainWindow(void)
{
    return DDraw_IsWindow() ? ddraw.window : nullptr;
}

DRIVER_EXPORT int GetDisplayModeList(int32_t* count, DisplayModeInfo** modes)
{
    // Startup goes first because it picks the current device, whose signatures go into the new
    // records. Once filled, the list is handed out as it stands; the array belongs to the driver,
    // and Allocate rewrites it.
    if (ddraw.modeCount == 0) {
        Startup(nullptr);
        ddraw_CreateModeList();
    }
    if (ddraw.modeCount == 0)
        return 1;
    if (count)
        *count = ddraw.modeCount;
    if (modes)
        *modes = ddraw.modes;
    return 0;
}

DRIVER_EXPORT int GetDisplayMode(DisplayModeInfo** mode)
{
    if (!mode)
        return 0;
    if (ddraw.allocated) {
        *mode = ddraw.currentMode;
        return 0;
    }
    // Rebuilt at each call before Allocate, so a pointer handed out earlier shows the new values.
    ddraw.storedMode = DisplayModeInfo{};
    ddraw.storedMode.width = ddraw.storedWidth;
    ddraw.storedMode.height = ddraw.storedHeight;
    ddraw.storedMode.bitsPerPixel = 8;
    *mode = &ddraw.storedMode;
    return 0;
}
