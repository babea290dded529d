// The three input drivers' configuration dialogs on a real X server: each is
// opened through its driver's Configure over an 800 x 600 parent, found on
// the screen exactly as the dialog drew it, and left behind as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

#include "drivers/common/DriverContract.h"
#include "drivers/input/KeyCfg.h"
#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "platform/OsLibrary.h"
#include "platform/OsWindow.h"
#include "tests/drivers/TestPrefs.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

using testprefs::getKey;
using testprefs::prefs;
using testprefs::setKey;

// Stands in for all three print services; the message is dropped and 0 returned.
int quiet(const char*, ...)
{
    return 0;
}
int noPause()
{
    return 0;
}

// Passed to ShotHook as its context pointer, and read by the test once configure has returned. The
// server is borrowed, not owned.
struct Shot {
    xtest::Server* server;
    int turn = 0;
    bool found = false;
    std::vector<uint32_t> frame;
    int width = 0, height = 0;
};

// Waits for the window to show, then compares the screen with the dialog's
// own frame; cancels the dialog when found or after about four seconds.
void ShotHook(void* context)
{
    auto* shot = static_cast<Shot*>(context);
    OsDialog dialog = OsDialog_Find("CONFIG");
    // Turns before the dialog exists are not counted, so the time limit starts once it can be
    // found.
    if (!dialog)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OsDialog_Redraw(dialog);
    // The turn is counted even when the rest of the test fails. A comparison runs on turns 4, 8,
    // 12 and so on, about 200 ms apart, which leaves the redraw time to reach the screen.
    if (++shot->turn % 4 == 0 && !shot->found) {
        int fw = 0, fh = 0;
        OsWindow window = OsDialog_Window(dialog);
        // The first call has no buffer and only yields the size; the second fills a buffer of that
        // size.
        if (OsWindow_ReadFrame(window, nullptr, 0, &fw, &fh) == 0) {
            std::vector<uint32_t> frame(size_t(fw) * size_t(fh));
            OsWindow_ReadFrame(window, frame.data(), int(frame.size()), &fw, &fh);
            int sw = 0, sh = 0, x = 0, y = 0;
            std::vector<uint32_t> screen = xtest::Screenshot(shot->server->name, &sw, &sh);
            if (!screen.empty() && xtest::FindFrame(screen, sw, sh, frame, fw, fh, &x, &y)) {
                shot->found = true;
                // Cropped from the screenshot, so the PNG holds what the X server showed.
                shot->frame = xtest::Crop(screen, sw, x, y, fw, fh);
                shot->width = fw;
                shot->height = fh;
            }
        }
    }
    // The last comparison is at turn 80; turn 81 closes the dialog with found still false, so a
    // missing frame fails the test instead of hanging it.
    if (shot->found || shot->turn > 80)
        OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
}

class DialogScreenTest : public ::testing::TestWithParam<const char*> {
protected:
    xtest::Server server;
    void SetUp() override
    {
        if (!server.Start(1024, 768))
            GTEST_SKIP() << "no Xvfb server could be started";
        // Both variables must be settled before the backend starts, because SDL picks its display
        // from them.
        setenv("DISPLAY", server.name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_SDL), OS_BACKEND_SDL);
        prefs.clear();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no backend was started.
        if (xtest::serverUsed)
            OsBackend_Stop();
    }
};

TEST_P(DialogScreenTest, TheDialogIsOnTheScreenAsDrawn)
{
    std::string driver = GetParam();
    // The default keys, with a conflict so that the red marking shows too.
    for (const KeyCfgAction& action : KeyCfg_actions)
        prefs[std::string("0:Keys\\") + action.name] = action.defaultValue;
    // Set after the loop, which could otherwise put the default back.
    prefs["0:Keys\\Move Forward"] = "Q;W";
    prefs["0:JOYSTICK\\Fire"] = "Button 3";
    OsWindow parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, 0, 0, 0, 800, 600);
    ASSERT_TRUE(parent);
    OsLibrary* library = OsLibrary_Load((std::string(MR_GAME_DIR "/drivers/") + driver + ".so").c_str());
    ASSERT_TRUE(library) << OsLibrary_LastError();
    auto initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
    auto terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
    auto configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure"));
    ASSERT_TRUE(initialize && terminate && configure);
    // Zeroed first, so services not assigned below are null.
    _AppServices services{};
    services.getKey = getKey;
    services.setKey = setKey;
    services.errorPrint = services.warningPrint = services.statusPrint = quiet;
    services.pauseSystem = services.resumeSystem = noPause;
    ASSERT_EQ(initialize(&services), 0);

    Shot shot;
    shot.server = &server;
    // Installed before configure because the hook is what closes the dialog, and removed
    // afterwards because it points at a local.
    OsDialog_SetIdleHook(ShotHook, &shot);
    configure(parent);
    OsDialog_SetIdleHook(nullptr, nullptr);
    // Called before the library is freed, since its code lives there. Both come before the
    // assertions, which return early on failure.
    terminate();
    OsLibrary_Free(library);

    ASSERT_TRUE(shot.found) << "the dialog's frame is not on the screen";
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    char cwd[4096] = "";
    std::string path = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/dialog-" + driver + ".png";
    ASSERT_TRUE(xtest::WritePng(path, shot.frame, shot.width, shot.height));
    printf("Screenshot of the %s dialog: %s\n", driver.c_str(), path.c_str());
}

// The parameter becomes the test's suffix, such as /mrkbd instead of /0.
INSTANTIATE_TEST_SUITE_P(Drivers, DialogScreenTest, ::testing::Values("mrkbd", "mrjstick", "mrm2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

#else

XTEST_NEEDS_THE_X_LIBRARY(DialogScreenTest)

#endif

}  // namespace

XTEST_NO_LEAK_CHECK_AFTER_X()
