// The status bar's frame logic: hearts, the gauge bars, the weapon and item
// panels, the panel slides, and the weapon sprite's placement with its kick,
// sway and scope window.
#include <cmath>
#include <initializer_list>

#include "core/Task.h"
#include "engine/View.h"
#include "ui/ScreenPrivate.h"

namespace {

// The last heart's sounds play on this machine only, with no actor.
void screen_PlaySound(DigiSound* sound)
{
    if (sound && ScreenGame_hooks.playSoundAtActor)
        ScreenGame_hooks.playSoundAtActor(sound, nullptr, 64, 127, SCREEN_SOUND_LOCAL);
}

// Index n is the last heart in use: hearts below it take chor 1, heart n takes chor 0, and those
// past it slide away. The hearts are set again just when n differs from group->shown, while the
// swap with the no-health heart is checked on every call.
void screen_UpdateHearts(StatusBar* bar, float health)
{
    // A whole health steps back by one, so 7.0 and 6.4 both give n = 6: hearts 0 to 5 in chor 1,
    // heart 6 in chor 0, the rest hidden. A health of 10.0 gives 9.
    int32_t n = int32_t(std::nearbyint(health));
    if (float(n) == health)
        n -= 1;
    ScreenPanel* group = bar->heartGroup;
    if (group && n != group->shown) {
        group->shown = n;
        for (int i = 0; i < SCREEN_HEARTS; ++i) {
            ScreenPanel* heart = bar->hearts[i];
            if (!heart)
                continue;
            if (i < n && i != 9) {
                screen_SetChor(heart, 1);
                screen_ShowPanel(heart, 150);
            } else if (i == n || (i == 9 && n > 9)) {
                screen_SetChor(heart, 0);
                screen_ShowPanel(heart, 150);
            } else {
                screen_SetChor(heart, 0);
                screen_HidePanel(heart, 150);
            }
        }
    }
    if (!(health > 0.0f)) {
        // screen_ShowPanel moves the heart off its minimum at once, so this test holds for one
        // frame and the sound plays once per arrival at zero. Later frames take the other branch.
        if (screen_IsHidden(bar->noHealthHeart)) {
            screen_ShowPanel(bar->noHealthHeart, 150);
            screen_HidePanel(group, 150);
            screen_PlaySound(bar->openSound);
        } else {
            screen_HidePanel(group, 150);
        }
    } else {
        // The way back starts when the no-health heart has fully arrived. If health returns during
        // its slide, the group is shown first and the heart leaves on a later frame.
        if (screen_IsShown(bar->noHealthHeart)) {
            screen_HidePanel(bar->noHealthHeart, 150);
            screen_ShowPanel(group, 150);
            screen_PlaySound(bar->closeSound);
        } else {
            screen_ShowPanel(group, 150);
        }
    }
}

// Shows the percentage while the timer is exactly 0, else 100 less the timer's share of its limit:
// a timer of 7.5 with a limit of 30 gives 75.
void screen_UpdateGauges(StatusBar* bar, const ScreenPlayer& p)
{
    if ((p.flags & SCREEN_PF_GAUGES_HELD) || !bar->gaugeFrame)
        return;
    const int32_t W = bar->gaugeRect.width;
    float value;
    ScreenPanel* active;
    if (std::fabs(p.timer) == 0.0f) {
        value = p.percentage;
        // Tested before the two calls below, since with 0 ms they move the bars at once and would
        // hide the switch.
        if (!screen_IsShown(bar->percentBar))
            screen_InvalidatePanel(bar->gaugeFrame);
        screen_HidePanel(bar->timerBar, 0);
        screen_ShowPanel(bar->percentBar, 0);
        active = bar->percentBar;
    } else {
        // A limit that is not positive (or not a number) reads as a full gauge.
        value = p.timerLimit > 0.0f ? 100.0f - (p.timer / p.timerLimit) * 100.0f : 100.0f;
        if (!(value >= 0.0f))
            value = value != value ? 100.0f : 0.0f;
        if (!screen_IsShown(bar->timerBar))
            screen_InvalidatePanel(bar->gaugeFrame);
        screen_ShowPanel(bar->timerBar, 0);
        screen_HidePanel(bar->percentBar, 0);
        active = bar->timerBar;
    }
    if (!(value == value))
        value = 0.0f;
    if (value > 100000.0f)
        value = 100000.0f;
    if (value < -100000.0f)
        value = -100000.0f;
    const int64_t rounded = int64_t(std::nearbyint(value));
    // A value of 0 still covers 15 percent of the width, and the value scales the other 85. With W
    // = 200 and a value of 75 this is 30 + 170 * 75 / 100 = 157.
    int32_t width = int32_t((int64_t(W) * 15) / 100 + ((int64_t(W) * 85) / 100 * rounded) / 100);
    if (active && width != active->clipWidth) {
        // At least 1, because screen_DrawPanel takes a clipWidth of 0 as no clip of its own and
        // would draw the whole bar.
        active->clipWidth = width < 2 ? 1 : width;
        screen_InvalidatePanel(bar->gaugeFrame);
    }
}

void screen_PlaceWeapon(StatusBar* bar, const ClipRect* screen, const ClipRect* viewBox, const ScreenWeapon* weapon)
{
    ScreenPanel* panel = bar->weapon;
    if (!panel || !panel->instance)
        return;
    // Cleared before the frame lookup, so a weapon without a frame is not drawn. The scope flag is
    // dropped here too and must be set again below in each frame that uses it.
    panel->redraw = 0;
    screen_SetGameFlags(0, SCREEN_GF_SCOPE);
    CostumeFrame frame;
    if (screen_Frame(panel->instance, &frame) != 0)
        return;
    bar->weaponFrame = frame;
    bar->weaponFrameValid = 1;
    const int scopeOn = ScreenGame_hooks.scopeOn ? ScreenGame_hooks.scopeOn() : 0;
    const int reloading = ScreenGame_hooks.reloading ? ScreenGame_hooks.reloading() : 0;
    bar->scope = screen_IsShown(panel) && scopeOn ? 1 : 0;
    if (bar->scope && weapon && !reloading)
        bar->kickX = bar->kickY = 0;
    int32_t x = screen->width / 2;
    const int32_t t = viewBox->width * 440 / 640;
    int32_t y = (screen->height - t) / 2 + t;
    if (!screen_IsShown(bar->root) && bar->root)
        y += bar->root->height + 1;
    if (!Wax_IsPaused(panel->instance)) {
        const int32_t w = bar->kickWeight;
        // Kick and sway are blended by weight: kickX 20, swayX 4 and weight 70 give (1400 + 120) /
        // 100 = 15 before scaling.
        x += screen_Scale((bar->kickX * w + bar->swayX * (100 - w)) / 100, bar->screenScaleX);
        y += screen_Scale((bar->kickY * w + bar->swayY * (100 - w)) / 100, bar->screenScaleY);
    }
    int32_t cw, ch;
    screen_CelSize(&frame, &cw, &ch);
    const int32_t width = cw * viewBox->width / 640;
    const int32_t height = ch * viewBox->width / 640;
    // Lowers the sprite by the part of its height not yet raised: nothing at SCREEN_ONE, the full
    // height at position 0.
    y += int32_t((int64_t(SCREEN_ONE - int64_t(panel->position)) * height) >> 16);
    panel->redraw = (screen_GameFlags() & SCREEN_GF_FULLMAP) ? 0 : 1;
    panel->x = x;
    panel->y = y;
    panel->width = width;
    panel->height = height;
    if (bar->scope && weapon && !reloading) {
        screen_SetGameFlags(SCREEN_GF_SCOPE, 0);
        if (ScreenShell_hooks.setScopePosition)
            ScreenShell_hooks.setScopePosition(x + screen_Scale(weapon->scopeX, bar->screenScaleX),
                                               y + weapon->scopeY * viewBox->width / 640);
    }
}

}  // namespace

