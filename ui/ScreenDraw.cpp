// Drawing of the status display into the locked back buffer: the border
// filler and texture tiler, the weapon sprite, the overlay and the status-bar
// art, the badges and the crosshair, and the inventory strip.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/Texture.h"
#include "core/Res.h"
#include "engine/Cel.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "ui/Map.h"
#include "ui/ScreenPrivate.h"
#include "ui/UiCostume.h"
#include "world/Actor.h"
#include "world/Sector.h"

namespace {

// Paints the status display into the back buffer, with the border texture as the filler around the
// 3D view. Screen_DrawCrosshair works from back to front: weapon sprite, overlay, status-bar art,
// badges, crosshair; Screen_DrawInventory adds the item strip and also runs its timer. Things that
// may vanish keep a clear count, set to 2 while they are drawn and counted down as
// Screen_DrawBorder repaints their area. Painted areas are mostly reported through screen_Dirty.
// The strip's layout and the lazily loaded costumes last until the level closes, when the two free
// functions here release them.
bool screen_PowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

void screen_FillRow(uint8_t* row, int32_t width, uint8_t colour)
{
    std::memset(row, colour, size_t(width));
}

// A frame of an instance drawn at a design position scaled by the screen
// scales, through the view's first colour map.
void screen_DrawBadge(WaxInstance* instance, int32_t designX, int32_t designY, Bitmap* bitmap, const ClipRect* clip,
                      const uint8_t* remap)
{
    CostumeFrame frame;
    if (!instance || screen_Frame(instance, &frame) != 0)
        return;
    const StatusBar& bar = screen_state.bar;
    int32_t w, h;
    screen_CelSize(&frame, &w, &h);
    // Position and size both follow the screen scales: on a 320 x 240 display the design point
    // 590, 80 becomes 295, 40 and the cel is drawn at half size.
    const ClipRect r{screen_Scale(designX, bar.screenScaleX), screen_Scale(designY, bar.screenScaleY),
                     screen_Scale(w, bar.screenScaleX), screen_Scale(h, bar.screenScaleY)};
    if (r.width > 0 && r.height > 0)
        Cel_Draw(&frame, 0, bitmap, clip, &r, remap, nullptr, 0);
}

void screen_LayoutInventory(InventoryStrip* strip, intptr_t costume, int32_t, int32_t)
{
    // The timer of the strip survives its layout.
    const uint32_t lastChange = strip->lastChange;
    const int32_t wasShown = strip->wasShown;
    // Wipes the slot and font handles without releasing them, so the slots must have been freed
    // and the font must not be held when this runs. Screen_DrawInventory frees the slots first and
    // lays out only while laidOut is 0.
    std::memset(strip, 0, sizeof *strip);
    strip->lastChange = lastChange;
    strip->wasShown = wasShown;
    // Set before anything can fail, so a failed layout is not tried again until screen_FreeStrip
    // clears it.
    strip->laidOut = 1;
    strip->shownCursor = strip->shownCount = -1;
    // A throwaway instance used only to measure the three chors. The rectangles found from this
    // one costume then serve every item shown until the strip is freed.
    WaxInstance* temp = costume ? Wax_CreateInstance(costume) : nullptr;
    if (!temp) {
        screen_Services()->errorPrint("Screen: no instance of the inventory costume (tempInst)\n");
        return;
    }
    const StatusBar& bar = screen_state.bar;
    const int32_t ax = screen_Scale(435, bar.screenScaleX);
    // 30 design pixels above the top of the overlay: with the overlay at row 408 on a 480 line
    // screen this is row 378.
    const int32_t ay = bar.overlayRect.y + screen_Scale(-30, bar.screenScaleY);
    bool any = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int32_t chors[3] = {4, 3, 2};
    for (int s = 0; s < 3; ++s) {
        Wax_SetChor(temp, uint32_t(chors[s]));
        CostumeFrame frame;
        if (screen_Frame(temp, &frame) != 0)
            continue;
        int32_t w, h, ox, oy;
        screen_CelSize(&frame, &w, &h);
        screen_CelOffsets(&frame, &ox, &oy);
        // All three slots share one anchor; it is the insertion offsets of the cels that set them
        // apart on screen. The bounding box below therefore adds the offsets, while the slot
        // rectangle does not.
        strip->slotRects[s] = ClipRect{ax, ay, screen_Scale(w, bar.screenScaleX), screen_Scale(h, bar.screenScaleY)};
        const int32_t ex = ax + screen_Scale(ox, bar.screenScaleX), ey = ay + screen_Scale(oy, bar.screenScaleY);
        const int32_t ex1 = ex + strip->slotRects[s].width, ey1 = ey + strip->slotRects[s].height;
        // The first readable frame starts the box, so it is not stretched to the screen's corner
        // at 0, 0.
        if (!any) {
            x0 = ex, y0 = ey, x1 = ex1, y1 = ey1;
            any = true;
        } else {
            x0 = std::min(x0, ex), y0 = std::min(y0, ey), x1 = std::max(x1, ex1), y1 = std::max(y1, ey1);
        }
    }
    // Two pixels of margin on each side: edges 10 and 50 give x 8 and width 44. With no readable
    // frame the rectangle stays empty.
    if (any)
        strip->rect = ClipRect{x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4};
    Wax_FreeInstance(temp);
    strip->countFont = Res_Alloc(TEXT_TYPE_NFNT, screen_state.screenWidth < 512 ? "infosm.bmf" : "info.bmf");
}

// Nulls each slot after freeing it, so a repeated call is harmless.
void screen_FreeSlots(InventoryStrip* strip)
{
    for (WaxInstance*& slot : strip->slots) {
        if (slot)
            Wax_FreeInstance(slot);
        slot = nullptr;
    }
}

// Makes an instance the caller owns and later frees with the slots. A slot number of 0 or less,
// which is what a failed search for a neighbour gives, yields null, as does an item without a
// costume.
WaxInstance* screen_SlotInstance(void* player, int32_t slot, int32_t chor)
{
    ScreenItem item{};
    if (slot <= 0 || !ScreenGame_hooks.readItem || ScreenGame_hooks.readItem(player, slot, &item) != 0 ||
        !item.costume)
        return nullptr;
    WaxInstance* instance = Wax_CreateInstance(item.costume);
    if (instance)
        Wax_SetChor(instance, uint32_t(chor));
    return instance;
}

}  // namespace

