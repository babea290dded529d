/*
 * Tests the mouse driver in two ways: by calling its functions compiled into the test, and through
 * the exports and dialog of the built mrm2.so. In both, rows stored in an in-memory preference map
 * are read at startup, movement or button states are injected into the headless platform, and a
 * controller poll turns them into channel values that are compared. Accepting the dialog writes
 * the rows back to the map and changes what the next poll returns. Driver state, mouse buttons and
 * preferences are global, so the fixtures and tests have to reset what they touch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "drivers/common/DrvLib.h"
#include "drivers/input/Mouse.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialog.h"
#include "platform/OsLibrary.h"
#include "platform/OsMouse.h"
#include "platform/OsStrings.h"
#include "tests/drivers/DialogScript.h"
#include "tests/drivers/TestPrefs.h"

namespace {

using testprefs::getKey;
using testprefs::prefs;
using testprefs::setKey;
// Raised by the warning service, which ignores the text; a test can thus check how many rows were
// rejected, but not why.
int warnings;

int warningPrint(const char*, ...)
{
    ++warnings;
    return 0;
}
int noPause()
{
    return 0;
}
// Gives the entry under its full name, such as "0:MOUSE\Turning". Reading an absent one creates it
// empty, so comparing it with a row text fails as it should.
std::string& mouseValue(const char* name)
{
    return prefs[std::string("0:MOUSE\\") + name];
}

// Builds the host services; those not set stay null. The flag decides whether Startup succeeds and
// captures the mouse or returns 1 and leaves it free.
_AppServices TestServices(bool exclusive)
{
    _AppServices services{};
    services.getKey = getKey;
    services.setKey = setKey;
    services.warningPrint = warningPrint;
    services.pauseSystem = noPause;
    services.resumeSystem = noPause;
    services.dwAppFlags = exclusive ? uintptr_t{APP_FLAG_EXCLUSIVE_DISPLAY} : uintptr_t{0};
    return services;
}

// A cleared record with the channel count and size that the caller has to fill in. It also serves
// as the reference for a poll that must write nothing.
CONTROLLER_STATE Fresh()
{
    CONTROLLER_STATE s{};
    s.channelCount = CONTROLLER_CHANNEL_COUNT;
    s.channelSize = 4;
    return s;
}

// Sets the state of all three buttons, not just the given ones: a button missing from the mask is
// released. Going from left and right to left alone therefore lets go of the right button.
void SetButtons(int buttons)
{
    for (int b : {OS_BUTTON_LEFT, OS_BUTTON_MIDDLE, OS_BUTTON_RIGHT})
        OsMouse_HostButton(nullptr, b, (buttons & b) != 0, 0);
}

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        prefs.clear();
        warnings = 0;
        SetButtons(0);
        // Discards presses collected so far. A press counts even if the button is up again by the
        // next tick, so releasing the buttons alone could let one leak into the next test.
        OsMouse_TakeButtons();
    }
    void TearDown() override
    {
        Mouse_Shutdown();
        // Tests end with different use counts, and one has already terminated the driver, so this
        // runs until the count is zero. The state is reset after that, once the driver no longer
        // needs it.
        while (Mouse_state.useCount > 0)
            Mouse_Terminate();
        Mouse_state = MouseState{};
        DrvLib_ResetServices();
        SetButtons(0);
        OsMouse_TakeButtons();
        OsBackend_Stop();
    }
    // Starts the driver with the preferences as they are now, so a test has to store its rows
    // before calling this.
    void Start(bool exclusive = true)
    {
        _AppServices services = TestServices(exclusive);
        ASSERT_EQ(Mouse_Initialize(&services), 0);
        EXPECT_EQ(Mouse_Startup(), exclusive ? 0 : 1);
    }
    // Polls once into a new record, so the values belong to this tick alone and do not add up over
    // several.
    CONTROLLER_STATE Tick()
    {
        CONTROLLER_STATE s = Fresh();
        EXPECT_EQ(Mouse_GetControllerState(&s), 0);
        return s;
    }
};

TEST_F(MouseTest, CapturedMovementGivesTheSensitivityScaledTurn)
{
    // At sensitivity 8, a movement of 10 gives 800, and a negative sensitivity turns the other
    // way. The very large movement has to stop at 32767, the top of the 16-bit channel, and must
    // not wrap to a negative turn.
    struct {
        const char* stored;
        int dx, dy;
        int16_t turn;
        int16_t pitch;
    } cases[] = {
        {"Sel: 0  Sens: 8", 10, 0, 800, 0},
        {"Sel: 0  Sens: -8", 10, 0, -800, 0},
        {"Sel: 0  Sens: 32", 1000000, 0, 32767, 0},
        {"Sel: 0  Sens: 16", 0, -12, 0, 32},   // moving up looks up: 16 x 12 / 6
    };
    for (const auto& c : cases) {
        // Every case runs a full cycle from start to terminate. Startup writes rows back, so the
        // map is cleared to keep them from carrying over.
        prefs.clear();
        mouseValue("Turning") = c.stored;
        Start();
        EXPECT_EQ(OsMouse_IsCaptured(), 1);
        OsMouse_InjectRelative(c.dx, c.dy);
        CONTROLLER_STATE s = Tick();
        EXPECT_EQ(s.channel[2].value, c.turn) << c.stored;
        EXPECT_EQ(s.channel[8].value, c.pitch) << c.stored;
        // The last case moves vertically only, so its turn channel has no motion flag to check.
        if (c.turn) {
            EXPECT_EQ(s.channel[2].flags, MOUSE_FLAG_MOTION | CONTROLLER_FLAG_ACTIVE);
        }
        EXPECT_EQ(Tick().channel[2].value, 0);   // the movement was used up
        Mouse_Shutdown();
        EXPECT_EQ(OsMouse_IsCaptured(), 0);
        Mouse_Terminate();
    }
}

TEST_F(MouseTest, CombinationsHideTheirButtonsAndOnlyRepeatingRowsRepeat)
{
    // The selection is a set of button bits: 1 is left and 2 is right, so 3 asks for both
    // together.
    mouseValue("Reload") = "Sel: 3  Sens: 0";
    Start();
    SetButtons(OS_BUTTON_LEFT | OS_BUTTON_RIGHT);
    CONTROLLER_STATE both = Tick();
    EXPECT_EQ(both.channel[18].value, 1);
    EXPECT_EQ(both.channel[18].flags, CONTROLLER_FLAG_ABSOLUTE | CONTROLLER_FLAG_ACTIVE);
    // Shoot is on the left button, which is down, but the combination has claimed it for Reload.
    EXPECT_EQ(both.channel[13].value, 0);
    CONTROLLER_STATE held = Tick();
    EXPECT_EQ(held.channel[18].value, 0);   // Reload does not repeat
    // Letting go of the right button breaks the combination: Reload reports its release once, and
    // the left button is free to shoot again in the same tick.
    SetButtons(OS_BUTTON_LEFT);
    CONTROLLER_STATE left = Tick();
    EXPECT_EQ(left.channel[18].flags, CONTROLLER_FLAG_RELEASED);
    EXPECT_EQ(left.channel[13].value, 1);
    EXPECT_EQ(Tick().channel[13].value, 1);   // Shoot repeats
    // A press and release between two ticks still counts once.
    SetButtons(OS_BUTTON_LEFT | OS_BUTTON_MIDDLE);
    SetButtons(OS_BUTTON_LEFT);
    EXPECT_EQ(Tick().channel[0].value, 5120);   // Walk Forward on the middle button
}

TEST_F(MouseTest, NestedPauseReleasesTheMouseUntilTheLastResume)
{
    Start();
    // Pauses are counted. After two of them, the first resume still leaves the mouse free, and the
    // second captures it again.
    EXPECT_EQ(Mouse_Pause(), 0);
    EXPECT_EQ(Mouse_Pause(), 0);
    EXPECT_EQ(OsMouse_IsCaptured(), 0);
    // Movement made during the pause must be ignored, not saved up for later.
    OsMouse_InjectRelative(50, 0);
    CONTROLLER_STATE s = Tick();
    EXPECT_EQ(s.channel[2].value, 0);
    EXPECT_EQ(Mouse_Resume(), 0);
    EXPECT_EQ(OsMouse_IsCaptured(), 0);
    EXPECT_EQ(Mouse_Resume(), 0);
    EXPECT_EQ(OsMouse_IsCaptured(), 1);
}

TEST_F(MouseTest, StoredRowsAreReadCheckedAndWrittenBack)
{
    mouseValue("Walk Forward") = "Sel: 4  Sens: 12";
    mouseValue("Shoot") = "Sel: 2";                  // only the selection: the sensitivity stays
    // The sign is kept apart from the amount: -3 is read as 3 with the inverted flag and written
    // back as -3.
    mouseValue("Strafing") = "Sel: 8  Sens: -3";
    mouseValue("Nudge") = "garbage";                 // corrupt: defaults
    // This parses as a number, so it is the range check that rejects it, not the parser.
    mouseValue("Free Look") = "Sel: 0  Sens: 2147483647";  // beyond any sensitivity: defaults
    mouseValue("Kick") = "Sel: 64  Sens: 0";          // an unknown button: defaults
    mouseValue("Flip Y axis") = "yes";
    Start();
    // Returns a copy of the row. The index is used unchecked, so the name must be one from the
    // table.
    auto row = [](const char* name) { return Mouse_rows[Mouse_FindRow(name)]; };
    EXPECT_EQ(row("Walk Forward").selection, 4u);
    EXPECT_EQ(row("Walk Forward").sensitivity, 12);
    EXPECT_EQ(row("Shoot").selection, 2u);
    EXPECT_EQ(row("Shoot").sensitivity, 0);
    EXPECT_EQ(row("Strafing").sensitivity, 3);
    EXPECT_TRUE(row("Strafing").flags & MOUSE_ROW_INVERTED);
    EXPECT_EQ(row("Nudge").selection, MOUSE_SEL_NONE);
    EXPECT_EQ(row("Free Look").sensitivity, 16);
    EXPECT_EQ(row("Kick").selection, MOUSE_SEL_NONE);
    // One each for Nudge, Free Look and Kick. The shortened row of Shoot is valid and gives no
    // warning.
    EXPECT_EQ(warnings, 3);
    EXPECT_TRUE(Mouse_state.flip);
    EXPECT_EQ(mouseValue("Strafing"), "Sel: 8  Sens: -3");
    // 4294967295 is the largest 32-bit unsigned value, the way MOUSE_SEL_NONE appears in a stored
    // row.
    EXPECT_EQ(mouseValue("Nudge"), "Sel: 4294967295  Sens: 0");
    // Nothing was stored for Turning; startup writes the defaults of absent rows out too.
    EXPECT_EQ(mouseValue("Turning"), "Sel: 0  Sens: 16");
    EXPECT_EQ(mouseValue("Active"), "Y");
    for (const auto& [name, value] : prefs)
        EXPECT_EQ(name.rfind("0:MOUSE\\", 0), 0u) << name;
}

TEST_F(MouseTest, WithoutAnExclusiveDisplayNothingIsCapturedOrWritten)
{
    Start(false);
    EXPECT_EQ(OsMouse_IsCaptured(), 0);
    SetButtons(OS_BUTTON_LEFT);
    // Polling still succeeds here although Startup returned 1, but it leaves the record as it was.
    // After Terminate the poll itself reports 1.
    CONTROLLER_STATE s = Tick();
    CONTROLLER_STATE empty = Fresh();
    EXPECT_EQ(memcmp(&s, &empty, sizeof s), 0);
    Mouse_Terminate();
    EXPECT_EQ(Mouse_GetControllerState(&s), 1);
}

// ---- The built library and its dialog ----

class MouseLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        prefs.clear();
        parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 800, 600);
        library = OsLibrary_Load(MR_GAME_DIR "/drivers/mrm2.so");
        ASSERT_TRUE(library) << OsLibrary_LastError();
        initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
        terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
        startup = reinterpret_cast<DriverStartupFunc>(OsLibrary_GetProc(library, "Startup"));
        shutdown = reinterpret_cast<DriverShutdownFunc>(OsLibrary_GetProc(library, "Shutdown"));
        configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure"));
        getState = reinterpret_cast<InputGetControllerStateFunc>(OsLibrary_GetProc(library, "GetControllerState"));
        ASSERT_TRUE(initialize && terminate && startup && shutdown && configure && getState);
        services = TestServices(true);
        ASSERT_EQ(initialize(&services), 0);
        ASSERT_EQ(startup(nullptr), 0);
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp, with the library freed last because the pointers
        // lead into its code. The checks cover a SetUp that stopped before they were filled.
        if (shutdown)
            shutdown();
        if (terminate)
            terminate();
        if (library)
            OsLibrary_Free(library);
        OsBackend_Stop();
        OsClock_SetManual(0);
    }
    _AppServices services{};
    OsWindow parent = nullptr;
    OsLibrary* library = nullptr;
    DriverInitializeFunc initialize = nullptr;
    DriverTerminateFunc terminate = nullptr;
    DriverStartupFunc startup = nullptr;
    DriverShutdownFunc shutdown = nullptr;
    DriverConfigureFunc configure = nullptr;
    InputGetControllerStateFunc getState = nullptr;
};

// Check boxes form a grid with a line for each function and a column for each button; the last
// letter names the column: left, middle or right.
constexpr int32_t FIRE1_L = 1057, FIRE1_M = 1079, RELOAD_L = 1059, RELOAD_R = 1103, WALK_M = 1134;

// Scripts are handed the outer dialog, while most controls sit in this one inside it, so steps
// look it up by name.
OsDialog Inner()
{
    return OsDialog_Find("INNER_CONFIG");
}

TEST_F(MouseLibraryTest, Identity)
{
    OsStringTable* strings = OsStrings_Open(MR_GAME_DIR "/drivers/mrm2.so");
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_NAME), "Mouse");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_VERSION_TEXT), "Version 0.1 (01/10/97)");
    OsStrings_Close(strings);
}

TEST_F(MouseLibraryTest, EachButtonBelongsToOneLineAndAcceptStoresTheRows)
{
    dialogscript::Script script;
    script.steps = {
        [](OsDialog d) {
            ASSERT_TRUE(d);
            OsDialog in = Inner();
            ASSERT_TRUE(in);
            EXPECT_EQ(OsDialog_Parent(in), d);
            // These are the default rows: Shoot on the left button, Walk Forward on the middle
            // one, Reload on the right one, with horizontal movement turning and vertical movement
            // looking.
            EXPECT_EQ(OsDialog_GetCheck(in, FIRE1_L), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, WALK_M), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_R), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, MOUSE_ID_X_TURN), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, MOUSE_ID_Y_LOOK), 1);
            EXPECT_EQ(OsDialog_GetPos(in, MOUSE_ID_X_SENSITIVITY), 16);
            OsDialog_ClickItem(in, RELOAD_L);
        },
        [](OsDialog) {
            OsDialog in = Inner();
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_L), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_R), 0);   // the line's other button
            EXPECT_EQ(OsDialog_GetCheck(in, FIRE1_L), 0);    // the column's other line
            // The first click gives the middle button to Shoot and so takes it from Walk Forward.
            // The second click frees it without handing it back, which is why both lines end up
            // with no button.
            OsDialog_ClickItem(in, FIRE1_M);
            OsDialog_ClickItem(in, FIRE1_M);                 // a second click frees it again
            // A click returns 1 when the item is scrolled out of view and 0 when it was carried
            // out. The scroll bar belongs to the outer dialog, and its effect is used in the next
            // step.
            EXPECT_EQ(OsDialog_ClickItem(in, MOUSE_ID_X_NOTHING), 1);   // below the view
            OsDialog_ClickItemAt(OsDialog_Parent(in), MOUSE_ID_SCROLL, 500, 800);   // a page down
        },
        [](OsDialog) { EXPECT_EQ(OsDialog_ClickItem(Inner(), MOUSE_ID_X_NOTHING), 0); },
        [](OsDialog d) {
            OsDialog in = Inner();
            EXPECT_EQ(OsDialog_GetCheck(in, FIRE1_M), 0);
            EXPECT_EQ(OsDialog_GetCheck(in, WALK_M), 0);
            EXPECT_EQ(OsDialog_GetCheck(in, MOUSE_ID_X_TURN), 0);
            OsDialog_ClickItem(d, MOUSE_ID_ACCEPT);
        },
    };
    script.Run([&] { configure(parent); });
    // Shoot lost the left button to Reload and then gave up the middle one, so it stores no
    // selection. Turning was switched off by the choice of nothing for horizontal movement, but
    // its sensitivity of 16 is kept.
    EXPECT_EQ(mouseValue("Shoot"), "Sel: 4294967295  Sens: 0");
    EXPECT_EQ(mouseValue("Reload"), "Sel: 1  Sens: 0");
    EXPECT_EQ(mouseValue("Walk Forward"), "Sel: 4294967295  Sens: 0");
    EXPECT_EQ(mouseValue("Turning"), "Sel: 4294967295  Sens: 16");
    EXPECT_EQ(mouseValue("Strafing"), "Sel: 8  Sens: 16");
    EXPECT_EQ(mouseValue("Flip Y axis"), "N");
    for (const auto& [name, value] : prefs)
        EXPECT_EQ(name.rfind("0:MOUSE\\", 0), 0u) << name;

    // At once: the left button reloads.
    SetButtons(OS_BUTTON_LEFT);
    // No shutdown or startup lies between Accept and this poll, so the running driver must have
    // taken over the new rows.
    CONTROLLER_STATE s = Fresh();
    ASSERT_EQ(getState(&s), 0);
    EXPECT_EQ(s.channel[18].value, 1);
    EXPECT_EQ(s.channel[13].value, 0);
    // This fixture's TearDown does not touch the buttons, so the test has to release the one it
    // pressed.
    SetButtons(0);
}

TEST_F(MouseLibraryTest, DefaultsSetEightAndTheDefaultButtonsAndTheScrollBarMovesTheInnerDialog)
{
    mouseValue("Reload") = "Sel: 1  Sens: 0";
    mouseValue("Shoot") = "Sel: 4294967295  Sens: 0";
    mouseValue("Turning") = "Sel: 0  Sens: 30";
    // SetUp has already started the driver with default rows. Values put into the map afterwards
    // are seen only after another startup.
    shutdown();
    ASSERT_EQ(startup(nullptr), 0);   // loads the rows again
    dialogscript::Script script;
    // Filled in the first step and compared in the second. It lives outside the steps because
    // their own locals are gone when they return.
    int32_t before[4] = {};
    script.steps = {
        [&](OsDialog d) {
            OsDialog in = Inner();
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_L), 1);
            EXPECT_EQ(OsDialog_GetPos(in, MOUSE_ID_X_SENSITIVITY), 30);
            OsDialog_GetItemRect(in, MOUSE_ID_Y_SENSITIVITY, before);
            // The lower part of the inner dialog is out of view until scrolled.
            EXPECT_EQ(OsDialog_ClickItem(in, MOUSE_ID_Y_SENSITIVITY), 1);
            // Both clicks happen in one step, so the next one sees the scrolled position and the
            // restored defaults together.
            OsDialog_ClickItemAt(d, MOUSE_ID_SCROLL, 500, 995);   // line down
            OsDialog_ClickItem(d, MOUSE_ID_DEFAULTS);
        },
        [&](OsDialog d) {
            OsDialog in = Inner();
            int32_t after[4];
            OsDialog_GetItemRect(in, MOUSE_ID_Y_SENSITIVITY, after);
            // The inner dialog moves up by as much as the scroll position grows: one line down is
            // 60, and the control's top edge is 60 smaller.
            EXPECT_EQ(after[1], before[1] - 60);
            EXPECT_EQ(OsDialog_GetPos(d, MOUSE_ID_SCROLL), 60);
            EXPECT_EQ(OsDialog_GetCheck(in, FIRE1_L), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, WALK_M), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_R), 1);
            EXPECT_EQ(OsDialog_GetCheck(in, RELOAD_L), 0);
            // The Defaults button sets both sensitivities to 8, unlike the 16 that a missing
            // preference gives at startup.
            EXPECT_EQ(OsDialog_GetPos(in, MOUSE_ID_X_SENSITIVITY), 8);
            EXPECT_EQ(OsDialog_GetPos(in, MOUSE_ID_Y_SENSITIVITY), 8);
            // This click and the one in the next step page down until the end is reached. The
            // position must stop at the maximum of the range, which the last step reads from the
            // dialog.
            OsDialog_ClickItemAt(d, MOUSE_ID_SCROLL, 500, 800);   // pages down
        },
        [](OsDialog d) { OsDialog_ClickItemAt(d, MOUSE_ID_SCROLL, 500, 800); },
        [&](OsDialog d) {
            // Scrolled to the end: the trackbar can be clicked now.
            int32_t minimum = 0, maximum = 0;
            OsDialog_GetRange(d, MOUSE_ID_SCROLL, &minimum, &maximum);
            EXPECT_GT(maximum, 0);
            EXPECT_EQ(OsDialog_GetPos(d, MOUSE_ID_SCROLL), maximum);
            EXPECT_EQ(OsDialog_ClickItem(Inner(), MOUSE_ID_Y_SENSITIVITY), 0);
            OsDialog_ClickItem(d, MOUSE_ID_ACCEPT);
        },
    };
    script.Run([&] { configure(parent); });
    // The stored Reload on left and the empty Shoot are gone: Shoot is back on left as 1 and
    // Reload on right as 2. Strafing keeps its selection of 8 and takes the new sensitivity as
    // well.
    EXPECT_EQ(mouseValue("Shoot"), "Sel: 1  Sens: 0");
    EXPECT_EQ(mouseValue("Reload"), "Sel: 2  Sens: 0");
    EXPECT_EQ(mouseValue("Turning"), "Sel: 0  Sens: 8");
    EXPECT_EQ(mouseValue("Strafing"), "Sel: 8  Sens: 8");
}

}  // namespace
