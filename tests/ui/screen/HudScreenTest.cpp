// The status display and the automap on a real X server (Xvfb) in a window
// of the display driver brtgdi.so: the status bar in play and the automap
// drawn into the display's back buffer from the demo archive's costumes. The
// screenshot must hold the presented frame, and the frame shows the drawn
// palette indexes in their colours. Skipped when Xvfb or the X library is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/FileUtil.h"
#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"
#include "platform/OsBackend.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

#include "tests/shell/XServer.h"

void gallery_StartContentModules(void);   // GalleryModules.cpp
Palette hud_Palette(void);                // HudModules.cpp
bool hud_Start(int32_t width, int32_t height);
void hud_Draw(Bitmap* bitmap, bool map);
void hud_BuildLevel(void);
void hud_Stop(void);

namespace {

#ifdef MR_HAVE_X11

using xtest::FindFrame;
using xtest::Screenshot;
using xtest::Server;

class HudScreenTest : public ::testing::Test {
protected:
    Server server;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    void SetUp() override
    {
        if (!server.Start(800, 600))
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
        heapData = Memory_Alloc(8 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 8 << 20, 1024);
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
        ASSERT_EQ(FileUtil_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Res_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Res_SysStartup(), 0);
        Res_HookFileFunctions(&Main_services);
        ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
        ASSERT_EQ(Kbd_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);
        ASSERT_EQ(Platform_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Platform_SysStartup(), 0);
        gallery_StartContentModules();
    }
    void TearDown() override
    {
        if (!xtest::serverUsed)
            return;
        IFace_SysShutdown();
        Info_SysShutdown();
        IFace_ResetHost();
        Display_SysShutdown();
        Display_SysTerminate();
        Drivers_SysTerminate();
        Platform_SysShutdown();
        Platform_SysTerminate();
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        Res_PurgeAll();
        Res_UnhookFileFunctions(&Main_services);
        Res_SysShutdown();
        Res_SysTerminate();
        FileUtil_SysTerminate();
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


// Opens the window and the display, starts the text modules and the status
// display; draws one picture (status bar, or map and status bar) into the
// back buffer, flips it and checks it against the presented frame and the
// screenshot. `expected` is the same picture drawn into memory.
void hudScreen_Show(const Server& server, bool map, std::vector<uint32_t>* frameOut, std::vector<uint8_t>* expected)
{
    Main_optionFlags[OPTION_W] = 1;
    const char* choice = MainDisplay_Choice();
    ASSERT_EQ(MainDisplay_Startup(choice), 0);
    ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, 640, 480), 1);
    int opened = 1;
    for (int attempt = 0; attempt < 4 && opened != 0; ++attempt) {
        if (attempt) {
            Display_CloseDriver();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        opened = MainDisplay_Open(choice, 640, 480);
    }
    ASSERT_EQ(opened, 0);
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

    std::vector<uint32_t>& frame = *frameOut;
    frame.assign(640 * 480, 0);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0, atX = -1, atY = -1;
    bool found = false;
    for (int attempt = 0; attempt < 40 && !found; ++attempt) {
        Bitmap back{};
        ASSERT_EQ(IFace_host.lockScreen(&back), 0);
        hud_Draw(&back, map);
        IFace_host.unlockScreen(&back);
        IFace_host.pageFlip();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Platform_ProcessMessages();
        int fw = 0, fh = 0;
        ASSERT_EQ(OsWindow_ReadFrame(window, frame.data(), int(frame.size()), &fw, &fh), 0);
        ASSERT_EQ(fw, 640);
        ASSERT_EQ(fh, 480);
        screen = Screenshot(server.name, &sw, &sh);
        ASSERT_FALSE(screen.empty());
        found = FindFrame(screen, sw, sh, frame, 640, 480, &atX, &atY);
    }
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
    hudScreen_Show(server, false, &frame, &expected);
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
    hudScreen_Show(server, true, &frame, &expected);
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

TEST(HudScreenTest, NeedsTheXLibrary)
{
    GTEST_SKIP() << "built without the X library";
}

#endif

}  // namespace

