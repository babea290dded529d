// The Screen module: life cycle, the per-level open and close, the status
// bar's panel tree, invalidation and the status-bar mode.
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "core/Memory.h"
#include "core/Res.h"
#include "core/Task.h"
#include "devices/Display.h"
#include "devices/Sound.h"
#include "engine/View.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"
#include "ui/ScreenPrivate.h"
#include "ui/UiCostume.h"
#include "world/Actor.h"

// Builds the status display when a level opens and frees it when the level closes, keeping
// everything in the single record screen_state. Startup makes the panel pool, open fills the
// record with the bar, font, texts and costumes, and close gives them back; shutdown closes an
// open level before it destroys the pool. The bar is two panel trees, one for the art at the
// bottom and one for the overlay above it. The setup code only sets places, slide positions and
// redraw counts, which the drawing code acts on later. The small accessors stand between the
// display and the shell's hooks, giving 0 when a hook is absent.
ScreenState screen_state;

int screen_CreatePool(void);    // ScreenPanel.cpp
void screen_DestroyPool(void);

namespace {

int screen_Zero(void)
{
    return 0;
}

void screen_Nothing(void) {}

intptr_t screen_Costume(const char* name)
{
    return Res_Alloc(ResType("WAXF"), name);
}

// Each panel owns one use of its costume, so every further panel showing the same art needs a use
// of its own. A 0 costume passes through and gives a panel without art.
intptr_t screen_AddRef(intptr_t costume)
{
    return costume ? Res_AddRef(ResType("WAXF"), costume) : 0;
}

void screen_FreeFont(void)
{
    if (screen_state.infoFont)
        Res_Free(screen_state.infoFont);
    screen_state.infoFont = 0;
}

void screen_LoadFont(int32_t width)
{
    // A font already held is kept, so a repeated call neither leaks a use nor measures again.
    if (screen_state.infoFont)
        return;
    screen_state.infoFont = Res_Alloc(TEXT_TYPE_NFNT, width < 512 ? "infosm.bmf" : "info.bmf");
    if (!screen_state.infoFont)
        return;
    const MHANDLE handle = reinterpret_cast<MHANDLE>(screen_state.infoFont);
    if (Font* font = Text_LockFont(handle)) {
        // Lines are set two pixels closer than the font's own line height. If the lock fails, the
        // earlier lineHeight stays.
        screen_state.lineHeight = font->lineHeight - 2;
        Text_UnlockFont(handle);
    }
    TextContext context;
    Text_InitContext(&context, nullptr, nullptr);
    context.font = handle;
    // The width of the digit 0 stands for the width of a character, measured through a context
    // that has no target bitmap.
    screen_state.charWidth = Text_GetCharWidth(&context, '0');
}

// Places a panel with its anchor, sets its shown or hidden state at once.
void screen_Place(ScreenPanel* panel, int32_t x, int32_t y)
{
    if (panel) {
        panel->x = x;
        panel->y = y;
    }
}

void screen_SetAt(ScreenPanel* panel, bool shown)
{
    // Jumps to an end of the panel's own range without a slide, so a changed minimum or maximum
    // must be stored before this call.
    if (panel)
        panel->position = shown ? panel->maximum : panel->minimum;
}

}  // namespace

uint32_t screen_Now(void)
{
    return screen_Services()->getTime ? screen_Services()->getTime() : 0;
}

uint32_t screen_GameFlags(void)
{
    return ScreenShell_hooks.gameFlags ? ScreenShell_hooks.gameFlags() : 0;
}

void screen_SetGameFlags(uint32_t set, uint32_t clear)
{
    if (ScreenShell_hooks.setGameFlags)
        ScreenShell_hooks.setGameFlags(set, clear);
}

int screen_GameType(void)
{
    return ScreenShell_hooks.gameType ? ScreenShell_hooks.gameType() : 0;
}

int screen_GameClass(void)
{
    return ScreenShell_hooks.gameClass ? ScreenShell_hooks.gameClass() : 0;
}

int32_t screen_BorderRedraw(void)
{
    return ScreenShell_hooks.borderRedraw ? ScreenShell_hooks.borderRedraw() : 0;
}

