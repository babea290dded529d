// The program's display on an Xvfb server of the test's own, shared by the
// screen tests: the modules the display start needs (memory, lists, the
// keyboard, the platform and, when asked, the demo archive), the 640 x 480
// display window, and a loop that draws, reads the presented frame and looks
// for it in a screenshot of the server. Only for builds with the X library.
#pragma once

#ifdef MR_HAVE_X11

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "core/FileUtil.h"
#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "devices/Display.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"
#include "platform/OsBackend.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"

#include "tests/shell/XServer.h"

namespace xtest {

// The size of the frames the screen tests draw and read back.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// A fixture's base: the server, the program's modules on the SDL back end
// and a heap of its own. Fixtures call StartProgram from SetUp and
// StopProgram from TearDown (when xtest::serverUsed).
struct ProgramScreen {
    Server server;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;
    bool archive = false;

    // A server screen of screenWidth x screenHeight pixels; the test is
    // skipped when no server starts. demoArchive opens the game directory's
    // demo archive through the resource module.
    void StartProgram(int screenWidth, int screenHeight, int heapBytes, bool demoArchive)
    {
        if (!server.Start(screenWidth, screenHeight))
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
        heapData = Memory_Alloc(heapBytes);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, heapBytes, 1024);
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
        archive = demoArchive;
        if (archive) {
            ASSERT_EQ(FileUtil_SysInitialize(&Main_services, nullptr), 0);
            ASSERT_EQ(Res_SysInitialize(&Main_services, nullptr), 0);
            ASSERT_EQ(Res_SysStartup(), 0);
            Res_HookFileFunctions(&Main_services);
            ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
        }
        ASSERT_EQ(Kbd_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);
        ASSERT_EQ(Platform_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Platform_SysStartup(), 0);
    }

    // Everything StartProgram and the display start began, in reverse.
    void StopProgram()
    {
        Display_SysShutdown();
        Display_SysTerminate();
        Drivers_SysTerminate();
        Platform_SysShutdown();
        Platform_SysTerminate();
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        if (archive) {
            Res_PurgeAll();
            Res_UnhookFileFunctions(&Main_services);
            Res_SysShutdown();
            Res_SysTerminate();
            FileUtil_SysTerminate();
        }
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

    // The display driver chosen by -w (windowed) or -fs, started, with the
    // main window and a 640 x 480 display. On a busy machine the new server
    // may refuse the first window: the driver is closed and the display
    // opened again, a few times.
    void OpenDisplay(bool windowed)
    {
        Main_optionFlags[windowed ? OPTION_W : OPTION_FS] = 1;
        const char* choice = MainDisplay_Choice();
        MainDisplay_Wire();   // the drivers' host, as the program's wiring fills it first
        ASSERT_EQ(MainDisplay_Startup(choice), 0);
        ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, kFrameWidth, kFrameHeight), 1);
        int opened = 1;
        for (int attempt = 0; attempt < 4 && opened != 0; ++attempt) {
            if (attempt) {
                Display_CloseDriver();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            opened = MainDisplay_Open(choice, kFrameWidth, kFrameHeight);
        }
        ASSERT_EQ(opened, 0);
    }
};

// One look, after a moment for the server: the frame the platform presented
// last into *frame (640 x 480 pixels 0x00RRGGBB) and a screenshot of the
// server; *found when the screenshot holds the frame (wholeScreen: when it is
// the frame, a full-screen display on a screen of the frame's size).
inline void LookForFrame(const Server& server, OsWindow window, std::vector<uint32_t>* frame, bool wholeScreen,
                         bool* found)
{
    *found = false;
    frame->resize(size_t(kFrameWidth) * kFrameHeight);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Platform_ProcessMessages();
    int fw = 0, fh = 0;
    ASSERT_EQ(OsWindow_ReadFrame(window, frame->data(), int(frame->size()), &fw, &fh), 0);
    ASSERT_EQ(fw, kFrameWidth);
    ASSERT_EQ(fh, kFrameHeight);
    int sw = 0, sh = 0, atX = -1, atY = -1;
    std::vector<uint32_t> screen = Screenshot(server.name, &sw, &sh);
    ASSERT_FALSE(screen.empty());
    if (wholeScreen)
        *found = sw == fw && sh == fh && screen == *frame;
    else
        *found = FindFrame(screen, sw, sh, *frame, fw, fh, &atX, &atY);
}

// Draws (draw returns false on failure) and looks, up to 40 times while the
// server settles, until the screenshot shows the presented frame.
inline void ShowFrame(const Server& server, OsWindow window, const std::function<bool()>& draw,
                      std::vector<uint32_t>* frame, bool wholeScreen, bool* found)
{
    *found = false;
    for (int attempt = 0; attempt < 40 && !*found; ++attempt) {
        Platform_ProcessMessages();
        ASSERT_TRUE(draw());
        ASSERT_NO_FATAL_FAILURE(LookForFrame(server, window, frame, wholeScreen, found));
    }
}

}  // namespace xtest

#endif
