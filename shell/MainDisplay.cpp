#include "shell/MainDisplay.h"

#include <cstring>

#include "core/Module.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "devices/Graph.h"
#include "devices/TermDraw.h"
#include "shell/Main.h"
#include "shell/MainWireModules.h"
#include "shell/Platform.h"

namespace {

enum : uint8_t {
    PATTERN_BLACK = 0,
    PATTERN_WHITE = 7,
    PATTERN_BOX = 8,
    PATTERN_GREY = 16,   // 16 .. 255: a ramp from black to white
};

void mainDisplay_Pause(void)
{
    Display_Pause();
}

void mainDisplay_Resume(void)
{
    Display_Resume();
}

void mainDisplay_DesktopPause(void)
{
    Display_GDIPause();
}

void mainDisplay_DesktopResume(void)
{
    Display_GDIResume();
}

DriversHost mainDisplay_host;
int32_t mainDisplay_visibleWidth, mainDisplay_visibleHeight;
BufferInfo mainDisplay_backInfo;
bool mainDisplay_backLocked;

// The display state kept while the game is away (minimised, or paused to the
// desktop): the mode, the base palette and its protection.
struct MainDisplaySaved {
    DisplayModeInfo mode;
    bool haveMode;
    Palette palette;
    uint8_t protection[256];
};
MainDisplaySaved mainDisplay_saved;

int mainDisplay_SetPauseFunc(void (*pause)(int away))
{
    // The driver calls it back with the one argument it was given for.
    return Display_SetPauseFunc(reinterpret_cast<OsProc>(pause));
}

void mainDisplay_SaveState(void)
{
    MainDisplaySaved& saved = mainDisplay_saved;
    Display_GetPaletteProtection(saved.protection);
    Display_GetPaletteRange(&saved.palette, 0, 256);
    DisplayModeInfo* mode = nullptr;
    saved.haveMode = Display_GetDisplayMode(&mode) == 0 && mode;
    if (saved.haveMode)
        saved.mode = *mode;
}

void mainDisplay_RestoreState(void)
{
    // Setting the mode blackens the palette and clears its protection, so
    // both are written back after it.
    MainDisplaySaved& saved = mainDisplay_saved;
    if (saved.haveMode) {
        DisplayModeInfo mode = saved.mode;
        Display_SetDisplayMode(&mode);
    }
    Display_UnprotectPaletteRange(0, 256);
    Display_SetPaletteRange(&saved.palette, 0, 256);
    Display_SetPaletteProtection(saved.protection);
}

// Locks and unlocks the back buffer once, which brings back surfaces the
// screen lost while the game was away. Nothing while a frame holds it.
void mainDisplay_TouchBackBuffer(void)
{
    if (mainDisplay_backLocked || !Display_IsDriverOpen() || Display_IsBufferLocked(DisplayBuffer_Back))
        return;
    BufferInfo info{};
    if (Display_LockBuffer(DisplayBuffer_Back, &info) == 0)
        Display_UnlockBuffer(DisplayBuffer_Back, &info);
}

// Clears the locked back buffer's rows to colour 0; 0 when it could be locked.
int mainDisplay_ClearBack(void)
{
    BufferInfo info{};
    if (Display_LockBuffer(DisplayBuffer_Back, &info) != 0)
        return 1;
    if (info.bits)
        for (int32_t y = 0; y < info.height; ++y)
            std::memset(static_cast<uint8_t*>(info.bits) + size_t(y) * size_t(info.width), 0,
                        size_t(info.width) * size_t(info.bytesPerPixel));
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    return 0;
}

const char* mainDisplay_UserName(void)
{
    return Main_args.userName;
}

void mainDisplay_ReadFlags(void)
{
    Main_exclusiveDisplay = Drivers_IsExclusiveDisplay() ? 1 : 0;
    Main_windowedDriver = Drivers_IsWindowedDriver() ? 1 : 0;
}

}  // namespace

const char* MainDisplay_Choice(void)
{
    if (Main_optionFlags[OPTION_W] || Main_optionFlags[OPTION_SAFE])
        return "brtgdi.so";
    if (Main_optionFlags[OPTION_FS])
        return "brtddraw.so";
    return nullptr;
}