// The player is whatever logic data hangs on the actor the camera follows; without a view or a
// camera actor there is none.
void* screen_ViewPlayer(const View* view)
{
    if (!view || !view->cameraActor)
        return nullptr;
    return view->cameraActor->logicData;
}

void screen_Dirty(const ClipRect* r)
{
    if (!r || r->width <= 0 || r->height <= 0)
        return;
    // The driver wants edges instead of sizes: x 10 with width 5 becomes left 10, right 15. Empty
    // rectangles were dropped above.
    DriverRect dirty{r->x, r->y, r->x + r->width, r->y + r->height};
    Display_DirtyRect(&dirty);
}

int32_t screen_OverlayHeight(void)
{
    return screen_state.bar.overlayClip.height;
}

StatusBar* Screen_GetStatusBar(void)
{
    return screen_state.barBuilt ? &screen_state.bar : nullptr;
}

InventoryStrip* Screen_GetInventoryStrip(void)
{
    return &screen_state.strip;
}

int32_t Screen_GetScoreRedraw(void)
{
    return screen_state.scoreRedraw;
}

// ---------------------------------------------------------------- life cycle

int Screen_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&screen_state.life, services, desc, Screen_SysInitialize) != 0)
        return 1;
    // The descriptor is optional; without one the module is initialized but no entry points are
    // handed out.
    if (desc) {
        desc->terminate = Screen_SysTerminate;
        desc->startup = Screen_SysStartup;
        desc->shutdown = Screen_SysShutdown;
        desc->save = Screen_Save;
        desc->restore = Screen_Restore;
        desc->pause = screen_Zero;
        desc->resume = screen_Nothing;
    }
    return 0;
}

void Screen_SysTerminate(void)
{
    ModuleLife_Terminate(&screen_state.life);
}

int Screen_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&screen_state.life) != 0)
        return 1;
    if (screen_CreatePool() != 0) {
        // The life-cycle record has already begun its startup, so a failed pool has to be reported
        // to it before returning.
        ModuleLife_Failed(&screen_state.life);
        return 1;
    }
    screen_state.opened = 0;
    ModuleLife_Started(&screen_state.life);
    return 0;
}

void Screen_SysShutdown(void)
{
    ModuleLife_Shutdown(&screen_state.life);
    // Closing frees panels, so it has to come before the pool is destroyed. The font call after it
    // does nothing if the close has already released the font, since the handle is zeroed there.
    if (screen_state.opened)
        Screen_SysClose();
    screen_FreeFont();
    screen_DestroyPool();
}

int Screen_Save(SaveTransferFunc transfer)
{
    const int result = ModuleLife_SaveHeader(&screen_state.life, transfer, ModuleTag("ScrB"), "Saving: Screen System");
    screen_Services()->statusPrint("(Success)\n");
    return result;
}

int Screen_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&screen_state.life, transfer, ModuleTag("ScrB")) != 0)
        return 1;
    ModuleLife_Success(&screen_state.life);
    return 0;
}

// ---------------------------------------------------------------- the status bar

