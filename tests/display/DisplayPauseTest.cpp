// The full-screen display driver handing the screen to the desktop and
// taking it back (plain and desktop pauses, nested), and its video-mode
// dialog, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/common/DriverContract.h"
#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "platform/OsLibrary.h"
#include "platform/OsMouse.h"
#include "platform/OsPrefs.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"
#include "tests/drivers/DialogScript.h"

namespace {

// Checks how a full-screen driver gives up the screen and takes it back, and how its mode dialog
// picks and stores a size. The fixture loads the driver, gives it a window and service callbacks,
// and calls Initialize and Startup; tests then allocate a mode and call the pause exports. Results
// are judged from outside the driver, through the display's mode, the cursor's show count and the
// stored preference. Pausing works only while a display is allocated, and a repeated or unmatched
// call must return 1 and change nothing.
int Quiet(const char*, ...)
{
    return 0;
}

// Reads a setting under "Game\" plus the section name and returns 0 when it was found. SetKey
// below uses the same path, so what the driver stores it can also read back.
int GetKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    if (type != APP_KEY_GAME)
        return 1;
    return OsPrefs_Get((std::string("Game\\") + section).c_str(), name, buffer, size) == OS_PREFS_OK ? 0 : 1;
}

// The writing counterpart of GetKey, with the same result codes. It refuses any type other than
// APP_KEY_GAME.
int SetKey(int32_t type, const char* section, const char* name, const char* data)
{
    if (type != APP_KEY_GAME)
        return 1;
    return OsPrefs_Set((std::string("Game\\") + section).c_str(), name, data) == OS_PREFS_OK ? 0 : 1;
}

// Reads the preference directly instead of asking the driver. The buffer starts as "<missing>",
// and the dialog test counts on that text coming back when nothing is stored.
std::string Stored()
{
    char value[100] = "<missing>";
    OsPrefs_Get("Game\\DirectDraw", "VideoMode", value, sizeof value);
    return value;
}

// The cursor's show count, read without changing it.
int CursorCount()
{
    // Showing raises the count by one and hiding lowers it again, so the second call returns the
    // count as it was before both.
    OsMouse_ShowCursor(1);
    return OsMouse_ShowCursor(0);
}

// Offered out of order and with one 16-bit mode, so the dialog test can tell that its list is
// sorted and holds 8-bit modes only.
const OsDisplayModeDesc testModes[] = {
    {800, 600, 8, OS_MODE_PALETTE}, {320, 200, 8, OS_MODE_PALETTE}, {640, 480, 16, 0},
    {640, 480, 8, OS_MODE_PALETTE},
};

class DisplayPauseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        OsSurface_SetTestModes(testModes, 4);
        // Stored settings would otherwise carry over from an earlier test and change the mode the
        // driver starts with.
        OsPrefs_DeleteKey("Game");
        window = OsWindow_Create("Game", "Game", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 800, 600);
        ASSERT_NE(window, nullptr);
        library = OsLibrary_Load(MR_GAME_DIR "/drivers/brtddraw.so");
        ASSERT_NE(library, nullptr) << OsLibrary_LastError();
        Bind("Initialize", Initialize);
        Bind("Terminate", Terminate);
        Bind("Startup", Startup);
        Bind("Allocate", Allocate);
        Bind("Free", Free);
        Bind("Pause", Pause);
        Bind("Resume", Resume);
        Bind("GDIPause", GDIPause);
        Bind("GDIResume", GDIResume);
        Bind("LockBuffer", LockBuffer);
        Bind("Configure_Hold", ConfigureHold);
        EXPECT_EQ(OsLibrary_GetProc(library, "Configure"), nullptr);   // no host binds the dialog
        services.dwAppWnd = window;
        services.errorPrint = services.warningPrint = services.statusPrint = Quiet;
        services.getKey = GetKey;
        services.setKey = SetKey;
        ASSERT_EQ(Initialize(&services), 0);
        ASSERT_EQ(Startup(nullptr), 0);
    }
    void TearDown() override
    {
        // The driver has to release its display while its code is still loaded, and the count
        // below confirms that none is left before the backend stops.
        Terminate();
        OsLibrary_Free(library);
        EXPECT_EQ(OsSurface_DisplayCount(), 0);
        OsSurface_SetTestModes(nullptr, 0);
        OsBackend_Stop();
    }
    template <typename F>
    void Bind(const char* name, F& slot)
    {
        slot = reinterpret_cast<F>(OsLibrary_GetProc(library, name));
        ASSERT_NE(slot, nullptr) << name;
    }
    // Fails the test if the driver refuses the mode. The depth is fixed at 8 bits, so 640x480
    // cannot match the 16-bit entry of testModes.
    void AllocateMode(uint32_t width, uint32_t height)
    {
        DisplayModeInfo mode{};
        mode.width = width;
        mode.height = height;
        mode.bitsPerPixel = 8;
        ASSERT_EQ(Allocate(&mode), 0);
    }
    // Gives the mode as text such as "640x480", or "none" when OsSurface reports no mode for the
    // window's display. The tests read "none" as the sign that the desktop has its own mode back.
    std::string Mode()
    {
        OsDisplayModeDesc mode{};
        if (OsSurface_GetMode(OsSurface_DisplayOf(window), &mode) != OS_SURFACE_OK)
            return "none";
        return std::to_string(mode.width) + "x" + std::to_string(mode.height);
    }

    OsLibrary* library = nullptr;
    OsWindow window = nullptr;
    _AppServices services{};
    int (*Initialize)(_AppServices*) = nullptr;
    void (*Terminate)(void) = nullptr;
    int (*Startup)(void*) = nullptr;
    int (*Allocate)(DisplayModeInfo*) = nullptr;
    int (*Free)(void) = nullptr;
    int (*Pause)(void) = nullptr;
    int (*Resume)(void) = nullptr;
    int (*GDIPause)(void) = nullptr;
    int (*GDIResume)(void) = nullptr;
    int (*LockBuffer)(int32_t, BufferInfo*) = nullptr;
    int (*ConfigureHold)(OsWindow) = nullptr;
};

