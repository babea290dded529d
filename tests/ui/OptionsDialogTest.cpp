// The options, volume and game-option dialogs: volumes previewed at once and
// put back by cancel, music switched off by a zero slider, the view size
// shown in the preview frame and in the game, brightness, and the game
// options stored in their order (invincibility only stored in a network game).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/UiTest.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceOptions.h"

using namespace ui_test;

namespace {

enum : uint32_t { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, SPACE = 0x39, HOME = 0x47, RIGHT = 0x4D, DOWN = 0x50 };

struct Applied {
    int32_t master = -1, stream = -1, effects = -1, taunts = -1, music = -1;
    int32_t musicMode = 1;
    std::vector<int32_t> streams;   // every stream level applied
    std::vector<int32_t> viewBoxes, putBoxes;
    int32_t viewBox = 5;
    std::string saved;              // options saved, in order
    int32_t map = 4;
    int cheat = -1;
    int32_t gameType = 1;
    int bloodAllowed = 1, bloodSuppressed = 0;
};
Applied applied;

class OptionsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        IFace_ResetGameHost();
        applied = Applied{};
        IFaceGameHost& g = IFace_game;
        g.setMasterVolume = [](int32_t v) { applied.master = v; };
        g.setStreamVolume = [](int32_t v) {
            applied.stream = v;
            applied.streams.push_back(v);
        };
        g.setGroupVolume = [](int32_t group, int32_t v) { (group == 0 ? applied.effects : applied.taunts) = v; };
        g.setMusicVolume = [](int32_t v) { applied.music = v; };
        g.getMusicMode = [] { return applied.musicMode; };
        g.setMusicMode = [](int32_t mode) { applied.musicMode = mode; };
        g.getViewBox = [] { return applied.viewBox; };
        g.setViewBox = [](int32_t i) {
            applied.viewBox = i;
            applied.viewBoxes.push_back(i);
        };
        g.putViewBox = [](int32_t i) {
            applied.viewBox = i;
            applied.putBoxes.push_back(i);
        };
        g.viewBoxCount = [] { return int32_t(17); };
        g.viewBoxRect = [](int32_t index, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
            // Entry n keeps n/16 of the rectangle, centred.
            const int32_t nw = *w * index / 16, nh = *h * index / 16;
            *x += (*w - nw) / 2;
            *y += (*h - nh) / 2;
            *w = nw;
            *h = nh;
        };
        g.isDriverInstalled = [](const char*, const char*) { return 0; };
        g.configureDriver = [](const char*, const char*) {};
        g.loadOption = [](int32_t) { return 0; };
        g.saveOption = [](int32_t option, int on) { applied.saved += char('0' + option) + std::string(on ? "+" : "-"); };
        g.loadMapPreference = [] { return applied.map; };
        g.saveMapPreference = [](int32_t mode) { applied.map = mode; };
        g.setInvincibleCheat = [](int on) { applied.cheat = on; };
        g.gameType = [] { return applied.gameType; };
        g.bloodSwitchAllowed = [] { return applied.bloodAllowed; };
        g.bloodSuppressed = [] { return applied.bloodSuppressed; };
        g.setBloodSuppressed = [](int on) { applied.bloodSuppressed = on; };
        for (const char* picture : {"NC1.PCX", "VOLUMES.PCX", "nc2.PCX"})
            writePicture(picture, 2);
        startModules("5108 0: \"Brightness\"\n5109 0: \"Master\"\n5115 0: \"Off\"\n");
        IFace_state.volumes = IFaceVolumes{100, 58, 58, 127, 28};
    }
    void TearDown() override
    {
        IFace_ResetGameHost();
        UiTest::TearDown();
    }
    static void script(std::vector<uint32_t> keys)
    {
        world().frame = 0;
        world().script = [keys](int frame) {
            if (frame >= 1 && size_t(frame - 1) < keys.size())
                typeKey(keys[size_t(frame - 1)]);
        };
    }
};

TEST_F(OptionsTest, CancelInTheVolumeDialogPutsTheOldVolumesBack)
{
    // Master up by one, then the cutscene slider down to 0, then Esc.
    script({RIGHT, DOWN, HOME, ESC});
    IFace_VolumeDialog();
    // The preview was heard at once ...
    ASSERT_FALSE(applied.streams.empty());
    EXPECT_NE(std::find(applied.streams.begin(), applied.streams.end(), 0), applied.streams.end());
    // ... and cancel applied the stored set again.
    EXPECT_EQ(applied.master, 100);
    EXPECT_EQ(applied.stream, 127 * 100 / 127);
    EXPECT_EQ(applied.effects, 58 * 100 / 127);
    EXPECT_EQ(applied.taunts, 58 * 100 / 127);
    EXPECT_EQ(applied.music, 28 * 100 / 127);
    EXPECT_EQ(IFace_state.volumes.master, 100);
    EXPECT_EQ(IFace_state.volumes.cutscene, 127);
    EXPECT_EQ(world().prefs["SOUND\\Unscaled Cutscene Volume"], "127");
}

