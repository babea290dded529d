// The weapon, ammunition and item panels: the weapon sprite, the row of shot
// icons, the three ammunition digits, the current item's picture and the fuel
// and armour gauges, each following the player's equipment with slides.
#include <cstring>

#include "core/Res.h"
#include "ui/ScreenPrivate.h"

namespace {

// Speeds are in 1/65536 of the full slide per millisecond, negative for out: 65536 / 500 = 131 and
// 65536 / 150 = 436.
constexpr int32_t screen_SlowOut = -131;   // 500 ms over 1.0
constexpr int32_t screen_FastOut = -436;   // 150 ms over 1.0

// Slides a panel in over ms (its whole range), unless it is shown.
void screen_SlideIn(ScreenPanel* panel, int32_t ms)
{
    if (!panel || screen_IsShown(panel))
        return;
    // The speed comes from the whole range, so a panel already half in arrives in half the time.
    screen_SlidePanel(panel, int32_t((int64_t(panel->maximum) - panel->minimum) / ms));
}

// Starts a slide out at a speed, unless the panel is hidden.
void screen_SlideOut(ScreenPanel* panel, int32_t speed)
{
    if (!panel || screen_IsHidden(panel))
        return;
    screen_SlidePanel(panel, speed);
}

void screen_ShowAt(ScreenPanel* panel, bool now, bool show)
{
    if (!panel)
        return;
    if (now) {
        if (show)
            screen_ShowPanel(panel, 0);
        else
            screen_HidePanel(panel, 0);
    } else if (show) {
        if (!screen_IsShown(panel))
            screen_SlideIn(panel, 150);
    } else {
        screen_SlideOut(panel, screen_FastOut);
    }
}

void screen_UpdateShotIcons(StatusBar* bar, const ScreenWeapon* weapon, bool rebuilt, bool moving)
{
    ScreenPanel* row = bar->shotRow;
    if (!row || !weapon || !bar->weapon)
        return;
    const int32_t per = bar->shotsPerIcon > 0 ? bar->shotsPerIcon : 1;
    // k is the index of the last visible icon, with a started icon counted as whole: 25 shots at
    // 10 per icon give 2 (icons 0 to 2), 0 shots give -1.
    const int32_t k = (weapon->loaded + per - 1) / per - 1;
    // While the weapon slides, shown keeps its old value, so the change is caught by a later call.
    if (k == row->shown || moving)
        return;
    row->shown = k;
    for (int i = 0; i < SCREEN_SHOT_ICONS; ++i) {
        ScreenPanel* icon = bar->shotIcons[i];
        if (!icon)
            continue;
        screen_SetChor(icon, i < k ? 12 : 11);
        screen_ShowAt(icon, rebuilt, i <= k);
    }
}

// digits[0] is the last digit. The leading digit uses its own value as chor and those behind it
// value + 10, so 205 sets 15, 10 and 2. A count of 0, below 0 or above 999 leaves the digits
// hidden.
void screen_SetDigits(StatusBar* bar, int32_t count)
{
    for (ScreenPanel* d : bar->digits)
        screen_HidePanel(d, 0);
    int32_t chors[SCREEN_DIGITS] = {-1, -1, -1};
    if (count >= 1 && count <= 9) {
        chors[0] = count;
    } else if (count >= 10 && count <= 99) {
        chors[0] = count % 10 + 10;
        chors[1] = count / 10;
    } else if (count >= 100 && count <= 999) {
        chors[0] = count % 10 + 10;
        chors[1] = (count / 10) % 10 + 10;
        chors[2] = count / 100;
    }
    for (int i = 0; i < SCREEN_DIGITS; ++i)
        if (chors[i] >= 0 && bar->digits[i]) {
            screen_SetChor(bar->digits[i], chors[i]);
            screen_ShowPanel(bar->digits[i], 0);
        }
}

// Shows the count of ammunition carried, apart from the loaded shots of screen_UpdateShotIcons. A
// new number is not swapped in view: the group slides out, and a later call that finds it hidden
// sets the digits and slides it in.
void screen_UpdateDigits(StatusBar* bar, void* player, const ScreenWeapon* weapon, bool rebuilt, bool moving)
{
    ScreenPanel* group = bar->digitGroup;
    if (!group || !weapon || !bar->weapon)
        return;
    int32_t count = 0;
    // Cheat bit 8 shows 999 without looking for the item. Otherwise a missing hook, item or record
    // leaves 0.
    const uint32_t cheats = ScreenShell_hooks.cheatFlags ? ScreenShell_hooks.cheatFlags() : 0;
    if (cheats & 8) {
        count = 999;
    } else if (weapon->ammo && weapon->ammo[0] && ScreenGame_hooks.findItem) {
        const int32_t slot = ScreenGame_hooks.findItem(player, weapon->ammo);
        ScreenItem ammo{};
        if (slot > 0 && ScreenGame_hooks.readItem && ScreenGame_hooks.readItem(player, slot, &ammo) == 0)
            count = ammo.count;
    }
    const int reloading = ScreenGame_hooks.reloading ? ScreenGame_hooks.reloading() : 0;
    if (count == group->shown || moving || reloading)
        return;
    // group->shown is stored past this return, so the difference persists and brings the calls
    // back here until the group is hidden.
    if (!screen_IsHidden(group) && !rebuilt) {
        if (screen_IsShown(group))
            screen_SlidePanel(group, screen_FastOut);
        return;
    }
    group->shown = count;
    screen_SetDigits(bar, count);
    screen_ShowAt(group, rebuilt, true);
}

// The item, fuel and armour groups share one builder.
void screen_BuildIconGroup(StatusBar* bar, intptr_t costume, int32_t designX, ScreenPanel** group, ScreenPanel** icon)
{
    *group = screen_CreatePanel(bar->overlayRoot, 0, 0, 1, 0);
    if (!*group) {
        *icon = nullptr;
        return;
    }
    screen_HidePanel(*group, 0);
    const intptr_t use = costume ? Res_AddRef(ResType("WAXF"), costume) : 0;
    *icon = screen_CreatePanel(*group, use, 1, 0, 0);
    if (!*icon)
        return;
    (*icon)->position = (*icon)->maximum;
    // The icon is placed at y = H, and the group around it spans the full height, its left edge
    // shifted by the first cel's own offset.
    const int32_t H = screen_OverlayHeight();
    CostumeFrame frame;
    int32_t ox = 0, oy = 0;
    if (screen_Frame((*icon)->instance, &frame) == 0)
        screen_CelOffsets(&frame, &ox, &oy);
    (*icon)->x = screen_Scale(designX, bar->screenScaleX);
    (*icon)->y = H;
    (*group)->x = (*icon)->x + screen_Scale(ox, bar->screenScaleX);
    (*group)->y = 0;
    (*group)->width = (*icon)->width + 1;
    (*group)->height = H;
}

void screen_FreeGroup(ScreenPanel** group, ScreenPanel** icon)
{
    screen_FreePanel(*group);   // the icon goes with it
    *group = nullptr;
    *icon = nullptr;
}

// A gauge's maximum: half height empty, full height at MAX_COUNT.
int32_t screen_GaugeMaximum(int32_t count, int32_t maxCount)
{
    if (maxCount <= 0)
        return SCREEN_ONE;
    // 50 of 100 gives 16384 + 32768 = 49152, three quarters of full; the 64-bit shift holds any
    // 32-bit count. The clamps keep m between 0 and 1.0 when count is far below 0 or above
    // maxCount.
    int64_t m = (int64_t(count) << 15) / maxCount + SCREEN_ONE / 2;
    if (m < 0)
        m = 0;
    if (m > SCREEN_ONE)
        m = SCREEN_ONE;
    return int32_t(m);
}

// Count 0 stands for an empty item, none at all, a false condition or a failed read. A group is
// built on the first count other than 0, slid out when it falls to 0 and freed by a later call
// that finds it hidden.
void screen_UpdateGauge(StatusBar* bar, void* player, const char* kind, bool condition, int32_t designX,
                        ScreenPanel** group, ScreenPanel** icon)
{
    int32_t count = 0, maxCount = 0;
    intptr_t costume = 0;
    bool handle = false;
    if (condition && ScreenGame_hooks.findItemOfClass) {
        const int32_t slot = ScreenGame_hooks.findItemOfClass(player, kind, 0);
        ScreenItem item{};
        if (slot > 0 && ScreenGame_hooks.readItem && ScreenGame_hooks.readItem(player, slot, &item) == 0) {
            count = item.count;
            maxCount = item.maxCount;
            costume = item.costume;
            handle = true;
        }
    }
    if (!*group && count != 0) {
        screen_BuildIconGroup(bar, costume, designX, group, icon);
        screen_SlideIn(*group, 500);
    } else if (*group && count == 0) {
        if (!screen_IsHidden(*group)) {
            if ((*group)->speed >= 0)
                screen_SlidePanel(*group, screen_SlowOut);
        } else {
            screen_FreeGroup(group, icon);
            return;
        }
    }
    ScreenPanel* g = *group;
    if (!g || g->shown == count)
        return;
    // Without an item read in this call the old maximum stays, so the gauge slides out from the
    // height it had.
    if (handle) {
        g->maximum = screen_GaugeMaximum(count, maxCount);
        // A falling count lowers the gauge at once; a rising one slides up to the new maximum
        // below.
        if (g->position > g->maximum)
            g->position = g->maximum;
    }
    if (g->position != g->maximum)
        screen_SlidePanel(g, int32_t((int64_t(g->maximum) - g->minimum) / 150));
    g->shown = count;
}

}  // namespace

