/*
 * Keeps at most one display driver open and routes drawing, mode and window calls to it. Start-up
 * lists the candidates, display_Choose points display_record at one of them, and
 * Display_OpenDriver loads, checks and starts it; until Display_CloseDriver the forwarding
 * functions call through that record. The record is borrowed from display_list or display_oneList,
 * so its list must outlive its use. The lock flags follow successful driver calls and serve for
 * reports, not for blocking. The palette code reaches the driver through callbacks installed at
 * initialisation.
 */
#include "devices/Display.h"

#include <cstdio>
#include <cstring>

#include "core/List.h"
#include "core/ModuleLife.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "platform/OsWindow.h"

static ModuleLife display_life = {"Display", nullptr, false, false};
static bool display_paused;
static LIST display_list;                 // the display drivers found at start-up
static LIST display_oneList;              // the driver named by the "Display Driver" preference
// Can be set while no driver is open, for instance after a failed probe, so it is no sign of an
// open driver by itself.
static DisplayDriverRecord* display_record;
static bool display_open;
static OsWindow display_window;
static bool display_locked[2];
static void (*display_restoreWindow)(void);

enum { DISPLAY_NAME_SIZE = 200 };

static void display_Report(const char* text)
{
    // The text goes through "%s", so a percent sign in it is printed and not read as a format.
    // Without a services table or its errorPrint the report is dropped.
    if (display_life.phs && display_life.phs->errorPrint)
        display_life.phs->errorPrint("%s", text);
}

// A full-screen main window that was minimised comes back before the driver
// touches the screen.
static void display_RestoreWindow(void)
{
    // An installed callback replaces the built-in restore entirely, including its tests for
    // exclusive display and minimised state.
    if (display_restoreWindow) {
        display_restoreWindow();
        return;
    }
    OsWindow window = display_window;
    if (window && Drivers_IsExclusiveDisplay() && OsWindow_IsMinimized(window))
        OsWindow_Restore(window);
}

static int display_IsOpen(void)
{
    return display_open && display_record ? 1 : 0;
}

static int display_IsFrontLocked(void)
{
    return display_locked[DisplayBuffer_Front] ? 1 : 0;
}

static int display_DriverSetPaletteRange(const Palette* colours, int32_t first, int32_t count)
{
    if (!display_IsOpen())
        return 1;
    return display_record->entry.SetPaletteRange(colours, first, count);
}

// Game-wide preferences without a section, through the host services.
static void display_ReadPreference(const char* name, const char* defaultValue, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    // The default goes in first, so it stands if the lookup leaves the buffer alone. The last byte
    // is forced to zero afterwards, so a value that fills the buffer is still terminated.
    snprintf(buffer, static_cast<size_t>(size), "%s", defaultValue ? defaultValue : "");
    Drivers_ServiceGetKey(APP_KEY_GAME, "", name, buffer, size);
    buffer[size - 1] = 0;
}

static void display_WritePreference(const char* name, const char* value)
{
    Drivers_ServiceSetKey(APP_KEY_GAME, "", name, value);
}

static void display_FreeOneList(void)
{
    if (!display_oneList)
        return;
    // The chosen record may lie inside the list about to be freed and would then dangle. A record
    // from display_list is kept.
    if (display_record && Drivers_GetNth(display_oneList, 0) == &display_record->common)
        display_record = nullptr;
    Drivers_FreeList(display_oneList);
    display_oneList = 0;
}

