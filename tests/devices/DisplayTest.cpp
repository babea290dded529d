// The display module over the real display drivers of the game directory,
// headless.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/List.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "devices/Graph.h"
#include "platform/OsBackend.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"

namespace {

// An empty section gives a key that begins with the backslash, as in "\Display Driver", which is
// how the driver choice tests fill it.
std::map<std::string, std::string> prefs;   // "section\name" of the game-wide store
// The host callback hands this out, so it must be stored before a driver or the display module
// asks for the window.
OsWindow mainWindow;

const char* ProgramPath()
{
    return MR_GAME_DIR "/mr";
}

std::string driverDirectory;   // "" = the game's drivers directory

// Returns 0 for a value and 1 for none. With an empty driverDirectory it refuses each name, so the
// drivers folder beside ProgramPath is used.
int GetMachinePref(const char* name, char* buffer, int32_t size)
{
    if (driverDirectory.empty() || std::string(name) != "Drivers Directory")
        return 1;
    snprintf(buffer, size_t(size), "%s", driverDirectory.c_str());
    return 0;
}

OsWindow MainWindow()
{
    return mainWindow;
}

// Only game-wide values exist here, so a lookup for a named user is refused before the map is
// read.
int GetPref(const char* user, const char* section, const char* name, char* buffer, int32_t size)
{
    if (user)
        return 1;
    auto it = prefs.find(std::string(section) + "\\" + name);
    // The extra 1 is the terminating zero: a value of 9 characters needs a size of 10. With a size
    // of 9 the call fails and leaves the buffer as it was, rather than cutting the text.
    if (it == prefs.end() || int32_t(it->second.size()) + 1 > size)
        return 1;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return 0;
}

int SetPref(const char* user, const char* section, const char* name, const char* data)
{
    if (user)
        return 1;
    prefs[std::string(section) + "\\" + name] = data;
    return 0;
}

// Searching goes on one character after each match, so overlapping matches count as well: "aa" in
// "aaa" gives 2.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Gives each test a headless backend and newly initialised modules. SetUp stops short of starting
// the display module, so a test can store preferences or change driverDirectory first and then
// call Open or Display_SysStartup.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        devtest::Reset(&services);
        prefs.clear();
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        List_SysStartup();
        ASSERT_EQ(Drivers_SysInitialize(&services, nullptr), 0);
        DriversHost host{};
        host.getProgramPath = ProgramPath;
        host.getMachinePreference = GetMachinePref;
        driverDirectory.clear();
        host.getMainWindow = MainWindow;
        host.getUserPreference = GetPref;
        host.setUserPreference = SetPref;
        Drivers_SetHost(&host);
        ModuleDesc desc{};
        ASSERT_EQ(Display_SysInitialize(&services, &desc), 0);
        // The module fills the descriptor itself: its pause entry is the public Display_Pause, and
        // it has no save step.
        EXPECT_EQ(desc.pause, Display_Pause);
        EXPECT_EQ(desc.save, nullptr);
        // The global outlives a test, so a handle left by the previous one is dropped here.
        mainWindow = nullptr;
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp, so the display module is finished with its
        // driver before the host and the driver module go. After the driver choice test this is a
        // second shutdown in a row, which has to be harmless.
        Display_SysShutdown();
        Display_SysTerminate();
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        // Counted while the backend still runs: a display surface that a driver failed to release
        // shows up here as a nonzero count.
        EXPECT_EQ(OsSurface_DisplayCount(), 0);
        OsBackend_Stop();
    }
    // The program's start: probe, window, open, allocate 640 x 480 x 8.
    void Open(const char* name)
    {
        // A failing ASSERT leaves only Open, not the test that called it, so the checks after the
        // call still run.
        ASSERT_EQ(Display_SysStartup(), 0);
        ASSERT_EQ(Display_ProbeDriver(name), 0);
        // The window style depends on the kind of driver, which is known only once the probe has
        // run. That is why the probe precedes the window and the window precedes the opening of
        // the driver.
        uint32_t style = OS_WS_VISIBLE | (Drivers_IsExclusiveDisplay() ? OS_WS_FULLSCREEN : OS_WS_CAPTION);
        mainWindow = OsWindow_Create("Game", "Game", OsWindow_DefaultProc, style, 0, 0, 640, 480);
        ASSERT_NE(mainWindow, nullptr);
        // The window is made known twice: the global answers the host callback, and this call
        // tells the display module.
        Display_SetMainWindow(mainWindow);
        ASSERT_EQ(Display_OpenDriver(name), 0);
        DisplayModeInfo mode{};
        mode.width = 640;
        mode.height = 480;
        mode.bitsPerPixel = 8;
        ASSERT_EQ(Display_Allocate(&mode), 0);
    }
    std::string DriverFile()
    {
        DisplayDriverRecord* record = Display_GetDriverRecord();
        std::string path = record ? Drivers_GetPath(&record->common) : "";
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
        // is returned. With no driver record that text is empty.
        return path.substr(path.find_last_of("\\/") + 1);
    }
    // Reads the palette back from the window's display surface, so tests see what the driver
    // applied and not what the display module was asked for.
    std::vector<OsPaletteEntry> ShownPalette()
    {
        std::vector<OsPaletteEntry> entries(256);
        EXPECT_EQ(OsSurface_GetPaletteEntries(OsSurface_DisplayOf(mainWindow), 0, 256, entries.data()),
                  OS_SURFACE_OK);
        return entries;
    }
    ModuleServices services{};
};

