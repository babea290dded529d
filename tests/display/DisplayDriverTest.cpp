// The display drivers brtddraw.so and brtgdi.so, loaded from the game's
// drivers directory and driven through their exports, headless.
#include "drivers/common/DriverContract.h"
#include "platform/OsBackend.h"
#include "platform/OsLibrary.h"
#include "platform/OsPrefs.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the same checks against two display driver libraries, so that both keep one contract. The
// fixture starts a headless backend, makes a window, loads the library and binds its exports into
// a Driver; a test then usually calls Start or Allocate640 and compares what the exports return
// with what OsSurface reports. Initialize comes before Startup, and buffers exist after a
// successful Allocate or SetDisplayMode. The print callbacks get no context pointer, so error
// lines gather in this global list, which SetUp empties. TearDown pays back the Initialize calls
// counted in useCount before it unloads the library.
std::vector<std::string> errors;

// Stands in for the host's error print and keeps the formatted line, newline included, so a test
// can compare the whole text. Anything past 511 characters is cut, because vsnprintf keeps the
// last byte for the terminator.
int RecordError(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errors.push_back(text);
    return 0;
}

// Takes the warning and status lines. They must not land in errors, because tests check the exact
// number of lines there.
int Quiet(const char*, ...)
{
    return 0;
}

// Answers the driver's settings queries from the preferences: section "DirectDraw" becomes the key
// "Game\DirectDraw", which is where the tests store VideoMode. The result is 0 for found and 1 for
// missing, failed or any type other than APP_KEY_GAME.
int GetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    if (type != APP_KEY_GAME)
        return 1;
    std::string key = std::string("Game\\") + section;
    return OsPrefs_Get(key.c_str(), name, buffer, size) == OS_PREFS_OK ? 0 : 1;
}

struct Palette256 {
    uint32_t entries[256];
};

// The driver's exports, bound by name.
struct Driver {
    // Stays null until a load succeeds, and TearDown tests it before calling Terminate. The
    // function pointers beside it point into this library, so they are dead once it is freed.
    OsLibrary* library = nullptr;
    int (*Initialize)(_AppServices*) = nullptr;
    void (*Terminate)(void) = nullptr;
    int (*Startup)(void*) = nullptr;
    void (*Shutdown)(void) = nullptr;
    OsWindow (*GetMainWindow)(void) = nullptr;
    int (*GetDisplayModeList)(int32_t*, DisplayModeInfo**) = nullptr;
    int (*GetDisplayMode)(DisplayModeInfo**) = nullptr;
    int (*Allocate)(DisplayModeInfo*) = nullptr;
    int (*Free)(void) = nullptr;
    int (*SetDisplayMode)(DisplayModeInfo*) = nullptr;
    int (*LockBuffer)(int32_t, BufferInfo*) = nullptr;
    int (*UnlockBuffer)(int32_t, BufferInfo*) = nullptr;
    int (*PageFlip)(void) = nullptr;
    int (*SetPaletteRange)(const Palette256*, int32_t, int32_t) = nullptr;
    int (*BlankBuffers)(int32_t, int32_t) = nullptr;
};

// Deduces the function type from the slot, so the cast matches the field's declaration; the
// compiler cannot check that against the real export. The ASSERT leaves only this function, so a
// missing export is reported by name and Load goes on to bind the rest.
template <typename F>
void Bind(OsLibrary* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(OsLibrary_GetProc(library, name));
    ASSERT_NE(slot, nullptr) << name;
}

// The value initialisation matters: flags start at zero, so a request asks for no doubling unless
// a test sets it.
DisplayModeInfo Mode(uint32_t width, uint32_t height, uint32_t bpp = 8)
{
    DisplayModeInfo mode{};
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = bpp;
    return mode;
}