void screen_FreeWeaponPanel(StatusBar* bar)
{
    if (bar->weaponCostume)
        Res_Free(bar->weaponCostume);
    bar->weaponCostume = 0;
    screen_FreePanel(bar->weapon);
    bar->weapon = nullptr;
    screen_FreePanel(bar->shotRow);
    bar->shotRow = nullptr;
    // The icons are children of shotRow and go with it; only the pointers are cleared here.
    for (ScreenPanel*& icon : bar->shotIcons)
        icon = nullptr;
    bar->scope = 0;
    bar->weaponFrameValid = 0;
    for (intptr_t& sound : bar->weaponSounds) {
        if (sound)
            Res_Free(sound);
        sound = 0;
    }
}

// Expects the handles in bar to be released already, as screen_UpdateWeaponPanel does with
// screen_FreeWeaponPanel, since they are overwritten.
void screen_BuildWeaponPanel(StatusBar* bar, void*, int32_t slot, const ScreenWeapon* weapon)
{
    if (!weapon || !weapon->sprite || !weapon->sprite[0])
        return;
    bar->weaponCostume = Res_Alloc(ResType("WAXF"), weapon->sprite);
    if (!bar->weaponCostume)
        return;
    // weaponCostume keeps one reference for the bar, and the weapon panel and each shot icon take
    // a further one.
    bar->weapon = screen_CreatePanel(nullptr, Res_AddRef(ResType("WAXF"), bar->weaponCostume), 0, 0, 0);
    if (!bar->weapon)
        return;
    // The slot is kept in shown, where screen_UpdateWeaponPanel compares it to notice another
    // weapon.
    bar->weapon->shown = slot;
    if (bar->weapon->instance && weapon->logic && weapon->logic[0])
        Wax_SetLogic(bar->weapon->instance, weapon->owner, weapon->logic);

    if (!weapon->noAmmo) {
        // Capacity 12 gives twelve icons of one shot, 13 gives one icon of ten and 30 gives three.
        bar->shotsPerIcon = weapon->capacity >= 13 ? 10 : 1;
        int32_t icons = weapon->capacity / bar->shotsPerIcon;
        if (icons > SCREEN_SHOT_ICONS)
            icons = SCREEN_SHOT_ICONS;
        // A weapon without a whole icon of shots gets no row at all.
        if (icons > 0) {
            bar->shotRow = screen_CreatePanel(bar->ammoGroup, 0, 0, 1, 0);
            if (bar->shotRow) {
                bar->shotRow->position = bar->shotRow->maximum;
                for (int32_t i = 0; i < icons; ++i) {
                    ScreenPanel* icon =
                        screen_CreatePanel(bar->shotRow, Res_AddRef(ResType("WAXF"), bar->weaponCostume), 11, 0, 0);
                    bar->shotIcons[i] = icon;
                    if (icon) {
                        icon->minimum = SCREEN_ONE / 2;
                        icon->position = icon->minimum;
                    }
                }
            }
        }
        if (bar->shotRow && bar->shotIcons[0]) {
            const int32_t H = screen_OverlayHeight();
            const int32_t base = screen_Scale(74, bar->screenScaleX);
            const int32_t w = bar->shotIcons[0]->width;
            // Icons overlap by a quarter of their width (0xC000 is 0.75), and more when the row
            // would pass 128 design units. At scale 1.0 with w 16 and 12 icons, 12 is cut to (128
            // - 16) / 11 = 10.
            int32_t step = int32_t((int64_t(w) * 0xC000) >> 16);
            if (icons > 1) {
                const int32_t most = (screen_Scale(128, bar->screenScaleX) - w) / (icons - 1);
                if (step > most)
                    step = most;
            } else {
                step = 0;
            }
            for (int32_t i = 0; i < icons; ++i)
                if (ScreenPanel* icon = bar->shotIcons[i]) {
                    // Icon 0 stands rightmost and the rest go left from it: in that example it is
                    // at 74 + (8 + 110) / 2 = 133, with icon 11 at 23.
                    icon->x = base + (w / 2 + (icons - 1) * step) / 2 - i * step;
                    icon->y = H;
                }
            ScreenPanel* last = bar->shotIcons[icons - 1] ? bar->shotIcons[icons - 1] : bar->shotIcons[0];
            bar->shotRow->x = last->x - w;
            bar->shotRow->y = 0;
            bar->shotRow->width = bar->shotIcons[0]->x - bar->shotRow->x + w + 1;
            bar->shotRow->height = H;
            bar->shotRow->shown = -1;
        }
    }
    for (int i = 0; i < SCREEN_WEAPON_SOUNDS; ++i)
        if (weapon->sounds[i] && weapon->sounds[i][0])
            bar->weaponSounds[i] = Res_Alloc(ResType("WAVD"), weapon->sounds[i]);
    bar->scope = 0;
}

