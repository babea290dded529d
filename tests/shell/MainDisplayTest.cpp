// The program's own display wiring, brought up by the program entry's steps
// with the full-screen driver: what the drivers get in their services table,
// and going away (minimise) and coming back (restore) with the display state
// the game had.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/GameClock.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "platform/OsBackend.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"

namespace {

constexpr int W = 640, H = 480;

class MainDisplayTest : public ::testing::Test {
protected:
    bool running = false;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    void SetUp() override
    {
        GameClock_Reset();
        Services_FillDefaults(&Main_services);
        ASSERT_EQ(Module_SysInitialize(&Main_services), 0);
        ASSERT_TRUE(Main_StartModule(Memory_SysInitialize));
        heapData = Memory_Alloc(4 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 4 << 20, 1024);
        Memory_SetGlobalHeap(heap);
        Main_status = GameStatus{};
        Main_ResetCommandLine();
        Main_runActive = 1;
        Platform_ResetHooks();
        MainPlatform_Wire();   // the platform's table as the program fills it
        Platform_SetProgram(nullptr, MR_GAME_DIR "/mr");
        ASSERT_TRUE(Main_StartFirstModules());
        // As the command line "-fs" leaves it: the full-screen driver.
        Main_optionFlags[OPTION_FS] = 1;
        const char* choice = MainDisplay_Choice();
        MainDisplay_Wire();   // the drivers' host, as the program's wiring fills it first
        ASSERT_EQ(MainDisplay_Startup(choice), 0);
        ASSERT_EQ(Main_exclusiveDisplay, 1u);
        ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, W, H), 1);
        ASSERT_EQ(MainDisplay_Open(choice, W, H), 0);
        running = true;
    }

    void TearDown() override
    {
        if (!running)
            return;
        Module_Shutdown(nullptr);
        Module_SysShutdown();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Module_SysTerminate();
        OsBackend_Stop();
        Platform_ResetHooks();
        Main_ResetCommandLine();
        Main_runActive = 0;
    }

    static OsDisplay Screen() { return OsSurface_DisplayOf(Platform_GetMainWindow()); }

    // The pixels of one buffer of the screen, visible rows only.
    static std::vector<uint8_t> Buffer(int which)
    {
        std::vector<uint8_t> pixels(W * H * 2);
        EXPECT_EQ(OsSurface_ReadBuffer(Screen(), which, pixels.data(), int(pixels.size())), OS_SURFACE_OK);
        return pixels;
    }

    static int ProtectedEntries()
    {
        uint8_t protection[256];
        Display_GetPaletteProtection(protection);
        int count = 0;
        for (uint8_t p : protection)
            count += p ? 1 : 0;
        return count;
    }
};

TEST_F(MainDisplayTest, DriversGetTheProgramsInstance)
{
    EXPECT_NE(Platform_GetInstance(), nullptr);
    EXPECT_EQ(appServices.dwAppInst, Platform_GetInstance());
}

// The visible size is the open display's: once its driver closed, a later
// load screen finds no display to draw in.
TEST_F(MainDisplayTest, AClosedDisplayHasNoVisibleSize)
{
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
    Display_CloseDriver();
    MainDisplay_GetVisibleSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(MainDisplay_VisibleRect().width, 0);
}

TEST_F(MainDisplayTest, MinimiseAndRestoreBringBackModePaletteAndProtection)
{
    Platform_ProcessMessages();   // hands the pause function to the display
    // The game's palette with its 16 protected entries, and a frame in both buffers.
    Palette palette;
    MainDisplay_TestPalette(&palette);
    Display_ProtectPaletteRange(240, 16);
    ASSERT_EQ(MainDisplay_DrawFrame(1), 0);
    ASSERT_EQ(MainDisplay_DrawFrame(2), 0);
    OsPaletteEntry shown[256];
    ASSERT_EQ(OsSurface_GetPaletteEntries(Screen(), 0, 256, shown), OS_SURFACE_OK);
    ASSERT_EQ(shown[7].red, 0xFF);

    OsWindow window = Platform_GetMainWindow();
    OsWindow_InjectMinimize(window, 1);
    ASSERT_TRUE(Platform_IsAway());
    // While the game is away the desktop takes the screen's palette and the
    // surfaces are lost.
    OsPaletteEntry desktop[256];
    std::memset(desktop, 0x33, sizeof desktop);
    OsSurface_SetPaletteEntries(Screen(), 0, 256, desktop);
    OsSurface_InjectLost(Screen());

    OsWindow_InjectMinimize(window, 0);
    ASSERT_FALSE(Platform_IsAway());
    EXPECT_EQ(ProtectedEntries(), 16);
    uint8_t protection[256];
    Display_GetPaletteProtection(protection);
    EXPECT_EQ(protection[240], 1);
    EXPECT_EQ(protection[239], 0);
    Palette base;
    Display_GetPaletteRange(&base, 0, 256);
    EXPECT_EQ(std::memcmp(base.entries, palette.entries, sizeof base.entries), 0);
    ASSERT_EQ(OsSurface_GetPaletteEntries(Screen(), 0, 256, shown), OS_SURFACE_OK);
    for (int i : {1, 7, 8, 100, 255}) {
        uint32_t word = palette.entries[i];
        EXPECT_EQ(shown[i].red, word & 0xFF) << i;
        EXPECT_EQ(shown[i].green, word >> 8 & 0xFF) << i;
        EXPECT_EQ(shown[i].blue, word >> 16 & 0xFF) << i;
    }
    DisplayModeInfo* mode = nullptr;
    ASSERT_EQ(Display_GetDisplayMode(&mode), 0);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->width, uint32_t(W));
    EXPECT_EQ(mode->height, uint32_t(H));
    // The lost surfaces are back, both buffers black and none left locked.
    EXPECT_FALSE(Display_IsBufferLocked(DisplayBuffer_Back));
    for (int which : {0, 1}) {
        std::vector<uint8_t> pixels = Buffer(which);
        size_t lit = 0;
        for (uint8_t p : pixels)
            lit += p != 0;
        EXPECT_EQ(lit, 0u) << "buffer " << which;
    }
    // The game goes on drawing.
    EXPECT_EQ(MainDisplay_DrawFrame(3), 0);
}

}  // namespace
