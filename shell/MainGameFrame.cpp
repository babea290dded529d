// The game frame the play state draws, the two display modes, the view box
// that places the 3D view on the screen, the overlay dialogs over the game
// and the frame-rate measurement.
#include <cmath>
#include <cstdio>

#include "content/Level.h"
#include "core/Task.h"
#include "core/Term.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "engine/Block.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "shell/Edit.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainFade.h"
#include "shell/MainLoopPrivate.h"
#include "shell/MainPresent.h"
#include "shell/MainView.h"
#include "shell/Platform.h"
#include "world/Level.h"

// Runs one pass of play: it steps the world, locks the back buffer, draws the 3D view with the
// map, messages and console over it, unlocks, lets the top overlay dialog run, and flips. The mode
// setters switch between the fixed 640x480 menu screen and the game's own size. Entering the game
// mode also reapplies the level's palette and rebuilds Main_viewRect, which the draw code reads as
// the view's place. The display kind, the overlay stack and the rate ring are shared file state,
// and Main_ResetFrameState returns them to their starting values.
int32_t Main_viewBoxIndex = 14;
// Passes for which the border is still to be drawn. A value of 2 draws it in two passes and counts
// down to 0; a negative value is not counted down, so the border is drawn until somebody changes
// it.
int32_t Main_borderRedraw;
int32_t Main_scopeX, Main_scopeY;
uint8_t* Main_scopeBuffer;
size_t Main_scopeBufferBytes;
double Main_framesPerSecond;
MainRect Main_viewRect;
// The size asked for at the next switch to the game mode. Main_SetGameDisplayMode then replaces it
// with the visible size the display reports.
int32_t Main_gameWidth = 640, Main_gameHeight = 480;