TEST_F(DisplayPauseTest, PauseAndResumePairUpAndBringTheGameModeBack)
{
    EXPECT_EQ(Pause(), 1);    // nothing allocated
    // Runs once at the window's own size of 800x600 and once at a smaller one. The Free at the end
    // of the loop lets the second round start with nothing allocated.
    for (auto size : {std::pair{800u, 600u}, std::pair{320u, 200u}}) {
        AllocateMode(size.first, size.second);
        std::string game = Mode();
        // Taken after the allocation, so a change made by Allocate itself is not mistaken for one
        // made by Pause.
        int cursor = CursorCount();
        EXPECT_EQ(Resume(), 1);   // not paused
        ASSERT_EQ(Pause(), 0);
        EXPECT_EQ(Pause(), 1);
        // Pause has been called twice by now, but the refused second call must not show the cursor
        // again, so the count is up by one and not two.
        EXPECT_EQ(CursorCount(), cursor + 1);   // shown over the desktop
        EXPECT_EQ(Mode(), "none") << "leaving exclusive use gives the desktop its own mode here";
        ASSERT_EQ(Resume(), 0);
        EXPECT_EQ(Mode(), game);
        EXPECT_EQ(CursorCount(), cursor);
        EXPECT_EQ(Resume(), 1);
        BufferInfo info{};
        EXPECT_EQ(LockBuffer(DISPLAY_BUFFER_BACK, &info), 0);   // the buffers survived
        EXPECT_EQ(uint32_t(info.visibleWidth), size.first);
        Free();
    }
}

TEST_F(DisplayPauseTest, ResumeWhileAnotherHoldsTheScreenStaysPaused)
{
    AllocateMode(640, 480);
    ASSERT_EQ(Pause(), 0);
    OsWindow other = OsWindow_Create("Other", "Other", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 320, 200);
    uint32_t result = 0;
    // A second display object takes exclusive use while the driver is paused, which is possible
    // because Pause gave that up.
    OsDisplay thief = OsSurface_CreateDisplay(0, &result);
    ASSERT_TRUE(thief);
    ASSERT_EQ(OsSurface_SetCooperation(thief, other, OS_COOP_EXCLUSIVE | OS_COOP_FULLSCREEN), OS_SURFACE_OK);
    EXPECT_EQ(Resume(), 1);
    // The failed Resume must not clear the paused state. If it did, the driver would believe it
    // owned the screen, and the retry after the other display is released would be refused.
    EXPECT_EQ(Pause(), 1);   // still paused
    OsSurface_ReleaseDisplay(thief);
    EXPECT_EQ(Resume(), 0);
    EXPECT_EQ(Mode(), "640x480");
}