class DisplayDriverTest : public ::testing::TestWithParam<const char*> {
protected:
    // The backend has to run before the window is made, and the window has to exist before a
    // driver is given it. Clearing the test modes and errors keeps one test's leftovers out of the
    // next. If an ASSERT fails here or in Load, googletest skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsSurface_SetTestModes(nullptr, 0);
        errors.clear();
        window = OsWindow_Create("Game", "Game", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 320, 200);
        ASSERT_NE(window, nullptr);
        Load(GetParam());
    }
    void TearDown() override
    {
        if (d.library) {
            // Terminate is code inside the library, so all outstanding calls have to be made
            // before the library is freed. A test that calls Terminate itself lowers useCount,
            // otherwise this loop would call it once too often.
            while (useCount-- > 0)
                d.Terminate();
            OsLibrary_Free(d.library);
        }
        // Checked after the driver has shut down and while the backend still runs: a display
        // object left over here was leaked by the driver or by the test.
        EXPECT_EQ(OsSurface_DisplayCount(), 0);
        OsSurface_SetTestModes(nullptr, 0);
        OsBackend_Stop();
    }
    void Load(const char* name)
    {
        std::string path = std::string(MR_GAME_DIR) + "/drivers/" + name;
        d.library = OsLibrary_Load(path.c_str());
        ASSERT_NE(d.library, nullptr) << OsLibrary_LastError();
        Bind(d.library, "Initialize", d.Initialize);
        Bind(d.library, "Terminate", d.Terminate);
        Bind(d.library, "Startup", d.Startup);
        Bind(d.library, "Shutdown", d.Shutdown);
        Bind(d.library, "GetMainWindow", d.GetMainWindow);
        Bind(d.library, "GetDisplayModeList", d.GetDisplayModeList);
        Bind(d.library, "GetDisplayMode", d.GetDisplayMode);
        Bind(d.library, "Allocate", d.Allocate);
        Bind(d.library, "Free", d.Free);
        Bind(d.library, "SetDisplayMode", d.SetDisplayMode);
        Bind(d.library, "LockBuffer", d.LockBuffer);
        Bind(d.library, "UnlockBuffer", d.UnlockBuffer);
        Bind(d.library, "PageFlip", d.PageFlip);
        Bind(d.library, "SetPaletteRange", d.SetPaletteRange);
        Bind(d.library, "BlankBuffers", d.BlankBuffers);
    }
    // Fills a fresh service table and brings the driver up without allocating a display. The count
    // rises only once Initialize has succeeded, so TearDown does not terminate a driver that
    // refused to start. The ASSERTs return from this helper, not from the test that called it.
    void Start()
    {
        services = _AppServices{};
        services.dwAppWnd = window;
        services.errorPrint = RecordError;
        services.warningPrint = Quiet;
        services.statusPrint = Quiet;
        services.getKey = GetKey;
        ASSERT_EQ(d.Initialize(&services), 0);
        ++useCount;
        ASSERT_EQ(d.Startup(nullptr), 0);
    }
    void Allocate640()
    {
        Start();
        DisplayModeInfo mode = Mode(640, 480);
        ASSERT_EQ(d.Allocate(&mode), 0);
    }
    // True for the full-screen driver, false for the windowed one; the few expectations that
    // differ between the two hang on this.
    bool Exclusive() const { return std::strcmp(GetParam(), "brtddraw.so") == 0; }
    // Looks the display up through the window instead of asking the driver, so it is an outside
    // check. The tests rely on it being null after Free and after the last Terminate.
    OsDisplay Display() const { return OsSurface_DisplayOf(window); }
    // Copies a buffer out through OsSurface without taking a driver lock, so it does not disturb
    // the lock state under test. The size is fixed at 640 by 480 with one byte per pixel, so it
    // suits only tests that run in that mode.
    std::vector<uint8_t> Read(int which)
    {
        std::vector<uint8_t> pixels(640 * 480);
        EXPECT_EQ(OsSurface_ReadBuffer(Display(), which, pixels.data(), static_cast<int>(pixels.size())),
                  OS_SURFACE_OK);
        return pixels;
    }

    Driver d;
    int useCount = 0;
    _AppServices services{};
    OsWindow window = nullptr;
};