TEST_F(DisplayTest, ChoiceFollowsNamePreferenceAndDefault)
{
    // A null file means that whichever driver gets opened will do; the exclusive value of such a
    // row is not looked at.
    struct Case {
        const char* name;
        const char* preference;
        const char* file;
        int exclusive;
    } cases[] = {
        {nullptr, nullptr, "brtddraw.so", 1},
        {"brtgdi.so", nullptr, "brtgdi.so", 0},
        {"BRTGDI.DLL", nullptr, nullptr, -1},   // not there by that name: the first listed one
        {nullptr, "brtgdi.so", "brtgdi.so", 0},
    };
    for (const Case& c : cases) {
        prefs.clear();
        // The preference holds a full path, while the name passed to Open is a bare file name.
        if (c.preference)
            prefs["\\Display Driver"] = std::string(MR_GAME_DIR) + "/drivers/" + c.preference;
        Open(c.name);
        if (c.file) {
            EXPECT_EQ(DriverFile(), c.file) << (c.name ? c.name : "(default)");
            EXPECT_EQ(Drivers_IsExclusiveDisplay(), c.exclusive);
            EXPECT_EQ(Drivers_IsWindowedDriver(), 1 - c.exclusive);
        } else {
            EXPECT_NE(Display_GetDriverRecord(), nullptr);
        }
        EXPECT_EQ(Display_GetMainWindow(), mainWindow);
        EXPECT_EQ(Display_OpenDriver(nullptr), 1);   // already open: the driver stays
        EXPECT_EQ(Display_IsDriverOpen(), 1);
        // The driver must be closed before the next round, because Open starts the module and
        // probes again. The window goes last, after the driver that drew to it.
        Display_SysShutdown();
        EXPECT_EQ(Display_IsDriverOpen(), 0);
        OsWindow_Destroy(mainWindow);
    }
}

TEST_F(DisplayTest, PreferenceNamingNoDisplayDriverFallsBackToTheList)
{
    prefs["\\Display Driver"] = "nothing-here.so";
    Open(nullptr);
    // Open has already asserted that the probe, the opening and the allocation succeed, so the
    // fallback driver is a working one and not merely a record.
    EXPECT_NE(Display_GetDriverRecord(), nullptr);
}

TEST_F(DisplayTest, ADriverMissingRequiredEntriesIsNotOpened)
{
    // The recording display driver binds, but exports only a few display entries.
    driverDirectory = std::string(MR_TEST_DRIVER_DIR) + "/";
    ASSERT_EQ(Display_SysStartup(), 0);
    // The probe accepts this driver; the missing entries are noticed only by Display_OpenDriver
    // below, which returns 1.
    EXPECT_EQ(Display_ProbeDriver(nullptr), 0);
    mainWindow = OsWindow_Create("Game", "Game", OsWindow_DefaultProc, 0, 0, 0, 64, 64);
    Display_SetMainWindow(mainWindow);
    devtest::log.clear();
    EXPECT_EQ(Display_OpenDriver(nullptr), 1);
    EXPECT_EQ(Display_IsDriverOpen(), 0);
    EXPECT_NE(devtest::log.find("lacks required entries"), std::string::npos) << devtest::log;
    BufferInfo info{};
    EXPECT_EQ(Display_LockBuffer(DisplayBuffer_Back, &info), 1);
    OsWindow_Destroy(mainWindow);
}

TEST_F(DisplayTest, WithoutADriverEverythingFailsQuietly)
{
    // No probe and no opening follow, so the calls below find no driver. Those that need one
    // return 1.
    ASSERT_EQ(Display_SysStartup(), 0);
    OsWindow window = OsWindow_Create("Game", "Game", OsWindow_DefaultProc, 0, 0, 0, 64, 64);
    Display_SetMainWindow(window);
    devtest::log.clear();
    BufferInfo info{};
    DisplayModeInfo mode{};
    EXPECT_EQ(Display_LockBuffer(DisplayBuffer_Back, &info), 1);
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    EXPECT_EQ(Display_PageFlip(), 1);
    EXPECT_EQ(Display_Allocate(&mode), 1);
    EXPECT_EQ(Display_SetDisplayMode(&mode), 1);
    EXPECT_EQ(Display_BlankBuffers(1, 1), 1);
    // Pausing succeeds without a driver because the module keeps its own paused state, which
    // Display_IsPaused reads back.
    EXPECT_EQ(Display_Pause(), 0);
    EXPECT_EQ(Display_IsPaused(), 1);
    EXPECT_EQ(Display_Resume(), 0);
    EXPECT_EQ(Display_SetPauseFunc(nullptr), 0);
    EXPECT_EQ(Display_GetMainWindow(), window);
    EXPECT_EQ(devtest::log, "");
    OsWindow_Destroy(window);
}