void Screen_Draw(View* view, const ClipRect* screen, const ClipRect* viewBox)
{
    const uint32_t now = screen_Now();
    void* player = screen_ViewPlayer(view);
    if (!player || !screen_state.barBuilt || !screen || !viewBox)
        return;
    ScreenPlayer p{};
    if (!ScreenGame_hooks.readPlayer || ScreenGame_hooks.readPlayer(player, &p) != 0)
        return;
    StatusBar* bar = &screen_state.bar;
    ScreenWeapon weapon{};
    const bool hasWeapon = p.currentWeapon != 0 && ScreenGame_hooks.readWeapon &&
                           ScreenGame_hooks.readWeapon(player, p.currentWeapon, &weapon) == 0;
    ScreenItem item{};
    const bool hasItem = p.currentItem != 0 && ScreenGame_hooks.readItem &&
                         ScreenGame_hooks.readItem(player, p.currentItem, &item) == 0 && !item.noShow;

    screen_UpdateHearts(bar, p.health);
    screen_UpdateGauges(bar, p);
    screen_UpdateWeaponPanel(bar, player, p.currentWeapon, hasWeapon ? &weapon : nullptr, now);
    screen_UpdateItemPanels(bar, player, hasItem ? &item : nullptr, now);

    // The clock is read again because a panel created during the updates above takes its
    // lastUpdate from screen_Now. With the older value its elapsed time could come out negative.
    const uint32_t t = screen_Now();
    screen_UpdatePanel(bar->root, SCREEN_ONE, t);
    screen_UpdatePanel(bar->overlayRoot, SCREEN_ONE, t);
    if (bar->weapon)
        screen_UpdatePanel(bar->weapon, SCREEN_ONE, t);
    // Placement comes after the slides have moved, as it reads the weapon panel's new position.
    screen_PlaceWeapon(bar, screen, viewBox, hasWeapon ? &weapon : nullptr);
}