TEST_P(DisplayDriverTest, InitializeSaysWhetherTheScreenIsTaken)
{
    services.dwAppWnd = window;
    // Both flags are set beforehand, so the windowed driver has to clear the exclusive bit rather
    // than just leave it alone, and both drivers have to keep the unrelated bit. Start is not used
    // because it would reset the flags to zero.
    services.dwAppFlags = APP_FLAG_HIDE_MP_OPTIONS | APP_FLAG_EXCLUSIVE_DISPLAY;
    ASSERT_EQ(d.Initialize(&services), 0);
    ++useCount;
    EXPECT_EQ(services.dwAppFlags & APP_FLAG_EXCLUSIVE_DISPLAY, Exclusive() ? 1u : 0u);
    EXPECT_NE(services.dwAppFlags & APP_FLAG_HIDE_MP_OPTIONS, 0u);
    EXPECT_EQ(d.GetMainWindow(), window);
    // The driver must notice that the window is gone. Startup still reports success, but Allocate
    // then fails with 1. The Initialize above was counted, so TearDown still calls Terminate once.
    OsWindow_Destroy(window);
    EXPECT_EQ(d.GetMainWindow(), nullptr);
    EXPECT_EQ(d.Startup(nullptr), 0);   // no window: nothing started
    DisplayModeInfo mode = Mode(640, 480);
    EXPECT_EQ(d.Allocate(&mode), 1);
}

TEST_P(DisplayDriverTest, ModeListIsFilteredAndSorted)
{
    // Ten entries go in, out of order, and seven come back. 1024x768, 640x400 and the entry with
    // zero size are dropped.
    const OsDisplayModeDesc offered[] = {
        {1024, 768, 8, OS_MODE_PALETTE}, {800, 600, 8, OS_MODE_PALETTE}, {640, 480, 16, 0},
        {640, 400, 8, OS_MODE_PALETTE},  {640, 480, 8, OS_MODE_PALETTE}, {512, 384, 8, OS_MODE_PALETTE},
        {400, 300, 8, OS_MODE_PALETTE},  {320, 240, 8, OS_MODE_PALETTE}, {320, 200, 8, OS_MODE_PALETTE},
        {0, 0, 8, 0},
    };
    OsSurface_SetTestModes(offered, static_cast<int>(std::size(offered)));
    Start();
    int32_t count = 0;
    DisplayModeInfo* modes = nullptr;
    ASSERT_EQ(d.GetDisplayModeList(&count, &modes), 0);
    // Sorted by width and then height; at 640x480 the 16-bit mode comes before the 8-bit one.
    // Palette modes are listed with flags 8, the 16-bit mode with 0.
    struct Expect { uint32_t w, h, bpp, flags; } expected[] = {
        {320, 200, 8, 8}, {320, 240, 8, 8}, {400, 300, 8, 8}, {512, 384, 8, 8},
        {640, 480, 16, 0}, {640, 480, 8, 8}, {800, 600, 8, 8},
    };
    ASSERT_EQ(count, static_cast<int32_t>(std::size(expected)));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(modes[i].width, expected[i].w) << i;
        EXPECT_EQ(modes[i].height, expected[i].h) << i;
        EXPECT_EQ(modes[i].bitsPerPixel, expected[i].bpp) << i;
        EXPECT_EQ(modes[i].flags, expected[i].flags) << i;
        EXPECT_EQ(modes[i].warning, nullptr);
        EXPECT_EQ(modes[i].reserved[0], modes[0].reserved[0]);   // the device's signature
        EXPECT_NE(modes[i].reserved[0], 0u);
    }
    EXPECT_EQ(OsSurface_DisplayCount(), 0);   // listing let the display object go again
}

TEST_P(DisplayDriverTest, ModeListKeepsAtMost128)
{
    // Widths run from 800 down to 4 in steps of 4. The limit applies in the order offered, before
    // sorting: entry 127 has width 4 * (200 - 127) = 292, so that becomes the smallest. Sorting
    // first and cutting afterwards would have put width 4 at the front.
    std::vector<OsDisplayModeDesc> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({4 * (200 - i), 3 * (200 - i), 8, OS_MODE_PALETTE});
    OsSurface_SetTestModes(many.data(), static_cast<int>(many.size()));
    Start();
    int32_t count = 0;
    DisplayModeInfo* modes = nullptr;
    ASSERT_EQ(d.GetDisplayModeList(&count, &modes), 0);
    // The first 128 offered fit (widths 800 down to 292, minus those above 800: none); sorted ascending.
    EXPECT_EQ(count, 128);
    EXPECT_EQ(modes[0].width, 4u * 73);
    EXPECT_EQ(modes[127].width, 800u);
}

