// The status display: panels and their slides, the status bar's layout,
// hearts, ammunition digits, gauges, the weapon and item panels, the two-frame
// redraw, the inventory strip and the module's life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/ui/ScreenFixture.h"

using namespace ui_test;

namespace {

const ScreenPanel* Heart(int i)
{
    return Screen_GetStatusBar()->hearts[i];
}

// A weapon in slot 3 whose ammunition item is "shells" in slot 5.
void GiveWeapon(int32_t capacity, int32_t loaded, int32_t ammo, uint8_t noAmmo = 0)
{
    ScreenWeapon w{};
    w.sprite = "gun.nwx";
    w.logic = "";
    w.noAmmo = noAmmo;
    w.loaded = loaded;
    w.capacity = capacity;
    w.ammo = "shells";
    w.scopeX = 10;
    w.scopeY = 20;
    fake().weapons[3] = w;
    fake().p.currentWeapon = 3;
    FakeItem shells;
    shells.name = "shells";
    shells.kind = "AMMO";
    shells.item.count = ammo;
    shells.item.maxCount = 999;
    shells.item.noShow = 1;
    fake().items[5] = shells;
}

int32_t Chor(const ScreenPanel* panel)
{
    return panel ? Wax_GetChor(panel->instance) : -2;
}

}  // namespace

TEST_F(ScreenTest, PanelSlidesClampAndInvalidateTheirSiblings)
{
    openScreen();
    ScreenPanel* root = screen_CreatePanel(nullptr, 0, 0, 0, 0);
    ScreenPanel* a = screen_CreatePanel(root, 0, 0, 0, 0);
    ScreenPanel* b = screen_CreatePanel(root, 0, 0, 0, 0);
    ScreenPanel* c = screen_CreatePanel(root, 0, 0, 0, 0);
    ASSERT_TRUE(root && a && b && c);
    root->position = SCREEN_ONE;
    const uint32_t t0 = world().now;
    screen_UpdatePanel(root, SCREEN_ONE, t0);
    EXPECT_TRUE(screen_IsHidden(a));

    // A 150 ms show is moving at once and clamps at the maximum.
    screen_ShowPanel(a, 150);
    EXPECT_EQ(a->position, 1);
    EXPECT_FALSE(screen_IsHidden(a));
    EXPECT_FALSE(screen_IsShown(a));
    screen_UpdatePanel(root, SCREEN_ONE, t0 + 100);
    EXPECT_FALSE(screen_IsShown(a));
    EXPECT_EQ(b->redraw, 2);   // a sibling's change repaints the subtree
    screen_UpdatePanel(root, SCREEN_ONE, t0 + 5000);   // a long frame overshoots
    EXPECT_EQ(a->position, SCREEN_ONE);
    EXPECT_EQ(a->speed, 0);

    // Showing a shown panel changes nothing.
    for (ScreenPanel* p : {root, a, b, c})
        p->redraw = 0;
    screen_ShowPanel(a, 150);
    EXPECT_EQ(a->speed, 0);
    EXPECT_EQ(a->position, SCREEN_ONE);
    screen_UpdatePanel(root, SCREEN_ONE, t0 + 6000);
    EXPECT_EQ(b->redraw, 0) << "no change of visibility, no redraw";

    // The hide speed is one unit per ms count whatever the range.
    a->minimum = -5 * SCREEN_ONE;
    screen_HidePanel(a, 500);
    EXPECT_EQ(a->speed, -SCREEN_ONE / 500);

    // An invalidated panel is drawn on exactly two passes.
    std::vector<uint8_t> pixels(64 * 64);
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = bitmap.height = 64;
    bitmap.bytesPerPixel = 1;
    screen_InvalidatePanel(root);
    int passes = 0;
    for (int i = 0; i < 4; ++i) {
        const int before = c->redraw;
        screen_DrawPanel(&bitmap, nullptr, nullptr, root);
        passes += before != c->redraw;
    }
    EXPECT_EQ(passes, 2);

    // Freeing a middle child keeps its siblings linked.
    screen_FreePanel(b);
    EXPECT_EQ(root->firstChild, a);
    EXPECT_EQ(a->nextSibling, c);
    screen_FreePanel(root);
}

