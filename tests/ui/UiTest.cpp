/*
 * Drives the interface modules without a real display, mouse, sound device or preference store:
 * small host callbacks read and write the single UiWorld behind world(). SetUp renews that state,
 * fills the shared services table, points the modules at it and then installs the callbacks;
 * startModules brings up Info and IFace once their texts are in the folder. From then on each
 * message pump pass advances the clock and runs the test's script, which can move the mouse, press
 * keys or request a quit.
 */
#include "tests/ui/UiTest.h"

#include <cstring>

#include "core/Res.h"
#include "devices/Display.h"

namespace ui_test {

UiWorld& world()
{
    static UiWorld w;
    return w;
}

ModuleServices& uiServices()
{
    static ModuleServices s;
    return s;
}

static uint32_t ui_GetTime(void)
{
    return world().now;
}

static int ui_Lock(Bitmap* screen)
{
    // The bitmap borrows the world's own pixels, so drawing shows up in pixel() at once; the
    // pointer goes stale when SetUp replaces the world.
    screen->bits = world().screen.data();
    screen->width = world().width;
    screen->height = world().height;
    screen->bytesPerPixel = 1;
    return 0;
}
static void ui_Unlock(Bitmap*) {}
static void ui_Flip(void)
{
    ++world().flips;
}
static void ui_Blank(int, int)
{
    std::fill(world().screen.begin(), world().screen.end(), 0);
}
static void ui_Size(int32_t* w, int32_t* h)
{
    *w = world().width;
    *h = world().height;
}
static void ui_Mouse(int* x, int* y, int* buttons)
{
    *x = world().mouseX;
    *y = world().mouseY;
    *buttons = world().buttons;
}
static int ui_Exclusive(void)
{
    return 1;
}
static void ui_Pump(void)
{
    UiWorld& w = world();
    int frame = w.frame++;
    // The clock moves before the script runs, so keys typed in frame 0 carry time 1020, not 1000.
    w.now += 20;
    if (w.script)
        w.script(frame);
    if (w.frame > 2000)
        w.quit = 1;   // a runaway loop ends the test instead of hanging it
}
static int ui_Quit(void)
{
    return world().quit;
}
static void ui_Sounds(uint32_t) {}
static DigiSound* ui_Register(const char* name, int32_t)
{
    ++world().registered;
    // The handles are just the numbers 1 and 2, never real objects: ui_Play turns 1 into clicks[0]
    // and anything else into clicks[1].
    return reinterpret_cast<DigiSound*>(strcmp(name, "riflout.wav") == 0 ? 1 : 2);
}
static void ui_Unregister(DigiSound*)
{
    --world().registered;
}
static void ui_Play(DigiSound* sound)
{
    ++world().clicks[reinterpret_cast<uintptr_t>(sound) == 1 ? 0 : 1];
}
static void ui_Pause(void)
{
    ++world().inputPauses;
}
static void ui_Resume(void)
{
    --world().inputPauses;
}
static int ui_GetPref(const char* section, const char* name, char* buffer, int32_t size)
{
    // Keys have the form section\name, with a null section read as empty; ui_SetPref must build
    // them identically. A missing key returns 1 and leaves the buffer untouched.
    auto it = world().prefs.find(std::string(section ? section : "") + "\\" + name);
    if (it == world().prefs.end())
        return 1;
    snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return 0;
}
static int ui_SetPref(const char* section, const char* name, const char* text)
{
    world().prefs[std::string(section ? section : "") + "\\" + name] = text;
    return 0;
}

void typeKey(uint32_t scan, bool shifted)
{
    if (shifted)
        Kbd_KeyEvent(0x2A, world().now);
    Kbd_KeyEvent(scan, world().now);
    // Bit 0x80 marks a release: scan 0x1E goes down as 0x1E and up as 0x9E, both at the same clock
    // time.
    Kbd_KeyEvent(scan | 0x80, world().now);
    if (shifted)
        Kbd_KeyEvent(0x2A | 0x80, world().now);
}

Palette testPalette()
{
    Palette p{};
    // Red sits in the low byte, so 0xFF0000 is blue and 0x0000FF is red.
    const uint32_t colours[] = {
        0x000000, 0xFFFFFF, 0x7F7F7F, 0xFF0000, 0x00FF00, 0x0000FF, 0x5C9ACE /* (206,154,92) */,
        0xC0C0C0, 0x404040, 0x808000,
    };
    // Entry 1 is a dark red the pictures use; the colours follow from 2.
    p.entries[1] = 0x000040;
    // The ten colours land in entries 2 to 11; 12 to 19 stay black from the zero initialisation.
    for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i)
        p.entries[2 + i] = colours[i];
    for (int i = 20; i < 220; ++i)
        p.entries[i] = 0x102030;
    for (int i = 0; i < 8; ++i) {
        p.entries[220 + i] = 0x202020 * uint32_t(i + 1) & 0xFFFFFF;
        p.entries[228 + i] = 0x00FFFF;
    }
    return p;
}