TEST_P(DisplayDriverTest, RequestedModeMatchesTheSmallestThatHoldsIt)
{
    // The larger mode is offered first, so taking the first one that fits would give 800x600. A
    // request for 600x400 must get 640x480, the smallest mode that covers it in both directions.
    const OsDisplayModeDesc offered[] = {{800, 600, 8, OS_MODE_PALETTE}, {640, 480, 8, OS_MODE_PALETTE}};
    OsSurface_SetTestModes(offered, 2);
    Start();
    DisplayModeInfo request = Mode(600, 400);
    ASSERT_EQ(d.Allocate(&request), 0);
    DisplayModeInfo* current = nullptr;
    d.GetDisplayMode(&current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->width, 640u);
    EXPECT_EQ(current->height, 480u);

    DisplayModeInfo deep = Mode(640, 480, 16);
    EXPECT_EQ(d.SetDisplayMode(&deep), 1);   // nothing listed at 16 bits: the display stays
    d.GetDisplayMode(&current);
    EXPECT_EQ(current->width, 640u);
    // Being able to lock the back buffer shows that the refused request did not tear down the
    // buffers of the mode in use.
    BufferInfo info{};
    EXPECT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);

    // 700x500 does not fit into 640x480, so it moves up to 800x600. The current record is fetched
    // again after the change because the driver may hand out a different pointer.
    DisplayModeInfo big = Mode(700, 500);
    ASSERT_EQ(d.SetDisplayMode(&big), 0);
    d.GetDisplayMode(&current);
    EXPECT_EQ(current->width, 800u);
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.visibleHeight, 600);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
    int w = 0, h = 0;
    OsWindow_GetClientSize(window, &w, &h);
    EXPECT_EQ(w, 800);   // full screen at the mode's size, or a client area of the game's size
    EXPECT_EQ(h, 600);
}

TEST_P(DisplayDriverTest, DoublingFlagsOfARequestAreNotActedOn)
{
    // The driver lists no doubled modes; a request that asks for doubling
    // gets the listed mode of its own size, drawn at single size.
    const OsDisplayModeDesc offered[] = {{640, 480, 8, OS_MODE_PALETTE}, {320, 240, 8, OS_MODE_PALETTE}};
    OsSurface_SetTestModes(offered, 2);
    Start();
    DisplayModeInfo request = Mode(320, 240);
    request.flags = 3;   // double height, double width
    ASSERT_EQ(d.Allocate(&request), 0);
    DisplayModeInfo* current = nullptr;
    d.GetDisplayMode(&current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->width, 320u);
    EXPECT_EQ(current->flags & 3u, 0u);
    BufferInfo info{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    EXPECT_EQ(info.visibleWidth, 320);
    EXPECT_EQ(info.visibleHeight, 240);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
}

TEST_P(DisplayDriverTest, StoredSizeComesFromThePreference)
{
    // Without a value, and with text that is not a complete width and height, the driver falls
    // back to 640x480. "1024x" shows that a width alone is not used: the whole default applies,
    // not 1024 by 480.
    struct Case { const char* value; uint32_t w, h; } cases[] = {
        {nullptr, 640, 480}, {"800x600", 800, 600}, {"abc", 640, 480}, {"1024x", 640, 480},
    };
    for (const Case& c : cases) {
        if (c.value)
            ASSERT_EQ(OsPrefs_Set("Game\\DirectDraw", "VideoMode", c.value), OS_PREFS_OK);
        else
            OsPrefs_DeleteValue("Game\\DirectDraw", "VideoMode");
        OsLibrary_Free(d.library);   // a fresh library each time: the stored size survives otherwise
        d = Driver{};
        // The newly loaded library has not been initialized yet. Start counts its own Initialize,
        // so at the end TearDown calls Terminate once, on the last copy.
        useCount = 0;
        Load(GetParam());
        Start();
        DisplayModeInfo* mode = nullptr;
        ASSERT_EQ(d.GetDisplayMode(&mode), 0);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->width, c.w) << (c.value ? c.value : "(none)");
        EXPECT_EQ(mode->height, c.h);
        EXPECT_EQ(mode->bitsPerPixel, 8u);
        EXPECT_EQ(mode->flags, 0u);
    }
    OsPrefs_DeleteValue("Game\\DirectDraw", "VideoMode");
}