TEST_F(ScreenTest, TheStatusBarIsLaidOutForTheScreen)
{
    openScreen();
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->root, nullptr);
    // The art covers rows 440 to 479; the overlay lies just above it.
    EXPECT_EQ(bar->root->y - bar->root->height + 1, 440);
    EXPECT_EQ(bar->overlayClip.height, 16);   // the heart's 14 rows + 2
    EXPECT_EQ(bar->overlayRect.y, 440 - 16);
    EXPECT_EQ(bar->overlay.width, 640);
    EXPECT_EQ(bar->gaugeRect.x, 20);
    EXPECT_EQ(bar->gaugeRect.width, 140);
    // Hearts right to left, heart 0 rightmost.
    for (int i = 1; i < SCREEN_HEARTS; ++i)
        EXPECT_LT(Heart(i)->x, Heart(i - 1)->x);
    EXPECT_GT(bar->digits[0]->x, bar->digits[1]->x);
    // Opening twice fails and leaves the bar.
    EXPECT_EQ(Screen_SysOpen(), 1);
    EXPECT_EQ(Screen_GetStatusBar()->root, bar->root);
    EXPECT_EQ(Screen_SetStatusBarMode(1), 2);
    EXPECT_EQ(Screen_SetStatusBarMode(2), 1);
}

TEST_F(ScreenTest, HeartsFollowTheHealth)
{
    openScreen();
    // chor per heart (heart 0 first) and whether it stands (1) or sinks (0).
    struct Case {
        float health;
        const char* chors;
        const char* standing;
    } cases[] = {
        {10.0f, "1111111110", "1111111111"},
        {9.6f, "1111111110", "1111111111"},
        {9.4f, "1111111110", "1111111111"},
        {3.0f, "1100000000", "1110000000"},
        {3.4f, "1110000000", "1111000000"},
        {1.0f, "0000000000", "1000000000"},
        {0.4f, "0000000000", "1000000000"},
    };
    for (const Case& c : cases) {
        fake().p.health = c.health;
        frame(16);
        frame(1000);
        for (int i = 0; i < SCREEN_HEARTS; ++i) {
            EXPECT_EQ(Chor(Heart(i)), c.chors[i] - '0') << c.health << " heart " << i;
            EXPECT_EQ(screen_IsShown(Heart(i)) ? 1 : 0, c.standing[i] - '0') << c.health << " heart " << i;
        }
        EXPECT_TRUE(screen_IsShown(Screen_GetStatusBar()->heartGroup));
    }
}

// What the status display played through the game's sound path.
struct PlayedSound {
    DigiSound* sound;
    Actor* actor;
    int32_t priority, volume;
    uint32_t flags;
};
std::vector<PlayedSound> played;

PlayingSound* RecordSound(DigiSound* sound, Actor* actor, int32_t priority, int32_t volume, uint32_t flags)
{
    played.push_back({sound, actor, priority, volume, flags});
    return nullptr;
}

TEST_F(ScreenTest, LosingTheLastHeartPlaysTheOpenSoundOnce)
{
    played.clear();
    ScreenGame_hooks.playSoundAtActor = RecordSound;
    openScreen();
    frame(16);
    frame(500);
    EXPECT_TRUE(played.empty());
    fake().p.health = 0.0f;
    for (int i = 0; i < 5; ++i)
        frame(100);
    const StatusBar* bar = Screen_GetStatusBar();
    EXPECT_TRUE(screen_IsShown(bar->noHealthHeart));
    EXPECT_TRUE(screen_IsHidden(bar->heartGroup));
    fake().p.health = 5.0f;
    for (int i = 0; i < 5; ++i)
        frame(100);
    EXPECT_TRUE(screen_IsHidden(bar->noHealthHeart));
    EXPECT_TRUE(screen_IsShown(bar->heartGroup));
    // Once each, on this machine only, without an actor, at priority 64 and
    // volume 127; the interface's own click path plays nothing.
    ASSERT_EQ(played.size(), 2u);
    ASSERT_NE(bar->openSound, nullptr);
    ASSERT_NE(bar->closeSound, nullptr);
    const DigiSound* expected[2] = {bar->openSound, bar->closeSound};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(played[i].sound, expected[i]) << i;
        EXPECT_EQ(played[i].actor, nullptr) << i;
        EXPECT_EQ(played[i].priority, 64) << i;
        EXPECT_EQ(played[i].volume, 127) << i;
        EXPECT_EQ(played[i].flags, uint32_t(SCREEN_SOUND_LOCAL)) << i;
    }
    EXPECT_EQ(world().clicks[1], 0);
}