void screen_FreeLazyCostumes(void)
{
    UiCostume_Free(&screen_state.rankCostume, &screen_state.rankInstance);
    UiCostume_Free(&screen_state.crossCostume, &screen_state.crossInstance);
}

void screen_FreeStrip(void)
{
    InventoryStrip* strip = &screen_state.strip;
    screen_FreeSlots(strip);
    if (strip->countFont)
        Res_Free(strip->countFont);
    strip->countFont = 0;
    // Makes the next strip measure itself again, with the scales and font size of the screen then
    // in use.
    strip->laidOut = 0;
}

void Screen_SetBorderTexture(intptr_t texture)
{
    // The module holds the texture handed to it and releases the old one on a change. Setting the
    // same handle again must not free it, as it stays in use; setting 0 just releases the old one.
    if (screen_state.borderTexture && screen_state.borderTexture != texture)
        Res_Free(screen_state.borderTexture);
    screen_state.borderTexture = texture;
}

void screen_TileTexture(Bitmap* bitmap, const ClipRect* rect, intptr_t texture)
{
    if (!bitmap || !bitmap->bits || !rect)
        return;
    // The rectangle held inside the bitmap.
    const int32_t x0 = std::max(rect->x, 0), y0 = std::max(rect->y, 0);
    // The sum is taken in 64 bits so that a far-off rectangle cannot overflow before it is cut to
    // the bitmap.
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(rect->x) + rect->width, bitmap->width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(rect->y) + rect->height, bitmap->height));
    if (x1 <= x0 || y1 <= y0)
        return;
    const TextureInfo* info = nullptr;
    const uint8_t* texels = nullptr;
    MHANDLE h = reinterpret_cast<MHANDLE>(texture);
    // A texture that is absent or fails the tests below leaves texels null, and the rectangle is
    // filled with colour 0 instead. The power-of-two sizes are needed for the masks that wrap the
    // pattern, and the size test keeps reads inside the pixel block.
    if (h && MEMREF(h)) {
        info = static_cast<const TextureInfo*>(MEMREF(h));
        // Both sizes powers of two, the height above 4, and the pixels there.
        if (!screen_PowerOfTwo(info->width) || !screen_PowerOfTwo(info->height) || info->height <= 4 ||
            info->bytesPerPixel != 1 || !info->hPixels || int64_t(info->width) * info->height > info->size)
            info = nullptr;
        else
            texels = static_cast<const uint8_t*>(MEMREF(info->hPixels));
    }
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = bitmap->bits + size_t(y) * size_t(bitmap->width) + size_t(x0);
        if (!texels) {
            screen_FillRow(row, x1 - x0, 0);
            continue;
        }
        // Counted from the rectangle's own edge, not the clipped one, so cutting at the bitmap's
        // border does not shift the pattern.
        const int32_t r = y - rect->y;
        // Texels are stored column by column, and a screen row runs along one column, so the
        // pattern lies on its side. With a 64 x 128 texture, row 70 takes column 70 & 63 = 6,
        // starting at texel 768, and x offset 130 reads entry 130 & 127 = 2.
        const uint8_t* column = texels + (size_t(r & (info->width - 1)) * size_t(info->height));
        const int32_t mask = info->height - 1;
        for (int32_t x = x0; x < x1; ++x)
            row[x - x0] = column[(x - rect->x) & mask];
    }
}