TEST_P(DisplayDriverTest, FlipReallySwapsTheBuffers)
{
    Allocate640();
    BufferInfo info{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    EXPECT_EQ(info.width, 640);   // pitch = width at 8 bits
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bytesPerPixel, 1);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.visibleWidth, 640);
    EXPECT_EQ(info.visibleHeight, 480);
    // Rows are info.width bytes apart, so the index uses the pitch and not the visible width. The
    // x ^ y pattern differs along both axes: pixel (1, 0) holds 1, and pixel (3, 479) holds 476
    // cut to a byte, which is 220.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            info.bits[y * info.width + x] = static_cast<uint8_t>(x ^ y);
    // Kept because UnlockBuffer overwrites info.bits with a marker. It is compared as an address
    // further down and not written through after the unlock.
    uint8_t* drawn = info.bits;
    EXPECT_EQ(d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    EXPECT_EQ(info.bits, DISPLAY_UNLOCKED_BITS);
    EXPECT_EQ(Read(OS_BUFFER_FRONT)[1], 0);   // nothing shown before the flip
    ASSERT_EQ(d.PageFlip(), 0);

    std::vector<uint8_t> front = Read(OS_BUFFER_FRONT);
    EXPECT_EQ(front[1], 1);
    EXPECT_EQ(front[479 * 640 + 3], static_cast<uint8_t>(3 ^ 479));
    EXPECT_EQ(Read(OS_BUFFER_BACK)[1], 0);   // the old front buffer, cleared by the mode set
    BufferInfo frontInfo{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_FRONT, &frontInfo), 0);
    // The front buffer now sits at the address that was drawn to as the back buffer. A flip that
    // copied pixels would pass the content checks above but fail this one.
    EXPECT_EQ(frontInfo.bits, drawn);
    d.UnlockBuffer(DISPLAY_BUFFER_FRONT, &frontInfo);
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    EXPECT_NE(info.bits, drawn);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);

    // A lost buffer is restored and the lock made again.
    ASSERT_EQ(OsSurface_InjectLost(Display()), OS_SURFACE_OK);
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_FRONT, &frontInfo), 0);
    EXPECT_EQ(frontInfo.bits[1], 1);
    d.UnlockBuffer(DISPLAY_BUFFER_FRONT, &frontInfo);
}

TEST_P(DisplayDriverTest, LockNeedsABufferIdAndBuffers)
{
    Start();
    BufferInfo info{};
    // An arbitrary marker that is not dereferenced. A failed lock must leave the caller's record
    // alone, and finding the marker again proves it.
    info.bits = reinterpret_cast<uint8_t*>(uintptr_t{0x1234});
    EXPECT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 1);   // before Allocate: no buffers
    EXPECT_EQ(info.bits, reinterpret_cast<uint8_t*>(uintptr_t{0x1234}));
    EXPECT_EQ(d.BlankBuffers(1, 1), 1);

    // Allocate with a mode that matches nothing leaves no buffers: locks fail.
    DisplayModeInfo huge = Mode(4000, 3000);
    EXPECT_EQ(d.Allocate(&huge), 1);
    EXPECT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 1);
    EXPECT_EQ(d.LockBuffer(DISPLAY_BUFFER_FRONT, &info), 1);
    EXPECT_EQ(info.bits, reinterpret_cast<uint8_t*>(uintptr_t{0x1234}));

    DisplayModeInfo mode = Mode(640, 480);
    // SetDisplayMode can make the buffers by itself, even though the Allocate before it failed.
    ASSERT_EQ(d.SetDisplayMode(&mode), 0);
    // 2 is neither the front nor the back buffer. Locking it fails and leaves the record alone,
    // while unlocking it still returns 0 and writes the unlocked marker into bits.
    EXPECT_EQ(d.LockBuffer(2, &info), 1);
    EXPECT_EQ(info.bits, reinterpret_cast<uint8_t*>(uintptr_t{0x1234}));
    EXPECT_EQ(d.UnlockBuffer(2, &info), 0);
    EXPECT_EQ(info.bits, DISPLAY_UNLOCKED_BITS);
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    BufferInfo again{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &again), 0);   // a second lock changes nothing
    EXPECT_EQ(again.bits, info.bits);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
}