static void screen_LoadStatusBar(StatusBar* bar, int32_t width, int32_t height)
{
    // Panel pointers that are never filled in stay null, and the code below and the teardown rely
    // on that.
    std::memset(bar, 0, sizeof *bar);
    bar->openSound = IFace_host.registerSound ? IFace_host.registerSound("cashopen.wav", 30) : nullptr;
    bar->closeSound = IFace_host.registerSound ? IFace_host.registerSound("cashcls.wav", 30) : nullptr;
    bar->small = width < 512;
    // 16.16 factor against the 640 x 480 design: width 640 gives 65536 (1.0), width 320 gives
    // 32768 (0.5). The 64-bit product keeps the shift from overflowing.
    bar->screenScaleX = int32_t((int64_t(width) << 16) / 640);
    bar->screenScaleY = int32_t((int64_t(height) << 16) / 480);
    // On a 320 pixel display the screen scale of 0.5 doubles to 1.0, so the bar art is not halved
    // there.
    bar->barScaleX = bar->small ? bar->screenScaleX * 2 : bar->screenScaleX;
    bar->barScaleY = bar->small ? bar->screenScaleY * 2 : bar->screenScaleY;
    // Set whether or not the panels below can be made, so users of the bar still have to test each
    // panel pointer.
    screen_state.barBuilt = 1;

    // The art layer: the bar, the gauge frame and its two bars.
    intptr_t art = bar->small ? screen_Costume("interflr.nwx") : 0;
    // The small art is tried only on a narrow display; the regular art serves every other case and
    // a failed load.
    if (!art)
        art = screen_Costume("interfac.nwx");
    const int32_t artTop = int32_t(std::lrint(double(height) * 0.9166667));
    // The bar's panels are anchored at the middle of the bottom edge. For height 480 the art
    // starts at row 440, and the root's height is set to 480 - 440 + 1 = 41 in place of its cel
    // height.
    bar->root = screen_CreatePanel(nullptr, art, 0, 1, 1);
    screen_SetAt(bar->root, true);
    screen_Place(bar->root, width / 2, height);
    if (bar->root)
        bar->root->height = height - artTop + 1;

    bar->gaugeFrame = screen_CreatePanel(bar->root, screen_AddRef(art), 2, 0, 1);
    screen_SetAt(bar->gaugeFrame, true);
    if (ScreenPanel* g = bar->gaugeFrame) {
        // Here g->x and g->y still hold the cel's insertion offsets from creation, so the
        // rectangle must be worked out before screen_Place overwrites them with the anchor.
        bar->gaugeRect = ClipRect{width / 2 + g->x, height + g->y, g->width, g->height};
        screen_Place(g, width / 2, height);
    }
    bar->percentBar = screen_CreatePanel(bar->gaugeFrame, screen_AddRef(art), 1, 0, 1);
    bar->timerBar = screen_CreatePanel(bar->gaugeFrame, screen_AddRef(art), 3, 0, 1);
    for (ScreenPanel* b : {bar->percentBar, bar->timerBar})
        if (b) {
            // These bars slide over -5.0 to 1.0 instead of 0 to 1.0. Their own clip, the gauge
            // frame's rectangle, keeps them from being drawn outside it.
            b->minimum = -5 * SCREEN_ONE;
            screen_Place(b, width / 2, height);
            b->clipX = bar->gaugeRect.x;
            b->clipY = bar->gaugeRect.y;
            b->clipWidth = bar->gaugeRect.width;
            b->clipHeight = bar->gaugeRect.height;
        }
    screen_SetAt(bar->percentBar, true);
    screen_SetAt(bar->timerBar, false);

    // The overlay layer: hearts, the no-health heart, the ammunition digits.
    bar->overlayRoot = screen_CreatePanel(nullptr, 0, 0, 0, 0);
    screen_SetAt(bar->overlayRoot, true);
    bar->heartGroup = screen_CreatePanel(bar->overlayRoot, 0, 0, 1, 0);
    screen_SetAt(bar->heartGroup, false);
    for (ScreenPanel*& heart : bar->hearts) {
        heart = screen_CreatePanel(bar->heartGroup, screen_Costume("intheart.nwx"), 0, 0, 0);
        if (heart) {
            // A heart's slide range ends at 0.5, so its lowest position is half way out instead of
            // 0.
            heart->minimum = SCREEN_ONE / 2;
            screen_SetAt(heart, true);
        }
    }
    bar->noHealthHeart = screen_CreatePanel(bar->overlayRoot, screen_Costume("intheart.nwx"), 2, 0, 0);
    screen_SetAt(bar->noHealthHeart, false);

    // The overlay height comes from the heart's insertion offset: y = -30 gives 32 rows. It must
    // be read before the hearts are placed, because placing replaces y with H. Without a heart it
    // is 2.
    const int32_t H = 2 - (bar->hearts[0] ? bar->hearts[0]->y : 0);
    const int32_t heartW = bar->hearts[0] ? bar->hearts[0]->width : 0;
    {
        const int32_t base = screen_Scale(546, bar->screenScaleX);
        // A quarter of the heart's width, so neighbouring hearts overlap.
        const int32_t step = int32_t((int64_t(heartW) << 14) >> 16);
        // Heart 0 is the rightmost and each next one lies a step to the left. At width 640 with
        // hearts 40 wide, the step is 10 and the hearts run from x = 546 + 55 = 601 down to 511.
        for (int i = 0; i < SCREEN_HEARTS; ++i)
            screen_Place(bar->hearts[i], base + (heartW / 2 + 9 * step) / 2 - i * step, H);
        screen_Place(bar->noHealthHeart, screen_Scale(558, bar->screenScaleX), H);
        if (ScreenPanel* g = bar->heartGroup) {
            const int32_t x9 = bar->hearts[9] ? bar->hearts[9]->x : 0, x0 = bar->hearts[0] ? bar->hearts[0]->x : 0;
            // One rectangle around all hearts, which the group clears as a whole because they
            // overlap. With anchors 511 to 601 and width 40 it starts at 490 and is 20 - 490 + 601
            // + 2 = 133 wide.
            g->x = x9 - heartW / 2 - 1;
            g->y = 0;
            g->width = heartW / 2 - g->x + x0 + 2;
            g->height = H;
        }
    }

    bar->ammoGroup = screen_CreatePanel(bar->overlayRoot, 0, 0, 0, 0);
    screen_SetAt(bar->ammoGroup, false);
    bar->digitGroup = screen_CreatePanel(bar->ammoGroup, 0, 0, 1, 0);
    screen_SetAt(bar->digitGroup, true);
    for (ScreenPanel*& digit : bar->digits) {
        digit = screen_CreatePanel(bar->digitGroup, screen_Costume("numbers.nwx"), 0, 0, 0);
        screen_SetAt(digit, false);
    }
    {
        const int32_t digitW = bar->digits[0] ? bar->digits[0]->width : 0;
        const int32_t base = screen_Scale(196, bar->screenScaleX);
        // 0xC000 is 0.75 in 16.16, so digits 20 pixels wide are placed 15 apart.
        const int32_t step = int32_t((int64_t(digitW) * 0xC000) >> 16);
        // Units come first, at the right. At width 640 with digits 20 wide the anchors are 216,
        // 201 and 186, and the group rectangle below runs from 166 for 71 pixels.
        for (int i = 0; i < SCREEN_DIGITS; ++i)
            screen_Place(bar->digits[i], base + (digitW / 2 + 2 * step) / 2 - i * step, H);
        if (ScreenPanel* g = bar->digitGroup) {
            const int32_t x2 = bar->digits[2] ? bar->digits[2]->x : 0, x0 = bar->digits[0] ? bar->digits[0]->x : 0;
            g->x = x2 - digitW;
            g->y = 0;
            g->width = x0 - g->x + digitW + 1;
            g->height = H;
        }
    }

    // The overlay bitmap; without it the overlay layer is not drawn.
    const int32_t rootY = bar->root ? bar->root->y : height, rootH = bar->root ? bar->root->height : 0;
    // A failed bitmap does not fail the open: the record is left empty and drawing tests its bits.
    if (H > 0 && Graph_CreateBitmap(width, H, &bar->overlay) == 0)
        Graph_Clear(&bar->overlay, nullptr, 0);
    else
        bar->overlay = Bitmap{};
    bar->overlayClip = ClipRect{0, 0, width, H};
    // Ends just above the art: with the root at 480, height 41 and H 32, the overlay starts at row
    // 408 and its last row is 439.
    bar->overlayRect = ClipRect{0, rootY - rootH - H + 1, width, H};
    bar->kickTask = Task_Add(screen_WeaponKickTask, -2);
}