TEST_F(ScreenTest, BadgesAndTheCrosshairAreDrawnThroughTheFirstColourMap)
{
    // A first colour map that sends every picture colour to 7.
    std::vector<uint8_t> maps(32 * 256, 7);
    maps[0] = 0;
    view.colourMap = maps.data();
    openScreen();
    GiveWeapon(12, 6, 10);
    fake().p.star = 1;
    fake().gameType = 2;
    for (int i = 0; i < 8; ++i)
        frame(100);
    // The weapon sprite has its own light remap and lies elsewhere: only the
    // three badges are looked at.
    std::vector<uint8_t> buffer;
    draw(buffer);
    struct Area {
        const char* name;
        int32_t x, y, w, h;
    } areas[] = {{"star badge", 590, 80, 32, 32}, {"rank badge", 50, 100, 28, 28}, {"crosshair", 315, 235, 11, 11}};
    for (const Area& a : areas) {
        int drawn = 0, remapped = 0;
        for (int32_t y = a.y; y < a.y + a.h; ++y)
            for (int32_t x = a.x; x < a.x + a.w; ++x) {
                const uint8_t p = buffer[size_t(y) * 640 + size_t(x)];
                drawn += p != 0;
                remapped += p == 7;
            }
        EXPECT_GT(drawn, 10) << a.name;
        EXPECT_EQ(remapped, drawn) << a.name;
    }
}