TEST_P(DisplayDriverTest, PaletteStartsBlackAndReservedAndShowsAtOnce)
{
    Allocate640();
    // Filled with the whole palette on each read, so the checks also see neighbours that a call
    // should not have touched.
    OsPaletteEntry entries[256];
    ASSERT_EQ(OsSurface_GetPaletteEntries(Display(), 0, 256, entries), OS_SURFACE_OK);
    for (const OsPaletteEntry& e : entries) {
        EXPECT_EQ(e.red | e.green | e.blue, 0);
        EXPECT_EQ(e.flags, 1);
    }
    Palette256 colours{};
    colours.entries[0] = 0x00332211;   // red in the low byte
    colours.entries[1] = 0x00FFEEDD;
    // Source entries count from 0 whatever the first palette index is: colours.entries[0] lands in
    // palette entry 10 and entries[1] in 11. 0x00332211 splits into red 0x11, green 0x22 and blue
    // 0x33. Entries that are set lose the reserved flag; entry 12 lies just past the range and
    // keeps it.
    ASSERT_EQ(d.SetPaletteRange(&colours, 10, 2), 0);
    OsSurface_GetPaletteEntries(Display(), 0, 256, entries);
    EXPECT_EQ(entries[10].red, 0x11);
    EXPECT_EQ(entries[10].green, 0x22);
    EXPECT_EQ(entries[10].blue, 0x33);
    EXPECT_EQ(entries[10].flags, 0);
    EXPECT_EQ(entries[11].blue, 0xFF);
    EXPECT_EQ(entries[12].flags, 1);
    EXPECT_TRUE(errors.empty());

    // While a buffer is locked: the error line, and the palette still changes.
    BufferInfo info{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    // The top left pixel uses palette entry 10, so the frame read after the flip shows whether the
    // colour set during the lock took effect. Red sits in the low byte of a palette colour but in
    // the high byte of the frame's 24-bit value, so 0x000000FF reads back as 0xFF0000.
    info.bits[0] = 10;
    colours.entries[0] = 0x000000FF;
    ASSERT_EQ(d.SetPaletteRange(&colours, 10, 1), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "DirectDraw error: Calling SetPaletteRange while surfaces are locked!\n");
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
    d.PageFlip();
    uint32_t pixel = 0;
    OsSurface_ReadFrame(Display(), &pixel, 1, nullptr, nullptr);
    EXPECT_EQ(pixel, 0xFF0000u);

    // Ranges reaching past the 256 entries change only the entries inside.
    struct Case { int32_t first, count; int changed; } cases[] = {
        {250, 20, 6}, {-1, 5, 0}, {0, -3, 0}, {256, 1, 0},
    };
    for (const Case& c : cases) {
        Palette256 white;
        for (uint32_t& e : white.entries)
            e = 0x00FFFFFF;
        OsPaletteEntry before[256];
        OsSurface_GetPaletteEntries(Display(), 0, 256, before);
        EXPECT_EQ(d.SetPaletteRange(&white, c.first, c.count), 0);
        OsSurface_GetPaletteEntries(Display(), 0, 256, entries);
        int changed = 0;
        for (int i = 0; i < 256; ++i)
            changed += std::memcmp(&entries[i], &before[i], sizeof entries[i]) != 0;
        EXPECT_EQ(changed, c.changed) << c.first << "," << c.count;
    }
}

TEST_P(DisplayDriverTest, SetDisplayModeWithTheCurrentModeKeepsEverything)
{
    Allocate640();
    DisplayModeInfo* current = nullptr;
    d.GetDisplayMode(&current);
    ASSERT_NE(current, nullptr);
    Palette256 colours{};
    colours.entries[0] = 0x00FFFFFF;
    d.SetPaletteRange(&colours, 5, 1);
    BufferInfo info{};
    d.LockBuffer(DISPLAY_BUFFER_BACK, &info);
    info.bits[0] = 5;
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);

    // Whether the call does any work depends on the pointer as well as the contents. A copy with
    // equal fields leaves pixels and palette alone, while passing the driver's own record below
    // makes both again, cleared.
    DisplayModeInfo copy = *current;
    ASSERT_EQ(d.SetDisplayMode(&copy), 0);
    EXPECT_EQ(Read(OS_BUFFER_BACK)[0], 5);
    OsPaletteEntry entry{};
    OsSurface_GetPaletteEntries(Display(), 5, 1, &entry);
    EXPECT_EQ(entry.red, 0xFF);

    // The record itself: surfaces and palette are made again, no mode change.
    ASSERT_EQ(d.SetDisplayMode(current), 0);
    EXPECT_EQ(Read(OS_BUFFER_BACK)[0], 0);
    OsSurface_GetPaletteEntries(Display(), 5, 1, &entry);
    EXPECT_EQ(entry.red, 0);
    EXPECT_EQ(entry.flags, 1);
}

