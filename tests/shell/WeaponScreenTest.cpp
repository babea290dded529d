// The first-person weapon on a real X server (Xvfb): the game program runs
// the demo level in a window with a key script on the fixed game clock. The
// player walks onto the six-shooter, selects it and fires; the program's own
// screen shots (Ctrl+F10) catch the frame before the weapon is chosen and the
// frame of the shot, and a screenshot of the server catches the window with
// the weapon at rest. Skipped when Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Memory.h"
#include "core/Services.h"
#include "devices/DisplayPalette.h"
#include "devices/Pcx.h"

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/XServer.h"

namespace {

#ifdef MR_HAVE_X11

constexpr int W = 640, H = 480;

// A screen shot the program wrote, in 0x00RRGGBB pixels; empty when it is
// not there or cannot be read.
std::vector<uint32_t> ReadShot(const std::string& path)
{
    std::vector<uint32_t> rgb;
    // The reader's pixel block comes from a handle heap of this call's own.
    constexpr uint32_t heapBytes = 2 << 20;
    void* heapData = Memory_Alloc(heapBytes);
    HandleHeap* heap = heapData ? Memory_CreateHeap(heapData, heapBytes, 64) : nullptr;
    if (!heap) {
        Memory_Free(heapData);
        return rgb;
    }
    Memory_SetGlobalHeap(heap);
    ModuleServices phs;
    Services_FillDefaults(&phs);
    Pcx_SysInitialize(&phs, nullptr);
    if (MFILE file = phs.fileOpen(path.c_str(), "rb")) {
        Bitmap picture{};
        Palette palette{};
        const bool read = Pcx_ReadImage(file, &picture, 0) == 0;
        if (read && phs.fileSeek(file, -769, 2) == 0 && Pcx_ReadPal(file, &palette) == 0 && picture.width == W &&
            picture.height == H) {
            const auto* bits = static_cast<const uint8_t*>(phs.handleLock(picture.handle));
            rgb.resize(size_t(W) * H);
            for (size_t i = 0; i < rgb.size(); ++i) {
                const uint32_t entry = palette.entries[bits[i]];
                rgb[i] = (entry & 0xFF) << 16 | (entry & 0xFF00) | (entry >> 16 & 0xFF);
            }
            phs.handleUnlock(picture.handle);
        }
        if (read)
            phs.handleFree(picture.handle);
        phs.fileClose(file);
    }
    Pcx_SysTerminate();
    Memory_SetGlobalHeap(nullptr);
    Memory_DestroyHeap(heap);
    Memory_Free(heapData);
    return rgb;
}

// The program's window in a screenshot of the server (empty while it is not shown).
std::vector<uint32_t> ShootWindow(const std::string& server)
{
    Display* d = XOpenDisplay(server.c_str());
    if (!d)
        return {};
    Window window = 0;
    int x = 0, y = 0;
    const bool found = xtest::FindWindow(d, "Mesarider", &window, &x, &y);
    XCloseDisplay(d);
    int sw = 0, sh = 0;
    std::vector<uint32_t> screen = found ? xtest::Screenshot(server, &sw, &sh) : std::vector<uint32_t>{};
    if (screen.empty() || x < 0 || y < 0 || x + W > sw || y + H > sh)
        return {};
    return xtest::Crop(screen, sw, x, y, W, H);
}

// Pixels of the rectangle that differ between two pictures, and the first
// row where more than two do.
struct Difference {
    int count = 0;
    int top = -1;
};
Difference Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1)
{
    Difference d;
    for (int y = y0; y < y1; ++y) {
        int row = 0;
        for (int x = x0; x < x1; ++x)
            row += a[size_t(y) * W + size_t(x)] != b[size_t(y) * W + size_t(x)];
        d.count += row;
        if (row > 2 && d.top < 0)
            d.top = y;
    }
    return d;
}

