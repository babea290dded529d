/*
 * Runs the presentation code against a simulated screen, clock and preference store. The hooks are
 * plain functions that capture nothing, so those that need state share the single object behind
 * world(). SetUp replaces that object first, then starts the modules on the svc table and plugs
 * the hooks into Misc_present. From then on, code that pumps messages moves the clock and gives
 * the test's script its turn, and code that draws writes into the test's buffer. TearDown ends the
 * modules while svc still exists.
 */
#include "tests/game/PresentTest.h"

#include <cstring>

#include "core/Res.h"
#include "devices/Drivers.h"
#include "devices/Movie.h"
#include "devices/MuScript.h"
#include "devices/Text.h"
#include "tools/FlickWriter.h"
#include "tools/MediaWriter.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/Info.h"

namespace present_test {

PresentWorld& world()
{
    static PresentWorld w;
    return w;
}

namespace {

uint32_t present_GetTime(void)
{
    return world().now;
}

void present_Pump(void)
{
    PresentWorld& w = world();
    // The script gets the count before this increment but sees the clock already advanced: with
    // the defaults its first call has pass 0 and now 1020.
    int pass = w.pass++;
    w.now += w.step;
    if (w.script)
        w.script(pass);
    if (w.pass > 20000)
        w.quit = 1;   // a runaway loop ends the test instead of hanging it
}

int present_Quit(void)
{
    return world().quit;
}

int present_Lock(Bitmap* screen, ClipRect* visible)
{
    // Points straight into the vector's storage, so the bitmap is good only until SetUp assigns a
    // new PresentWorld.
    screen->bits = world().screen.data();
    screen->width = 640;
    screen->height = 480;
    screen->bytesPerPixel = 1;
    *visible = ClipRect{0, 0, 640, 480};
    return 0;
}

void present_Show(void)
{
    // Counted before the callback runs, so onShow sees a number that includes the current picture.
    ++world().shows;
    if (world().onShow)
        world().onShow();
}

void present_Clear(void)
{
    ++world().clears;
    std::fill(world().screen.begin(), world().screen.end(), 0);
}

int present_GetPref(const char* section, const char* name, char* buffer, int32_t size)
{
    // A null section still leaves the backslash: a top-level preference "x" is stored under "\x",
    // and a test that fills prefs itself must use the same form.
    auto it = world().prefs.find(std::string(section ? section : "") + "\\" + name);
    // A missing preference returns 1 and leaves the caller's buffer untouched.
    if (it == world().prefs.end())
        return 1;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return 0;
}

int present_SetPref(const char* section, const char* name, const char* text)
{
    world().prefs[std::string(section ? section : "") + "\\" + name] = text;
    return 0;
}

const char* present_ProgramPath()
{
    return MR_GAME_DIR "/mr";
}

void present_ScreenSize(int32_t* w, int32_t* h)
{
    *w = 640;
    *h = 480;
}

}  // namespace

void typeKey(uint32_t scan, bool alt)
{
    if (alt)
        Kbd_KeyEvent(0x38, world().now);
    // A release is the scan code with the top bit set. Both edges of the key fall inside the Alt
    // press, and all events carry the same time because the clock doesn't move here.
    Kbd_KeyEvent(scan, world().now);
    Kbd_KeyEvent(scan | 0x80, world().now);
    if (alt)
        Kbd_KeyEvent(0x38 | 0x80, world().now);
}

std::vector<uint8_t> buildMovie(int frames, int textId, int textFrom, int textTo, int width, int height)
{
    Palette game = MediaWriter_BuildPalette();
    uint8_t colours[768];
    for (int i = 0; i < 256; ++i) {
        // Entries are unpacked lowest byte first: 0x00332211 becomes 0x11, 0x22, 0x33.
        colours[3 * i] = uint8_t(game.entries[i]);
        colours[3 * i + 1] = uint8_t(game.entries[i] >> 8);
        colours[3 * i + 2] = uint8_t(game.entries[i] >> 16);
    }
    FlickWriterOptions options;
    options.sound = false;
    options.motionSearch = false;
    options.width = width;
    options.height = height;
    FlickWriter writer(options, colours);
    std::string error;
    for (int i = 0; i < frames; ++i) {
        FlickFrameSpec frame;
        frame.picture.assign(size_t(width * height), 20);
        // The box covers rows 50 to 69, so height must be at least 70. The modulo wraps it within
        // its row: at width 640, frame 79 fills columns 632 to 639 and 0 to 31.
        for (int y = 50; y < 70; ++y)
            for (int x = 8 * i; x < 8 * i + 40; ++x)
                frame.picture[size_t(y * width + x % width)] = 40;
        if (i >= textFrom && i < textTo)
            frame.textId = textId;
        EXPECT_TRUE(writer.addFrame(frame, &error)) << error;
    }
    std::vector<uint8_t> file;
    EXPECT_TRUE(writer.finish(&file, &error)) << error;
    return file;
}

void PresentTest::SetUp()
{
    static const std::vector<uint8_t> font = MediaWriter_BuildFont();
    content_test::ContentTest::SetUp();
    // Drops the script, callbacks and preferences of the previous test, so a test must set its own
    // after this point.
    world() = PresentWorld{};
    svc = phs;
    svc.getTime = present_GetTime;
    Text_SysInitialize(&svc, nullptr);
    Kbd_SysInitialize(&svc, nullptr);
    Info_SysInitialize(&svc, nullptr);
    IFace_SysInitialize(&svc, nullptr);
    MuScript_SysInitialize(&svc, nullptr);
    Kbd_SysStartup();
    Text_SysStartup();
    Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler);
    Res_RegisterType(MUSCRIPT_RESOURCE_TYPE, MuScript_LoadResource);
    Kbd_ResetAll();
    IFace_ResetHost();
    IFace_host.getScreenSize = present_ScreenSize;
    // Reset as a whole first, so a hook not assigned below keeps its default and not a value from
    // earlier.
    Misc_present = MiscPresentHost{};
    Misc_present.services = &svc;
    Misc_present.getPreference = present_GetPref;
    Misc_present.setPreference = present_SetPref;
    Misc_present.processMessages = present_Pump;
    Misc_present.quitRequested = present_Quit;
    Misc_present.lockScreen = present_Lock;
    Misc_present.showScreen = present_Show;
    Misc_present.clearScreens = present_Clear;
    Display_ClearPaletteProtection();
    Palette palette = MediaWriter_BuildPalette();
    Display_SetPaletteRange(&palette, 0, 256);
    Display_SetBrightness(255);
    put("info.bmf", font);
    // The movie driver of the game directory.
    ASSERT_EQ(Drivers_SysInitialize(&svc, nullptr), 0);
    DriversHost host{};
    host.getProgramPath = present_ProgramPath;
    Drivers_SetHost(&host);
    ModuleDesc desc{};
    // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs.
    ASSERT_EQ(Movie_SysInitialize(&svc, &desc), 0);
    ASSERT_EQ(Movie_SysStartup(), 0);
}

void PresentTest::startTexts(const std::string& localMsg)
{
    put("LOCAL.MSG", localMsg);
    // On failure this returns only from startTexts, with textsStarted still false, so TearDown
    // won't shut down an Info module that never started.
    ASSERT_EQ(Info_SysStartup(), 0) << content_test::printed();
    textsStarted = true;
}

void PresentTest::TearDown()
{
    Movie_SysShutdown();
    Movie_SysTerminate();
    Drivers_SetHost(nullptr);
    Drivers_SysTerminate();
    if (textsStarted)
        Info_SysShutdown();
    Info_ClearMessages();
    // Terminated while its services table (this fixture's) still exists.
    Info_SysTerminate();
    IFace_ResetHost();
    Misc_present = MiscPresentHost{};
    Display_SetBrightness(255);
    // The modules end with the table they were given (the fixture's): the
    // next test starts them on its own. Fonts and scripts read as resources
    // go first, through their modules.
    Res_PurgeAll();
    MuScript_SysTerminate();
    IFace_SysTerminate();
    Text_SysShutdown();
    Text_SysTerminate();
    Kbd_SysShutdown();
    Kbd_SysTerminate();
    content_test::ContentTest::TearDown();
}

}  // namespace present_test