void UiTest::SetUp()
{
    // Built once per process and written into every test's folder at the end of SetUp.
    static const std::vector<uint8_t> font = MediaWriter_BuildFont();
    content_test::ContentTest::SetUp();
    world() = UiWorld{};
    uiServices() = phs;
    // Must follow the table copy, which would otherwise put the fixture's own clock back.
    uiServices().getTime = ui_GetTime;
    // Every module keeps this test's table (a second initialise only points
    // a module at the table again).
    Text_SysInitialize(&uiServices(), nullptr);
    Kbd_SysInitialize(&uiServices(), nullptr);
    Info_SysInitialize(&uiServices(), nullptr);
    IFace_SysInitialize(&uiServices(), nullptr);
    // The static's initialiser runs the keyboard startup for the first test only; later tests rely
    // on Kbd_ResetAll below for a fresh state.
    static bool once = (Kbd_SysStartup(), true);
    (void)once;
    content_test::printed().clear();
    Text_SysStartup();
    Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler);
    Kbd_ResetAll();
    // Comes before the assignments, since a later reset would discard these callbacks.
    IFace_ResetHost();
    IFace_host.lockScreen = ui_Lock;
    IFace_host.unlockScreen = ui_Unlock;
    IFace_host.pageFlip = ui_Flip;
    IFace_host.blankBuffers = ui_Blank;
    IFace_host.getScreenSize = ui_Size;
    IFace_host.getMouse = ui_Mouse;
    IFace_host.isExclusiveDisplay = ui_Exclusive;
    IFace_host.processMessages = ui_Pump;
    IFace_host.quitRequested = ui_Quit;
    IFace_host.updateSounds = ui_Sounds;
    IFace_host.registerSound = ui_Register;
    IFace_host.unregisterSound = ui_Unregister;
    IFace_host.playSound = ui_Play;
    IFace_host.pauseInput = ui_Pause;
    IFace_host.resumeInput = ui_Resume;
    IFace_host.getPreference = ui_GetPref;
    IFace_host.setPreference = ui_SetPref;
    Palette palette = testPalette();
    Display_ClearPaletteProtection();
    Display_SetPaletteRange(&palette, 0, 256);
    put("info.bmf", font);
}

void UiTest::startModules(const std::string& localMsg)
{
    put("LOCAL.MSG", localMsg);
    // Assigned in place because the modules hold a pointer to this table; the copy also overwrites
    // getTime, hence the next line.
    uiServices() = phs;   // the folder was mounted again
    uiServices().getTime = ui_GetTime;
    ASSERT_EQ(Info_SysStartup(), 0) << content_test::printed();
    ASSERT_EQ(IFace_SysStartup(), 0) << content_test::printed();
    // Reached only when both startups succeed, as a failed ASSERT returns early; TearDown shuts
    // the modules down only if this is set.
    started = true;
}

void UiTest::TearDown()
{
    if (started) {
        IFace_SysShutdown();
        Info_SysShutdown();
    }
    Info_ClearMessages();
    IFace_ResetHost();
    content_test::ContentTest::TearDown();
}

void UiTest::writePicture(const std::string& name, uint8_t colour, int32_t w, int32_t h)
{
    std::vector<uint8_t> pixels(size_t(w * h), colour);
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = w;
    bitmap.height = h;
    bitmap.bytesPerPixel = 1;
    const Palette palette = testPalette();
    MFILE f = phs.fileOpen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Pcx_WriteImage(f, &bitmap, &palette), 0);
    // Closed before the remount so that the complete file is on disk when the folder is read
    // again.
    phs.fileClose(f);
    remount();
}

}  // namespace ui_test