// Fills the part of area outside the view with up to four bands: above, below, left and right. For
// an area of 640 x 440 at 0, 0 and a view of 560 x 400 at 40, 20, these are rows 0 to 19, rows 420
// to 439, and two strips 40 wide and 400 high. A null view counts as empty, and the full-screen
// map suppresses the border.
void Screen_DrawBorder(Bitmap* bitmap, const ClipRect* area, const ClipRect* view)
{
    if (!area || (screen_GameFlags() & SCREEN_GF_FULLMAP))
        return;
    const ClipRect v = view ? *view : ClipRect{0, 0, 0, 0};
    int32_t h = area->height;
    const StatusBar& bar = screen_state.bar;
    // The border stops where the status-bar art begins: a root at 480 with height 41 leaves rows
    // up to 439. If the area starts below that, h turns negative and the bands come out empty.
    if (screen_state.barBuilt && bar.root && screen_IsShown(bar.root))
        h = std::min(h, bar.root->y - bar.root->height + 1 - area->y);
    auto band = [&](ClipRect r) {
        if (r.width <= 0 || r.height <= 0)
            return;
        screen_TileTexture(bitmap, &r, screen_state.borderTexture);
        screen_Dirty(&r);
    };
    if (area->y < v.y)
        band({area->x, area->y, area->width, std::min(v.y - area->y, h)});
    if (v.y + v.height < area->y + h) {
        const int32_t y0 = std::max(area->y, v.y + v.height);
        band({area->x, y0, area->width, h - y0 + area->y});
    }
    // The side bands cover only the rows shared by the view and the area, so they do not overlap
    // the bands above and below.
    const int32_t y0 = std::max(area->y, v.y);
    const int32_t height = std::min(v.y + v.height - y0, area->y + h - y0);
    if (area->x < v.x && height > 0)
        band({area->x, y0, std::min(v.x - area->x, area->width), height});
    if (v.x + v.width < area->x + area->width && height > 0) {
        const int32_t x0 = std::max(area->x, v.x + v.width);
        band({x0, y0, area->width - x0 + area->x, height});
    }
}

void Screen_DrawMap(View* view, Level* level, Bitmap* bitmap, const ClipRect*, const ClipRect* rect)
{
    if (!view || !view->cameraActor)
        return;
    // Mode 0 means the map is off.
    if (Map_GetMode() != 0)
        Map_Draw(view, level, bitmap, rect);
}

