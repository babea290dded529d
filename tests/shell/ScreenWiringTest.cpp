// The status display through the program's own wiring: the Screen module in
// the start-up and per-level tables, the player's record read through the
// shell's hooks, and the frame's drawing hooks painting the status bar.
#include <vector>

#include "core/Res.h"
#include "core/Task.h"
#include "devices/Sound.h"
#include "engine/View.h"
#include "game/Inv.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "platform/OsClock.h"
#include "shell/MainLoopPrivate.h"
#include "tests/shell/ShellGameFixture.h"
#include "tests/ui/ScreenBitmap.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Cmm.h"
#include "world/Collide.h"
#include "world/Phys.h"

namespace {

using shelltest::printed;
using ui_test::ScreenBitmap;

class ScreenWiringTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // The status display's costumes come from the demo archive.
        ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
        ASSERT_NO_FATAL_FAILURE(StartPlay({Screen_SysInitialize}));
    }
};

TEST_F(ScreenWiringTest, TheStatusBarFollowsThePlayersRecord)
{
    EXPECT_NE(ScreenGame_hooks.readPlayer, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    // The level table opened the status bar.
    const StatusBar* bar = Screen_GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->heartGroup, nullptr);
    // The display reads the real record: three and a half hearts.
    Main_status.player->health = 3.5f;
    ScreenPlayer read{};
    ASSERT_EQ(ScreenGame_hooks.readPlayer(Main_status.player, &read), 0);
    EXPECT_FLOAT_EQ(read.health, 3.5f);
    const ClipRect visible{0, 0, 640, 480}, view{0, 0, 640, 440};
    View screenView{};
    screenView.cameraActor = Main_status.player->pActor;
    Screen_Draw(&screenView, &visible, &view);
    EXPECT_EQ(bar->heartGroup->shown, 4);
    // The frame's hook paints the status bar into the back buffer's bitmap.
    std::vector<uint8_t> pixels(640 * 480, 0);
    Bitmap bitmap = ScreenBitmap(pixels);
    Screen_Invalidate();
    Screen_DrawCrosshair(&screenView, &bitmap, &visible, &view);
    size_t painted = 0;
    for (size_t i = 440 * 640; i < pixels.size(); ++i)
        painted += pixels[i] != 0;
    EXPECT_GT(painted, size_t(640 * 30)) << "the demo archive's status-bar art is drawn";
    // The player's map switch reaches the automap and back.
    Map_SetMode(3);
    EXPECT_EQ(Player_GetMapMode(), 3);
    EXPECT_EQ(Map_GetMode(), 3);
    Map_SetMode(0);
    EXPECT_EQ(Player_GetMapMode(), 0);
}

// The map announces the level's secrets: the loader counts the demo level's
// one secret room into the level statistics, afresh at every load.
TEST_F(ScreenWiringTest, TheMapCountsTheLevelsSecretsAtEveryLoad)
{
    ASSERT_NE(ScreenShell_hooks.secrets, nullptr);
    Main_status.gameType = GAMETYPE_COMMANDLINE;
    for (int load = 0; load < 2; ++load) {
        Main_status.levelStats[STAT_SECRETS_FOUND] = 5;   // the last level's
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        int32_t found = -1, total = -1;
        ScreenShell_hooks.secrets(&found, &total);
        EXPECT_EQ(found, 0) << load;
        EXPECT_EQ(total, 1) << load;
        Main_UnloadLevel();
    }
}

// The status display as the program ships it: the demo archive's costumes
// and sounds, the weapons' own sprites, through the program's wiring.
class ShippedHudTest : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay({Screen_SysInitialize}));
        ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x15, 60.0f, 10.0f, 90.0f, 0.0f, 0.0f, 0.0f}));
    }
    // Frames of the display's logic, passMs apart.
    void Frames(View* view, int count)
    {
        const ClipRect visible{0, 0, 640, 480}, box{0, 0, 640, 440};
        for (int i = 0; i < count; ++i) {
            Pass();
            Screen_Draw(view, &visible, &box);
        }
    }
};