namespace {

enum : int32_t { MAIN_DISPLAY_NONE = 0, MAIN_DISPLAY_GAME = 1, MAIN_DISPLAY_MENU = 2 };
enum : int32_t { MAIN_MENU_WIDTH = 640, MAIN_MENU_HEIGHT = 480, MAIN_OVERLAYS = 10, MAIN_FPS_RING = 10 };

// Position and size are fractions of the visible frame, so one table serves any resolution. At
// 640x480, entry 9 gives x 20, y 15, width 600, height 410. The last field is handed to the
// interface as its status bar mode.
struct ViewBox {
    float x, y, width, height;
    int32_t statusBar;
};
// Entries 0 and 17 close the table (width 0).
const ViewBox mainFrame_viewBoxes[18] = {
    {0, 0, 0, 0, 0},
    {0.28125f, 0.28125f, 0.4375f, 0.35416666f, 2},
    {0.25f, 0.25f, 0.5f, 0.41666666f, 2},
    {0.21875f, 0.21875f, 0.5625f, 0.47916666f, 2},
    {0.1875f, 0.1875f, 0.625f, 0.54166669f, 2},
    {0.15625f, 0.15625f, 0.6875f, 0.60416669f, 2},
    {0.125f, 0.125f, 0.75f, 0.66666669f, 2},
    {0.09375f, 0.09375f, 0.8125f, 0.72916669f, 2},
    {0.0625f, 0.0625f, 0.875f, 0.79166669f, 2},
    {0.03125f, 0.03125f, 0.9375f, 0.85416669f, 2},
    {0, 0.16666667f, 1.0f, 0.58333331f, 2},
    {0, 0.125f, 1.0f, 0.66666669f, 2},
    {0, 0.083333336f, 1.0f, 0.75f, 2},
    {0, 0.041666668f, 1.0f, 0.83333331f, 2},
    {0, 0, 1.0f, 0.91666669f, 2},
    {0, 0, 1.0f, 1.0f, 1},
    {0, 0, 1.0f, 1.0f, 0},
    {0, 0, 0, 0, 0},
};

// The mode set last. A setter that finds its own kind here skips the mode switch but still does
// the rest of its work.
int32_t mainFrame_displayKind = MAIN_DISPLAY_NONE;
void* mainFrame_overlays[MAIN_OVERLAYS];
// Index of the top dialog in the stack, -1 when none is open.
int32_t mainFrame_overlayTop = -1;
double mainFrame_fpsRing[MAIN_FPS_RING];
int32_t mainFrame_fpsIndex;
double mainFrame_fpsPrevious;
uint32_t mainFrame_killedMemory;

// A fraction of a size, formed in single precision and taken to the nearest integer.
int32_t mainFrame_Scale(int32_t size, float fraction)
{
    // Rounding keeps boxes from shrinking by a pixel: 600 * 0.03125 is 18.75 and gives 19, where a
    // plain cast would give 18. In the default rounding mode an exact half goes to the even
    // number, so 12.5 gives 12.
    return int32_t(std::lrintf(float(size) * fraction));
}

// The game's mode switch (the buffers cleared, the fixed colours, the sound
// driver reopened on a new window); without a display there is no mode to set.
void mainFrame_SetMode(int32_t width, int32_t height)
{
    if (!Display_IsDriverOpen())
        return;
    DisplayModeInfo mode{};
    mode.width = uint32_t(width);
    mode.height = uint32_t(height);
    mode.bitsPerPixel = 8;
    Misc_SetDisplayMode(&mode);
}

bool mainFrame_ViewBoxValid(int32_t index)
{
    // The range test must come first, as it guards the table read. Indices 1 to 16 pass; the
    // closing entries 0 and 17 fail on their zero width.
    return index >= 0 && index < 18 && mainFrame_viewBoxes[index].width != 0.0f;
}

ClipRect mainFrame_ViewClip(void)
{
    return ClipRect{Main_viewRect.x, Main_viewRect.y, Main_viewRect.width, Main_viewRect.height};
}

// Averages the last ten intervals between calls and divides the timer's rate by that average: at
// 1000 ticks a second, ten intervals of 20 ticks give 50 frames per second. Entries not yet filled
// count as 0, and the first interval after a reset is measured from time 0, so the figure settles
// once ten further calls have replaced it.
void mainFrame_MeasureRate(void)
{
    const double t = double(Main_services.getTime());
    mainFrame_fpsRing[mainFrame_fpsIndex] = t - mainFrame_fpsPrevious;
    mainFrame_fpsIndex = (mainFrame_fpsIndex + 1) % MAIN_FPS_RING;
    mainFrame_fpsPrevious = t;
    double sum = 0;
    for (double d : mainFrame_fpsRing)
        sum += d;
    const double average = sum / double(MAIN_FPS_RING);
    Main_framesPerSecond = average > 0 ? double(Main_services.fTimerRate) / average : 0;
}

// The player's killed flag has just come on: the screen colours red.
void mainFrame_DeathFade(void)
{
    // The fade starts on the change from clear to set, not on each pass while the flag stays set.
    // Without a player the memory is cleared, so a player who appears with the flag already set
    // starts a fade.
    PlayerRecord* player = Main_status.player;
    if (!player) {
        mainFrame_killedMemory = 0;
        return;
    }
    const uint32_t killed = player->playerFlags & PLAYERFLAG_KILLED;
    if (killed && !mainFrame_killedMemory)
        Main_StartDeathFade();
    mainFrame_killedMemory = killed;
}

// Draws back to front into a buffer that the caller has locked and will unlock: border, 3D view,
// scope, map, then the interface's overlays and the console. Empty interface slots are skipped.
void mainFrame_DrawView(Bitmap* buffer, const ClipRect* visible, const ClipRect* view)
{
    const MainIFaceHooks& ui = MainIFace_hooks;
    if (Services_debugFlags & DEBUGFLAG_CLEARVIEW)
        Graph_FillRect(buffer, visible, view->x, view->y, view->width, view->height, 0);
    if (Main_borderRedraw != 0 && ui.drawBorder)
        ui.drawBorder(buffer, visible, view);
    // The scope is the world's second view while the weapon's scope is up.
    const bool scope = (Main_status.gameFlags & GAMEFLAG_SCOPE) && MainView_HasScope();
    // There may be no current level; the unlock further down repeats this test so that the two
    // calls stay paired.
    MHANDLE level = Level_GetCurrent();
    if (level)
        Main_services.handleLock(level);
    if (!(Services_debugFlags & DEBUGFLAG_NORENDER)) {
        MainView_DrawInto(buffer, view->x, view->y, view->width, view->height);
        if (scope)
            MainView_DrawScope(buffer, view, Main_scopeBuffer, Main_scopeBufferBytes, Main_scopeX, Main_scopeY);
    }
    // The flag as it stood before the map preference is applied below. The later comparison with
    // the new value finds the pass in which the full map goes away.
    const bool fullMap = (Main_status.gameFlags & GAMEFLAG_FULLMAP) != 0;
    if (fullMap) {
        if (ui.drawMapBackground)
            ui.drawMapBackground(buffer, visible);
        DriverRect dirty{view->x, view->y, view->x + view->width, view->y + view->height};
        Display_DirtyRect(&dirty);
    }
    // With the player's eye as the view's camera, the full-screen automap
    // follows the player's map preference; the status panels are repainted
    // when it goes.
    if (MainView_HasCameraActor() && Main_status.player) {
        if (Player_GetMapFlags() & 1)
            Main_status.gameFlags |= GAMEFLAG_FULLMAP;
        else
            Main_status.gameFlags &= ~GAMEFLAG_FULLMAP;
        if (fullMap && !(Main_status.gameFlags & GAMEFLAG_FULLMAP) && ui.invalidate)
            ui.invalidate();
    }
    // Read again because the preference may just have changed the flag. It picks the map's
    // rectangle, the whole frame or the view, and leaves out the crosshair under a full map.
    const bool mapNow = (Main_status.gameFlags & GAMEFLAG_FULLMAP) != 0;
    if (ui.drawMap)
        ui.drawMap(buffer, visible, mapNow ? visible : view);
    if (!mapNow && ui.drawCrosshair)
        ui.drawCrosshair(buffer, visible, view);
    if (ui.drawInventory)
        ui.drawInventory(buffer, visible, view);
    if (ui.drawMessages)
        ui.drawMessages(buffer, visible, view);
    if (Main_IsNetworkGame() && ui.drawScores)
        ui.drawScores(buffer, visible, view);
    if (Services_debugFlags & TERM_DEBUGFLAG_CONSOLEOPEN)
        Term_DrawConsole(buffer);
    // The driver takes edges, not a size: a view at 20,15 of 600x410 becomes 20,15,620,425.
    DriverRect dirty{view->x, view->y, view->x + view->width, view->y + view->height};
    Display_DirtyRect(&dirty);
    if (level)
        Main_services.handleUnlock(level);
    // The profiler's frame runs from the pass's start to here, its timed
    // section being the renderer: the frame-rate page shows those figures.
    Prof_FrameEnd();
    main_DrawDebugInfo(buffer, visible);
}

}  // namespace