static void screen_FreeStatusBar(StatusBar* bar)
{
    // The task goes first, so it is no longer scheduled once the panels are freed and the record
    // is zeroed.
    if (bar->kickTask)
        Task_Remove(bar->kickTask);
    bar->kickTask = nullptr;
    screen_FreeWeaponPanel(bar);
    screen_FreeItemPanel(bar);
    Graph_FreeBitmap(&bar->overlay);
    screen_FreePanel(bar->root);
    screen_FreePanel(bar->overlayRoot);
    if (IFace_host.unregisterSound) {
        if (bar->openSound)
            IFace_host.unregisterSound(bar->openSound);
        if (bar->closeSound)
            IFace_host.unregisterSound(bar->closeSound);
    }
    // Wipes the pointers to freed panels and sounds; with barBuilt cleared as well,
    // Screen_GetStatusBar returns null until the next open.
    std::memset(bar, 0, sizeof *bar);
    screen_state.barBuilt = 0;
}

int Screen_SysOpen(void)
{
    ModuleServices* phs = screen_Services();
    phs->statusPrint("Open: Screen System ");
    if (screen_state.opened) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    // These sizes stand when the shell gives no screen-size hook.
    int32_t width = 640, height = 480;
    if (IFace_host.getScreenSize)
        IFace_host.getScreenSize(&width, &height);
    screen_state.screenWidth = width;
    screen_state.screenHeight = height;
    screen_LoadStatusBar(&screen_state.bar, width, height);
    screen_LoadFont(width);
    // The map background is optional: a negative file size skips the load and leaves the handle 0.
    if (!screen_state.mapBackground && phs->fileSize && phs->fileSize("MAPBACK.PCX") >= 0)
        screen_state.mapBackground = Res_Alloc(ResType("TXTM"), "MAPBACK.PCX");
    // Emptied first so that a missing text leaves an empty string instead of the previous level's.
    screen_state.redName[0] = screen_state.blueName[0] = screen_state.lobbyPrefix[0] = 0;
    if (Info_FindText(1096))
        Info_GetText(1096, screen_state.redName, sizeof screen_state.redName);
    if (Info_FindText(1097))
        Info_GetText(1097, screen_state.blueName, sizeof screen_state.blueName);
    // One byte less than the buffer is offered, which leaves room for the space appended next.
    // When the text is missing the prefix is just that space.
    if (Info_FindText(5124))
        Info_GetText(5124, screen_state.lobbyPrefix, sizeof screen_state.lobbyPrefix - 1);
    std::strncat(screen_state.lobbyPrefix, " ", sizeof screen_state.lobbyPrefix - std::strlen(screen_state.lobbyPrefix) - 1);
    UiCostume_Load("hbadge.nwx", 0, &screen_state.starCostume, &screen_state.starInstance);
    screen_state.badgeClear = 0;
    screen_state.scoreDeadline = screen_Now() + 5000;
    phs->statusPrint("(SUCCESS)\n");
    // Set only at the end; from here a second open is refused until the level is closed.
    screen_state.opened = 1;
    return 0;
}