// Swaps weapons in two stages: the old panel and the ammunition group slide out over 500 ms, and a
// call that finds the panel hidden frees it, builds the new one and slides both in. A call made
// during a slide neither restarts it nor rebuilds.
void screen_UpdateWeaponPanel(StatusBar* bar, void* player, int32_t slot, const ScreenWeapon* weapon, uint32_t)
{
    bool changed;
    if (weapon)
        changed = !(bar->weapon && !screen_IsHidden(bar->weapon) && bar->weapon->shown == slot);
    else
        changed = bar->weapon && screen_IsShown(bar->weapon);
    bool rebuilt = false;
    if (changed) {
        if (bar->weapon && !screen_IsHidden(bar->weapon)) {
            if (screen_IsShown(bar->weapon)) {
                screen_SlidePanel(bar->weapon, screen_SlowOut);
                if (!screen_IsHidden(bar->ammoGroup))
                    screen_SlidePanel(bar->ammoGroup, screen_SlowOut);
            }
        } else {
            screen_FreeWeaponPanel(bar);
            rebuilt = true;
            screen_BuildWeaponPanel(bar, player, slot, weapon);
            if (bar->weapon) {
                screen_SlideIn(bar->weapon, 500);
                screen_SlideIn(bar->ammoGroup, 500);
            }
        }
    }
    // A panel built in this call is already sliding in, yet its icons and digits are to be set at
    // once, so it does not count as moving.
    const bool moving = bar->weapon && !rebuilt && bar->weapon->speed != 0;
    screen_UpdateShotIcons(bar, weapon, rebuilt, moving);
    screen_UpdateDigits(bar, player, weapon, rebuilt, moving);
}