TEST_F(DisplayPauseTest, DesktopPauseRemembersAPlainPause)
{
    AllocateMode(320, 200);
    int cursor = CursorCount();
    // Alone: the desktop gets its own mode, the game's comes back.
    ASSERT_EQ(GDIPause(), 0);
    EXPECT_EQ(GDIPause(), 1);
    EXPECT_EQ(Mode(), "none");
    EXPECT_EQ(CursorCount(), cursor + 1);
    ASSERT_EQ(GDIResume(), 0);
    EXPECT_EQ(Mode(), "320x200");
    EXPECT_EQ(GDIResume(), 1);
    EXPECT_EQ(CursorCount(), cursor);

    // Over a plain pause: back to the plain pause afterwards.
    ASSERT_EQ(Pause(), 0);
    ASSERT_EQ(GDIPause(), 0);
    ASSERT_EQ(GDIResume(), 0);
    EXPECT_EQ(CursorCount(), cursor + 1);
    EXPECT_EQ(Pause(), 1);    // still paused
    ASSERT_EQ(Resume(), 0);
    EXPECT_EQ(Mode(), "320x200");
    EXPECT_EQ(CursorCount(), cursor);

    // Free leaves both pauses.
    ASSERT_EQ(Pause(), 0);
    ASSERT_EQ(GDIPause(), 0);
    EXPECT_EQ(Free(), 0);
    // Both calls now fail: nothing is allocated to pause, and no desktop pause is left to end. A
    // pause that outlived Free would let GDIResume act on a display that is gone.
    EXPECT_EQ(Pause(), 1);
    EXPECT_EQ(GDIResume(), 1);
}

TEST_F(DisplayPauseTest, ModeDialogListsThe8BitModesAndStoresTheChoice)
{
    // The expected selection for each stored value. The list is sorted, so its last entry is
    // 800x600 although testModes offers that size first; it serves both for "1x1", which matches
    // nothing, and for no stored value at all.
    const struct {
        const char* stored;
        const char* selected;
    } cases[] = {
        {"640x480", "640x480"},
        {"1x1", "800x600"},    // no match: the last listed
        {nullptr, "800x600"},
        {"320x200", "320x200"},
    };
    for (const auto& c : cases) {
        OsPrefs_DeleteKey("Game");
        if (c.stored)
            OsPrefs_Set("Game\\DirectDraw", "VideoMode", c.stored);
        dialogscript::Script script;
        // This step gets the open dialog and has to close it, because ConfigureHold is expected to
        // return 0 afterwards. The case is captured by reference, which holds because Run is
        // called within the same loop pass.
        script.steps = {[&c](OsDialog d) {
            ASSERT_TRUE(d);
            std::string listed;
            for (int32_t i = 0; i < OsDialog_GetStringCount(d, 1003); ++i) {
                char text[32];
                OsDialog_GetString(d, 1003, i, text, sizeof text);
                listed += std::string(text) + ";";
            }
            // 640x480 appears once although testModes holds it twice: the 16-bit entry is left
            // out.
            EXPECT_EQ(listed, "320x200;640x480;800x600;");
            EXPECT_STREQ(OsDialog_ItemText(d, 1003), c.selected) << (c.stored ? c.stored : "(none)");
            int32_t w = 0, h = 0;
            OsDialog_GetClientSize(d, &w, &h);
            EXPECT_EQ(w, 800);   // fitted over the parent
            EXPECT_EQ(h, 600);
            char title[32] = "?";
            OsWindow_GetTitle(OsDialog_Window(d), title, sizeof title);
            EXPECT_STREQ(title, "") << "no caption";
            OsDialog_ClickItem(d, 2);   // Cancel
        }};
        script.Run([this] { EXPECT_EQ(ConfigureHold(window), 0); });
        // Cancel must store nothing, so the old value stays even when it matched no mode, and a
        // missing value stays missing.
        EXPECT_EQ(Stored(), c.stored ? c.stored : "<missing>");
    }

    // Accept stores the selected entry; while the display is allocated its
    // own list serves and the display stays.
    AllocateMode(640, 480);
    dialogscript::Script script;
    script.steps = {[](OsDialog d) {
        // Index 0 is the smallest mode, 320x200. It differs from the allocated 640x480, so the
        // checks below can tell storing a choice from switching to it.
        OsDialog_SetSelection(d, 1003, 0);
        OsDialog_ClickItem(d, 1);   // Accept
    }};
    script.Run([this] { ConfigureHold(window); });
    EXPECT_EQ(Stored(), "320x200");
    EXPECT_EQ(Mode(), "640x480");
}

}  // namespace
