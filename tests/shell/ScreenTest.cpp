// The program's display start on a real X server (Xvfb): full screen with
// brtddraw.so and in a window with brtgdi.so. A screenshot of the server's
// screen must show exactly the frame that the platform presented. Skipped
// when Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "devices/Display.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"

#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

using xtest::FindFrame;
using xtest::Screenshot;
using xtest::Server;

class ScreenTest : public ::testing::TestWithParam<bool> {
protected:
    Server server;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    void SetUp() override
    {
        // Full screen on a screen of the game's size; a window on a larger one.
        if (GetParam() ? !server.Start(800, 600) : !server.Start(640, 480))
            GTEST_SKIP() << "no Xvfb server could be started";
        setenv("DISPLAY", server.name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_SDL), OS_BACKEND_SDL);
        GameClock_Reset();
        Services_FillDefaults(&Main_services);
        ASSERT_EQ(Module_SysInitialize(&Main_services), 0);
        ModuleDesc memory;
        Module_ClearDesc(&memory);
        ASSERT_EQ(Memory_SysInitialize(&Main_services, &memory), 0);
        ASSERT_EQ(Module_Startup(Module_Register(&memory)), 0);
        heapData = Memory_Alloc(4 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 4 << 20, 1024);
        Memory_SetGlobalHeap(heap);
        Main_status = GameStatus{};
        Main_ResetCommandLine();
        Main_runActive = 1;
        Main_exclusiveDisplay = 0;
        Main_windowedDriver = 0;
        Platform_ResetHooks();
        Platform_SetProgram(nullptr, MR_GAME_DIR "/mr");
        ASSERT_EQ(List_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        ASSERT_EQ(Kbd_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);
        ASSERT_EQ(Platform_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Platform_SysStartup(), 0);
    }
    void TearDown() override
    {
        if (!xtest::serverUsed)
            return;
        Display_SysShutdown();
        Display_SysTerminate();
        Drivers_SysTerminate();
        Platform_SysShutdown();
        Platform_SysTerminate();
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Module_SysShutdown();
        Module_SysTerminate();
        OsBackend_Stop();
        Platform_ResetHooks();
        Main_runActive = 0;
    }
};

TEST_P(ScreenTest, TheScreenShowsThePresentedFrame)
{
    bool windowed = GetParam();
    Main_optionFlags[windowed ? OPTION_W : OPTION_FS] = 1;
    const char* choice = MainDisplay_Choice();
    ASSERT_EQ(MainDisplay_Startup(choice), 0);
    EXPECT_EQ(Main_exclusiveDisplay, windowed ? 0u : 1u);
    ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, 640, 480), 1);
    ASSERT_EQ(MainDisplay_Open(choice, 640, 480), 0);
    OsWindow window = Platform_GetMainWindow();

    // Draw frames while the server settles (full screen takes a moment).
    std::vector<uint32_t> frame(640 * 480), screen;
    int sw = 0, sh = 0, atX = -1, atY = -1;
    bool found = false;
    for (int attempt = 0; attempt < 40 && !found; ++attempt) {
        Platform_ProcessMessages();
        ASSERT_EQ(MainDisplay_DrawFrame(7), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Platform_ProcessMessages();
        int fw = 0, fh = 0;
        ASSERT_EQ(OsWindow_ReadFrame(window, frame.data(), int(frame.size()), &fw, &fh), 0);
        ASSERT_EQ(fw, 640);
        ASSERT_EQ(fh, 480);
        screen = Screenshot(server.name, &sw, &sh);
        ASSERT_FALSE(screen.empty());
        if (windowed) {
            found = FindFrame(screen, sw, sh, frame, 640, 480, &atX, &atY);
        } else {
            // Full screen on a screen of the frame's size: the screen is the frame.
            found = sw == 640 && sh == 480 && screen == frame;
        }
    }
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

TEST(ScreenTest, NeedsTheXLibrary)
{
    GTEST_SKIP() << "built without the X library";
}

#endif

}  // namespace

// The X server's client libraries keep allocations to the end of the
// process; the leak check has nothing to say about them.
extern "C" int __lsan_is_turned_off()
{
#ifdef MR_HAVE_X11
    return xtest::serverUsed ? 1 : 0;
#else
    return 0;
#endif
}