void main_DrawGameFrame(void)
{
    Prof_FrameStart();
    main_WorldStep(1);
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    const ClipRect visible{0, 0, width, height};
    // Copied after the world step, so a view box changed during the step counts in this pass; a
    // change made by a dialog further down shows in the next one.
    const ClipRect view = mainFrame_ViewClip();
    if (MainIFace_hooks.screenDraw)
        MainIFace_hooks.screenDraw(&visible, &view);
    if (!(Services_debugFlags & DEBUGFLAG_NORENDER))
        MainView_TickScenery();
    Bitmap buffer{};
    // A failed lock, or a player without an actor, skips the drawing alone. Dialogs, flip,
    // counters and tasks still run.
    const bool locked = MainDisplay_LockBack(&buffer) == 0;
    if (locked && Main_status.player && Main_status.player->pActor)
        mainFrame_DrawView(&buffer, &visible, &view);
    if (locked)
        MainDisplay_UnlockBack();
    // Runs after the unlock, so a dialog is not called while this pass holds the back buffer. Only
    // the top dialog is processed; when it returns 0 it is closed and popped, and the one beneath
    // gets its turn in the next pass.
    if (mainFrame_overlayTop >= 0 && MainIFace_hooks.processDialog) {
        void* dialog = mainFrame_overlays[mainFrame_overlayTop];
        if (MainIFace_hooks.processDialog(dialog) == 0) {
            if (MainIFace_hooks.closeDialog)
                MainIFace_hooks.closeDialog(dialog);
            mainFrame_overlays[mainFrame_overlayTop--] = nullptr;
        }
    }
    Display_PageFlip();
    ++Main_frameCount;
    if (Main_borderRedraw > 0)
        --Main_borderRedraw;
    Task_Process();
    main_UpdatePtSounds();
    if (Services_debugFlags & DEBUGFLAG_EDITLINK)
        main_EditUpdate();
    // Cleared late in the pass, so the flag holds through the world step and the drawing.
    Main_status.gameFlags &= ~GAMEFLAG_ONEFRAME;
    if (Services_debugFlags & DEBUGFLAG_FRAMERATE)
        mainFrame_MeasureRate();
    mainFrame_DeathFade();
}

void main_EditUpdate(void)
{
    Edit_Update();
}

// Returns 0 when the dialog is on the stack, 1 otherwise. The room is checked before the dialog is
// created, so none is made that cannot be stored: with the top at 8 the new one goes to slot 9,
// with the top at 9 the call is refused.
int Main_PushGameDialog(void* procedure, void* controls)
{
    if (mainFrame_overlayTop + 1 >= MAIN_OVERLAYS || !MainIFace_hooks.createDialog)
        return 1;
    void* dialog = MainIFace_hooks.createDialog(procedure, controls);
    if (!dialog)
        return 1;
    mainFrame_overlays[++mainFrame_overlayTop] = dialog;
    return 0;
}

int32_t Main_OverlayCount(void)
{
    return mainFrame_overlayTop + 1;
}

void Main_SetMenuDisplayMode(void)
{
    if (mainFrame_displayKind != MAIN_DISPLAY_MENU) {
        mainFrame_SetMode(MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT);
        mainFrame_displayKind = MAIN_DISPLAY_MENU;
    }
    // These levels are reset even when the menu mode is already set, so no tint or fade from the
    // game stays on the menus.
    Display_SetColorizeLevel(0);
    Main_SetFadeLevel(0);
    Display_SetTintLevel(0);
}