int Screen_SysClose(void)
{
    ModuleServices* phs = screen_Services();
    phs->statusPrint("Close: Screen System ");
    if (!screen_state.opened) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    UiCostume_Free(&screen_state.starCostume, &screen_state.starInstance);
    // Rank badge and crosshair costumes are loaded during drawing, so they may or may not exist by
    // now.
    screen_FreeLazyCostumes();
    screen_FreeFont();
    if (screen_state.mapBackground)
        Res_Free(screen_state.mapBackground);
    screen_state.mapBackground = 0;
    screen_FreeStatusBar(&screen_state.bar);
    screen_FreeStrip();
    phs->statusPrint("(SUCCESS)\n");
    screen_state.opened = 0;
    return 0;
}

// ---------------------------------------------------------------- invalidation

void Screen_Invalidate(void)
{
    // The score and border counts are set even when no bar is built; only the panel trees need
    // one.
    screen_state.scoreRedraw = 3;
    if (ScreenShell_hooks.setBorderRedraw)
        ScreenShell_hooks.setBorderRedraw(3);
    if (!screen_state.barBuilt)
        return;
    for (ScreenPanel* root : {screen_state.bar.root, screen_state.bar.overlayRoot})
        if (root) {
            root->redraw = 2;
            for (ScreenPanel* c = root->firstChild; c; c = c->nextSibling)
                screen_InvalidatePanel(c);
        }
}

int Screen_SetStatusBarMode(int mode)
{
    ScreenPanel* root = screen_state.barBuilt ? screen_state.bar.root : nullptr;
    if (!root) {
        Screen_Invalidate();
        return 0;
    }
    // The mode is read back from the exact position: 0.5 is 1, 1.0 is 2, and anything else, a bar
    // in mid-slide included, is 0. A mode outside 0 to 2 changes nothing and so only asks for the
    // current one.
    const int previous = root->position == SCREEN_ONE / 2 ? 1 : root->position == SCREEN_ONE ? 2 : 0;
    if (mode == 0)
        root->position = 0;
    else if (mode == 1)
        root->position = SCREEN_ONE / 2;
    else if (mode == 2)
        root->position = SCREEN_ONE;
    return previous;
}
