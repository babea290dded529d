// The program's display in full screen on an X server without a window
// manager (a bare Xvfb): a dialog of the program (a driver's configuration
// dialog) takes the keyboard focus and closes; the program stays active, is
// not minimised, and its display window has the focus again. Skipped when
// Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/OsDialog.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/Platform.h"

#include "tests/shell/XScreen.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

class FocusScreenTest : public ::testing::Test, protected xtest::ProgramScreen {
protected:
    void SetUp() override { StartProgram(640, 480, 4 << 20, false); }
    void TearDown() override
    {
        if (xtest::serverUsed)
            StopProgram();
    }
};

// The X window holding the keyboard focus.
Window XFocus(Display* d)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

// Takes the window's messages the way every pump does, without the program's
// pump (which would stay in its minimised loop), up to a second, until done.
bool Drain(const std::function<bool()>& done)
{
    for (int i = 0; i < 50; ++i) {
        OsMessage m;
        while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE)) {
            OsWindow_Translate(&m);
            OsWindow_Dispatch(&m);
        }
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

intptr_t QuietDialog(OsDialog, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

TEST_F(FocusScreenTest, ADialogOfTheProgramClosingLeavesItActiveWithTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(OpenDisplay(false));
    ASSERT_EQ(Main_exclusiveDisplay, 1u);
    OsWindow main = Platform_GetMainWindow();
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    Window xMain = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(xtest::FindWindow(d, "Mesarider", &xMain, &x, &y));
    // Nobody gives a window the focus on this server: the user's click does.
    XSetInputFocus(d, xMain, RevertToNone, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(Drain([&] { return OsWindow_IsAppActive() && OsWindow_GetFocus() == main; }));

    // A dialog over the display window takes the focus.
    const OsDialogItem items[] = {{OS_CTL_BUTTON, 1, "OK", 10, 10, 60, 20, 0}};
    const OsDialogTemplate dialogTemplate{"FOCUS", "A dialog", 200, 100, 0, items, 1};
    OsDialog dialog = OsDialog_Create(&dialogTemplate, main, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    OsWindow dialogWindow = OsDialog_Window(dialog);
    EXPECT_TRUE(Drain([&] { return OsWindow_GetFocus() == dialogWindow; }));
    EXPECT_TRUE(OsWindow_IsAppActive());

    // It closes: the focus is nowhere for a moment, which is not another
    // program taking over; the display window comes back with the focus.
    OsDialog_Destroy(dialog);
    EXPECT_TRUE(Drain([&] { return XFocus(d) == xMain && OsWindow_GetFocus() == main; }))
        << "the X focus is on window " << XFocus(d) << ", the display window is " << xMain;
    EXPECT_TRUE(OsWindow_IsAppActive());
    EXPECT_EQ(Platform_IsAway(), 0);
    EXPECT_EQ(Platform_IsMinimized(), 0);
    // The program's own pump returns (a minimised program would stay in it).
    EXPECT_EQ(Platform_ProcessMessages(), 1);
    EXPECT_EQ(OsWindow_GetFocus(), main);
    XCloseDisplay(d);
}

#else

XTEST_NEEDS_THE_X_LIBRARY(FocusScreenTest)

#endif

}  // namespace