// Each element of the display drawn from the shipped costumes lands where
// the player sees it: the weapon in the view above the bar, its shot icons,
// the ammunition digits and the hearts in the strip over the bar, the star
// badge and the crosshair.
TEST_F(ShippedHudTest, EveryElementShowsItsPixelsWhereItBelongs)
{
    PlayerRecord* player = Main_status.player;
    ASSERT_GE(Player_PickupItem(player, "iammo", 0), 1) << printed();
    const int32_t pistol = Player_PickupItem(player, "ipistol", 0);
    ASSERT_GE(pistol, 1) << printed();
    ASSERT_EQ(Player_SelectWeapon(player, pistol), 0);
    player->starOn = 1;
    Player_SaveCrosshair(1);
    View view{};
    view.cameraActor = player->pActor;
    Frames(&view, 20);   // a second: the pistol has slid in
    ASSERT_EQ(Screen_IsWeaponRaised(), 1);
    const StatusBar* bar = Screen_GetStatusBar();

    std::vector<uint8_t> pixels(640 * 480, 0);
    Bitmap bitmap = ScreenBitmap(pixels);
    const ClipRect visible{0, 0, 640, 480}, box{0, 0, 640, 440};
    Screen_Invalidate();
    Screen_DrawCrosshair(&view, &bitmap, &visible, &box);
    const int32_t strip = bar->overlayRect.y, stripEnd = strip + bar->overlayRect.height;
    ASSERT_EQ(stripEnd, 440);
    struct Element {
        const char* name;
        int32_t x0, y0, x1, y1;   // where it must show, edges exclusive
        int least;                // drawn pixels at least
    } elements[] = {
        {"weapon above the bar", 240, 280, 400, 440, 2500},
        {"six shot icons", 50, strip, 130, stripEnd, 6 * 30},
        {"ammunition digit", 185, strip, 215, stripEnd, 20},
        {"hearts", 520, strip, 600, stripEnd, 10 * 60},
        {"star badge", 590, 80, 622, 112, 200},
        {"crosshair", 315, 235, 326, 246, 16},
    };
    for (const Element& e : elements) {
        int drawn = 0;
        for (int32_t y = e.y0; y < e.y1; ++y)
            for (int32_t x = e.x0; x < e.x1; ++x)
                drawn += pixels[size_t(y) * 640 + size_t(x)] != 0;
        EXPECT_GE(drawn, e.least) << e.name;
    }
    Player_SaveCrosshair(0);
    // The last heart's sounds are in the archive and play through the game's
    // own sound path.
    EXPECT_NE(bar->openSound, nullptr);
    EXPECT_NE(bar->closeSound, nullptr);
    EXPECT_EQ(ScreenGame_hooks.playSoundAtActor, &Misc_PlaySoundAtActor);
}

// In the views without the bar (the bar taken down, the view down to the
// screen's bottom) the weapon stands on the screen's bottom edge.
TEST_F(ShippedHudTest, WithoutTheBarTheWeaponStandsOnTheScreensBottom)
{
    PlayerRecord* player = Main_status.player;
    const int32_t pistol = Player_PickupItem(player, "ipistol", 0);
    ASSERT_GE(pistol, 1) << printed();
    ASSERT_EQ(Player_SelectWeapon(player, pistol), 0);
    Screen_SetStatusBarMode(0);
    View view{};
    view.cameraActor = player->pActor;
    const ClipRect visible{0, 0, 640, 480};
    for (int i = 0; i < 20; ++i) {
        Pass();
        Screen_Draw(&view, &visible, &visible);
    }
    ASSERT_EQ(Screen_IsWeaponRaised(), 1);
    std::vector<uint8_t> pixels(640 * 480, 0);
    Bitmap bitmap = ScreenBitmap(pixels);
    Screen_DrawCrosshair(&view, &bitmap, &visible, &visible);
    int drawn = 0, bottomRow = 0;
    for (int32_t y = 240; y < 480; ++y)
        for (int32_t x = 240; x < 400; ++x) {
            drawn += pixels[size_t(y) * 640 + size_t(x)] != 0;
            bottomRow += y == 479 && pixels[size_t(y) * 640 + size_t(x)] != 0;
        }
    EXPECT_GE(drawn, 2500);
    EXPECT_GT(bottomRow, 10);
    // Nothing of the bar is drawn.
    int bar = 0;
    for (int32_t y = 440; y < 480; ++y)
        for (int32_t x = 0; x < 200; ++x)
            bar += pixels[size_t(y) * 640 + size_t(x)] != 0;
    EXPECT_EQ(bar, 0);
}

}  // namespace