void Screen_DrawCrosshair(View* view, Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox)
{
    if (!screen_state.barBuilt || !bitmap || !screen || !viewBox)
        return;
    StatusBar* bar = &screen_state.bar;
    const uint8_t* effect = view ? view->effectTable : nullptr;
    const uint8_t* colourMap1 = view ? view->colourMap : nullptr;
    void* player = screen_ViewPlayer(view);
    ScreenPlayer p{};
    const bool hasPlayer = player && ScreenGame_hooks.readPlayer && ScreenGame_hooks.readPlayer(player, &p) == 0;

    // The weapon sprite, placed for this frame by Screen_Draw.
    if (bar->weapon && bar->weapon->redraw == 1 && bar->weaponFrameValid) {
        // The fixed light level applies when fixed light is on or the player's sector is unknown;
        // otherwise the weapon is shaded by the light of the sector the player stands in.
        int32_t light = Render_GetFixedLightLevel();
        const Sector* sector = hasPlayer && p.actor ? p.actor->pSector : nullptr;
        if (!Render_GetFixedLight() && sector)
            light = int32_t(std::nearbyint(float(sector->light) + 0.5f));
        const uint8_t* remap =
            view ? Render_GetShadeForLight(view, view->colourMap, view->falloff, 0.0f, light) : nullptr;
        uint32_t tint = 0;
        // A cloaked player's weapon gets tint 1 in sectors with light 25 or more and tint 2 in
        // darker ones.
        if (sector && p.cloak)
            tint = sector->light >= 25 ? 1 : 2;
        const ClipRect r{bar->weapon->x, bar->weapon->y, bar->weapon->width, bar->weapon->height};
        if (r.width > 0 && r.height > 0)
            Cel_Draw(&bar->weaponFrame, 0, bitmap, viewBox, &r, remap, effect, tint);
    }

    // The overlay layer.
    ScreenPanel* root = bar->root;
    const bool rootHidden = !root || screen_IsHidden(root);
    int drawn = 0;
    // This only updates the off-screen bitmap; the copy to the frame is decided separately below.
    if (!rootHidden && bar->overlay.bits)
        drawn = screen_DrawPanel(&bar->overlay, &bar->overlayClip, effect, bar->overlayRoot);
    // The copy is needed when the bitmap changed, when the border is being redrawn, or when the
    // overlay reaches into the 3D view, which has just been painted over it.
    if (bar->overlay.bits &&
        (drawn || screen_BorderRedraw() != 0 || bar->overlayRect.y <= viewBox->y + viewBox->height)) {
        ClipRect r = bar->overlayRect;
        // Colour 0 of the overlay is transparent, so old pixels would show through it unless the
        // border behind is laid down first.
        if (drawn)
            Screen_DrawBorder(bitmap, &r, viewBox);
        if (!rootHidden) {
            // Lets the overlay sink as the bar slides out: no shift at position 1.0, and at 0.5 a
            // shift of the whole art height, 41 * 0.5 * 2 = 41 rows, which puts the overlay where
            // the art was.
            r.y += int32_t((int64_t(root->height) * (SCREEN_ONE - int64_t(root->position)) * 2) >> 16);
            Graph_BlitTransparent(bitmap, screen, r.x, r.y, &bar->overlay, 0);
            screen_Dirty(&r);
        }
    }

    // The status-bar art, unless the score table stands in its place.
    const uint32_t flags = screen_GameFlags();
    const int type = screen_GameType();
    // In game types 4 to 6 the score table can take the bar's place; the list form of the scores
    // leaves the art alone.
    const bool barScores = type >= 4 && type <= 6 && (flags & SCREEN_GF_SCORES_BAR) && !(flags & SCREEN_GF_SCORES_LIST);
    if (root && screen_IsShown(root) && !barScores) {
        // Held at 2 on every frame the art is up, so redraws are still pending for the score area
        // once the art gives way.
        screen_state.scoreRedraw = 2;
        if (screen_DrawPanel(bitmap, screen, effect, root)) {
            const ClipRect art{0, root->y - root->height + 1, screen->width, root->height};
            screen_Dirty(&art);
            screen_Dirty(&bar->overlayRect);
        }
    }

    // The star badge and the area it leaves.
    const int32_t sx = bar->screenScaleX, sy = bar->screenScaleY;
    // Runs before the badge is drawn, otherwise the repainted border would cover it.
    if (screen_state.badgeClear > 0) {
        --screen_state.badgeClear;
        const ClipRect area{screen_Scale(545, sx), 0, screen_Scale(90, sx), screen_Scale(80, sy)};
        Screen_DrawBorder(bitmap, &area, viewBox);
    }
    if (hasPlayer && p.star && screen_state.starInstance) {
        CostumeFrame frame;
        if (screen_Frame(screen_state.starInstance, &frame) == 0) {
            screen_DrawBadge(screen_state.starInstance, 590, 80, bitmap, screen, colourMap1);
            // Renewed on each frame with the star, so after it goes the area is repainted twice,
            // once for each buffer of the flipping display.
            screen_state.badgeClear = 2;
        }
    }

    // The rank badge of a game of type 2 that is not pushed.
    if (type == 2 && !(flags & SCREEN_GF_PUSHED)) {
        const int32_t badge = ScreenShell_hooks.badgeRank ? ScreenShell_hooks.badgeRank() : 0;
        // Ranks 0 and 1 both use number 0, and higher ranks use one less than the rank: 2 gives 1,
        // 5 gives 4.
        UiCostume_Load("sheriff.nwx", badge < 2 ? 0 : badge - 1, &screen_state.rankCostume, &screen_state.rankInstance);
    }
    if (screen_state.rankInstance)
        screen_DrawBadge(screen_state.rankInstance, 50, 100, bitmap, screen, colourMap1);

    // The crosshair, for weapons that use ammunition while the scope is off.
    if (hasPlayer) {
        // Without hooks the crosshair counts as switched on and the scope as off.
        const int cross = ScreenGame_hooks.crosshair ? ScreenGame_hooks.crosshair() : 1;
        const int scope = ScreenGame_hooks.scopeOn ? ScreenGame_hooks.scopeOn() : 0;
        ScreenWeapon weapon{};
        // Weapon number 0 means none is held. An unreadable weapon, or one that needs no
        // ammunition, gets no crosshair.
        const bool ammoWeapon = p.currentWeapon != 0 && ScreenGame_hooks.readWeapon &&
                                ScreenGame_hooks.readWeapon(player, p.currentWeapon, &weapon) == 0 && !weapon.noAmmo;
        if (cross && !scope && ammoWeapon) {
            UiCostume_Load("croshair.nwx", 0, &screen_state.crossCostume, &screen_state.crossInstance);
            screen_DrawBadge(screen_state.crossInstance, 320, 240, bitmap, screen, colourMap1);
        }
    }
}

