// The status display and the automap on a real X server (Xvfb) in a window
// of the display driver brtgdi.so: the status bar in play and the automap
// drawn into the display's back buffer from the demo archive's costumes. The
// screenshot must hold the presented frame, and the frame shows the drawn
// palette indexes in their colours. Skipped when Xvfb or the X library is
// missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/DisplayPalette.h"
#include "platform/OsWindow.h"
#include "shell/Platform.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

#include "tests/shell/XServer.h"
#include "tests/ui/screen/ScreenFixture.h"

Palette hud_Palette(void);                // HudModules.cpp
bool hud_Start(int32_t width, int32_t height);
void hud_Draw(Bitmap* bitmap, bool map);
void hud_BuildLevel(void);
void hud_Stop(void);

namespace {

#ifdef MR_HAVE_X11

class HudScreenTest : public UiScreenFixture {};

// Opens the window and the display, starts the text modules and the status
// display; draws one picture (status bar, or map and status bar) into the
// back buffer, flips it and checks it against the presented frame and the
// screenshot. `expected` is the same picture drawn into memory.
void hudScreen_Show(xtest::ProgramScreen& screen, bool map, std::vector<uint32_t>* frameOut,
                    std::vector<uint8_t>* expected)
{
    ASSERT_NO_FATAL_FAILURE(screen.OpenDisplay(true));
    OsWindow window = Platform_GetMainWindow();
    IFace_ResetHost();
    Info_SysInitialize(&Main_services, nullptr);
    ASSERT_EQ(Info_SysStartup(), 0);
    ASSERT_TRUE(hud_Start(640, 480)) << "the status-bar costumes are in the demo archive";
    if (map)
        hud_BuildLevel();

    expected->assign(640 * 480, 0);
    Bitmap memory{};
    memory.bits = expected->data();
    memory.width = 640;
    memory.height = 480;
    memory.bytesPerPixel = 1;
    hud_Draw(&memory, map);

    bool found = false;
    auto draw = [map] {
        Bitmap back{};
        if (IFace_host.lockScreen(&back) != 0)
            return false;
        hud_Draw(&back, map);
        IFace_host.unlockScreen(&back);
        IFace_host.pageFlip();
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(xtest::ShowFrame(screen.server, window, draw, frameOut, false, &found));
    EXPECT_TRUE(found) << "the presented frame is not in the screenshot";
    hud_Stop();
}

// Pixels of the area whose presented colour is the palette colour of the
// index drawn in memory, and how many of them are not black.
void hudScreen_Compare(const std::vector<uint32_t>& frame, const std::vector<uint8_t>& expected, int y0, int y1,
                       int* same, int* lit, int* total)
{
    const Palette palette = hud_Palette();
    *same = *lit = *total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t want = palette.entries[expected[size_t(y) * 640 + size_t(x)]] & 0xFFFFFF;
            const uint32_t c = frame[size_t(y) * 640 + size_t(x)];
            const uint32_t got = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
            ++*total;
            *same += got == want;
            *lit += expected[size_t(y) * 640 + size_t(x)] != 0;
        }
}

TEST_F(HudScreenTest, TheStatusBarInPlayIsOnTheScreen)
{
    std::vector<uint32_t> frame;
    std::vector<uint8_t> expected;
    hudScreen_Show(*this, false, &frame, &expected);
    if (HasFatalFailure())
        return;
    xtest::WritePng("hud_statusbar.png", frame, 640, 480);
    int same = 0, lit = 0, total = 0;
    hudScreen_Compare(frame, expected, 400, 480, &same, &lit, &total);
    EXPECT_GT(lit, 640 * 38) << "the bar, its gauge and the hearts are drawn";
    EXPECT_GT(same, total * 98 / 100) << "the presented colours are the drawn indexes' colours";
}

TEST_F(HudScreenTest, TheAutomapIsOnTheScreen)
{
    std::vector<uint32_t> frame;
    std::vector<uint8_t> expected;
    hudScreen_Show(*this, true, &frame, &expected);
    if (HasFatalFailure())
        return;
    xtest::WritePng("hud_automap.png", frame, 640, 480);
    int same = 0, lit = 0, total = 0;
    hudScreen_Compare(frame, expected, 0, 440, &same, &lit, &total);
    EXPECT_GT(lit, 500) << "walls and markers are drawn";
    EXPECT_GT(same, total * 98 / 100);
    // Seen walls in colour 15, revealed ones in 7, the player in 14.
    int walls = 0, revealed = 0, player = 0;
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t i = expected[size_t(y) * 640 + size_t(x)];
            walls += i == 15;
            revealed += i == 7;
            player += i == 14;
        }
    EXPECT_GT(walls, 100);
    EXPECT_GT(revealed, 100);
    EXPECT_GT(player, 10);
}

#else

XTEST_NEEDS_THE_X_LIBRARY(HudScreenTest)

#endif

}  // namespace