void Main_SetGameDisplayMode(void)
{
    // The kind is recorded at the end of this function, after the palette and the view box have
    // been set up for the new mode.
    if (mainFrame_displayKind != MAIN_DISPLAY_GAME)
        mainFrame_SetMode(Main_gameWidth, Main_gameHeight);
    if (MHANDLE handle = Level_GetCurrent(); handle && (Main_status.gameFlags & GAMEFLAG_LEVELLOADED)) {
        auto* level = static_cast<Level*>(Main_services.handleLock(handle));
        const int index = level ? level->paletteIndex : 0;
        // The index is kept, then overwritten with 255, so that Level_ChangePalette is asked for a
        // palette other than the one the level records as current. The unlock comes before that
        // call.
        if (level)
            level->paletteIndex = 255;
        Main_services.handleUnlock(handle);
        Level_ChangePalette(handle, index, 1);
    }
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    Main_gameWidth = width;
    Main_gameHeight = height;
    // The whole frame is the fallback: Main_SetViewBox returns without touching the rectangle when
    // the stored index is not a usable box.
    Main_viewRect = MainRect{0, 0, width, height};
    Main_SetViewBox(Main_viewBoxIndex);
    mainFrame_displayKind = MAIN_DISPLAY_GAME;
}

// An unusable index changes nothing. A usable one is stored, turned into pixels of the current
// visible size and saved as the user's preference, also when the call comes from
// Main_SetGameDisplayMode.
void Main_SetViewBox(int32_t index)
{
    if (!mainFrame_ViewBoxValid(index))
        return;
    const ViewBox& box = mainFrame_viewBoxes[index];
    Main_viewBoxIndex = index;
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    Main_viewRect.width = mainFrame_Scale(width, box.width);
    Main_viewRect.height = mainFrame_Scale(height, box.height);
    Main_viewRect.x = mainFrame_Scale(width, box.x);
    Main_viewRect.y = mainFrame_Scale(height, box.y);
    if (MainIFace_hooks.setStatusBarMode)
        MainIFace_hooks.setStatusBarMode(box.statusBar);
    if (MainIFace_hooks.invalidate)
        MainIFace_hooks.invalidate();
    char value[16];
    snprintf(value, sizeof value, "%d", int(index));
    Platform_SetUserPreference(nullptr, nullptr, "View Box", value);
}

// Stores the index unchecked and leaves the rectangle alone; it takes effect at the next
// Main_SetGameDisplayMode.
void Main_SetViewBoxIndex(int32_t index)
{
    Main_viewBoxIndex = index;
}

int32_t Main_GetViewBoxCount(void)
{
    // One past the last usable index, not the number of usable boxes: those are the sixteen from 1
    // to 16.
    return 17;
}

// The four values go in as an area and come out as the box inside it. Area 100,50 of 320x200 with
// index 5 gives 150,81 of 220x121. Indices 0 and 17 are accepted and give a size of 0; outside the
// table the values stay as they were.
void Main_GetViewBoxRect(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (index < 0 || index >= 18)
        return;
    const ViewBox& box = mainFrame_viewBoxes[index];
    const int32_t w = *width, h = *height;
    *x += mainFrame_Scale(w, box.x);
    *y += mainFrame_Scale(h, box.y);
    *width = mainFrame_Scale(w, box.width);
    *height = mainFrame_Scale(h, box.height);
}

void Main_PlayMovieInLevel(const char* name, uint32_t flags)
{
    Main_SetMenuDisplayMode();
    Main_PlayMovie(name, flags);
    Main_SetGameDisplayMode();
    // Main_SetViewBox invalidates too, but not when it refuses the stored index; this call covers
    // that case.
    if (MainIFace_hooks.invalidate)
        MainIFace_hooks.invalidate();
}

// Open dialogs are forgotten here, not closed, so close them first if they must be released.
// Clearing the display kind makes the next mode setter switch the mode again. The view box, its
// rectangle and the game size are kept.
void Main_ResetFrameState(void)
{
    mainFrame_displayKind = MAIN_DISPLAY_NONE;
    for (void*& dialog : mainFrame_overlays)
        dialog = nullptr;
    mainFrame_overlayTop = -1;
    for (double& d : mainFrame_fpsRing)
        d = 0;
    mainFrame_fpsIndex = 0;
    mainFrame_fpsPrevious = 0;
    mainFrame_killedMemory = 0;
    Main_framesPerSecond = 0;
    Main_frameCount = 0;
    Main_borderRedraw = 0;
}
