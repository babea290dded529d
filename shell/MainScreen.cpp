// The program's wiring of the status display and the automap: the main
// loop's interface hooks reach the Screen and Map modules, and the display
// reads the game status of the shell.
#include "content/Level.h"
#include "engine/View.h"
#include "shell/Main.h"
#include "shell/MainHooks.h"
#include "ui/IFaceHost.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"

namespace {

void (*mainScreen_savedBorder)(Bitmap*, const ClipRect*, const ClipRect*);

View* mainScreen_View(void)
{
    return g_world && g_world->viewCount > 0 ? g_world->views[0] : nullptr;
}

Level* mainScreen_Level(void)
{
    MHANDLE handle = Level_GetCurrent();
    return handle && (Main_status.gameFlags & GAMEFLAG_LEVELLOADED) ? static_cast<Level*>(MEMREF(handle)) : nullptr;
}

}  // namespace

void Main_WireScreen(void)
{
    MainIFaceHooks& ui = MainIFace_hooks;
    ui.screenDraw = [](const ClipRect* visible, const ClipRect* view) { Screen_Draw(mainScreen_View(), visible, view); };
    ui.drawBorder = [](Bitmap* buffer, const ClipRect* visible, const ClipRect* view) {
        Screen_DrawBorder(buffer, visible, view);
    };
    ui.drawMapBackground = [](Bitmap* buffer, const ClipRect* visible) {
        screen_TileTexture(buffer, visible, Map_GetBackgroundTexture());
    };
    ui.drawMap = [](Bitmap* buffer, const ClipRect* visible, const ClipRect* rect) {
        Screen_DrawMap(mainScreen_View(), mainScreen_Level(), buffer, visible, rect);
    };
    ui.drawCrosshair = [](Bitmap* buffer, const ClipRect* visible, const ClipRect* view) {
        Screen_DrawCrosshair(mainScreen_View(), buffer, visible, view);
    };
    ui.drawInventory = [](Bitmap* buffer, const ClipRect* visible, const ClipRect* view) {
        Screen_DrawInventory(mainScreen_View(), buffer, visible, view);
    };
    ui.drawScores = [](Bitmap* buffer, const ClipRect* visible, const ClipRect* view) {
        Screen_DrawScores(buffer, visible, view);
    };
    ui.setStatusBarMode = Screen_SetStatusBarMode;
    ui.invalidate = Screen_Invalidate;
    ui.setBorderTexture = Screen_SetBorderTexture;
    ui.setMapBackground = Map_SetBackgroundTexture;
    ui.resetMapReveal = Map_ResetReveal;
    // The on-screen messages repaint under their lines with the border.
    if (IFace_host.drawBorder != Screen_DrawBorder)
        mainScreen_savedBorder = IFace_host.drawBorder;
    IFace_host.drawBorder = Screen_DrawBorder;

    ScreenShellHooks& s = ScreenShell_hooks;
    s.gameFlags = [] { return Main_status.gameFlags; };
    s.setGameFlags = [](uint32_t set, uint32_t clear) {
        Main_status.gameFlags = (Main_status.gameFlags & ~clear) | set;
    };
    s.gameType = [] { return int(Main_status.gameType); };
    s.gameClass = [] { return int(Main_status.gameClass); };
    s.cheatFlags = [] { return Main_status.cheatFlags; };
    s.difficulty = [] { return Main_status.difficulty; };
    s.badgeRank = [] { return Main_status.badge; };
    s.setBorderRedraw = [](int32_t count) { Main_borderRedraw = count; };
    s.borderRedraw = [] { return Main_borderRedraw; };
    s.setScopePosition = [](int32_t x, int32_t y) {
        Main_scopeX = x;
        Main_scopeY = y;
    };
    s.level = mainScreen_Level;
}

void Main_UnwireScreen(void)
{
    MainIFaceHooks& ui = MainIFace_hooks;
    ui.screenDraw = nullptr;
    ui.drawBorder = nullptr;
    ui.drawMapBackground = nullptr;
    ui.drawMap = nullptr;
    ui.drawCrosshair = nullptr;
    ui.drawInventory = nullptr;
    ui.drawScores = nullptr;
    ui.setStatusBarMode = nullptr;
    ui.invalidate = nullptr;
    ui.setBorderTexture = nullptr;
    ui.setMapBackground = nullptr;
    ui.resetMapReveal = nullptr;
    ScreenShell_hooks = ScreenShellHooks{};
    if (IFace_host.drawBorder == Screen_DrawBorder && mainScreen_savedBorder)
        IFace_host.drawBorder = mainScreen_savedBorder;
}