// The module's record of locks serves only to report misuse; the call still goes to the driver and
// its answer is returned.
TEST_F(DisplayTest, MisorderedLocksAreReportedAndStillForwarded)
{
    Open(nullptr);
    devtest::log.clear();
    BufferInfo info{};
    ASSERT_EQ(Display_LockBuffer(DisplayBuffer_Back, &info), 0);
    BufferInfo again{};
    ASSERT_EQ(Display_LockBuffer(DisplayBuffer_Back, &again), 0);   // the driver still answers
    EXPECT_EQ(again.bits, info.bits);
    EXPECT_EQ(Count(devtest::log, "Display_LockBuffer: Back buffer already locked!!!!"), 1u);
    EXPECT_EQ(Display_IsBufferLocked(DisplayBuffer_Back), 1);
    EXPECT_EQ(Display_IsBufferLocked(2), 0);

    Display_PageFlip();
    EXPECT_EQ(Count(devtest::log, "Display_PageFlip: Back buffer is locked!!!!"), 1u);
    // The back buffer is still reported as locked, so the flip before did not drop the lock. The
    // front buffer was never locked and gets no message.
    Display_BlankBuffers(1, 1);
    EXPECT_EQ(Count(devtest::log, "Display_BlankBuffers: Back buffer is locked!!!!"), 1u);
    EXPECT_EQ(Count(devtest::log, "Display_BlankBuffers: Front buffer is locked!!!!"), 0u);

    Display_UnlockBuffer(DisplayBuffer_Front, &info);
    EXPECT_EQ(Count(devtest::log, "Display_UnlockBuffer: Front buffer not locked!!!!"), 1u);
    EXPECT_EQ(Display_IsBufferLocked(DisplayBuffer_Front), 0);
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    // One unlock is enough although the buffer was locked twice: locks do not nest.
    EXPECT_EQ(Display_IsBufferLocked(DisplayBuffer_Back), 0);
    // After the unlock, bits holds a marker in place of a pixel address, so the same info must not
    // be drawn through again.
    EXPECT_EQ(info.bits, DISPLAY_UNLOCKED_BITS);
}

