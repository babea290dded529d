// The information overlay over the demo level: its pages draw into the
// frame, and a screen shot writes the frame with the level's palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/Graph.h"
#include "devices/Text.h"
#include "shell/MainDebug.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::printed;

class DebugOverlay : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(Main_StartModule(Text_SysInitialize));
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        pixels.assign(320 * 200, 0);
        frame.bits = pixels.data();
        frame.width = 320;
        frame.height = 200;
        frame.bytesPerPixel = 1;
        Services_debugFlags = 0;
        Main_status.cheatFlags = 0;
    }
    void TearDown() override
    {
        Services_debugFlags = 0;
        ShellGame::TearDown();
    }
    int changed() const
    {
        int n = 0;
        for (uint8_t p : pixels)
            n += p != 0;
        return n;
    }
    std::vector<uint8_t> pixels;
    Bitmap frame{};
};

TEST_F(DebugOverlay, PagesDrawOnlyWhenTheirBitsAreSet)
{
    ClipRect view{0, 0, 320, 200};
    main_DrawDebugInfo(&frame, &view);
    EXPECT_EQ(changed(), 0);
    for (uint32_t bit : {DEBUG_STATS, DEBUG_NETWORK, DEBUG_FRAMERATE, DEBUG_CLEARVIEW, DEBUG_SECTOR}) {
        std::fill(pixels.begin(), pixels.end(), 0);
        Services_debugFlags = bit;
        main_DrawDebugInfo(&frame, &view);
        EXPECT_GT(changed(), 0) << std::hex << bit;
    }
    // The level page of the cheats.
    std::fill(pixels.begin(), pixels.end(), 0);
    Services_debugFlags = 0;
    Main_status.cheatFlags = 0x20;
    main_DrawDebugInfo(&frame, &view);
    EXPECT_GT(changed(), 0);
}

TEST_F(DebugOverlay, AScreenShotWritesTheFrameWithTheLevelPalette)
{
    // The shot goes to the program's current directory: this test's own.
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    snprintf(Main_status.levelName, sizeof Main_status.levelName, "shotlevel");
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 251);
    const std::vector<uint8_t> drawn = pixels;
    Services_debugFlags = DEBUG_SCREENSHOT;
    main_DrawDebugInfo(&frame, nullptr);
    EXPECT_EQ(Services_debugFlags & DEBUG_SCREENSHOT, 0u);
    Services_debugFlags = DEBUG_SCREENSHOT;
    main_DrawDebugInfo(&frame, nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    for (const char* name : {"shotl1.pcx", "shotl2.pcx"}) {
        MFILE file = Main_services.fileOpen((dir + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        Bitmap read{};
        ASSERT_EQ(Pcx_ReadImage(file, &read, 0), 0);
        Main_services.fileClose(file);
        EXPECT_EQ(read.width, 320);
        EXPECT_EQ(read.height, 200);
        auto* bits = static_cast<uint8_t*>(Main_services.handleLock(read.handle));
        EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), bits)) << name;
        Main_services.handleUnlock(read.handle);
        Main_services.handleFree(read.handle);
    }
    // The palette at the file's end is the level's current one.
    const std::string bytes = shelltest::ReadAll(dir + "shotl1.pcx");
    ASSERT_GT(bytes.size(), 769u);
    Level* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
    auto palette = reinterpret_cast<MHANDLE>(level->hPalette);
    const auto* colours = static_cast<const uint32_t*>(Main_services.handleLock(palette));
    const size_t at = bytes.size() - 768;
    for (int i = 16; i < 240; i += 37) {
        const uint32_t c = colours[i];
        EXPECT_EQ(uint8_t(bytes[at + size_t(i) * 3]), uint8_t(c & 0xFF)) << i;
        EXPECT_EQ(uint8_t(bytes[at + size_t(i) * 3 + 2]), uint8_t(c >> 16)) << i;
    }
    Main_services.handleUnlock(palette);
    Main_services.handleUnlock(Main_GetLevel());
}

}  // namespace
