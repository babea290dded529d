// The configuration program's two pages, the display driver's video-mode
// dialog and the sound driver's audio dialog on a real X server: each dialog
// is found on the screen exactly as it drew itself and left behind as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "config/MrCfg.h"
#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "platform/OsLibrary.h"
#include "platform/OsPrefs.h"
#include "shell/Platform.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

// Save builds its paths from this, since a relative name would follow the program's change of
// folder.
std::string startDirectory;   // the test's folder (the program makes its own current)

// One screenshot of the dialog named name, taken from inside its loop.
struct Shot {
    // Holds the server by pointer and the name as given, so both must outlive the shot. Until Try
    // succeeds, found is false and the size stays 0 x 0.
    Shot(xtest::Server* s, const char* n) : server(s), name(n) {}
    xtest::Server* server;
    const char* name;
    int turn = 0;
    bool found = false;
    std::vector<uint32_t> frame;
    int width = 0, height = 0;

    // Tries once; true when the dialog's frame was found on the screen.
    bool Try()
    {
        // The dialog may not exist yet on early turns; that is no failure, the caller just tries
        // again on a later one.
        OsDialog dialog = OsDialog_Find(name);
        if (!dialog)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OsDialog_Redraw(dialog);
        // Each call waits 50 ms and redraws, but only every fourth goes on to compare. The dialog
        // loop thus gets several turns, about 200 ms, to bring the drawing to the screen before a
        // screenshot is taken.
        if (++turn % 4 != 0)
            return false;
        OsWindow window = OsDialog_Window(dialog);
        int fw = 0, fh = 0;
        // This first call passes no buffer and only asks for the size; the second fills a buffer
        // of exactly that many pixels.
        if (OsWindow_ReadFrame(window, nullptr, 0, &fw, &fh) != 0)
            return false;
        std::vector<uint32_t> own(size_t(fw) * size_t(fh));
        OsWindow_ReadFrame(window, own.data(), int(own.size()), &fw, &fh);
        int sw = 0, sh = 0, x = 0, y = 0;
        std::vector<uint32_t> screen = xtest::Screenshot(server->name, &sw, &sh);
        // The dialog's own pixels are searched for in the screenshot, so its position need not be
        // known. A screen that does not yet show them counts as a miss.
        if (screen.empty() || !xtest::FindFrame(screen, sw, sh, own, fw, fh, &x, &y))
            return false;
        // The picture kept is cut from the screen, not copied from the dialog's own frame, so the
        // PNG shows what the X server displayed.
        frame = xtest::Crop(screen, sw, x, y, fw, fh);
        width = fw;
        height = fh;
        return found = true;
    }
    void Save(const std::string& file)
    {
        // A dialog that never matched is reported here, after its loop has ended, rather than
        // inside the idle hook.
        ASSERT_TRUE(found) << name << " is not on the screen as drawn";
        std::string path = startDirectory + "/" + file;
        ASSERT_TRUE(xtest::WritePng(path, frame, width, height));
        printf("Screenshot: %s\n", path.c_str());
    }
};

// Runs the steps of a test from the dialog loop's idle turns.
std::function<void()> idleStep;
void IdleHook(void*)
{
    if (idleStep)
        idleStep();
}

class MrCfgScreenTest : public ::testing::Test {
protected:
    xtest::Server server;
    void SetUp() override
    {
        char cwd[4096] = "";
        startDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
        // A machine without the server skips the test instead of failing it.
        if (!server.Start(1024, 768))
            GTEST_SKIP() << "no Xvfb server could be started";
        // The environment has to be set before the backend starts, because SDL picks its display
        // from it. WAYLAND_DISPLAY is removed so that a desktop session is not chosen over the
        // test's server.
        setenv("DISPLAY", server.name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_SDL), OS_BACKEND_SDL);
        // Starts from empty preferences, then points the program at the test drivers.
        OsPrefs_DeleteKey("Software");
        Platform_SetMachinePreference("Drivers Directory", MR_CFG_DRIVER_DIR);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing can call idleStep while it is being emptied.
        OsDialog_SetIdleHook(nullptr, nullptr);
        idleStep = nullptr;
        // TearDown also runs after a skipped SetUp, when no backend was started.
        if (xtest::serverUsed)
            OsBackend_Stop();
    }
};