void screen_FreeItemPanel(StatusBar* bar)
{
    screen_FreeGroup(&bar->itemGroup, &bar->itemIcon);
}

// Runs the same two stages as the weapon panel, but knows the item by its costume rather than its
// slot.
void screen_UpdateItemPanels(StatusBar* bar, void* player, const ScreenItem* item, uint32_t)
{
    bool changed;
    if (item)
        changed = !(bar->itemGroup && !screen_IsHidden(bar->itemGroup) && bar->itemIcon &&
                    bar->itemIcon->costume == item->costume);
    else
        changed = bar->itemGroup && screen_IsShown(bar->itemGroup);
    if (changed) {
        if (bar->itemGroup && !screen_IsHidden(bar->itemGroup)) {
            if (screen_IsShown(bar->itemGroup))
                screen_SlidePanel(bar->itemGroup, screen_SlowOut);
        } else {
            screen_FreeItemPanel(bar);
            if (item && !item->noShow) {
                screen_BuildIconGroup(bar, item->costume, 435, &bar->itemGroup, &bar->itemIcon);
                screen_SlideIn(bar->itemGroup, 500);
            }
        }
    }
    ScreenPlayer p{};
    // The fuel gauge needs the lamp flag; when the flag goes, the false condition makes the count
    // 0 and the gauge slides away. The armour gauge depends on the item alone.
    const bool lamp = ScreenGame_hooks.readPlayer && ScreenGame_hooks.readPlayer(player, &p) == 0 &&
                      (p.flags & SCREEN_PF_LAMP);
    screen_UpdateGauge(bar, player, "FUEL", lamp, 400, &bar->fuelGroup, &bar->fuelIcon);
    screen_UpdateGauge(bar, player, "ARMR", true, 470, &bar->armourGroup, &bar->armourIcon);
}
