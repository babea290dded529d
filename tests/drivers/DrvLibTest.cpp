/*
 * Checks the helpers a driver uses to talk to its host: a global table of host services, copies of
 * strings from the program's own table, and routines that refit a dialog layout to a new window
 * size. The service tests share the global sharedAppServices, so they reset it rather than rely on
 * what an earlier test left there. The layout tests work on plain structs and compare rectangles
 * worked out by hand from a 200 x 100 client area.
 */
#include "drivers/common/DrvLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Strings of this test program's own table, read back by CopyResourceString.
OS_STRING(3000, "Own text");
OS_STRING(3001, "");
// Three rows of 100 digits and a 25-character tail make 325 characters, more than the copy keeps.
OS_STRING(3002,
          "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
          "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
          "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
          "tail beyond three hundred");

namespace {

int hostCalls;

int HostPrint(const char*, ...)
{
    ++hostCalls;
    return 0;
}

int HostGetKey(int32_t, const char*, const char*, char* buffer, int32_t size)
{
    snprintf(buffer, size_t(size), "host");
    return 0;
}

TEST(DrvLib, BeforeInitializeEveryServiceIsAStubThatReportsFailure)
{
    DrvLib_ResetServices();
    EXPECT_EQ(sharedAppServices.dwAppWnd, nullptr);
    EXPECT_EQ(sharedAppServices.dwAppFlags, 0u);
    EXPECT_EQ(sharedAppServices.errorPrint("x %d", 1), 1);
    EXPECT_EQ(sharedAppServices.warningPrint("x"), 1);
    EXPECT_EQ(sharedAppServices.statusPrint("x"), 1);
    char value[16] = "default";
    EXPECT_EQ(sharedAppServices.getKey(APP_KEY_GAME, "S", "V", value, sizeof value), 1);
    EXPECT_STREQ(value, "default") << "the driver keeps its default";
    EXPECT_EQ(sharedAppServices.setKey(APP_KEY_USER, "S", "V", "x"), 1);
    EXPECT_EQ(sharedAppServices.pauseSystem(), 1);
    EXPECT_EQ(sharedAppServices.resumeSystem(), 1);
    // These entries get no stub and stay null, so a driver must test them before use; the
    // functions called above need no such test.
    EXPECT_EQ(sharedAppServices.dwAppInst, nullptr);
    EXPECT_EQ(sharedAppServices.processDialog, nullptr);
    EXPECT_EQ(sharedAppServices.iFontHeights, nullptr);
}

TEST(DrvLib, CopyServicesTakesTheWholeTableAndFillsItsGapsWithStubs)
{
    int32_t volume = 96;
    // The braces zero the table, so each entry not set below is null and counts as a gap.
    _AppServices host{};
    host.dwAppWnd = reinterpret_cast<OsWindow>(uintptr_t{0x42});
    host.dwAppFlags = APP_FLAG_EXCLUSIVE_DISPLAY;
    host.errorPrint = HostPrint;
    host.getKey = HostGetKey;
    host.lpMasterSoundVolume = &volume;
    // A host without pause, resume and the other printers, like the configuration program.
    ASSERT_EQ(DrvLib_CopyServices(&host), 0);
    EXPECT_EQ(sharedAppServices.dwAppWnd, host.dwAppWnd);
    EXPECT_EQ(sharedAppServices.dwAppFlags, uintptr_t{APP_FLAG_EXCLUSIVE_DISPLAY});
    EXPECT_EQ(sharedAppServices.lpMasterSoundVolume, &volume);
    hostCalls = 0;
    sharedAppServices.errorPrint("e");
    EXPECT_EQ(hostCalls, 1);
    char value[16] = "";
    EXPECT_EQ(sharedAppServices.getKey(0, "S", "V", value, sizeof value), 0);
    EXPECT_STREQ(value, "host");
    EXPECT_EQ(sharedAppServices.pauseSystem, Stub_PauseSystem);
    EXPECT_EQ(sharedAppServices.resumeSystem, Stub_ResumeSystem);
    EXPECT_EQ(sharedAppServices.statusPrint, Stub_StatusPrint);
    EXPECT_EQ(sharedAppServices.setKey, Stub_SetKey);

    _AppServices before = sharedAppServices;
    EXPECT_EQ(DrvLib_CopyServices(nullptr), 1);
    EXPECT_EQ(memcmp(&before, &sharedAppServices, sizeof before), 0) << "a null table changes nothing";
    DrvLib_ResetServices();
    EXPECT_EQ(sharedAppServices.errorPrint, Stub_ErrorPrint);
}

TEST(DrvLib, CopyResourceStringCopiesOwnStrings)
{
    char* text = CopyResourceString(DrvLib_GetInstance(), 3000);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Own text");
    free(text);

    char* cut = CopyResourceString(DrvLib_GetInstance(), 3002);
    ASSERT_NE(cut, nullptr);
    // Of the 325 characters 299 are kept, which with the terminator make 300 bytes.
    EXPECT_EQ(strlen(cut), 299u);
    free(cut);

    // Null has three causes here: an empty text, an id with no string and a null instance. The
    // caller can't tell them apart.
    EXPECT_EQ(CopyResourceString(DrvLib_GetInstance(), 3001), nullptr) << "an empty string gives nothing";
    EXPECT_EQ(CopyResourceString(DrvLib_GetInstance(), 3999), nullptr);
    EXPECT_EQ(CopyResourceString(nullptr, 3000), nullptr);
}

// A 200 x 100 client area (frame 4 on each side, 20 on top) with two controls.
struct Dialog {
    DialogControl controls[2] = {
        {1, "BUTTON", {10, 10, 50, 30}, nullptr},
        {2, "STATIC", {100, 50, 200, 100}, nullptr},
    };
    // The layout points at this object's own controls, so a copied Dialog would still move the
    // original's. Client size is the window less the frame: 208 - 4 - 4 = 200 and 124 - 20 - 4 =
    // 100.
    DialogLayout layout{{0, 0, 208, 124}, {4, 20, 4, 4}, {}, controls, 2};
    Dialog()
    {
        layout.font.height = 16;
        layout.font.averageWidth = 7;
        layout.font.weight = 700;
        layout.font.italic = 1;
        layout.font.escapement = 900;
        strcpy(layout.font.face, "Sans");
    }
};

// One scale serves both directions, the smaller of the width and height ratios, and the fitted
// area is centred. For "smaller" the ratios are 100/200 = 0.5 and 40/100 = 0.4, so 0.4 is used:
// the button's left edge is 10 * 0.4 + 10 = 14, and font height 16 * 0.4 = 6.4 is cut to 6.
TEST(DrvLib, RescaleDialogBoxFitsTheLayoutKeepingItsAspect)
{
    struct Case {
        const char* name;
        int32_t width, height;      // new outer size
        DriverRect button, label;   // expected control rectangles
        int32_t fontHeight, fontWidth;
    } cases[] = {
        // 400 x 200 client: exactly twice the old, width-limited branch, no offset.
        {"same aspect", 408, 224, {20, 20, 100, 60}, {200, 100, 400, 200}, 32, 14},
        // 400 x 300 client: the width limits (scale 2), fitted 400 x 200 at top 50.
        {"taller", 408, 324, {20, 70, 100, 110}, {200, 150, 400, 250}, 32, 14},
        // 300 x 100 client: the height limits (scale 1), fitted 200 x 100 at left 50.
        {"wider", 308, 124, {60, 10, 100, 30}, {150, 50, 250, 100}, 16, 7},
        // 100 x 40 client: the height limits (scale 40/100); 80 x 40 at left 10.
        {"smaller", 108, 64, {14, 4, 30, 12}, {50, 20, 90, 40}, 6, 2},
    };
    for (const Case& c : cases) {
        Dialog d;
        DialogFont* font = RescaleDialogBox(&d.layout, 30, 40, c.width, c.height);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(d.layout.window.left, 30);
        EXPECT_EQ(d.layout.window.bottom, 40 + c.height);
        for (int i = 0; i < 2; ++i) {
            const DriverRect& want = i == 0 ? c.button : c.label;
            const DriverRect& got = d.controls[i].rect;
            EXPECT_EQ(got.left, want.left) << c.name << " control " << i;
            EXPECT_EQ(got.top, want.top) << c.name << " control " << i;
            EXPECT_EQ(got.right, want.right) << c.name << " control " << i;
            EXPECT_EQ(got.bottom, want.bottom) << c.name << " control " << i;
            // Both controls point at the one returned font, which the caller owns, so it must
            // outlive their use of it.
            EXPECT_EQ(d.controls[i].font, font);
        }
        EXPECT_EQ(font->height, c.fontHeight) << c.name;
        EXPECT_EQ(font->averageWidth, c.fontWidth) << c.name;
        EXPECT_EQ(font->weight, 700);
        EXPECT_EQ(font->italic, 1);
        EXPECT_EQ(font->escapement, 0);
        EXPECT_STREQ(font->face, "ARIAL");
        DrvLib_DeleteFont(font);
    }
}

// An empty client area gives no ratio to scale by, so the rectangles stay put. A font still comes
// back, with the old height and face, and the caller must still delete it; the controls aren't
// pointed at it.
TEST(DrvLib, RescalingFromAnEmptyClientAreaKeepsTheLayout)
{
    Dialog d;
    d.layout.window = {0, 0, 8, 24};   // frame only: client 0 x 0
    DialogFont* font = RescaleDialogBox(&d.layout, 0, 0, 408, 224);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->height, 16);
    EXPECT_STREQ(font->face, "Sans");
    EXPECT_EQ(d.controls[1].rect.right, 200);
    EXPECT_EQ(d.controls[1].font, nullptr);
    DrvLib_DeleteFont(font);