TEST_F(MrCfgScreenTest, BothPagesAreOnTheScreenAsDrawn)
{
    Shot display{&server, "MR_CONFIG"};
    Shot sound{&server, "MR_CONFIG"};
    int page = 0, turns = 0;
    idleStep = [&] {
        OsDialog dialog = OsDialog_Find("MR_CONFIG");
        if (!dialog)
            return;
        // The limit keeps a page that never matches from hanging the test: at 50 ms a try, 160
        // turns are about 8 seconds. Closing the dialog lets WinMain return, and Save then reports
        // the missing page.
        if (++turns > 160) {
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return;
        }
        if (page == 0 && display.Try()) {
            page = 1;
            // The second shot waits until a control of the sound page is visible, otherwise it
            // could capture the display page again.
            OsDialog_ClickItem(dialog, MRCFG_ID_SOUND_PAGE);
        } else if (page == 1 && OsDialog_IsVisible(dialog, MRCFG_ID_MUSIC_ACTIVE) && sound.Try()) {
            OsDialog_ClickItem(dialog, MRCFG_ID_CANCEL);
        }
    };
    OsDialog_SetIdleHook(IdleHook, nullptr);
    WinMain(MR_GAME_DIR "/mrcfg", "");
    display.Save("mrcfg-display.png");
    sound.Save("mrcfg-sound.png");
}

TEST_F(MrCfgScreenTest, TheVideoModeDialogIsOnTheScreenAsDrawn)
{
    OsWindow parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, 0, 0, 0, 800, 600);
    ASSERT_TRUE(parent);
    OsPrefs_Set("Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\v1.0\\DirectDraw", "VideoMode",
                "640x480");
    OsLibrary* library = OsLibrary_Load(MR_GAME_DIR "/drivers/brtddraw.so");
    ASSERT_TRUE(library) << OsLibrary_LastError();
    auto initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
    auto terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
    auto configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure_Hold"));
    ASSERT_TRUE(initialize && terminate && configure);
    MrCfg_LinkPreferences(MR_GAME_DIR "/mrcfg");
    _AppServices services;
    MrCfg_BuildServices(&services, parent);
    ASSERT_EQ(initialize(&services), 0);
    Shot shot{&server, "CONFIG"};
    int turns = 0;
    idleStep = [&] {
        OsDialog dialog = OsDialog_Find("CONFIG");
        // A turn counts only when the try fails, and the dialog is closed on success and after the
        // 80th miss alike, because configure returns only when its dialog has ended.
        if (dialog && (shot.Try() || ++turns > 80))
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
    };
    OsDialog_SetIdleHook(IdleHook, nullptr);
    configure(parent);
    terminate();
    OsLibrary_Free(library);
    // The dialog's frame is expected to be as wide as the parent window created above. A shot that
    // never matched has width 0 and fails here too.
    EXPECT_EQ(shot.width, 800);
    shot.Save("brtddraw-modes.png");
}

TEST_F(MrCfgScreenTest, TheAudioConfigurationDialogIsOnTheScreenAsDrawn)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);   // no sound card needed
    OsWindow parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, 0, 0, 0, 640, 480);
    ASSERT_TRUE(parent);
    OsLibrary* library = OsLibrary_Load(MR_GAME_DIR "/drivers/brtdsnd.so");
    ASSERT_TRUE(library) << OsLibrary_LastError();
    auto initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
    auto terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
    auto configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure"));
    ASSERT_TRUE(initialize && terminate && configure);
    MrCfg_LinkPreferences(MR_GAME_DIR "/mrcfg");
    _AppServices services;
    MrCfg_BuildServices(&services, parent);
    ASSERT_EQ(initialize(&services), 0);
    Shot shot{&server, "CONFIG"};
    int turns = 0;
    bool testing = false;
    idleStep = [&] {
        OsDialog dialog = OsDialog_Find("CONFIG");
        if (!dialog)
            return;
        // The click is made once, on the first turn that finds the dialog. Returning at once gives
        // the dialog loop a turn to act on it before the first screenshot.
        if (!testing) {
            OsDialog_ClickItem(dialog, 1017);   // the speaker test lights a speaker
            testing = true;
            return;
        }
        if (shot.Try() || ++turns > 80)
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
    };
    OsDialog_SetIdleHook(IdleHook, nullptr);
    configure(parent);
    terminate();
    OsLibrary_Free(library);
    // The environment belongs to the whole process, so the setting is taken back for the tests
    // that follow.
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(shot.width, 640);
    shot.Save("brtdsnd-audio.png");
}

#else

// Stands in for the tests above when the build has no X library.
XTEST_NEEDS_THE_X_LIBRARY(MrCfgScreenTest)

#endif

}  // namespace

XTEST_NO_LEAK_CHECK_AFTER_X()