TEST_F(ScreenTest, AmmunitionDigitsShowTheCount)
{
    openScreen();
    struct Case {
        int32_t count;
        int32_t chors[3];   // units, tens, hundreds; -1 not shown
    } cases[] = {
        {7, {7, -1, -1}},
        {42, {12, 4, -1}},
        {305, {15, 10, 3}},
        {999, {19, 19, 9}},
        {1000, {-1, -1, -1}},
        {0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        fake() .weapons.clear();
        GiveWeapon(12, 6, c.count);
        // Two phases: the old number slides out, the new one slides in.
        for (int i = 0; i < 12; ++i)
            frame(100);
        const StatusBar* bar = Screen_GetStatusBar();
        ASSERT_NE(bar->weapon, nullptr);
        EXPECT_EQ(bar->digitGroup->shown, c.count);
        for (int d = 0; d < SCREEN_DIGITS; ++d) {
            if (c.chors[d] < 0) {
                EXPECT_TRUE(screen_IsHidden(bar->digits[d])) << c.count << " digit " << d;
            } else {
                EXPECT_TRUE(screen_IsShown(bar->digits[d])) << c.count << " digit " << d;
                EXPECT_EQ(Chor(bar->digits[d]), c.chors[d]) << c.count << " digit " << d;
            }
        }
    }
    // Unlimited ammunition shows 999.
    fake().cheats = 8;
    for (int i = 0; i < 6; ++i)
        frame(100);
    EXPECT_EQ(Screen_GetStatusBar()->digitGroup->shown, 999);
}

TEST_F(ScreenTest, AnAmmunitionChangeSlidesOutThenIn)
{
    openScreen();
    GiveWeapon(12, 6, 42);
    frame(16);   // built: the digits show at once
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_NE(bar->weapon, nullptr);
    EXPECT_EQ(bar->digitGroup->shown, 42);
    for (int i = 0; i < 6; ++i)
        frame(100);   // the weapon has slid in
    ASSERT_TRUE(screen_IsShown(bar->weapon));
    fake().items[5].item.count = 41;
    frame(16);
    EXPECT_EQ(bar->digitGroup->shown, 42) << "the old number slides out first";
    EXPECT_LT(bar->digitGroup->speed, 0);
    frame(160);
    frame(16);
    EXPECT_EQ(bar->digitGroup->shown, 41);
    EXPECT_EQ(Chor(bar->digits[0]), 11);
    frame(200);
    EXPECT_TRUE(screen_IsShown(bar->digitGroup));
}

TEST_F(ScreenTest, ShotIconsFollowTheLoadedShots)
{
    openScreen();
    struct Case {
        int32_t capacity, loaded;
        int icons, perIcon, lit;
    } cases[] = {
        {12, 1, 12, 1, 0},
        {12, 12, 12, 1, 11},
        {13, 13, 1, 10, 1},
        {50, 50, 5, 10, 4},
        {200, 200, 12, 10, 19},   // at most twelve icons
        {5, 0, 5, 1, -1},
    };
    int32_t slot = 3;
    for (const Case& c : cases) {
        fake().weapons.clear();
        GiveWeapon(c.capacity, c.loaded, 10);
        // A new slot each time, so the weapon is rebuilt.
        fake().weapons[++slot] = fake().weapons[3];
        fake().p.currentWeapon = slot;
        for (int i = 0; i < 14; ++i)
            frame(100);
        const StatusBar* bar = Screen_GetStatusBar();
        ASSERT_NE(bar->weapon, nullptr);
        EXPECT_EQ(bar->shotsPerIcon, c.perIcon);
        int icons = 0;
        for (const ScreenPanel* icon : bar->shotIcons)
            icons += icon != nullptr;
        EXPECT_EQ(icons, c.icons) << c.capacity;
        for (int i = 0; i < icons; ++i) {
            EXPECT_EQ(screen_IsShown(bar->shotIcons[i]), i <= c.lit ? 1 : 0) << c.capacity << " icon " << i;
            EXPECT_EQ(Chor(bar->shotIcons[i]), i < c.lit ? 12 : 11) << c.capacity << " icon " << i;
        }
    }
}

TEST_F(ScreenTest, SwitchingWeaponsSlidesOutThenIn)
{
    openScreen();
    GiveWeapon(12, 6, 10);
    fake().weapons[4] = fake().weapons[3];
    for (int i = 0; i < 8; ++i)
        frame(100);
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_TRUE(screen_IsShown(bar->weapon));
    EXPECT_EQ(Screen_IsWeaponRaised(), 1);
    fake().p.currentWeapon = 4;
    frame(16);
    EXPECT_EQ(bar->weapon->shown, 3) << "the old sprite slides out first";
    frame(250);
    fake().p.currentWeapon = 3;   // switching back does not interrupt the slide
    frame(16);
    EXPECT_LT(bar->weapon->speed, 0);
    fake().p.currentWeapon = 4;
    frame(300);
    frame(16);
    EXPECT_EQ(bar->weapon->shown, 4);
    EXPECT_EQ(Screen_IsWeaponRaised(), 0);
    frame(600);
    EXPECT_EQ(Screen_IsWeaponRaised(), 1);
    // No weapon: the sprite slides away and stays hidden.
    fake().p.currentWeapon = 0;
    frame(16);
    frame(600);
    EXPECT_TRUE(screen_IsHidden(bar->weapon));
}

TEST_F(ScreenTest, GaugeBarsFollowThePercentageAndTheTimer)
{
    openScreen();
    const StatusBar* bar = Screen_GetStatusBar();
    const int32_t W = bar->gaugeRect.width;   // 140
    struct Case {
        float percentage, timer, limit;
        bool timerBar;
        int32_t width;
    } cases[] = {
        {100.0f, 0.0f, 30.0f, false, W},
        {0.0f, 0.0f, 30.0f, false, W * 15 / 100},
        {50.0f, -0.0f, 30.0f, false, W * 15 / 100 + (W * 85 / 100 * 50) / 100},
        {100.0f, 15.0f, 30.0f, true, W * 15 / 100 + (W * 85 / 100 * 50) / 100},
        {100.0f, 60.0f, 30.0f, true, W * 15 / 100},
        {100.0f, 5.0f, 0.0f, true, W},   // no limit: a full gauge, never a NaN
    };
    for (const Case& c : cases) {
        fake().p.percentage = c.percentage;
        fake().p.timer = c.timer;
        fake().p.timerLimit = c.limit;
        frame(16);
        const ScreenPanel* active = c.timerBar ? bar->timerBar : bar->percentBar;
        const ScreenPanel* other = c.timerBar ? bar->percentBar : bar->timerBar;
        EXPECT_TRUE(screen_IsShown(active)) << c.percentage << " " << c.timer;
        EXPECT_TRUE(screen_IsHidden(other));
        EXPECT_EQ(active->clipWidth, c.width) << c.percentage << " " << c.timer;
        EXPECT_EQ(bar->gaugeFrame->redraw, 2);
    }
    // The held flag leaves the bars as they are.
    fake().p.flags = SCREEN_PF_GAUGES_HELD;
    fake().p.timer = 0.0f;
    frame(16);
    EXPECT_TRUE(screen_IsShown(bar->timerBar));
}

TEST_F(ScreenTest, FuelAndArmourGaugesStandByTheirCount)
{
    openScreen();
    FakeItem fuel;
    fuel.name = "oil";
    fuel.kind = "FUEL";
    fuel.item = ScreenItem{50, 100, 0, itemCostume};
    fake().items[7] = fuel;
    FakeItem armour;
    armour.name = "vest";
    armour.kind = "ARMR";
    armour.item = ScreenItem{100, 0, 0, itemCostume};   // no maximum: a full gauge
    fake().items[8] = armour;
    fake().p.flags = SCREEN_PF_LAMP;
    for (int i = 0; i < 10; ++i)
        frame(100);
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_NE(bar->fuelGroup, nullptr);
    ASSERT_NE(bar->armourGroup, nullptr);
    EXPECT_EQ(bar->fuelGroup->maximum, (50 << 15) / 100 + SCREEN_ONE / 2);
    EXPECT_EQ(bar->fuelGroup->position, bar->fuelGroup->maximum);
    EXPECT_EQ(bar->armourGroup->maximum, SCREEN_ONE);
    EXPECT_GT(bar->fuelIcon->x, 0);
    // The lamp off: the fuel gauge slides out and goes, fuel or not.
    fake().p.flags = 0;
    for (int i = 0; i < 12; ++i)
        frame(100);
    EXPECT_EQ(bar->fuelGroup, nullptr);
    EXPECT_NE(bar->armourGroup, nullptr);
}

TEST_F(ScreenTest, TheWeaponSpriteIsPlacedWithKickSwayAndScope)
{
    openScreen();
    GiveWeapon(12, 6, 10);
    for (int i = 0; i < 8; ++i)
        frame(100);
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_TRUE(screen_IsShown(bar->weapon));
    EXPECT_EQ(bar->weapon->redraw, 1);
    const int32_t x0 = bar->weapon->x, y0 = bar->weapon->y;
    EXPECT_EQ(x0, 320);
    EXPECT_EQ(y0, (480 - 440 * 640 / 640) / 2 + 440);
    EXPECT_EQ(bar->weapon->width, 96);
    Screen_SetWeaponOffset(10, 4);
    frame(16);
    EXPECT_EQ(bar->weapon->x, x0 + 10);
    EXPECT_EQ(bar->weapon->y, y0 + 4);
    Screen_KickWeapon(-20, 8);
    frame(16);
    EXPECT_EQ(bar->weapon->x, x0 - 20);
    // The kick holds a second, then fades in ten steps of 100 ms.
    world().now += 1000;
    Task_Process();
    EXPECT_EQ(bar->kickWeight, 90);
    for (int i = 0; i < 9; ++i) {
        world().now += 101;
        Task_Process();
    }
    EXPECT_EQ(bar->kickWeight, 0);
    // The scope: game flag 8 and the scope window; the kick is cleared.
    Screen_KickWeapon(5, 5);
    fake().scope = 1;
    frame(16);
    EXPECT_NE(fake().gameFlags & SCREEN_GF_SCOPE, 0u);
    EXPECT_EQ(bar->kickX, 0);
    EXPECT_EQ(fake().scopeX, bar->weapon->x + 10);
    EXPECT_EQ(fake().scopeY, bar->weapon->y + 20);
    // A smaller view box: a smaller sprite that sits lower.
    fake().scope = 0;
    viewBox = ClipRect{64, 24, 512, 352};
    frame(16);
    EXPECT_EQ(bar->weapon->width, 96 * 512 / 640);
    EXPECT_EQ(bar->weapon->y, (480 - 352) / 2 + 352);
    EXPECT_GT(bar->weapon->y, viewBox.y + viewBox.height);
    // The full-screen map hides the sprite.
    fake().gameFlags |= SCREEN_GF_FULLMAP;
    frame(16);
    EXPECT_EQ(bar->weapon->redraw, 0);
}

TEST_F(ScreenTest, StatusAreasAreDrawnOnTwoConsecutiveFramesOnly)
{
    openScreen();
    GiveWeapon(12, 6, 42);
    // A reduced view box: the 3D view does not cover the overlay strip.
    viewBox = ClipRect{64, 24, 512, 352};
    for (int i = 0; i < 12; ++i)
        frame(100);
    std::vector<uint8_t> scratch;
    draw(scratch);
    draw(scratch);
    Screen_Invalidate();
    EXPECT_EQ(fake().border, 3);
    fake().border = 0;
    frame(16);
    std::vector<uint8_t> a, b, c;
    draw(a);   // one display buffer
    frame(16);
    draw(b);   // the other
    frame(16);
    draw(c);
    const StatusBar* bar = Screen_GetStatusBar();
    const size_t from = size_t(bar->overlayRect.y) * 640;
    ASSERT_TRUE(std::equal(a.begin() + long(from), a.end(), b.begin() + long(from)));
    size_t painted = 0, later = 0;
    for (size_t i = from; i < a.size(); ++i) {
        painted += a[i] != 0;
        later += c[i] != 0;
    }
    EXPECT_GT(painted, size_t(640 * 30)) << "the art and the overlay are drawn";
    EXPECT_EQ(later, 0u) << "a third frame repaints nothing";
    // The digits "4" and "2" are drawn left to right in the overlay strip.
    const int32_t d0 = bar->digits[0]->x, d1 = bar->digits[1]->x;
    EXPECT_LT(d1, d0);
    auto lit = [&](int32_t x) {
        size_t n = 0;
        for (int32_t y = bar->overlayRect.y; y < bar->overlayRect.y + bar->overlayRect.height; ++y)
            for (int32_t dx = -6; dx < 6; ++dx)
                n += a[size_t(y) * 640 + size_t(x + dx)] != 0;
        return n;
    };
    EXPECT_GT(lit(d0), 10u);
    EXPECT_GT(lit(d1), 10u);
}

TEST_F(ScreenTest, BarModeMovesTheOverlayDown)
{
    openScreen();
    viewBox = ClipRect{64, 24, 512, 352};
    for (int i = 0; i < 5; ++i)
        frame(100);
    std::vector<uint8_t> full, half;
    Screen_Invalidate();
    draw(full);
    Screen_SetStatusBarMode(1);
    frame(16);
    Screen_Invalidate();
    draw(half);
    const StatusBar* bar = Screen_GetStatusBar();
    auto firstRow = [&](const std::vector<uint8_t>& px) {
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 540; x < 600; ++x)
                if (px[size_t(y) * 640 + size_t(x)])
                    return y;
        return -1;
    };
    EXPECT_EQ(firstRow(half) - firstRow(full), bar->root->height);
}

