// The front end's pointer on a real X server (Xvfb) of 1024 x 768: the game
// program runs in full screen with the display size of its preferences
// (800 x 600) while its menus show 640 x 480 frames, both scaled over the
// whole screen. The mouse is moved on the server; the program draws its
// pointer (the costume's arrow) exactly where the mouse is. Skipped when
// Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/MediaWriter.h"

#include "tests/shell/MrRun.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

constexpr int SW = 1024, SH = 768;

// The top-left corner of the pixels of one colour inside a rectangle of a
// screenshot; false when there is none.
bool FindColour(const std::vector<uint32_t>& screen, uint32_t colour, int x0, int y0, int x1, int y1, int* left,
                int* top)
{
    *left = x1;
    *top = y1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (screen[size_t(y) * SW + size_t(x)] == colour) {
                *left = std::min(*left, x);
                *top = std::min(*top, y);
            }
    return *left < x1;
}

TEST(PointerScreenTest, InTheScaledFullScreenThePointerIsDrawnWhereTheMouseIs)
{
    xtest::Server server;
    if (!server.Start(SW, SH))
        GTEST_SKIP() << "no Xvfb server could be started";
    // The display size a player chose earlier (the configuration program
    // stores it).
    const std::string home = mrrun::WorkDir() + "pointer-home/";
    std::filesystem::create_directories(home);
    std::ofstream(home + "preferences.txt")
        << "[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\v1.0]\n"
           "\"Display Width\"=\"800\"\n\"Display Height\"=\"600\"\n";

    mrrun::MrResult result;
    std::atomic<bool> over{false};
    std::thread run([&] {
        result = mrrun::Run({.frames = 300,
                             .env = "DISPLAY=" + server.name + " ASAN_OPTIONS=detect_leaks=1 ",
                             .home = home,
                             .platform = "sdl"});
        over = true;
    });

    // The arrow's rim: colour 1 of the menus' palette.
    const uint32_t entry = MediaWriter_BuildPalette().entries[1];
    const uint32_t rim = (entry & 0xFF) << 16 | (entry & 0xFF00) | (entry >> 16 & 0xFF);
    // The mouse at the screen's middle: the frame's (320, 240).
    const int mouseX = SW / 2, mouseY = SH / 2;
    int left = -1, top = -1, seen = 0;
    for (int attempt = 0; !over && seen < 3; ++attempt) {
        Display* d = XOpenDisplay(server.name.c_str());
        if (!d)
            break;
        // A small move first, so that the program hears a motion.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, mouseX - 20 + attempt % 2, mouseY - 20);
        XSync(d, False);
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, mouseX, mouseY);
        XSync(d, False);
        XCloseDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int sw = 0, sh = 0;
        const std::vector<uint32_t> screen = xtest::Screenshot(server.name, &sw, &sh);
        if (sw != SW || sh != SH)
            continue;
        // Around the mouse and where a pointer 1.25 times off would stand.
        int l = -1, t = -1;
        if (FindColour(screen, rim, mouseX - 60, mouseY - 60, mouseX * 3 / 2, mouseY * 3 / 2, &l, &t)) {
            seen = l == left && t == top ? seen + 1 : 1;
            left = l;
            top = t;
        }
    }
    run.join();
    ASSERT_EQ(result.status, 0) << result.output << result.log;
    EXPECT_NE(result.log.find("Main: window 800x600"), std::string::npos) << result.log;
    ASSERT_GE(seen, 1) << "no pointer on the screen";
    EXPECT_NEAR(left, mouseX, 2);
    EXPECT_NEAR(top, mouseY, 2);
}

#else

XTEST_NEEDS_THE_X_LIBRARY(PointerScreenTest)

#endif

}  // namespace