TEST_P(DisplayDriverTest, BlankBuffersClearsAndReportsLockedBuffers)
{
    Allocate640();
    BufferInfo back{}, front{};
    d.LockBuffer(DISPLAY_BUFFER_BACK, &back);
    d.LockBuffer(DISPLAY_BUFFER_FRONT, &front);
    std::memset(back.bits, 9, 640 * 480);
    std::memset(front.bits, 9, 640 * 480);
    // The arguments select front and back in that order, so this clears only the back buffer. The
    // lock earns one error line but does not stop the clearing: the last back pixel becomes 0 and
    // the front keeps its 9s.
    EXPECT_EQ(d.BlankBuffers(0, 1), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "DirectDraw error: Calling BlankBuffers on a locked surface!\n");
    EXPECT_EQ(back.bits[640 * 480 - 1], 0);
    EXPECT_EQ(front.bits[0], 9);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &back);
    d.UnlockBuffer(DISPLAY_BUFFER_FRONT, &front);
    // With the locks released the same kind of call adds no error line, so the count stays at 1.
    // The front still held 9s, so reading 0 shows that it was really cleared.
    EXPECT_EQ(d.BlankBuffers(1, 0), 0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Read(OS_BUFFER_FRONT)[0], 0);
}

TEST_P(DisplayDriverTest, TwoInitializeCallsNeedTwoTerminateCalls)
{
    Allocate640();
    ASSERT_EQ(d.Initialize(&services), 0);
    ++useCount;
    // The driver counts its users, so one Terminate must leave the display in place for the other.
    // useCount is lowered by hand beside each call to keep TearDown in step.
    d.Terminate();
    --useCount;
    EXPECT_NE(Display(), nullptr);   // still allocated
    d.Terminate();
    --useCount;
    EXPECT_EQ(Display(), nullptr);   // the last one shut the display down
    // The stored mode outlives the shutdown, so the driver can still report 640 wide with no
    // display allocated.
    DisplayModeInfo* mode = nullptr;
    d.GetDisplayMode(&mode);
    EXPECT_EQ(mode->width, 640u);
}

TEST_P(DisplayDriverTest, FreeGivesTheScreenBackAndAllocateWorksAgain)
{
    // Free drops the display but does not undo Initialize or Startup, so the second Allocate needs
    // neither of them again.
    Allocate640();
    EXPECT_EQ(d.Free(), 0);
    EXPECT_EQ(Display(), nullptr);
    DisplayModeInfo mode = Mode(640, 480);
    ASSERT_EQ(d.Allocate(&mode), 0);
    BufferInfo info{};
    ASSERT_EQ(d.LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);
    d.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
}

TEST_P(DisplayDriverTest, DisplayFailureEndsTheProcessWithABox)
{
    if (!Exclusive())
        GTEST_SKIP() << "the windowed driver never asks for the screen";
    // The statement runs in a child process that is expected to exit with code 1 after writing the
    // message to standard error. The parent process does not run Start, so its useCount stays 0
    // and TearDown only has to free the library. The (.|\n)* lets further text stand between the
    // driver's name and the error line.
    EXPECT_EXIT(
        {
            Start();
            // Another display object holds the screen: taking it fails.
            OsDisplay other = OsSurface_CreateDisplay(0, nullptr);
            OsSurface_SetCooperation(other, window, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN);
            DisplayModeInfo mode = Mode(640, 480);
            d.Allocate(&mode);
        },
        ::testing::ExitedWithCode(1),
        "BRTDDRAW.DLL(.|\n)*Error 4d530013 while setting exclusive mode\nAnother program holds the screen exclusively.");
}

INSTANTIATE_TEST_SUITE_P(Drivers, DisplayDriverTest, ::testing::Values("brtddraw.so", "brtgdi.so"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Cuts the last three characters, so "brtddraw.so" becomes
                             // "brtddraw": googletest does not accept a dot in a parameter name.
                             return std::string(info.param).substr(0, std::strlen(info.param) - 3);
                         });

}  // namespace
