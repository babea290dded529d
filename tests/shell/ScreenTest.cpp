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

#ifdef MR_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

bool xServerUsed;

#ifdef MR_HAVE_X11


// An Xvfb server of our own for the length of one test.
struct Server {
    pid_t pid = -1;
    std::string name;

    // A screen of width x height pixels at 24 bits.
    bool Start(int screenWidth, int screenHeight)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return false;
        for (int n = 70 + getpid() % 200;; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            name = ":" + std::to_string(n);
            break;
        }
        std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
        const char* argv[] = {"/usr/bin/Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              nullptr};
        // The server ends with this process whatever way it ends, and never
        // holds the test's output open.
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], const_cast<char**>(argv));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(name.c_str())) {
                XCloseDisplay(d);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The whole screen as 0x00RRGGBB pixels.
std::vector<uint32_t> Screenshot(const std::string& server, int* width, int* height)
{
    std::vector<uint32_t> pixels;
    Display* d = XOpenDisplay(server.c_str());
    if (!d)
        return pixels;
    Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    XGetWindowAttributes(d, root, &attributes);
    XImage* image = XGetImage(d, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    if (image) {
        *width = attributes.width;
        *height = attributes.height;
        pixels.resize(size_t(attributes.width) * size_t(attributes.height));
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                pixels[size_t(y) * size_t(attributes.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return pixels;
}

// Where the frame lies in the screenshot, or false.
bool FindFrame(const std::vector<uint32_t>& screen, int sw, int sh, const std::vector<uint32_t>& frame, int fw,
               int fh, int* atX, int* atY)
{
    for (int y = 0; y + fh <= sh; ++y)
        for (int x = 0; x + fw <= sw; ++x) {
            bool same = true;
            for (int row = 0; row < fh && same; ++row)
                same = std::equal(frame.begin() + ptrdiff_t(row) * fw, frame.begin() + ptrdiff_t(row + 1) * fw,
                                  screen.begin() + ptrdiff_t(y + row) * sw + x);
            if (same) {
                *atX = x;
                *atY = y;
                return true;
            }
        }
    return false;
}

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
        xServerUsed = true;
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
        if (!xServerUsed)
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
    return xServerUsed ? 1 : 0;
}
