// The program's display start on a real X server (Xvfb): full screen with
// brtddraw.so and in a window with brtgdi.so. A screenshot of the server's
// screen must show exactly the frame that the platform presented. Skipped
// when Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"

#include "tests/shell/XScreen.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

class ScreenTest : public ::testing::TestWithParam<bool>, protected xtest::ProgramScreen {
protected:
    void SetUp() override
    {
        // Full screen on a screen of the game's size; a window on a larger one.
        if (GetParam())
            StartProgram(800, 600, 4 << 20, false);
        else
            StartProgram(640, 480, 4 << 20, false);
    }
    void TearDown() override
    {
        if (xtest::serverUsed)
            StopProgram();
    }
};

TEST_P(ScreenTest, TheScreenShowsThePresentedFrame)
{
    bool windowed = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenDisplay(windowed));
    EXPECT_EQ(Main_exclusiveDisplay, windowed ? 0u : 1u);
    OsWindow window = Platform_GetMainWindow();

    // Draw frames while the server settles (full screen takes a moment); full
    // screen on a screen of the frame's size: the screen is the frame.
    std::vector<uint32_t> frame;
    bool found = false;
    auto draw = [] { return MainDisplay_DrawFrame(7) == 0; };
    xtest::ShowFrame(server, window, draw, &frame, !windowed, &found);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(found) << (windowed ? "the frame is not in the screenshot" : "the screen differs from the frame");
    // The pattern's corners: white frame line, first bar black inside it.
    EXPECT_EQ(frame[1 * 640 + 1], 0xFFFFFFu);
    EXPECT_EQ(frame[100 * 640 + 10], 0x000000u);
    EXPECT_EQ(frame[100 * 640 + 640 / 8 + 10], 0x0000FFu);
    if (windowed) {
        int w = 0, h = 0;
        OsWindow_GetClientSize(window, &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
}

INSTANTIATE_TEST_SUITE_P(Display, ScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Windowed" : "FullScreen");
                         });

#else

XTEST_NEEDS_THE_X_LIBRARY(ScreenTest)

#endif

}  // namespace

XTEST_NO_LEAK_CHECK_AFTER_X()