void Screen_DrawInventory(View* view, Bitmap* bitmap, const ClipRect* screen, const ClipRect* viewBox)
{
    void* player = screen_ViewPlayer(view);
    if (!player || !screen_state.barBuilt || !bitmap || !screen || !viewBox)
        return;
    ScreenPlayer p{};
    if (!ScreenGame_hooks.readPlayer || ScreenGame_hooks.readPlayer(player, &p) != 0)
        return;
    InventoryStrip* strip = &screen_state.strip;
    const uint8_t* effect = view ? view->effectTable : nullptr;
    const uint32_t now = screen_Now();
    int32_t cursor = p.itemCursor;
    const int32_t count = ScreenGame_hooks.countItems ? ScreenGame_hooks.countItems(player) : 0;
    // Compares with what the slots were last built for. While the strip is hidden both stored
    // values are -1, so the next showing counts as a change and builds the slots anew.
    const bool changed = cursor != strip->shownCursor || count != strip->shownCount;
    bool shown = p.stripShown != 0;
    // Keeps the local flag and the player's own in step, since the rest of this call reads only
    // the local one.
    auto setShown = [&](bool on) {
        shown = on;
        if (ScreenGame_hooks.setStripShown)
            ScreenGame_hooks.setStripShown(player, on ? 1 : 0);
    };
    // The timer restarts on a change and when the strip comes up; after more than 5000 ms without
    // either, the strip hides itself. The unsigned difference stays right when the clock wraps.
    if (changed || (!strip->wasShown && shown))
        strip->lastChange = now;
    else if (now - strip->lastChange > 5000)
        setShown(false);
    strip->wasShown = shown ? 1 : 0;
    // Instances are dropped as soon as they are stale, which also meets the layout's need for
    // empty slots.
    if (!shown || changed) {
        screen_FreeSlots(strip);
        strip->shownCursor = strip->shownCount = -1;
    }
    if (shown && changed) {
        ScreenItem item{};
        const bool usable = cursor > 0 && ScreenGame_hooks.readItem &&
                            ScreenGame_hooks.readItem(player, cursor, &item) == 0 && !item.noShow;
        bool build = true;
        if (!usable) {
            // The search for a neighbour starts inside 1 to 25: a cursor of 0 starts from 1, one
            // of 30 from 25. It looks forward first and backward only if that finds nothing.
            const int32_t from = cursor < 1 ? 1 : cursor > 25 ? 25 : cursor;
            int32_t other = ScreenGame_hooks.nextItemSlot ? ScreenGame_hooks.nextItemSlot(player, from) : -1;
            if (other <= 0 && ScreenGame_hooks.prevItemSlot)
                other = ScreenGame_hooks.prevItemSlot(player, from);
            // With no item to show in either direction the strip is closed instead of drawn empty.
            if (other <= 0) {
                setShown(false);
                build = false;
            } else {
                // The player's cursor is moved along with the strip, so the next frame finds them
                // equal and does not rebuild.
                cursor = other;
                if (ScreenGame_hooks.setItemCursor)
                    ScreenGame_hooks.setItemCursor(player, cursor);
                // Read again for the new slot, because the layout below takes its costume from
                // item.
                if (!ScreenGame_hooks.readItem || ScreenGame_hooks.readItem(player, cursor, &item) != 0)
                    build = false;
            }
        }
        if (build) {
            const int32_t prev = ScreenGame_hooks.prevItemSlot ? ScreenGame_hooks.prevItemSlot(player, cursor) : -1;
            const int32_t next = ScreenGame_hooks.nextItemSlot ? ScreenGame_hooks.nextItemSlot(player, cursor) : -1;
            // Must come before the slots are filled, because the layout zeroes the whole strip
            // record.
            if (!strip->laidOut)
                screen_LayoutInventory(strip, item.costume, screen->width, screen->height);
            // A slot whose instance cannot be made stays empty.
            strip->slots[2] = screen_SlotInstance(player, cursor, 2);
            strip->slots[1] = screen_SlotInstance(player, prev, 3);
            strip->slots[0] = screen_SlotInstance(player, next, 4);
            // Recorded only after a build; if the item could not be read the values stay -1 and
            // the next frame tries again.
            strip->shownCursor = cursor;
            strip->shownCount = count;
        }
    }
    // Restores the border under the strip before the strip itself is drawn. After hiding, the
    // count left over gives two more frames of clearing.
    if (strip->clear != 0) {
        Screen_DrawBorder(bitmap, &strip->rect, viewBox);
        screen_Dirty(&strip->rect);
        --strip->clear;
    }
    if (shown) {
        strip->clear = 2;
        for (int s = 0; s < 3; ++s) {
            CostumeFrame frame;
            if (strip->slots[s] && screen_Frame(strip->slots[s], &frame) == 0)
                Cel_Draw(&frame, 0, bitmap, screen, &strip->slotRects[s], nullptr, effect, 0);
        }
        screen_Dirty(&strip->rect);
        ScreenItem item{};
        // The count is printed only for more than one of the item, for example "(x3)". The item is
        // read again because on most frames nothing was rebuilt and item data was not fetched.
        if (strip->countFont && cursor > 0 && ScreenGame_hooks.readItem &&
            ScreenGame_hooks.readItem(player, cursor, &item) == 0 && item.count > 1) {
            ClipRect clip = *screen;
            TextContext& t = strip->countText;
            Text_InitContext(&t, bitmap, &clip);
            t.font = reinterpret_cast<MHANDLE>(strip->countFont);
            t.x = strip->rect.x + strip->rect.width / 2;
            t.y = strip->rect.y + strip->rect.height - 4;
            t.foreground = 0;
            t.background = 255;
            t.flags = 1 | 8;
            Text_Printf(&t, "(x%d)", item.count);
            // The context lives on in the strip, but clip is a local and the bitmap belongs to the
            // caller, so neither pointer may stay behind after this frame.
            t.clip = nullptr;
            t.target = nullptr;
        }
    }
}