// Picks the record for a probe or an open; they differ only in the default
// name: the probe looks for "brtddraw.so", the open keeps what a failed probe
// left chosen.
static void display_Choose(const char* name, bool probe)
{
    display_FreeOneList();
    char buffer[DISPLAY_NAME_SIZE] = "";
    // A given name wins outright: the preference is not read, and display_oneList stays empty.
    if (name) {
        snprintf(buffer, sizeof buffer, "%s", name);
    } else if (Drivers_ServiceGetKey(APP_KEY_GAME, "", "Display Driver", buffer, sizeof buffer) == 0 && buffer[0]) {
        buffer[sizeof buffer - 1] = 0;
        display_oneList = Drivers_GetDriverInfo(buffer, DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    } else {
        buffer[0] = 0;
        if (probe)
            snprintf(buffer, sizeof buffer, "%s", "brtddraw.so");
    }
    // The preference's own list comes first, then a lookup of the name in display_list. The record
    // already held counts only when there is no name at all. Whatever finds nothing ends at the
    // first listed driver, so asking for "brtgdi.so" when it is not listed picks another driver
    // and does not fail.
    DriverRecord* record = nullptr;
    if (display_oneList)
        record = Drivers_GetNth(display_oneList, 0);
    else if (buffer[0])
        record = Drivers_FindByName(display_list, buffer);
    else if (display_record)
        record = &display_record->common;
    if (!record)
        record = Drivers_GetNth(display_list, 0);
    // The cast back needs common to lie at the start of DisplayDriverRecord, and both lists to be
    // built with items of that full size.
    display_record = reinterpret_cast<DisplayDriverRecord*>(record);
}

// Every entry the module calls without testing it.
static bool display_HasRequiredEntries(const DisplayDriverRecord* r)
{
    // GDIPause, GDIResume and SetPauseFunc are left out because their callers test them for null.
    // A new forwarded call without such a test must be added here.
    const DriverRecord& c = r->common;
    const DisplayDriverExports& e = r->entry;
    return c.Startup && c.Shutdown && c.Pause && c.Resume && e.GetMainWindow && e.Allocate && e.Free &&
           e.GetDisplayModeList && e.SetDisplayMode && e.GetDisplayMode && e.LockBuffer && e.UnlockBuffer &&
           e.DirtyRect && e.PageFlip && e.SetPaletteRange && e.BlankBuffers;
}

// ---- Life cycle ----

static void display_ResumeEntry(void)
{
    // The descriptor's resume slot takes a function without a result, so Display_Resume needs this
    // wrapper.
    Display_Resume();
}

int Display_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&display_life, services, desc, Display_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Display_SysTerminate;
        desc->startup = Display_SysStartup;
        desc->shutdown = Display_SysShutdown;
        desc->save = nullptr;
        desc->restore = nullptr;
        desc->pause = Display_Pause;
        desc->resume = display_ResumeEntry;
    }
    // A display initialised again starts from the start values and the
    // stored preferences, not from what the previous run left.
    Display_ResetPalette();
    // The link is installed before the palette preferences are read, so that its preference
    // callbacks are in place by then.
    DisplayPaletteLink link{};
    link.phs = services;
    link.isDriverOpen = display_IsOpen;
    link.isFrontLocked = display_IsFrontLocked;
    link.driverSetPaletteRange = display_DriverSetPaletteRange;
    link.readPreference = display_ReadPreference;
    link.writePreference = display_WritePreference;
    Display_SetPaletteLink(&link);
    Display_ReadPalettePreferences();
    return 0;
}

void Display_SysTerminate(void)
{
    if (display_IsOpen())
        display_record->entry.Free();
    // The link holds the table this module was given: it may be gone
    // before the next initialisation.
    Display_SetPaletteLink(nullptr);
    ModuleLife_Terminate(&display_life);
}

int Display_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&display_life) != 0)
        return 1;
    display_paused = false;
    display_list = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    // Without a driver list, start-up ends before the palette is started and before
    // ModuleLife_Started.
    if (!display_list)
        return 1;
    Display_StartupPalette();
    ModuleLife_Started(&display_life);
    return 0;
}

void Display_SysShutdown(void)
{
    if (!display_life.started) {
        ModuleLife_Shutdown(&display_life);
        return;
    }
    ModuleLife_Shutdown(&display_life);
    display_paused = false;
    // The driver is closed while both lists still exist, because closing shuts it down and unloads
    // it through display_record, which points into one of them.
    Display_CloseDriver();
    display_record = nullptr;
    if (display_oneList) {
        Drivers_FreeList(display_oneList);
        display_oneList = 0;
    }
    Drivers_FreeList(display_list);
    display_list = 0;
}

// ---- Driver choice ----

int Display_ProbeDriver(const char* name)
{
    // Choosing would replace display_record under the running driver, so an open driver ends the
    // probe here.
    if (display_open)
        return 1;
    display_Choose(name, true);
    if (!display_record)
        return 1;
    int result = Drivers_Load(&display_record->common, DISPLAY_DRIVER_EXPORTS);
    // After a success nothing stays chosen, and a later open without a name chooses afresh. After
    // a failure the record stays for such an open, unless it came from display_oneList, which the
    // next choice frees.
    if (result == 0) {
        Drivers_Unload(&display_record->common);
        display_record = nullptr;
    }
    return result;
}

