// The picture-menu engine: one menu screen run modally, its drawing and
// keyboard navigation, the pointer, and the runner of menu trees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/Wax.h"
#include "devices/Color.h"
#include "devices/DisplayPalette.h"
#include "devices/Kbd.h"
#include "devices/Text.h"
#include "engine/Cel.h"
#include "platform/OsClock.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

// Runs one picture menu as a modal loop and walks trees of such menus. Each pass takes either one
// typed key or the pointer; both only set a candidate item or a result, and a shared show step
// then moves the highlight and flips the frame until the result is no longer -2. Input is paused
// and click sounds are acquired before the loop, and the ways out undo both. Keyboard mode and the
// fade times live in IFace_state, so they outlast a single menu. The tree runner turns handler
// results into steps forward or back.
IFACE_MENU_NODE IFace_treeEnd;

// The key values are compared with the low seven bits of a typed key, after the modifier bits are
// masked off.
enum : uint32_t {
    IFACEMENU_KEY_ESC = 0x01,
    IFACEMENU_KEY_TAB = 0x0F,
    IFACEMENU_KEY_ENTER = 0x1C,
    IFACEMENU_KEY_UP = 0x48,
    IFACEMENU_KEY_LEFT = 0x4B,
    IFACEMENU_KEY_RIGHT = 0x4D,
    IFACEMENU_KEY_DOWN = 0x50,
    IFACEMENU_ITEM_TEXT = 121,   // an item's text is taken up to 120 bytes
    IFACEMENU_RESOLVE_ROUNDS = 4,
};