// Set-1 scan codes of the keys the script presses. Ctrl+F10 is the
// program's screen shot of the pass; Ctrl is also the fire button: it fires
// once the weapon is up (a press released before that is forgotten).
enum : int { KEY_UP = 0x48, KEY_2 = 0x03, KEY_CTRL = 0x1D, KEY_F10 = 0x44 };

TEST(WeaponScreenTest, AfterThePickupTheWeaponIsOnTheScreenAndItKicksWhenFired)
{
    xtest::Server server;
    if (!server.Start(800, 600))
        GTEST_SKIP() << "no Xvfb server could be started";
    const std::string game = mrrun::WorkDir() + "weapon-game/";
    ASSERT_TRUE(mrrun::GameCopy(game));

    // Forward over the six-shooter lying ahead in the hall, then standing
    // still: a shot with no weapon chosen (pass 140), the pistol chosen
    // (150), a shot fired (200); then the pistol rests until the window
    // closes at pass 1200.
    mrrun::KeyScript s(40);
    s.At(60).Hold({KEY_UP}, 50);
    s.At(140).Hold({KEY_CTRL, KEY_F10}, 1);
    s.At(150).Tap(KEY_2);
    s.At(200).Hold({KEY_CTRL, KEY_F10}, 1);
    s.At(1200).Close();
    mrrun::MrResult result;
    std::atomic<bool> over{false};
    std::thread run([&] {
        result = mrrun::Run({.args = "-w -dev 1 -level demo1",
                             .frames = 1500,
                             .script = s.Text(),
                             .env = "DISPLAY=" + server.name + " ASAN_OPTIONS=detect_leaks=1 ",
                             .gameDir = game,
                             .platform = "sdl"});
        over = true;
    });

    // Once the fired shot is written, the window shows the pistol at rest:
    // two looks a tenth of a second apart agree about the weapon's area, and
    // beside it the window shows what the shot before the choice shows (the
    // camera stands still, the level's colours reach the screen unchanged).
    const std::string before = game + "demo11.pcx", fired = game + "demo12.pcx";
    std::vector<uint32_t> empty, rest, last;
    while (!over && rest.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!std::filesystem::exists(fired))
            continue;
        if (empty.empty())
            empty = ReadShot(before);
        std::vector<uint32_t> look = ShootWindow(server.name);
        if (!empty.empty() && !look.empty() && look.size() == last.size() &&
            Differ(look, last, 200, 264, 440, 440).count == 0 && Differ(look, empty, 0, 240, 200, 420).count == 0)
            rest = look;
        last = std::move(look);
    }
    run.join();
    ASSERT_EQ(result.status, 0) << result.output << result.log;
    EXPECT_EQ(mrrun::CountOf(result.log, "main_DrawDebugInfo: screen shot"), 2u) << result.log;
    ASSERT_FALSE(rest.empty()) << "the window was not seen at rest after the shot\n" << result.log;
    const std::vector<uint32_t> shooting = ReadShot(fired);
    ASSERT_FALSE(shooting.empty());

    // The pistol stands on the bar, a first-person picture at the middle of
    // the view (the rows from 264 down: the shot leaves a hole in the wall
    // where it aimed, at the view's middle).
    const Difference atRest = Differ(rest, empty, 240, 264, 400, 440);
    EXPECT_GT(atRest.count, 3000) << "no weapon in the window after the pickup";
    // Firing: the picture rises (the recoil) with the muzzle flash over it.
    const Difference shot = Differ(shooting, empty, 240, 264, 400, 440);
    ASSERT_GT(atRest.top, 0);
    ASSERT_GT(shot.top, 0);
    EXPECT_GE(atRest.top - shot.top, 12) << "rest from row " << atRest.top << ", firing from row " << shot.top;
    EXPECT_GT(Differ(shooting, rest, 240, 264, 400, 440).count, 1000);
}

#else

XTEST_NEEDS_THE_X_LIBRARY(WeaponScreenTest)

#endif

}  // namespace