    DialogControl control{9, "X", {5, 5, 10, 10}, nullptr};
    DriverRect empty{0, 0, 0, 100}, target{0, 0, 50, 50};
    RescaleChildPosition(&control, &empty, &target);
    EXPECT_EQ(control.rect.right, 10);
}

// The controls keep their size and shift by half the absolute change, cut to a whole number: from
// 208 to 108 wide the change is -100, which still gives +50. No font is set, and 0 means done.
TEST(DrvLib, TheOlderRescalerMovesControlsByHalfTheChange)
{
    struct Case {
        int32_t width, height, dx, dy;
    } cases[] = {
        {308, 164, 50, 20},    // grows by 100 x 40
        {108, 64, 50, 30},     // shrinks by 100 x 60: still right and down
        {209, 124, 0, 0},      // one pixel wider: half of 1 is 0
    };
    for (const Case& c : cases) {
        Dialog d;
        EXPECT_EQ(RescaleDialogBoxOld(&d.layout, 0, 0, c.width, c.height), 0);
        EXPECT_EQ(d.controls[0].rect.left, 10 + c.dx) << c.width;
        EXPECT_EQ(d.controls[0].rect.right, 50 + c.dx) << c.width;
        EXPECT_EQ(d.controls[0].rect.top, 10 + c.dy) << c.width;
        EXPECT_EQ(d.controls[1].rect.bottom, 100 + c.dy) << c.width;
        EXPECT_EQ(d.controls[0].font, nullptr);
    }
    Dialog d;
    // Here the offsets are signed: 100 - 5 = 95 and 50 + 7 = 57. The result is 1 when the controls
    // were moved and 0 for a null layout, unlike the rescaler above, which returns 0 when done.
    EXPECT_EQ(MoveDialogControls(&d.layout, -5, 7), 1);
    EXPECT_EQ(d.controls[1].rect.left, 95);
    EXPECT_EQ(d.controls[1].rect.top, 57);
    EXPECT_EQ(d.controls[1].rect.right - d.controls[1].rect.left, 100);
    EXPECT_EQ(MoveDialogControls(nullptr, 1, 1), 0);
}

}  // namespace
