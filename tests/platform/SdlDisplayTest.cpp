// The real sdl back end on a virtual X server: a window titled "Mesarider"
// with a 640 x 480 client area shows a frame, and the server's own frame
// buffer (kept as an image file by the server) is the screenshot.
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsWindow.h"
#include "tests/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

// Quadrants of the test frame.
uint32_t ExpectedColour(int x, int y)
{
    if (y < frameHeight / 2)
        return x < frameWidth / 2 ? 0xE02010u : 0x1040F0u;
    return x < frameWidth / 2 ? 0x20C040u : 0xF0F0F0u;
}

std::string FindProgram(const char* name)
{
    const char* path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t cut = dirs.find(':', start);
        std::string dir = dirs.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    return std::string();
}

intptr_t windowProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

// Runs in a child process with DISPLAY set: 0 when the window was made and
// drawn; copies the server's frame buffer to shot while the window shows.
int ShowWindowOnDisplay(const std::string& screen, const std::string& shot)
{
    OsBackend_Stop();
    if (OsBackend_StartKind(OS_BACKEND_SDL) != OS_BACKEND_SDL)
        return 2;
    OsWindow window = OsWindow_Create("BrightmoorMesariderWClass", "Mesarider", windowProc,
                                      OS_WS_VISIBLE | OS_WS_CAPTION, 0, 0, frameWidth, frameHeight);
    if (!window)
        return 3;
    char title[32];
    OsWindow_GetTitle(window, title, sizeof title);
    int width = 0, height = 0;
    OsWindow_GetClientSize(window, &width, &height);
    if (strcmp(title, "Mesarider") != 0 || width != frameWidth || height != frameHeight)
        return 4;
    std::vector<uint32_t> frame(static_cast<size_t>(frameWidth) * frameHeight);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            frame[static_cast<size_t>(y) * frameWidth + x] = ExpectedColour(x, y);
    // The window is mapped a little after its creation: pump and draw again.
    for (int pass = 0; pass < 25; ++pass) {
        OsMessage m;
        while (OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE))
            OsWindow_Dispatch(&m);
        if (OsWindow_PresentFrame(window, frame.data(), frameWidth, frameHeight) != 0)
            return 5;
        OsClock_Sleep(10);
    }
    {
        std::ifstream in(screen, std::ios::binary);
        std::ofstream out(shot, std::ios::binary);
        out << in.rdbuf();
    }
    OsBackend_Stop();
    return 0;
}

struct XwdImage {
    uint32_t width = 0, height = 0, bitsPerPixel = 0, bytesPerLine = 0, byteOrder = 0;
    uint32_t masks[3] = {};
    size_t data = 0;
    std::vector<uint8_t> bytes;

    // The pixel at x, y as 0xRRGGBB; false outside the image.
    bool Pixel(uint32_t x, uint32_t y, uint32_t& rgb) const
    {
        if (x >= width || y >= height || bitsPerPixel != 32)
            return false;
        size_t at = data + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4;
        if (at + 4 > bytes.size())
            return false;
        const uint8_t* p = &bytes[at];
        uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                    : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        rgb = 0;
        for (uint32_t mask : masks) {
            uint32_t shift = mask ? static_cast<uint32_t>(__builtin_ctz(mask)) : 0;
            rgb = (rgb << 8) | (((v & mask) >> shift) & 0xFF);
        }
        return true;
    }
};

bool ReadXwd(const std::string& path, XwdImage& image)
{
    std::ifstream in(path, std::ios::binary);
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image.bytes.size() < 100)
        return false;
    // The header's 32-bit fields are in the order of the server that wrote it.
    auto field = [&](int index, bool big) {
        const uint8_t* p = &image.bytes[static_cast<size_t>(index) * 4];
        return big ? (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                   : (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    bool big = field(1, true) == 7;
    if (!big && field(1, false) != 7)
        return false;
    uint32_t headerSize = field(0, big);
    image.width = field(4, big);
    image.height = field(5, big);
    image.byteOrder = field(7, big);
    image.bitsPerPixel = field(11, big);
    image.bytesPerLine = field(12, big);
    image.masks[0] = field(14, big);
    image.masks[1] = field(15, big);
    image.masks[2] = field(16, big);
    uint32_t colours = field(19, big);
    image.data = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
    return image.data < image.bytes.size();
}

TEST(SdlDisplay, AWindowOnAVirtualDisplayShowsItsFrame)
{
    std::string server = FindProgram("Xvfb");
    if (server.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = testdir::Make("xvfb");
    ASSERT_FALSE(dir.empty());
    dir.pop_back();   // the paths below add their "/"

    // The server picks a free display itself and writes its number to a pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    pid_t xvfb = fork();
    ASSERT_GE(xvfb, 0);
    if (xvfb == 0) {
        close(numberPipe[0]);
        std::string fd = std::to_string(numberPipe[1]);
        freopen("/dev/null", "w", stderr);
        execl(server.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-fbdir", dir.c_str(),
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    std::string number;
    pollfd wait = {numberPipe[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
        char c;
        ssize_t got = read(numberPipe[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(numberPipe[0]);
    auto stopServer = [&] {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    };
    if (number.empty()) {
        stopServer();
        GTEST_SKIP() << "Xvfb did not start";
    }

    pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        _exit(ShowWindowOnDisplay(dir + "/Xvfb_screen0", dir + "/shot.xwd"));
    }
    int status = 0;
    waitpid(client, &status, 0);
    std::string shot = dir + "/shot.xwd";
    XwdImage image;
    bool read = ReadXwd(shot, image);
    // Keep the screenshot beside the test for a human to look at.
    if (read)
        std::ofstream("sdl-window.xwd", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    stopServer();
    std::string cleanup = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);

    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2 no sdl, 3 no window, 4 wrong title or size, 5 no frame";
    ASSERT_TRUE(read);
    ASSERT_EQ(image.width, 800u);
    ASSERT_EQ(image.height, 600u);
    // Without a window manager the client area sits at the screen's corner.
    struct Probe {
        uint32_t x, y;
    } probes[] = {{5, 5}, {300, 200}, {400, 100}, {634, 5}, {100, 300}, {10, 474}, {500, 400}, {634, 474}};
    for (const Probe& p : probes) {
        uint32_t rgb = 0;
        ASSERT_TRUE(image.Pixel(p.x, p.y, rgb));
        EXPECT_EQ(rgb, ExpectedColour(static_cast<int>(p.x), static_cast<int>(p.y))) << p.x << "," << p.y;
    }
    uint32_t outside = 0;
    ASSERT_TRUE(image.Pixel(700, 550, outside));
    EXPECT_NE(outside, ExpectedColour(639, 479)) << "the window is exactly 640 x 480";
}

}  // namespace
