// Helpers of the tests that look at a real X server: an Xvfb server of the
// test's own, screenshots of its screen, and a small PNG writer so that a
// test can leave what it saw behind. Only for builds with the X library.
#pragma once

#ifdef MR_HAVE_X11

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xtest {

// Set once a test talked to an X server: its client library keeps
// allocations to the end of the process (see __lsan_is_turned_off).
inline bool serverUsed;

// An Xvfb server of our own for the length of one test.
struct Server {
    pid_t pid = -1;
    std::string name;

    // A screen of width x height pixels at 24 bits. The server picks a free
    // display number itself and reports it through a pipe, so that tests
    // starting servers side by side never share one.
    bool Start(int screenWidth, int screenHeight)
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
        std::string displayFd = std::to_string(fds[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
                              "-nolisten", "tcp", nullptr};
        // The server ends with this process whatever way it ends, and never
        // holds the test's output open.
        pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], const_cast<char**>(argv));
            _exit(127);
        }
        close(fds[1]);
        // The display number, written once the server accepts connections.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1) {
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.empty() || number[0] < '0' || number[0] > '9')
            return false;
        name = ":" + std::to_string(std::stoi(number));
        for (int i = 0; i < 400; ++i) {
            if (Display* d = XOpenDisplay(name.c_str())) {
                XCloseDisplay(d);
                serverUsed = true;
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
inline std::vector<uint32_t> Screenshot(const std::string& server, int* width, int* height)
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

// The w x h pixels at (x, y) of a screenshot of width sw (the caller keeps
// the rectangle inside it).
inline std::vector<uint32_t> Crop(const std::vector<uint32_t>& screen, int sw, int x, int y, int w, int h)
{
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        std::copy_n(screen.begin() + ptrdiff_t(y + row) * sw + x, w, out.begin() + ptrdiff_t(row) * w);
    return out;
}

// Where the frame lies in the screenshot, or false.
inline bool FindFrame(const std::vector<uint32_t>& screen, int sw, int sh, const std::vector<uint32_t>& frame, int fw,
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

// X errors while a window list is walked: a window of the program may go
// away between listing and asking (the program is starting or ending).
inline int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The top-level window whose name is title, and its position on the screen.
inline bool FindWindow(Display* d, const char* title, Window* found, int* x, int* y)
{
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    struct Restore {
        Display* d;
        XErrorHandler previous;
        ~Restore()
        {
            XSync(d, False);
            XSetErrorHandler(previous);
        }
    } restore{d, previous};
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return false;
    bool ok = false;
    for (unsigned i = count; i-- > 0 && !ok;) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == title) {
                Window child;
                ok = XTranslateCoordinates(d, children[i], root, 0, 0, x, y, &child);
                *found = children[i];
            }
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return ok;
}

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG (stored, uncompressed
// blocks). True on success.
inline bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    // No screenshot (the window never showed up): nothing to write.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height))
        return false;
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    auto crc = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i)
            c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(file, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        put32(file, crc(body.data(), body.size()));
    };
    std::vector<uint8_t> header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);

    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);   // no filter
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || raw.empty();) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.insert(z.end(), {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    chunk("IDAT", z);
    chunk("IEND", {});

    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && ok;
}

}  // namespace xtest

#endif

// For builds without the X library: the suite's one test says why it skips.
#define XTEST_NEEDS_THE_X_LIBRARY(suite)                  \
    TEST(suite, NeedsTheXLibrary)                         \
    {                                                     \
        GTEST_SKIP() << "built without the X library";    \
    }

// The X server's client libraries keep allocations to the end of the
// process; the leak check has nothing to say about them. Once in each test
// program that starts a server, at file scope.
#ifdef MR_HAVE_X11
#define XTEST_NO_LEAK_CHECK_AFTER_X() \
    extern "C" int __lsan_is_turned_off() { return xtest::serverUsed ? 1 : 0; }
#else
#define XTEST_NO_LEAK_CHECK_AFTER_X() \
    extern "C" int __lsan_is_turned_off() { return 0; }
#endif