TEST_F(OptionsTest, OkKeepsTheNewVolumesAndAZeroMusicSliderSwitchesMusicOff)
{
    // The cutscene slider to 0; down to the music slider, Home (0); Tab to
    // cancel, Tab to OK, Enter.
    script({DOWN, HOME, DOWN, DOWN, DOWN, HOME, TAB, TAB, ENTER});
    IFace_VolumeDialog();
    EXPECT_EQ(IFace_state.volumes.cutscene, 0);
    EXPECT_EQ(world().prefs["SOUND\\Unscaled Cutscene Volume"], "0");
    EXPECT_EQ(world().prefs["SOUND\\Unscaled FX Volume"], "58");
    EXPECT_EQ(applied.musicMode, 0);
    EXPECT_EQ(IFace_state.volumes.music, 28);   // the stored music volume stays
    EXPECT_EQ(world().prefs["SOUND\\Unscaled Music Volume"], "28");
    EXPECT_EQ(applied.music, 0);                // mode 0: silent
    EXPECT_EQ(applied.stream, 0);
}

TEST_F(OptionsTest, WithoutAMusicDriverTheMusicControlsAreHidden)
{
    applied.musicMode = 2;
    int32_t visibleSlider = -1, visibleLabel = -1;
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame == 1) {
            for (IFACE_CONTROLS* row = iface_volumeControls; row->ictType; ++row) {
                if (row->iControlID == 23)
                    visibleSlider = row->icReserved->bIsVisible;
                if (row->iControlID == 24)
                    visibleLabel = row->icReserved->bIsVisible;
            }
            typeKey(ESC);
        }
    };
    IFace_VolumeDialog();
    EXPECT_EQ(visibleSlider, 0);
    EXPECT_EQ(visibleLabel, 0);
    EXPECT_EQ(applied.musicMode, 2);
}

TEST_F(OptionsTest, TheViewSizeShowsAtOnceInThePreviewAndTheGameAndCancelPutsItBack)
{
    IFACE_RECT preview{};
    int32_t gammaSeen = 99;
    const int32_t gamma = Display_SetGamma(100);
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame == 1)
            typeKey(RIGHT);   // the view-size slider has the focus
        if (frame == 3) {
            for (IFACE_CONTROLS* row = iface_optionsControls; row->ictType; ++row)
                if (row->iControlID == 13)
                    preview = row->icReserved->irArea;
            typeKey(TAB);   // past the disabled driver buttons to the brightness slider
        }
        if (frame == 4)
            typeKey(RIGHT);
        if (frame == 6) {
            gammaSeen = Display_SetGamma(100);
            typeKey(ESC);
        }
    };
    IFace_OptionsDialog();
    // Entry 6 of the test's table keeps 6/16 of the frame's 85 x 63.
    ASSERT_FALSE(applied.viewBoxes.empty());
    EXPECT_EQ(applied.viewBoxes.back(), 6);
    EXPECT_EQ(preview.dwWidth, 85 * 6 / 16);
    EXPECT_EQ(preview.dwHeight, 63 * 6 / 16);
    EXPECT_EQ(preview.dwLeft, 515 + (85 - 85 * 6 / 16) / 2);
    EXPECT_EQ(gammaSeen, gamma + 1);
    // Cancel: the old number in the shell's variable and the store, the old gamma.
    ASSERT_FALSE(applied.putBoxes.empty());
    EXPECT_EQ(applied.putBoxes.back(), 5);
    EXPECT_EQ(world().prefs["\\View Box"], "5");
    EXPECT_EQ(Display_SetGamma(100), gamma);
}

TEST_F(OptionsTest, TheGameOptionsAreStoredInTheirOrderAndInANetworkGameInvincibilityIsOnlyStored)
{
    for (int32_t type : {5, 1}) {
        applied.gameType = type;
        applied.cheat = -1;
        applied.saved.clear();
        applied.map = 4;
        world().prefs.erase("Cheats\\Invincibility");
        // 27 invincible on; 33 map turns on; then Tab to OK.
        script({TAB, SPACE, TAB, TAB, TAB, SPACE, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, ENTER});
        IFace_GameOptionsDialog();
        EXPECT_EQ(world().prefs["Cheats\\Invincibility"], "Y") << type;
        EXPECT_EQ(applied.cheat, type == 5 ? -1 : 1) << type;
        EXPECT_EQ(applied.map, 5) << type;   // turning, separate screen
        EXPECT_EQ(applied.saved, "3-2-0-4-1-") << type;   // crosshair, pitch, head, return, aim
        EXPECT_EQ(world().prefs["\\Internal Backswitching"], "19");
        EXPECT_EQ(applied.bloodSuppressed, 0);
    }
    EXPECT_EQ(IFace_GetInvincibility(), 1);
    IFace_SetInvincibility(0);
    EXPECT_EQ(IFace_GetInvincibility(), 0);
}

TEST_F(OptionsTest, CancelInTheGameOptionsChangesNothingAndBloodIsHiddenWhenTheLevelForbidsIt)
{
    applied.bloodAllowed = 0;
    int32_t bloodVisible = -1;
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame == 1) {
            for (IFACE_CONTROLS* row = iface_gameOptionControls; row->ictType; ++row)
                if (row->iControlID == 45)
                    bloodVisible = row->icReserved->bIsVisible;
            typeKey(SPACE);
        }
        if (frame == 2)
            typeKey(ESC);
    };
    IFace_GameOptionsDialog();
    EXPECT_EQ(bloodVisible, 0);
    EXPECT_EQ(applied.saved, "");
    EXPECT_EQ(applied.map, 4);
    EXPECT_EQ(world().prefs.count("\\Internal Backswitching"), 0u);
}

}  // namespace