TEST_F(ScreenTest, TheInventoryStripClosesItselfAfterFiveSeconds)
{
    openScreen();
    for (int32_t slot : {9, 10, 11}) {
        FakeItem item;
        item.name = "thing";
        item.kind = "MISC";
        item.item = ScreenItem{slot == 10 ? 2 : 1, 9, 0, itemCostume};
        fake().items[slot] = item;
    }
    fake().p.itemCursor = 10;
    fake().p.stripShown = 1;
    frame(16);
    std::vector<uint8_t> px;
    draw(px);
    const InventoryStrip* strip = Screen_GetInventoryStrip();
    ASSERT_TRUE(strip->laidOut);
    EXPECT_NE(strip->slots[0], nullptr);
    EXPECT_NE(strip->slots[1], nullptr);
    EXPECT_NE(strip->slots[2], nullptr);
    size_t inside = 0;
    for (int32_t y = strip->rect.y; y < strip->rect.y + strip->rect.height; ++y)
        for (int32_t x = strip->rect.x; x < strip->rect.x + strip->rect.width; ++x)
            inside += px[size_t(y) * 640 + size_t(x)] != 0;
    EXPECT_GT(inside, 100u);
    world().now += 3000;
    draw(px);
    fake().p.itemCursor = 11;   // a step restarts the five seconds
    world().now += 3000;
    draw(px);
    world().now += 3000;
    draw(px);
    EXPECT_EQ(fake().p.stripShown, 1);
    world().now += 2100;
    draw(px);
    EXPECT_EQ(fake().p.stripShown, 0);
    // The area is cleared on the two frames after.
    draw(px);
    EXPECT_EQ(strip->clear, 0);
}

TEST_F(ScreenTest, TheSaveSectionIsTwelveBytesAndChecked)
{
    openScreen();
    static std::vector<uint8_t> bytes;
    static size_t at;
    bytes.clear();
    SaveTransferFunc write = [](void* data, uint32_t size) -> int {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return 0;
    };
    ASSERT_EQ(Screen_Save(write), 0);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ScrB\1\0\0\0\0\0\0\0", 12), 0);
    SaveTransferFunc read = [](void* data, uint32_t size) -> int {
        if (at + size > bytes.size())
            return 1;
        std::memcpy(data, bytes.data() + at, size);
        at += size;
        return 0;
    };
    at = 0;
    EXPECT_EQ(Screen_Restore(read), 0);
    bytes[4] = 2;
    at = 0;
    EXPECT_EQ(Screen_Restore(read), 1);
    // Closing twice fails the second close.
    EXPECT_EQ(Screen_SysClose(), 0);
    EXPECT_EQ(Screen_SysClose(), 1);
    screenOpen = false;
    Screen_SysShutdown();
    Screen_SysTerminate();
}