void Screen_KickWeapon(int32_t x, int32_t y)
{
    StatusBar* bar = &screen_state.bar;
    bar->kickX = x;
    bar->kickY = y;
    bar->kickWeight = 100;
    if (bar->kickTask)
        Task_SetDelay(bar->kickTask, 1000);
}

int32_t screen_WeaponKickTask(intptr_t)
{
    StatusBar* bar = &screen_state.bar;
    // Ten runs take a full kick from 100 to 0, each handing more of the offset back to the sway in
    // screen_PlaceWeapon.
    bar->kickWeight -= 10;
    if (bar->kickWeight <= 0) {
        bar->kickWeight = 0;
        return -2;
    }
    return 100;
}

void Screen_SetWeaponOffset(int32_t x, int32_t y)
{
    screen_state.bar.swayX = x;
    screen_state.bar.swayY = y;
}

int Screen_IsWeaponRaised(void)
{
    return screen_state.barBuilt && screen_IsShown(screen_state.bar.weapon) ? 1 : 0;
}

WaxInstance* Screen_GetWeaponInstance(void)
{
    return screen_state.barBuilt && screen_state.bar.weapon ? screen_state.bar.weapon->instance : nullptr;
}

void Screen_ResetPlayerPanels(void)
{
    if (!screen_state.barBuilt)
        return;
    StatusBar* bar = &screen_state.bar;
    screen_FreeWeaponPanel(bar);
    screen_FreeItemPanel(bar);
    // The groups stay built; -1 makes a later count such as 6 look new, so the hearts are set
    // again.
    for (ScreenPanel* g : {bar->fuelGroup, bar->armourGroup, bar->heartGroup})
        if (g)
            g->shown = -1;
    // The next screen_UpdateGauges writes the clip of the active bar again unless its width comes
    // to exactly 300.
    for (ScreenPanel* b : {bar->percentBar, bar->timerBar})
        if (b)
            b->clipWidth = 300;
}