void Display_SetMainWindow(OsWindow window)
{
    display_window = window;
}

void Display_SetRestoreWindowFunc(void (*restore)(void))
{
    display_restoreWindow = restore;
}

DisplayRestoreWindow Display_GetRestoreWindowFunc(void)
{
    return display_restoreWindow;
}

int Display_OpenDriver(const char* name)
{
    if (display_open)
        return 1;
    display_Choose(name, false);
    if (!display_record)
        return 1;
    if (Drivers_Load(&display_record->common, DISPLAY_DRIVER_EXPORTS) != 0)
        return 1;
    // The entries are checked after loading and before Startup, so a rejected driver is unloaded
    // without having been started and needs no Shutdown.
    if (!display_HasRequiredEntries(display_record)) {
        // A library that would be called through a missing entry counts as no driver.
        display_Report("Display_OpenDriver: the display driver lacks required entries\n");
        Drivers_Unload(&display_record->common);
        display_record = nullptr;
        return 1;
    }
    // The open flag is set only after Startup returns, so a call back into this module during
    // Startup still finds no open driver.
    display_record->common.Startup(nullptr);
    display_open = true;
    return 0;
}

void Display_CloseDriver(void)
{
    if (!display_open)
        return;
    // Shutdown must run before the unload, while the driver's code is still in memory.
    if (display_record) {
        display_record->common.Shutdown();
        Drivers_Unload(&display_record->common);
    }
    display_record = nullptr;
    display_open = false;
    // Locks end with their driver, so the next one starts with both buffers counted as unlocked.
    display_locked[0] = display_locked[1] = false;
}

int Display_IsDriverOpen(void)
{
    return display_open ? 1 : 0;
}

OsWindow Display_GetMainWindow(void)
{
    // A window reported by the driver overwrites the stored one. It is therefore still returned
    // after the driver closes, and display_RestoreWindow works on it too, until
    // Display_SetMainWindow gives another.
    if (display_IsOpen())
        if (OsWindow window = display_record->entry.GetMainWindow())
            display_window = window;
    return display_window;
}

DisplayDriverRecord* Display_GetDriverRecord(void)
{
    return display_IsOpen() ? display_record : nullptr;
}

// ---- Forwarded operations ----

int Display_Allocate(DisplayModeInfo* mode)
{
    if (!display_IsOpen())
        return 1;
    int result = display_record->entry.Allocate(mode);
    // A failed allocation leaves the palette and its protection as they were, unlike a failed mode
    // change.
    if (result == 0) {
        Display_ClearPaletteProtection();
        Display_SetZeroPalette();
    }
    return result;
}

int Display_Free(void)
{
    if (!display_IsOpen())
        return 1;
    return display_record->entry.Free();
}

int Display_GetDisplayModeList(int32_t* count, DisplayModeInfo** modes)
{
    if (!display_IsOpen())
        return 1;
    return display_record->entry.GetDisplayModeList(count, modes);
}

int Display_SetDisplayMode(DisplayModeInfo* mode)
{
    if (!display_IsOpen())
        return 1;
    display_RestoreWindow();
    if (display_locked[DisplayBuffer_Front])
        display_Report("Display_SetDisplayMode: Front buffer is locked!!!!");
    if (display_locked[DisplayBuffer_Back])
        display_Report("Display_SetDisplayMode: Back buffer is locked!!!!");
    int result = display_record->entry.SetDisplayMode(mode);
    // This runs whatever the driver answered, so a caller has to set its palette again even after
    // a failed change.
    Display_ClearPaletteProtection();
    Display_SetZeroPalette();
    return result;
}

int Display_GetDisplayMode(DisplayModeInfo** mode)
{
    if (!display_IsOpen())
        return 1;
    return display_record->entry.GetDisplayMode(mode);
}

