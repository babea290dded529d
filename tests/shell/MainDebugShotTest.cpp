// The information overlay over the demo level: its pages draw into the
// frame, and a screen shot writes the frame with the level's palette.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/Level.h"
#include "devices/Graph.h"
#include "devices/Text.h"
#include "shell/MainDebug.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"

namespace {

using shelltest::printed;

// Loads the demo level anew for each test and gives the overlay a 320x200 frame of one byte a
// pixel in plain memory, so that what a page draws can be read back from `pixels`.
class DebugOverlay : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_TRUE(Main_StartModule(Text_SysInitialize));
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        pixels.assign(320 * 200, 0);
        // The frame borrows the vector's storage, so `pixels` may be refilled but not resized
        // while a test draws.
        frame.bits = pixels.data();
        frame.width = 320;
        frame.height = 200;
        frame.bytesPerPixel = 1;
        Services_debugFlags = 0;
        Main_status.cheatFlags = 0;
    }
    void TearDown() override
    {
        // The flags are global and would switch pages on in later tests.
        Services_debugFlags = 0;
        ShellGame::TearDown();
    }
    // Counts the pixels that are not colour 0. It tells what was drawn only if the frame was
    // zeroed before, and drawing in colour 0 does not show.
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
    // One page at a time on a zeroed frame, so that no page passes on the pixels of the one
    // before.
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

// Each page shows all of its lines: the pointer lines of the statistics
// page, the traffic lines of the network page, the texture line of the
// debug index and the level's rank line.
TEST_F(DebugOverlay, EachPageShowsAllItsLines)
{
    ClipRect view{0, 0, 320, 200};
    // The level is reached through its handle: the pointer is used only between lock and unlock,
    // and the texture count is copied out for the expected text below.
    auto* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
    level->flags |= 2;   // ranks by difficulty
    const int32_t textures = level->textureCount;
    Main_services.handleUnlock(Main_GetLevel());
    ASSERT_GT(textures, 1);
    struct Case {
        uint32_t debugFlags, cheatFlags;
        std::vector<std::string> lines;   // in this order
    };
    const Case cases[] = {
        {DEBUG_STATS, 0, {"System:\n", "Pointer Memory: ", "K\n", "Pointers Allocated: ", "Handle Memory: "}},
        {DEBUG_NETWORK, 0, {"Network Stats:\nNetwork: INACTIVE\nRouter: INACTIVE\nServer: INACTIVE\n"
                            "Network Address: -1\nFrames sampled: ",
                            "Received packets last frame: 0\nReceived bytes last frame: 0\n"
                            "Received bytes total: 0\nReceived bytes average: 0\n"
                            "Sent packets last frame: 0\nSent bytes last frame: 0\n"
                            "Sent bytes total: 0\nSent bytes average: 0\n"}},
        {DEBUG_SECTOR, 0, {"TEXTURE NUMBER: 2/" + std::to_string(textures) + " SIZE: ", " USED:", " Vis Use:"}},
        {0, 0x20, {"Level type is Rank for Difficulty\nDifficulty Level: Normal\n"}},
    };
    // The index counts from 0 and the page from 1: index 1 is shown as "2/" and the count, which
    // is why the level must have more than one texture.
    MainDebug_SetSector(1);
    for (const Case& c : cases) {
        Services_debugFlags = c.debugFlags;
        Main_status.cheatFlags = c.cheatFlags;
        main_DrawDebugInfo(&frame, &view);
        ASSERT_TRUE(mrrun::InOrder(MainDebug_GetPageText(), c.lines));
    }
    // The texture itself stands at (1, 10), on its colour-15 rectangle.
    std::fill(pixels.begin(), pixels.end(), 0);
    Services_debugFlags = DEBUG_SECTOR;
    Main_status.cheatFlags = 0;
    main_DrawDebugInfo(&frame, &view);
    // The texture's size is taken from the page's own text, so the check below follows whichever
    // texture the level has at that index.
    int width = 0, height = 0;
    const std::string text = MainDebug_GetPageText();
    ASSERT_EQ(sscanf(text.c_str() + text.find("SIZE: "), "SIZE: %dx%d", &width, &height), 2) << text;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // `area` counts only the pixels inside the frame, so a texture reaching over the edge is
    // measured by its visible part. A 64x64 one covers rows 10 to 73 and gives 4096, of which more
    // than 2048 must not be colour 0.
    int drawn = 0, area = 0;
    for (int y = 10; y < 10 + height && y < 200; ++y)
        for (int x = 1; x < 1 + width && x < 320; ++x, ++area)
            drawn += pixels[size_t(y) * 320 + size_t(x)] != 0;
    EXPECT_GT(drawn, area / 2);
    // Drawing with no page on also empties the text kept from the last page.
    Services_debugFlags = 0;
    main_DrawDebugInfo(&frame, &view);
    EXPECT_STREQ(MainDebug_GetPageText(), "");
    MainDebug_SetSector(0);
}

TEST_F(DebugOverlay, AScreenShotWritesTheFrameWithTheLevelPalette)
{
    // The shot goes to the program's current directory: this test's own.
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The shots' names take the first five characters of the level's name and a number, hence
    // "shotl1.pcx" and "shotl2.pcx" below.
    snprintf(Main_status.levelName, sizeof Main_status.levelName, "shotlevel");
    // 251 does not divide the width of 320, so each row starts 69 further on in the pattern than
    // the row above, and a shifted or repeated row would not compare equal.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 251);
    const std::vector<uint8_t> drawn = pixels;
    // The request is good for one shot: drawing clears the bit, so it is set again for the second,
    // which gets the next number instead of replacing the first file.
    Services_debugFlags = DEBUG_SCREENSHOT;
    main_DrawDebugInfo(&frame, nullptr);
    EXPECT_EQ(Services_debugFlags & DEBUG_SCREENSHOT, 0u);
    Services_debugFlags = DEBUG_SCREENSHOT;
    main_DrawDebugInfo(&frame, nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    for (const char* name : {"shotl1.pcx", "shotl2.pcx"}) {
        MFILE file = Main_services.fileOpen((dir + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        // Reading fills in the size and a handle to the pixels, which the test has to free itself.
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
    // A 256-colour PCX file ends with a marker byte and 256 colours of three bytes, 769 bytes in
    // all; the colours start 768 bytes before the end.
    ASSERT_GT(bytes.size(), 769u);
    Level* level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
    auto palette = reinterpret_cast<MHANDLE>(level->hPalette);
    const auto* colours = static_cast<const uint32_t*>(Main_services.handleLock(palette));
    const size_t at = bytes.size() - 768;
    // Samples seven colours from 16 to 238. The level keeps each as one number with red in the
    // lowest byte and blue from bit 16, while the file has red first and blue third.
    for (int i = 16; i < 240; i += 37) {
        const uint32_t c = colours[i];
        EXPECT_EQ(uint8_t(bytes[at + size_t(i) * 3]), uint8_t(c & 0xFF)) << i;
        EXPECT_EQ(uint8_t(bytes[at + size_t(i) * 3 + 2]), uint8_t(c >> 16)) << i;
    }
    Main_services.handleUnlock(palette);
    Main_services.handleUnlock(Main_GetLevel());
}

}  // namespace