void MainDisplay_FillPlatformHooks(PlatformHooks* hooks)
{
    hooks->displayGetMainWindow = Display_GetMainWindow;
    hooks->displayIsPaused = Display_IsPaused;
    hooks->displayPause = mainDisplay_Pause;
    hooks->displayResume = mainDisplay_Resume;
    hooks->displayDesktopPause = mainDisplay_DesktopPause;
    hooks->displayDesktopResume = mainDisplay_DesktopResume;
    hooks->displayCloseDriver = Display_CloseDriver;
    hooks->displayShutdown = Display_CloseDriver;
    // Going away and coming back (minimise and restore).
    hooks->displaySetPauseFunc = mainDisplay_SetPauseFunc;
    hooks->displaySaveState = mainDisplay_SaveState;
    hooks->displayRestoreState = mainDisplay_RestoreState;
    hooks->displayTouchBackBuffer = mainDisplay_TouchBackBuffer;
    hooks->clearScreens = MainDisplay_ClearScreens;
}

void MainDisplay_Wire(void)
{
    // The drivers keep their settings (the key bindings among them) in the
    // current user's preferences.
    DriversHost& host = mainDisplay_host;
    host.getMachinePreference = Platform_GetMachinePreference;
    host.getUserPreference = Platform_GetUserPreference;
    host.setUserPreference = Platform_SetUserPreference;
    host.getUserName = mainDisplay_UserName;
    host.getProgramPath = Platform_GetProgramPath;
    host.getMainWindow = Display_GetMainWindow;
    host.pauseDisplay = mainDisplay_Pause;
    host.resumeDisplay = mainDisplay_Resume;
    host.instance = Platform_GetInstance();
    Main_FillDriverDialogs(&host);
    Drivers_SetHost(&host);
    Display_SetRestoreWindowFunc(Platform_RestoreWindow);
    // The console's place on the screen; its functions find the display
    // when they are called.
    TermDrawDisplay display{};
    display.getScreenSize = MainDisplay_GetVisibleSize;
    display.lockBack = MainDisplay_LockBack;
    display.unlockAndFlip = MainDisplay_UnlockAndFlip;
    TermDraw_SetDisplay(&display);
}

int MainDisplay_Startup(const char* choice)
{
    if (!Main_StartModule(Drivers_SysInitialize) || !Main_StartModule(Display_SysInitialize))
        return 1;
    if (Display_ProbeDriver(choice) != 0)
        return 1;
    mainDisplay_ReadFlags();
    return 0;
}

int MainDisplay_Open(const char* choice, int width, int height)
{
    Display_SetMainWindow(Platform_GetMainWindow());
    if (Display_OpenDriver(choice) != 0)
        return 1;
    mainDisplay_ReadFlags();
    DisplayModeInfo mode{};
    mode.width = static_cast<uint32_t>(width);
    mode.height = static_cast<uint32_t>(height);
    mode.bitsPerPixel = 8;
    if (Display_Allocate(&mode) != 0)
        return 2;
    Palette palette;
    MainDisplay_TestPalette(&palette);
    Display_SetPaletteRange(&palette, 0, 256);
    BufferInfo info{};
    if (Display_LockBuffer(DisplayBuffer_Back, &info) != 0)
        return 2;
    mainDisplay_visibleWidth = info.visibleWidth;
    mainDisplay_visibleHeight = info.visibleHeight;
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    return 0;
}

void MainDisplay_ClearScreens(void)
{
    if (mainDisplay_backLocked || !Display_IsDriverOpen() || Display_IsBufferLocked(DisplayBuffer_Back))
        return;
    if (mainDisplay_ClearBack() != 0)
        return;
    Display_PageFlip();
    mainDisplay_ClearBack();
}

void MainDisplay_SetControlLinks(void (*pause)(void), void (*resume)(void))
{
    mainDisplay_host.pauseControls = pause;
    mainDisplay_host.resumeControls = resume;
    Drivers_SetHost(&mainDisplay_host);
}

// The size of the open display; 0 x 0 once its driver closed (a closed or
// shut-down display leaves no size for the next run's load screen to draw in).
void MainDisplay_GetVisibleSize(int32_t* width, int32_t* height)
{
    const bool open = Display_IsDriverOpen() != 0;
    *width = open ? mainDisplay_visibleWidth : 0;
    *height = open ? mainDisplay_visibleHeight : 0;
}

TermRect MainDisplay_VisibleRect(void)
{
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    return TermRect{0, 0, width, height};
}

int MainDisplay_LockBack(Bitmap* frame)
{
    // A line printed while the frame holds the buffer redraws the console,
    // which asks for the buffer again: that request is refused quietly.
    if (mainDisplay_backLocked || !Display_IsDriverOpen() || Display_IsBufferLocked(DisplayBuffer_Back))
        return 1;
    mainDisplay_backInfo = BufferInfo{};
    if (Display_LockBuffer(DisplayBuffer_Back, &mainDisplay_backInfo) != 0)
        return 1;
    mainDisplay_backLocked = true;
    *frame = Bitmap{};
    frame->bits = mainDisplay_backInfo.bits;
    frame->width = mainDisplay_backInfo.width;
    frame->height = mainDisplay_backInfo.height;
    frame->bytesPerPixel = mainDisplay_backInfo.bytesPerPixel;
    return 0;
}