int Display_LockBuffer(DisplayBuffer which, BufferInfo* info)
{
    if (!display_IsOpen())
        return 1;
    display_RestoreWindow();
    if (which == DisplayBuffer_Front && display_locked[DisplayBuffer_Front])
        display_Report("Display_LockBuffer: Front buffer already locked!!!!");
    if (which == DisplayBuffer_Back && display_locked[DisplayBuffer_Back])
        display_Report("Display_LockBuffer: Back buffer already locked!!!!");
    int result = display_record->entry.LockBuffer(which, info);
    // The test on which keeps the index inside the two flags; another id still reaches the driver
    // but is not tracked. A refused second lock leaves the flag of the first one set.
    if (result == 0 && (which == DisplayBuffer_Back || which == DisplayBuffer_Front))
        display_locked[which] = true;
    return result;
}

void Display_UnlockBuffer(DisplayBuffer which, BufferInfo* info)
{
    if (!display_IsOpen())
        return;
    if (which == DisplayBuffer_Front && !display_locked[DisplayBuffer_Front])
        display_Report("Display_UnlockBuffer: Front buffer not locked!!!!");
    if (which == DisplayBuffer_Back && !display_locked[DisplayBuffer_Back])
        display_Report("Display_UnlockBuffer: Back buffer not locked!!!!");
    int result = display_record->entry.UnlockBuffer(which, info);
    // If the driver refuses the unlock, the flag stays set and later flips and mode changes go on
    // reporting the buffer as locked.
    if (result == 0 && (which == DisplayBuffer_Back || which == DisplayBuffer_Front))
        display_locked[which] = false;
}

int Display_DirtyRect(const DriverRect* rect)
{
    if (!display_IsOpen())
        return 1;
    display_RestoreWindow();
    return display_record->entry.DirtyRect(rect);
}

int Display_BlankBuffers(int32_t front, int32_t back)
{
    if (!display_IsOpen())
        return 1;
    display_RestoreWindow();
    // Only a buffer that is about to be blanked is checked, so blanking the back buffer with the
    // front one locked reports nothing.
    if (front && display_locked[DisplayBuffer_Front])
        display_Report("Display_BlankBuffers: Front buffer is locked!!!!");
    if (back && display_locked[DisplayBuffer_Back])
        display_Report("Display_BlankBuffers: Back buffer is locked!!!!");
    return display_record->entry.BlankBuffers(front, back);
}

int Display_PageFlip(void)
{
    if (!display_IsOpen())
        return 1;
    display_RestoreWindow();
    if (display_locked[DisplayBuffer_Front])
        display_Report("Display_PageFlip: Front buffer is locked!!!!");
    if (display_locked[DisplayBuffer_Back])
        display_Report("Display_PageFlip: Back buffer is locked!!!!");
    return display_record->entry.PageFlip();
}

int Display_Pause(void)
{
    // The flag changes even with no driver open. Pauses do not nest: after two pauses, one resume
    // clears it.
    display_paused = true;
    if (display_IsOpen())
        display_record->common.Pause();
    return 0;
}

int Display_Resume(void)
{
    display_paused = false;
    if (display_IsOpen())
        display_record->common.Resume();
    return 0;
}

int Display_IsPaused(void)
{
    return display_paused ? 1 : 0;
}

int Display_GDIPause(void)
{
    // This entry is optional for a driver, so it is tested before the call, and display_paused is
    // not touched.
    if (display_IsOpen() && display_record->entry.GDIPause)
        display_record->entry.GDIPause();
    return 0;
}

int Display_GDIResume(void)
{
    if (display_IsOpen() && display_record->entry.GDIResume)
        display_record->entry.GDIResume();
    return 0;
}

int Display_SetPauseFunc(OsProc callback)
{
    if (!display_IsOpen())
        return 0;
    // The result tells only whether a driver is open: it is 1 even when the driver has no such
    // entry and the callback goes nowhere.
    if (display_record->entry.SetPauseFunc)
        reinterpret_cast<int (*)(OsProc)>(display_record->entry.SetPauseFunc)(callback);
    return 1;
}

int Display_IsBufferLocked(int32_t which)
{
    // Only 0 and 1 are valid indexes into the lock flags, so another id is answered before the
    // array is read.
    if (which != DisplayBuffer_Back && which != DisplayBuffer_Front)
        return 0;
    return display_locked[which] ? 1 : 0;
}