static ModuleServices* ifacemenu_Services(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// Times the pulse, the fade and the sound updates. The closing flash uses the platform clock
// instead, so the two readings must not be mixed.
static uint32_t ifacemenu_Now(void)
{
    return ifacemenu_Services()->getTime();
}

// ---------------------------------------------------------------- pointer

// Cel 0 of the pointer costume with its top-left corner at (x, y).
static void iface_DrawPointerPicture(Bitmap* screen, int x, int y)
{
    CostumeFrame frame;
    if (!IFace_state.pointerInstance || Wax_CalcFrame(IFace_state.pointerInstance, 0, &frame) != 0)
        return;
    const ClipRect at{x, y, 0, 0};
    Cel_Draw(&frame, 0, screen, nullptr, &at, nullptr, nullptr, 0);
}

// The caller owns the context and destroys it. A null return is tolerated by IFace_RunMenu, which
// then works with the pointer alone.
KbdContext* iface_OpenKeys(void)
{
    KbdContext* keys = Kbd_CreateContext();
    if (!keys)
        return nullptr;
    Kbd_ResetMask(keys, BUFFER_IN);
    Kbd_ClearMask(keys, STATE_IN);
    Kbd_ClearMask(keys, STATE_OUT);
    Kbd_ClearMask(keys, BUFFER_OUT);
    // 42 and 54 are the scan codes of the left and right Shift keys; Shift with Tab walks the menu
    // backwards.
    for (uint32_t shift : {42u, 54u}) {
        Kbd_MaskKeyOn(keys, STATE_IN, shift);
        Kbd_MaskKeyOn(keys, STATE_OUT, shift);
    }
    return keys;
}

// Clamps the position to the screen: on a 640 pixel wide screen x = 700 becomes 639 and x = -3
// becomes 0. buttons may be null, x and y may not.
void iface_ReadMouse(int* x, int* y, int* buttons)
{
    int bx = 0, by = 0, b = 0;
    IFace_host.getMouse(&bx, &by, &b);
    int32_t width = 640, height = 480;
    IFace_host.getScreenSize(&width, &height);
    *x = bx < 0 ? 0 : bx >= width ? width - 1 : bx;
    *y = by < 0 ? 0 : by >= height ? height - 1 : by;
    if (buttons)
        *buttons = b;
}

// With buttons given, the position is read from the host first; with null, the caller's x and y
// are used. Either way they are clamped in place, even when nothing is drawn.
void iface_DrawCursor(Bitmap* screen, int* x, int* y, int* buttons)
{
    if (buttons)
        IFace_host.getMouse(x, y, buttons);
    int32_t width = 640, height = 480;
    IFace_host.getScreenSize(&width, &height);
    *x = *x < 0 ? 0 : *x >= width ? width - 1 : *x;
    *y = *y < 0 ? 0 : *y >= height ? height - 1 : *y;
    // The clamp runs first, so a pointer at or beyond the left or top edge has a 0 coordinate and
    // is not drawn.
    if (!screen || !IFace_state.hasPointer || *x == 0 || *y == 0 || !IFace_host.isExclusiveDisplay())
        return;
    iface_DrawPointerPicture(screen, *x, *y);
}

// Keeps a held button from reaching the next menu, where it would end keyboard mode and choose the
// item under the pointer. A quit request also ends the wait, even with a button still down.
void iface_WaitMouseRelease(void)
{
    for (;;) {
        int x, y, buttons = 0;
        IFace_host.getMouse(&x, &y, &buttons);
        if (!(buttons & 7) || IFace_host.quitRequested())
            return;
        IFace_host.processMessages();
    }
}

// ---------------------------------------------------------------- items

// The item's text with its "~" marks taken off and "&N" references resolved
// (a few rounds, so a text that refers to itself ends); the selectable flag.
static void ifacemenu_ItemText(const IFACE_HOTSPOT* item, char* text, int32_t* selectable)
{
    *selectable = 1;
    // An item without a name but with a code yields an empty text and stays selectable.
    text[0] = 0;
    if (!item->szName)
        return;
    snprintf(text, IFACEMENU_ITEM_TEXT, "%s", item->szName);
    for (int32_t round = 0; round < int32_t(IFACEMENU_RESOLVE_ROUNDS); ++round) {
        // Marks are looked for in each round because a looked-up text may carry its own. "~&12"
        // first loses its mark and becomes unselectable, then "&12" is replaced by text 12, which
        // is examined in the next round.
        size_t tildes = strspn(text, "~");
        if (tildes) {
            *selectable = 0;
            // The ranges overlap, hence memmove; the extra byte moves the terminator too.
            memmove(text, text + tildes, strlen(text + tildes) + 1);
        }
        if (text[0] != '&')
            break;
        // Starts empty, so a lookup that writes nothing leaves the item blank. The lookup goes to
        // a second buffer because the number is still being read from text.
        char resolved[IFACEMENU_ITEM_TEXT] = "";
        Info_GetText(int32_t(strtol(text + 1, nullptr, 10)), resolved, sizeof resolved);
        memcpy(text, resolved, sizeof resolved);
    }
}

// The list ends at the first entry with neither name nor code, so such an entry hides those after
// it. A null list counts as 0.
static int32_t ifacemenu_Count(const IFACE_HOTSPOT* items)
{
    int32_t n = 0;
    while (items && (items[n].szName || items[n].code))
        ++n;
    return n;
}

// Must run before the loop: Tab and arrow keys read bSelectable, and a key can arrive before the
// first drawing has set it. The text itself is thrown away here.
static void ifacemenu_MarkSelectable(IFACE_HOTSPOT* items, int32_t count)
{
    char text[IFACEMENU_ITEM_TEXT];
    for (int32_t i = 0; i < count; ++i)
        ifacemenu_ItemText(&items[i], text, &items[i].bSelectable);
}

// Hot-spot font numbers to the font table's order.
static const int32_t ifacemenu_fontOf[5] = {IFACE_FONT_FL3X, IFACE_FONT_SF3, IFACE_FONT_MF3X, IFACE_FONT_INFO,
                                            IFACE_FONT_F24};

// contexts must hold five entries, indexed by the hot spot's font number. Target, position and
// colour map are overwritten for each item.
void iface_DrawMenuItems(Bitmap* screen, TextContext* contexts, int32_t count, IFACE_HOTSPOT* items,
                         const Bitmap* picture, int32_t highlighted, uint8_t* highlightMap, uint8_t* normalMap)
{
    // The picture is copied first to wipe the texts of the previous frame. Without picture bits
    // the texts go over whatever the screen holds.
    if (picture && picture->bits)
        Graph_Blit(screen, nullptr, 0, 0, picture);
    for (int32_t i = 0; i < count; ++i) {
        IFACE_HOTSPOT* item = &items[i];
        char text[IFACEMENU_ITEM_TEXT];
        ifacemenu_ItemText(item, text, &item->bSelectable);
        // A font number outside 0..4 falls back to 3, the info font.
        int32_t font = item->iFont >= 0 && item->iFont < 5 ? item->iFont : 3;
        TextContext* context = &contexts[font];
        context->target = screen;
        int32_t height, ascent;
        IFace_FontMetrics(context->font, &height, &ascent);
        context->x = (item->iLeft + item->iRight) / 2;
        // Centres the line vertically and converts to the baseline: top 100, bottom 140, height 20
        // and ascent 15 give 120 - 10 + 15 = 125.
        context->y = (item->iTop + item->iBottom) / 2 - height / 2 + ascent;
        context->colorMap = i == highlighted ? highlightMap : normalMap;
        Text_DrawText(context, text);
    }
}

// direction is a bit: 1 up, 2 right, 4 down, 8 left. The search starts at the centre of item
// current, or at (x, y) when current is negative, and returns the nearest selectable item on that
// side, or -1.
int iface_FindNeighbourHotSpot(IFACE_HOTSPOT* items, int32_t direction, int32_t current, int32_t x, int32_t y)
{
    const int32_t count = ifacemenu_Count(items);
    std::vector<int32_t> cx(size_t(count) + 1), cy(size_t(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        cx[size_t(i)] = (items[i].iLeft + items[i].iRight) / 2;
        cy[size_t(i)] = (items[i].iTop + items[i].iBottom) / 2;
    }
    // Must come before the centre arrays are indexed with current.
    if (current >= count)
        return -1;
    const int32_t rx = current >= 0 ? cx[size_t(current)] : x;
    const int32_t ry = current >= 0 ? cy[size_t(current)] : y;
    int32_t best = -1;
    // This is a squared distance, so items 1000 pixels or more away are not found.
    int64_t bestDistance = 1000000;
    for (int32_t i = 0; i < count; ++i) {
        if (i == current || !items[i].bSelectable)
            continue;
        // Offsets of up to 20 pixels count as the same row or column. An item 30 right and 50
        // below gets bits 2 and 4, so both Right and Down can reach it.
        int32_t bits = 0;
        if (cy[size_t(i)] < ry - 20)
            bits |= 1;
        if (cy[size_t(i)] > ry + 20)
            bits |= 4;
        if (cx[size_t(i)] > rx + 20)
            bits |= 2;
        if (cx[size_t(i)] < rx - 20)
            bits |= 8;
        if (!(bits & direction))
            continue;
        int64_t dx = cx[size_t(i)] - rx, dy = cy[size_t(i)] - ry;
        int64_t distance = dx * dx + dy * dy;
        // The strict comparison lets the earlier item win a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------- running a menu

namespace {
// Lives on the stack of IFace_RunMenu for one run and starts zeroed; the colour maps rely on that
// for their entry 0.
struct MenuRun {
    IFACE_MENU* menu;
    IFACE_HOTSPOT* items;
    int32_t count;
    IFaceHeldPicture picture;
    // The working palette: its highlight entries are rewritten by each pulse, which is why the
    // loaded ones are kept separately.
    Palette palette;
    Palette savedHighlight;   // entries 228..235 as loaded
    uint8_t normalMap[256];
    uint8_t highlightMap[256];
    TextContext contexts[5];
    KbdContext* keys;
    // The loop's state.
    int mx, my, buttons;                  // the pointer now
    int lastX, lastY, lastButtons;        // where keyboard mode was left, the buttons of the last pass
    int32_t candidate;                    // the item to highlight next, -1 none
    int32_t highlighted;                  // -1 none
    uint32_t highlightTime;               // when it was highlighted (the pulse), 0 none
    bool first;                           // the first pass: nothing drawn yet
    // From 0 up it is the index of the chosen item; -1 means the menu was left.
    int32_t result;                       // -2: no result yet
    int32_t screenW, screenH;
};
}  // namespace

static void ifacemenu_Draw(MenuRun* run, int32_t highlighted)
{
    // When the screen cannot be locked this drawing is skipped and the loop goes on.
    Bitmap screen{};
    if (IFace_host.lockScreen(&screen) != 0)
        return;
    iface_DrawMenuItems(&screen, run->contexts, run->count, run->items, &run->picture.locked, highlighted,
                        run->highlightMap, run->normalMap);
    IFace_host.unlockScreen(&screen);
}

// Blends the highlight colours between the normal text colours and the loaded highlight colours.
// Only those eight entries change.
static void ifacemenu_Pulse(MenuRun* run, int32_t percent)
{
    Palette blended = run->palette;
    Palette from{}, to{};
    for (int i = 0; i < 8; ++i) {
        // The normal colours are copied to the highlight positions because the blend works on one
        // index range in both palettes.
        from.entries[IFACE_TEXT_HIGHLIGHT + i] = run->palette.entries[IFACE_TEXT_NORMAL + i];
        to.entries[IFACE_TEXT_HIGHLIGHT + i] = run->savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i];
    }
    iface_BlendPalette(&from, &to, &blended, IFACE_TEXT_HIGHLIGHT, IFACE_TEXT_HIGHLIGHT + 7, percent);
    for (int i = 0; i < 8; ++i)
        run->palette.entries[IFACE_TEXT_HIGHLIGHT + i] = blended.entries[IFACE_TEXT_HIGHLIGHT + i];
    Display_SetPaletteRange(&run->palette, 0, 256);
}

// Steps through the list with wrap-around: with 4 items, from 0 and step -1 give (0 - 1 + 4) % 4 =
// 3. A negative from starts at the first or last item. The starting item is tried last, so a lone
// selectable item finds itself.
static int32_t ifacemenu_NextSelectable(const IFACE_HOTSPOT* items, int32_t count, int32_t from, int32_t step)
{
    if (count <= 0)
        return -1;
    int32_t i = from;
    for (int32_t n = 0; n < count; ++n) {
        i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
        if (items[i].bSelectable)
            return i;
    }
    return -1;
}

// Clean-up for a quit request: no flash and no wait for the mouse. The click sounds are left to
// the caller.
static void ifacemenu_Finish(MenuRun* run)
{
    if (run->keys)
        Kbd_DestroyContext(run->keys);
    run->keys = nullptr;
    iface_ReleasePicture(&run->picture);
    IFace_host.resumeInput();
}

// The run's colour maps, palette (highlights start as the normal text
// colours) and text contexts.
static void ifacemenu_Prepare(MenuRun* run)
{
    IFACE_MENU* menu = run->menu;
    // Glyph values 1..8 become palette entries 220..227 for normal and 228..235 for highlighted
    // text. Entry 0 is skipped and stays 0; higher values wrap within a byte.
    for (int i = 1; i < 256; ++i) {
        run->normalMap[i] = uint8_t(i + 219);
        run->highlightMap[i] = uint8_t(i + 227);
    }
    Display_GetPaletteRange(&run->palette, 0, 256);
    iface_LoadPalette(menu->szPicture, &run->palette);
    // The loaded highlight colour must be saved before the next statement overwrites it.
    for (int i = 0; i < 8; ++i) {
        run->savedHighlight.entries[IFACE_TEXT_HIGHLIGHT + i] = run->palette.entries[IFACE_TEXT_HIGHLIGHT + i];
        run->palette.entries[IFACE_TEXT_HIGHLIGHT + i] = run->palette.entries[IFACE_TEXT_NORMAL + i];
    }
    Display_ClearPaletteProtection();
    for (int f = 0; f < 5; ++f) {
        TextContext* context = &run->contexts[f];
        Text_InitContext(context, nullptr, nullptr);
        context->font = IFace_GetFont(ifacemenu_fontOf[f]);
        // The fifth context keeps the colours and flags Text_InitContext gave it. The colour
        // search needs the picture's palette, so it follows iface_LoadPalette.
        if (f < 4) {
            context->foreground = Color_FindNearest(&run->palette, 1, 254, 214u | 204u << 8 | 38u << 16);
            context->background = Color_FindNearest(&run->palette, 1, 254, 0);
            context->flags = TEXT_CENTER;
        }
    }
}

// The item an arrow key reaches from the highlighted one; past the edge the
// search starts again from outside the opposite edge on the highlighted
// item's centre line (the picture's centre line when nothing is highlighted).
static int32_t ifacemenu_ArrowTarget(const MenuRun* run, uint32_t scan)
{
    const int32_t direction = scan == IFACEMENU_KEY_UP      ? 1
                              : scan == IFACEMENU_KEY_RIGHT ? 2
                              : scan == IFACEMENU_KEY_DOWN  ? 4
                                                            : 8;
    const int32_t highlighted = run->highlighted;
    // The 0, 0 counts only when nothing is highlighted: the search then starts from the top left
    // corner.
    const int32_t found = iface_FindNeighbourHotSpot(run->items, direction, highlighted, 0, 0);
    if (found >= 0)
        return found;
    // These are picture coordinates on a 640 by 480 layout, not screen pixels.
    int32_t cx = 320, cy = 240;
    if (highlighted >= 0) {
        cx = (run->items[highlighted].iLeft + run->items[highlighted].iRight) / 2;
        cy = (run->items[highlighted].iTop + run->items[highlighted].iBottom) / 2;
    }
    // Up from the topmost item searches upwards from y = 480 and so lands near the bottom. Passing
    // -1 as current lets the highlighted item itself be found again.
    if (direction == 1)
        return iface_FindNeighbourHotSpot(run->items, 1, -1, cx, 480);
    if (direction == 4)
        return iface_FindNeighbourHotSpot(run->items, 4, -1, cx, 0);
    if (direction == 8)
        return iface_FindNeighbourHotSpot(run->items, 8, -1, 640, cy);
    return iface_FindNeighbourHotSpot(run->items, 2, -1, 0, cy);
}

// A typed key: Esc leaves (not the main menu), Enter chooses, Tab and the
// arrows move the highlight.
static void ifacemenu_TypedKey(MenuRun* run, uint32_t key)
{
    // Keeps a resting pointer from taking the highlight back on the next pass.
    IFace_state.keyboardMode = 1;
    const uint32_t scan = key & 0x7F;
    const bool shift = (key & KBD_MOD_SHIFT) != 0;
    if (scan == IFACEMENU_KEY_ESC) {
        // In the main menu Esc gives no result but has still switched to keyboard mode.
        if (!IFace_state.mainMenu)
            run->result = -1;
    } else if (scan == IFACEMENU_KEY_ENTER) {
        // Enter with nothing highlighted leaves the menu like Esc, in the main menu too.
        run->result = run->highlighted >= 0 ? run->highlighted : -1;
    } else if (scan == IFACEMENU_KEY_TAB) {
        run->candidate = ifacemenu_NextSelectable(run->items, run->count, run->highlighted, shift ? -1 : 1);
    } else if (scan == IFACEMENU_KEY_UP || scan == IFACEMENU_KEY_DOWN || scan == IFACEMENU_KEY_LEFT ||
               scan == IFACEMENU_KEY_RIGHT) {
        run->candidate = ifacemenu_ArrowTarget(run, scan);
    }
}

// A pass without a key: the highlight pulses, the menu is drawn (fading in
// the first time), and the pointer highlights or chooses.
static void ifacemenu_PointerPass(MenuRun* run)
{
    const uint32_t now = ifacemenu_Now();
    if (!run->first) {
        if (run->highlighted >= 0) {
            // The percentage rises to 100 over 500 clock units, then swings between 100 and 80: e
            // = 120 gives k = 0 and 100, e = 130 gives 90, e = 140 gives k = 20 and 80, e = 150
            // gives 90.
            int32_t e = int32_t((now - run->highlightTime) / 5);
            int32_t percent = e;
            if (e > 100) {
                int32_t k = e % 40;
                percent = k < 20 ? 100 - k : k + 60;
            }
            ifacemenu_Pulse(run, percent);
        }
        ifacemenu_Draw(run, run->highlighted);
        // By now fadeLength holds the end time, not a duration. The signed difference keeps the
        // test right when the clock wraps; a fade whose end has passed is dropped.
        if (IFace_state.fadeLength != 0 && int32_t(IFace_state.fadeLength - now) > 0) {
            Display_SetBrightness(0);
            Display_SetPaletteRange(&run->palette, 0, 256);
            Display_FadeIn(IFace_state.fadeLength - IFace_state.fadeStart);
        }
        // Clearing it makes the fade run once and lets ifacemenu_ShowPass start drawing the
        // pointer.
        IFace_state.fadeLength = 0;
    }
    iface_ReadMouse(&run->mx, &run->my, &run->buttons);
    // Tests the highlight of the previous pass, so a click chooses the item that was already shown
    // as highlighted.
    if ((run->buttons & 1) && !IFace_state.keyboardMode && run->highlighted >= 0) {
        run->result = run->highlighted;
        return;
    }
    // A button or a move of more than 5 pixels on one axis ends keyboard mode: from x = 100, 105
    // keeps it and 106 ends it. The reference point is not updated meanwhile, so slow movement
    // adds up.
    if (IFace_state.keyboardMode &&
        ((run->buttons & 7) || abs(run->mx - run->lastX) > 5 || abs(run->my - run->lastY) > 5))
        IFace_state.keyboardMode = 0;
    if (IFace_state.keyboardMode)
        return;
    run->lastX = run->mx;
    run->lastY = run->my;
    // Hot spots are in picture coordinates: on a 1280 pixel wide screen with a 640 pixel wide
    // picture, mx = 600 becomes 300. The size tests also prevent a division by zero.
    int32_t px = -1, py = -1;
    if (run->mx >= 0 && run->my >= 0 && run->mx < run->screenW && run->my < run->screenH && run->screenW > 0 &&
        run->screenH > 0) {
        px = run->mx * run->picture.bitmap.width / run->screenW;
        py = run->my * run->picture.bitmap.height / run->screenH;
    }
    // A pointer over no item clears the highlight. Edges are inclusive, and where items overlap
    // the first in the list wins.
    run->candidate = -1;
    for (int32_t i = 0; i < run->count; ++i) {
        const IFACE_HOTSPOT& item = run->items[i];
        if (item.bSelectable && px >= item.iLeft && px <= item.iRight && py >= item.iTop && py <= item.iBottom) {
            run->candidate = i;
            break;
        }
    }
}

// The highlight follows the candidate (with a click), the pointer is drawn
// and the frame shown (the first one out of a black palette).
static void ifacemenu_ShowPass(MenuRun* run)
{
    if (run->candidate != run->highlighted) {
        if (run->candidate >= 0) {
            // The item preselected on entry lights up without a click sound.
            if (!run->first)
                iface_PlayClickSound();
            // Restarts the pulse, so the new item begins from the normal text colour.
            run->highlightTime = ifacemenu_Now();
        } else {
            run->highlightTime = 0;
        }
        run->highlighted = run->candidate;
        // Written back to the menu, so running it again starts on the same item.
        run->menu->iSelected = run->candidate;
    }
    // A left button change switches to keyboard mode. If the button is still down, the next
    // pointer pass switches back; after a release the highlight stays until the pointer moves more
    // than 5 pixels.
    if ((run->buttons & 1) != (run->lastButtons & 1))
        IFace_state.keyboardMode = 1;
    run->lastButtons = run->buttons;

    // The pointer stays hidden while a fade is pending.
    if (IFace_state.fadeLength == 0) {
        Bitmap screen{};
        if (IFace_host.lockScreen(&screen) == 0) {
            iface_DrawCursor(&screen, &run->mx, &run->my, nullptr);
            IFace_host.unlockScreen(&screen);
        }
    }
    // The palette is black during the flip, so the first frame is not seen before its colours are
    // set.
    if (run->first) {
        Display_SetZeroPalette();
        IFace_host.pageFlip();
        Display_SetPaletteRange(&run->palette, 0, 256);
    } else {
        IFace_host.pageFlip();
    }
    run->first = false;
}

// The chosen item flashes, then the menu lets go of its keys, pointer and picture.
static void ifacemenu_Flash(MenuRun* run)
{
    // Leaving with Esc comes through here too, so the highlighted item also flashes then.
    iface_ReleaseClickSounds();
    ifacemenu_Pulse(run, 150);
    ifacemenu_Draw(run, run->highlighted);
    IFace_host.pageFlip();
    // The flash is timed on the platform clock, which runs while the game
    // clock is paused (a held clock moves while the flash waits).
    const uint32_t start = OsClock_GetTime();
    // Unsigned subtraction keeps the 100 unit wait right across a clock wrap.
    while (OsClock_GetTime() - start < 100)
        OsClock_Advance(1);
    ifacemenu_Draw(run, run->highlighted);
    IFace_host.pageFlip();
    if (run->keys)
        Kbd_DestroyContext(run->keys);
    run->keys = nullptr;
    iface_WaitMouseRelease();
    iface_ReleasePicture(&run->picture);
    IFace_host.resumeInput();
}

// Returns the index of the chosen hot spot, -1 when the menu is left or a quit is requested, or
// the result of pfnNoPicture when the picture cannot be held. menu->iSelected is the item
// highlighted at the start and follows the highlight.
int IFace_RunMenu(IFACE_MENU* menu)
{
    ModuleServices* phs = ifacemenu_Services();
    MenuRun run{};
    run.menu = menu;
    run.items = menu->pHotSpots;
    iface_AcquireClickSounds();
    Display_SetBrightness(255);
    // Starting in keyboard mode keeps the preselected item highlighted until the pointer is really
    // used.
    IFace_state.keyboardMode = 1;
    run.count = ifacemenu_Count(run.items);
    ifacemenu_MarkSelectable(run.items, run.count);
    IFace_host.pauseInput();
    ifacemenu_Prepare(&run);
    // On failure neither keys nor picture are held yet, so only the sounds and the input pause are
    // undone.
    if (iface_HoldPicture(menu->szPicture, &run.picture) != 0) {
        phs->errorPrint("IFACE: Unable to read Main Menu PCX!\n");
        iface_ReleaseClickSounds();
        IFace_host.resumeInput();
        return menu->pfnNoPicture ? menu->pfnNoPicture() : -1;
    }
    run.keys = iface_OpenKeys();
    iface_ReadMouse(&run.mx, &run.my, &run.buttons);
    run.lastX = run.mx;
    run.lastY = run.my;
    // A button already down on entry must not count as a change in the first pass.
    run.lastButtons = run.buttons;

    // A fadeStart of 1 requests a fade with its duration in fadeLength. Both become clock times:
    // at 5000 with duration 500, start is 5000 and end 5500.
    if (IFace_state.fadeStart == 1) {
        IFace_state.fadeStart = ifacemenu_Now();
        IFace_state.fadeLength = IFace_state.fadeStart + IFace_state.fadeLength;
    }
    IFace_host.blankBuffers(1, 1);
    Display_SetPaletteRange(&run.palette, 0, 256);

    // Differs from the highlighted -1 when an item is preselected, so the first ifacemenu_ShowPass
    // highlights it.
    run.candidate = menu->iSelected;
    run.highlighted = -1;
    run.highlightTime = 0;
    run.first = true;
    run.result = -2;
    run.screenW = 640;
    run.screenH = 480;
    IFace_host.getScreenSize(&run.screenW, &run.screenH);

    while (run.result == -2) {
        // A key takes the whole pass; the pointer is looked at only when no key is waiting.
        if (const uint32_t key = run.keys ? Kbd_GetTypedKeyEx(run.keys) : 0)
            ifacemenu_TypedKey(&run, key);
        else
            ifacemenu_PointerPass(&run);
        if (run.result != -2)
            break;
        ifacemenu_ShowPass(&run);
        IFace_host.updateSounds(ifacemenu_Now());
        IFace_host.processMessages();
        if (IFace_host.quitRequested()) {
            ifacemenu_Finish(&run);
            iface_ReleaseClickSounds();
            return -1;
        }
    }
    ifacemenu_Flash(&run);
    return run.result;
}

// ---------------------------------------------------------------- trees

int iface_RunMenuTree(IFACE_MENU_NODE* root)
{
    // Holds the nodes stepped through on the way forward, so that -1 returns to the one actually
    // visited before.
    IFACE_MENU_NODE* stack[IFACE_TREE_DEPTH];
    int32_t depth = 0;
    IFACE_MENU_NODE* node = root;
    int32_t last = 0;   // the first handler counts as reached by a forward move
    while (node && node != IFACE_TREE_END) {
        // A node without a handler stops the walk as if it had returned -3.
        int32_t r = node->pfnHandler ? node->pfnHandler() : -3;
        if (IFace_host.quitRequested() || r == -3)
            return 0;
        // -2 passes through a node in the direction of travel. Reached forwards it acts as 0 and
        // takes next[0]; reached by a step back, last is still -1 and the walk goes back once
        // more.
        if (r == -2)
            last = last > 0 ? 0 : last == 0 ? 0 : last;
        else
            last = r;
        // Also keeps last inside the next array, which is indexed below.
        if (last < -1 || last >= node->count || last >= IFACE_MENU_NEXT)
            return 0;   // a result the node has no way for
        if (last == -1) {
            if (depth == 0)
                return 0;
            node = stack[--depth];
            continue;
        }
        IFACE_MENU_NODE* next = node->next[last];
        if (next == IFACE_TREE_END)
            return 1;
        if (depth >= IFACE_TREE_DEPTH)
            return 0;
        stack[depth++] = node;
        node = next;
    }
    return 0;
}