void MainDisplay_UnlockBack(void)
{
    if (!mainDisplay_backLocked)
        return;
    Display_UnlockBuffer(DisplayBuffer_Back, &mainDisplay_backInfo);
    mainDisplay_backLocked = false;
}

int MainDisplay_SetMode(int width, int height)
{
    if (!Display_IsDriverOpen())
        return 1;
    if (width == mainDisplay_visibleWidth && height == mainDisplay_visibleHeight)
        return 0;
    DisplayModeInfo mode{};
    mode.width = static_cast<uint32_t>(width);
    mode.height = static_cast<uint32_t>(height);
    mode.bitsPerPixel = 8;
    if (Display_Allocate(&mode) != 0)
        return 2;
    BufferInfo info{};
    if (Display_LockBuffer(DisplayBuffer_Back, &info) != 0)
        return 2;
    mainDisplay_visibleWidth = info.visibleWidth;
    mainDisplay_visibleHeight = info.visibleHeight;
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    Main_DevTrace("MainDisplay: display mode %dx%d\n", int(mainDisplay_visibleWidth), int(mainDisplay_visibleHeight));
    return 0;
}

void MainDisplay_UnlockAndFlip(void)
{
    if (!mainDisplay_backLocked)
        return;
    Display_UnlockBuffer(DisplayBuffer_Back, &mainDisplay_backInfo);
    mainDisplay_backLocked = false;
    Display_PageFlip();
}

void MainDisplay_InstallConsole(void)
{
    // The display table was filled by the wiring (MainDisplay_Wire).
    TermDraw_Install(nullptr);
}

void MainDisplay_RemoveConsole(void)
{
    TermDraw_Remove();
}

int MainDisplay_DrawFrame(uint32_t pass)
{
    Bitmap frame{};
    if (MainDisplay_LockBack(&frame) != 0)
        return 1;
    MainDisplay_DrawTestPattern(&frame, mainDisplay_backInfo.visibleWidth, mainDisplay_backInfo.visibleHeight, pass);
    MainDisplay_UnlockAndFlip();
    return 0;
}

void MainDisplay_DrawTestPattern(Bitmap* bitmap, int width, int height, uint32_t pass)
{
    ClipRect view = {0, 0, width, height};
    Graph_Clear(bitmap, &view, PATTERN_BLACK);
    for (int bar = 0; bar < 8; ++bar) {
        int x0 = bar * width / 8;
        int x1 = (bar + 1) * width / 8;
        Graph_FillRect(bitmap, &view, x0, 0, x1 - x0, height / 2, static_cast<uint8_t>(bar));
    }
    for (int x = 0; x < width; ++x) {
        uint8_t grey = static_cast<uint8_t>(PATTERN_GREY + x * 240 / width);
        Graph_DrawVLine(bitmap, &view, x, height / 2, height / 4, grey);
    }
    Graph_DrawRect(bitmap, &view, 1, 1, width - 2, height - 2, PATTERN_WHITE);
    Graph_DrawLine(bitmap, &view, 0, 0, width - 1, height / 2 - 1, PATTERN_WHITE);
    int box = height / 8;
    int travel = width - box > 0 ? width - box : 1;
    int x = static_cast<int>((pass * 4u) % static_cast<uint32_t>(travel));
    Graph_FillRect(bitmap, &view, x, height - box - 4, box, box, PATTERN_BOX);
}

void MainDisplay_TestPalette(Palette* palette)
{
    // The bars: black, blue, red, magenta, green, cyan, yellow, white (red in the low byte).
    for (uint32_t i = 0; i < 8; ++i)
        palette->entries[i] = ((i & 2) ? 0xFFu : 0) | ((i & 4) ? 0xFF00u : 0) | ((i & 1) ? 0xFF0000u : 0);
    palette->entries[PATTERN_BOX] = 0x0080FF;   // orange
    for (uint32_t i = 9; i < PATTERN_GREY; ++i)
        palette->entries[i] = 0;
    for (uint32_t i = PATTERN_GREY; i < 256; ++i) {
        uint32_t v = (i - PATTERN_GREY) * 255 / (255 - PATTERN_GREY);
        palette->entries[i] = v | v << 8 | v << 16;
    }
}