TEST_F(DisplayTest, AFrameDrawnThroughTheBitmapIsShownAfterTheFlip)
{
    Open(nullptr);
    for (const OsPaletteEntry& e : ShownPalette())
        EXPECT_EQ(e.red | e.green | e.blue, 0);   // Allocate sent a black palette
    Palette colours{};
    // Palette entries keep red in the lowest byte, while the frame read back has red in the
    // highest of its three: 0x000000FF here is 0xFF0000 below.
    colours.entries[1] = 0x000000FF;   // red
    colours.entries[2] = 0x00FF0000;   // blue
    Display_SetPaletteRange(&colours, 0, 256);

    BufferInfo info{};
    ASSERT_EQ(Display_LockBuffer(DisplayBuffer_Back, &info), 0);
    // The cast on the next line works only if both structures lay out their shared fields alike,
    // so a moved field stops the build.
    static_assert(offsetof(BufferInfo, bytesPerPixel) == offsetof(Bitmap, bytesPerPixel));
    Bitmap* bitmap = reinterpret_cast<Bitmap*>(&info);
    Graph_Clear(bitmap, nullptr, 1);
    // The rectangle would reach 700 by 540, so only columns 600 to 639 and rows 440 to 479 are
    // filled.
    Graph_FillRect(bitmap, nullptr, 600, 440, 100, 100, 2);   // clipped at the corner
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    ASSERT_EQ(Display_PageFlip(), 0);

    std::vector<uint32_t> frame(640 * 480);
    int w = 0, h = 0;
    ASSERT_EQ(OsSurface_ReadFrame(OsSurface_DisplayOf(mainWindow), frame.data(), int(frame.size()), &w, &h),
              OS_SURFACE_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(frame[0], 0xFF0000u);
    // The last pixel of the frame lies inside the clipped rectangle and is blue. The next check
    // takes column 599 of row 440, one pixel left of the rectangle, which must still be red.
    EXPECT_EQ(frame[479 * 640 + 639], 0x0000FFu);
    EXPECT_EQ(frame[440 * 640 + 599], 0xFF0000u);
}

TEST_F(DisplayTest, FadesReachTheirLevelsOnTheDriver)
{
    Open(nullptr);
    Palette colours{};
    // A grey ramp: entry 200 becomes 0xC8C8C8, so each channel equals its index and a wrong level
    // is easy to spot.
    for (uint32_t i = 0; i < 256; ++i)
        colours.entries[i] = i | i << 8 | i << 16;
    Display_SetPaletteRange(&colours, 0, 256);
    EXPECT_EQ(ShownPalette()[200].green, 200);

    devtest::clockNow = 5000;
    devtest::clockStep = 20;
    Display_FadeOut(100);
    EXPECT_EQ(Display_GetBrightness(), 0);
    for (const OsPaletteEntry& e : ShownPalette())
        EXPECT_EQ(e.red | e.green | e.blue, 0);
    Display_FadeIn(100);
    EXPECT_EQ(Display_GetBrightness(), 255);
    // The fade back must restore the exact colours, so they have to come from the stored palette
    // and not from the black one on the driver.
    std::vector<OsPaletteEntry> shown = ShownPalette();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(shown[size_t(i)].blue, i);
}

TEST_F(DisplayTest, SetDisplayModeAlwaysEndsBlack)
{
    Open(nullptr);
    Palette white;
    for (uint32_t& e : white.entries)
        e = 0x00FFFFFF;
    // The first round fails and returns 1, the second succeeds; the palette must be black and
    // unprotected after both.
    for (uint32_t bpp : {24u, 8u}) {   // no 24-bit mode is offered
        Display_SetPaletteRange(&white, 0, 256);
        Display_ProtectPaletteRange(0, 10);
        DisplayModeInfo mode{};
        mode.width = 640;
        mode.height = 480;
        mode.bitsPerPixel = bpp;
        EXPECT_EQ(Display_SetDisplayMode(&mode), bpp == 8 ? 0 : 1);
        // Entry 100 lies outside the protected range and shows the blackening; entry 0 lies inside
        // it and shows that the protection is dropped.
        EXPECT_EQ(ShownPalette()[100].red, 0) << bpp;
        uint8_t protection[256];
        Display_GetPaletteProtection(protection);
        EXPECT_EQ(protection[0], 0);
    }
}

TEST_F(DisplayTest, PauseAndResumeReachTheDriver)
{
    Open(nullptr);
    EXPECT_EQ(Display_Pause(), 0);
    EXPECT_EQ(Display_IsPaused(), 1);
    EXPECT_EQ(Display_Resume(), 0);
    EXPECT_EQ(Display_IsPaused(), 0);
    // A full lock, unlock and flip after the resume shows that the driver can draw again, not just
    // that the paused state was cleared.
    BufferInfo info{};
    ASSERT_EQ(Display_LockBuffer(DisplayBuffer_Back, &info), 0);
    Display_UnlockBuffer(DisplayBuffer_Back, &info);
    EXPECT_EQ(Display_PageFlip(), 0);
}

// The display module initialised again after its terminate starts from the
// start values and the stored preferences: a fade to black, a tint, a gamma
// level and protected entries of the previous run are gone, and it keeps no
// link to the table of that run.
TEST_F(DisplayTest, InitialisedAgainItStartsClean)
{
    Open(nullptr);
    devtest::clockNow = 5000;
    devtest::clockStep = 20;
    // Each of these calls moves one setting off its start value, so a leftover would be visible in
    // the second run.
    Display_SetGamma(3);
    Display_SetTintColor(0x0000FF);
    Display_SetTintLevel(200);
    Display_ProtectPaletteRange(0, 256);
    Display_FadeOut(100);
    Display_SysShutdown();
    Display_SysTerminate();
    EXPECT_EQ(Display_GetPaletteLink()->phs, nullptr);
    // Open creates a window of its own, so the first one goes, after the module that used it has
    // ended.
    ASSERT_EQ(OsWindow_Destroy(mainWindow), 0);

    prefs.clear();   // a fresh preference store: no gamma level is kept
    ModuleDesc desc{};
    ASSERT_EQ(Display_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(Display_GetPaletteLink()->phs, &services);
    Open(nullptr);
    EXPECT_EQ(Display_GetGamma(), 0);
    EXPECT_EQ(Display_GetBrightness(), 255);
    Palette colours{};
    for (uint32_t i = 0; i < 256; ++i)
        colours.entries[i] = i | i << 8 | i << 16;
    // The ramp must arrive unaltered: a leftover tint, gamma level or fade would show as an entry
    // that differs from its index.
    Display_SetPaletteRange(&colours, 0, 256);
    const std::vector<OsPaletteEntry> shown = ShownPalette();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(shown[size_t(i)].red, i) << i;
        ASSERT_EQ(shown[size_t(i)].blue, i) << i;
    }
}

}  // namespace
