/*
 * Tests the joystick driver at two levels. JoyTest calls the Joy_ functions directly, while
 * JoyLibraryTest loads the built library and goes through its exported functions, including the
 * configuration dialog driven by a script. Both inject a fake device into a headless backend and
 * move a manual clock by hand, so ramps and polling give the same numbers on each run. Settings
 * pass through the in-memory prefs map, which both fixtures clear before a test and which the
 * tests then inspect for what the driver wrote.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "drivers/common/DrvLib.h"
#include "drivers/input/Joy.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialog.h"
#include "platform/OsJoystick.h"
#include "platform/OsLibrary.h"
#include "platform/OsStrings.h"
#include "tests/drivers/DialogScript.h"
#include "tests/drivers/TestPrefs.h"

namespace {

using testprefs::getKey;
using testprefs::prefs;
using testprefs::setKey;
// Counts the driver's calls to warningPrint; both fixtures set it back to 0.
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
// Gives direct access to a stored value in the driver's section. Indexing the map creates a
// missing entry as empty text, so reading an absent name changes prefs, which matters to tests
// that count or compare the whole map.
std::string& joyValue(const char* name)
{
    return prefs[std::string("0:JOYSTICK\\") + name];
}

// Entries not set here stay null; DrvLib_CopyServices fills the missing printers with stubs.
_AppServices TestServices()
{
    _AppServices services{};
    services.getKey = getKey;
    services.setKey = setKey;
    services.warningPrint = warningPrint;
    services.pauseSystem = noPause;
    services.resumeSystem = noPause;
    return services;
}

const OsJoystickCaps fullPad = {12, 0x3F, 1};

// A zeroed record with the count and size fields the caller has to fill in. Starting from zero
// keeps one call's values and flags from showing up in the next.
CONTROLLER_STATE Fresh()
{
    CONTROLLER_STATE s{};
    s.channelCount = CONTROLLER_CHANNEL_COUNT;
    s.channelSize = 4;
    return s;
}

class JoyTest : public ::testing::Test {
protected:
    // The order matters: the services must be copied before Joy_ReadSettings, which reads through
    // getKey, and the device injected before Joy_QueryDevice looks for it. Reading from the
    // emptied store brings back the default bindings after a test that changed them.
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        prefs.clear();
        warnings = 0;
        OsJoystick_InjectDevice(0, &fullPad);
        _AppServices services = TestServices();
        DrvLib_CopyServices(&services);
        Joy_ReadSettings();
        Joy_QueryDevice();
        Joy_ResetState();
    }
    void TearDown() override
    {
        OsJoystick_InjectDevice(0, nullptr);
        DrvLib_ResetServices();
        OsBackend_Stop();
        OsClock_SetManual(0);
    }
    // Makes one driver call after moving the clock. The record is new each time, but the driver
    // remembers buttons and times between calls, so the sequence of ticks is part of a test.
    CONTROLLER_STATE Tick(uint32_t advanceMs = 20)
    {
        OsClock_Advance(advanceMs);
        CONTROLLER_STATE s = Fresh();
        EXPECT_EQ(Joy_GetControllerState(&s), 0);
        return s;
    }
};

// The centre is 32768 and the dead zone runs 8192 to each side, from 24576 to 40960 with both ends
// inside. Beyond it the expected value equals the distance past the edge divided by 5, cut to a
// whole number: for 10000 that is 14576 / 5 = 2915, negative on the low side. At 24575 the axis
// already counts as outside, though its value is still 0.
TEST_F(JoyTest, AxisReadingHasItsDeadZoneAndRange)
{
    struct {
        int32_t position;
        bool outside;
        int32_t value;
    } cases[] = {
        {0, true, -4915}, {24575, true, 0}, {24576, false, 0}, {32768, false, 0},
        {40960, false, 0}, {40961, true, 0}, {65535, true, 4915}, {10000, true, -2915},
    };
    for (const auto& c : cases) {
        OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, c.position);
        JoyReading reading;
        ASSERT_EQ(Joy_ReadPosition(&reading), 0);
        // Preset to a value no case expects, so the zeros show that the function writes its result
        // inside the dead zone too.
        int32_t value = 99;
        EXPECT_EQ(Joy_ReadAxis(JOY_SOURCE_FIRST_AXIS, reading, &value), c.outside) << c.position;
        EXPECT_EQ(value, c.value) << c.position;
    }
}

TEST_F(JoyTest, SourcesFollowTheDeviceAndTheReading)
{
    OsJoystickCaps four = {4, 0x3, 1};
    OsJoystick_InjectDevice(0, &four);
    // The fixture queried the full pad, so the driver has to look again after the device is
    // replaced.
    Joy_QueryDevice();
    EXPECT_EQ(Joy_device.readFlags, 0x8C3u);
    // Buttons are numbered from 1 and sources from 0, so button 5 is source 4. It is pressed
    // although the device reports four buttons, to show that the source stays inactive.
    OsJoystick_InjectButton(0, 5, 1);
    OsJoystick_InjectButton(0, 4, 1);
    // Hat angles are in hundredths of a degree. 34000 is 340 degrees and still counts as source
    // 32, so that sector wraps past 0; the diagonal at 4500 activates none of the four, and
    // neither does 0xFFFF, the centred hat.
    struct {
        uint32_t hat;
        int32_t active;   // the hat source that is active, -1 none
    } hats[] = {{0, 32}, {34000, 32}, {4500, -1}, {18000, 33}, {9000, 34}, {27000, 35}, {0xFFFF, -1}};
    for (const auto& h : hats) {
        OsJoystick_InjectHat(0, h.hat);
        JoyReading reading;
        ASSERT_EQ(Joy_ReadPosition(&reading), 0);
        for (int32_t s = 32; s < 36; ++s)
            EXPECT_EQ(Joy_SourceActive(s, reading), s == h.active) << h.hat << " " << s;
        EXPECT_TRUE(Joy_SourceActive(3, reading));    // Button 4
        EXPECT_FALSE(Joy_SourceActive(4, reading));   // Button 5: the device has four
        EXPECT_FALSE(Joy_SourceActive(40, reading));  // no Z axis
    }
    EXPECT_EQ(Joy_FindSource("Button 1"), 0);
    EXPECT_EQ(Joy_FindSource("button 1"), -1);
    EXPECT_EQ(Joy_FindSource("V Axis High"), 47);
}

// Channel 0 is forward and channel 2 is turn. A low Y position means forward, so the sign flips: y
// = 20000 lies 4576 below the dead zone's edge and gives 4576 / 5 = +915. Forward carries the
// absolute flag only while it isn't 0, and turn carries no flag.
TEST_F(JoyTest, DefaultStickGivesProportionalForwardAndTurn)
{
    struct {
        int32_t x, y;
        int16_t forward, turn;
    } cases[] = {
        {32768, 0, 4915, 0},
        {32768, 65535, -4915, 0},
        {0, 32768, 0, -4915},
        {65535, 20000, 915, 4915},
    };
    for (const auto& c : cases) {
        OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, c.x);
        OsJoystick_InjectAxis(0, OS_JOY_AXIS_Y, c.y);
        CONTROLLER_STATE s = Tick();
        EXPECT_EQ(s.channel[0].value, c.forward) << c.x << "," << c.y;
        EXPECT_EQ(s.channel[2].value, c.turn) << c.x << "," << c.y;
        EXPECT_EQ(s.channel[0].flags & CONTROLLER_FLAG_ABSOLUTE, c.forward ? CONTROLLER_FLAG_ABSOLUTE : 0);
        EXPECT_EQ(s.channel[2].flags, 0);
    }
}

TEST_F(JoyTest, DigitalModeGivesFixedValuesAndARampedTurn)
{
    Joy_settings.digital = true;
    Tick(1000);   // settles the previous call's time
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_Y, 65535);
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 0);
    int16_t turns[4];
    for (int16_t& t : turns) {
        CONTROLLER_STATE s = Tick(100);
        EXPECT_EQ(s.channel[0].value, -5120);
        t = s.channel[2].value;
    }
    // Starts halfway through the first interval: 50, 150, 250 ms of 200.
    EXPECT_EQ(turns[0], -1280);
    // The turn is the time held * 5120 / 200: 50 ms gives 1280 and 150 ms gives 3840. At 250 ms
    // the ramp is over and the value stays at 5120.
    EXPECT_EQ(turns[1], -3840);
    EXPECT_EQ(turns[2], -5120);
    EXPECT_EQ(turns[3], -5120);
    // After a pause of more than two seconds the ramp starts at most one second back.
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 32768);
    // A tick with the stick centred ends the hold, so the next turn starts a new ramp.
    Tick(100);
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 0);
    // A long ramp makes the limit visible. Half of the 5000 ms interval would be 2500 ms and give
    // 3200, but the start is held to 1000 ms back, which gives 1280. With a 200 ms ramp both would
    // be 5120.
    Joy_settings.yawRampMs = 4000;
    CONTROLLER_STATE s = Tick(5000);
    EXPECT_EQ(s.channel[2].value, -1000 * 5120 / 4000);
}

// The active flag appears only in the first call that sees the button down, and the released flag
// only in the first call after it comes up. In between, the value and the absolute flag show that
// it is held.
TEST_F(JoyTest, ButtonsMarkWentActiveAndReleased)
{
    OsJoystick_InjectButton(0, 1, 1);   // Fire
    CONTROLLER_STATE first = Tick();
    EXPECT_EQ(first.channel[13].value, 1);
    EXPECT_EQ(first.channel[13].flags, CONTROLLER_FLAG_ABSOLUTE | CONTROLLER_FLAG_ACTIVE);
    CONTROLLER_STATE held = Tick();
    EXPECT_EQ(held.channel[13].flags, CONTROLLER_FLAG_ABSOLUTE);
    OsJoystick_InjectButton(0, 1, 0);
    CONTROLLER_STATE released = Tick();
    EXPECT_EQ(released.channel[13].value, 0);
    EXPECT_EQ(released.channel[13].flags, CONTROLLER_FLAG_RELEASED);
    EXPECT_EQ(Tick().channel[13].flags, 0);

    // Weapon 3 on button 7, Strafe Mode on button 6 held with the stick left.
    Joy_bindings[29].source = 6;
    // Bindings hold source indexes, one less than the button number: 6 is button 7 and 5 is button
    // 6.
    Joy_bindings[14].source = 5;
    OsJoystick_InjectButton(0, 7, 1);
    OsJoystick_InjectButton(0, 6, 1);
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 0);
    CONTROLLER_STATE s = Fresh();
    // The record goes in with a value already present, which Tick can't do. The driver adds to
    // this channel instead of replacing it, so 4 becomes 5, and the flags lack the absolute bit.
    s.channel[15].value = 4;
    OsClock_Advance(20);
    ASSERT_EQ(Joy_GetControllerState(&s), 0);
    EXPECT_EQ(s.channel[12].value, 3);
    EXPECT_EQ(s.channel[12].flags, CONTROLLER_FLAG_ABSOLUTE | CONTROLLER_FLAG_ACTIVE);
    EXPECT_EQ(s.channel[15].value, 5);
    EXPECT_EQ(s.channel[15].flags, CONTROLLER_FLAG_ACTIVE);
    EXPECT_EQ(s.channel[1].value, -4915);   // turning became strafing
    EXPECT_EQ(s.channel[2].value, 0);
}

TEST_F(JoyTest, NoDeviceOrAFailedReadLeavesTheRecordAlone)
{
    CONTROLLER_STATE s = Fresh();
    // A value other than 0 makes an overwritten record show. Both ways to fail are tried on the
    // same record, a failed read with the device present and then no device, and the byte
    // comparison at the end covers both.
    s.channel[0].value = 77;
    CONTROLLER_STATE before = s;
    OsJoystick_InjectFailure(0, 1);
    EXPECT_EQ(Joy_GetControllerState(&s), 1);
    OsJoystick_InjectDevice(0, nullptr);
    Joy_QueryDevice();
    EXPECT_FALSE(Joy_device.present);
    EXPECT_EQ(Joy_GetControllerState(&s), 1);
    EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
}

// Reading also writes: values missing from the store are added to the JOYSTICK section with their
// defaults. The Keys section is only read, so the unusable "lots" gives the default of 200 ms but
// stays in the store uncorrected.
TEST_F(JoyTest, SettingsAreWrittenBackOnlyToTheDriversOwnSection)
{
    prefs.clear();
    prefs["0:Keys\\Yaw Accel MSecs"] = "350";
    prefs["0:Keys\\Pitch Accel MSecs"] = "lots";
    joyValue("Fire") = "button 1";   // differs in case: no source
    joyValue("Reload") = "Button 9";
    Joy_ReadSettings();
    EXPECT_EQ(Joy_settings.yawRampMs, 350u);
    EXPECT_EQ(Joy_settings.pitchRampMs, 200u);
    EXPECT_EQ(Joy_bindings[17].source, -1);
    EXPECT_EQ(Joy_bindings[19].source, 8);
    EXPECT_EQ(Joy_bindings[0].source, 38);
    EXPECT_GE(warnings, 2);
    EXPECT_EQ(joyValue("Active"), "Y");
    EXPECT_EQ(joyValue("Forward"), "Y Axis Forward");
    EXPECT_EQ(prefs["0:Keys\\Pitch Accel MSecs"], "lots");
    for (const auto& [name, value] : prefs)
        EXPECT_TRUE(name.rfind("0:JOYSTICK\\", 0) == 0 || name.rfind("0:Keys\\", 0) == 0) << name;
    // One entry for each binding, two more JOYSTICK values, and the two Keys entries put in above.
    EXPECT_EQ(prefs.size(), size_t{JOY_BINDING_COUNT} + 2 + 2);
}

// ---- The built library and its dialog ----

class JoyLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        prefs.clear();
        warnings = 0;
        OsJoystick_InjectDevice(0, &fullPad);
        parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 800, 600);
        library = OsLibrary_Load(MR_GAME_DIR "/drivers/mrjstick.so");
        ASSERT_TRUE(library) << OsLibrary_LastError();
        initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
        configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure"));
        getState = reinterpret_cast<InputGetControllerStateFunc>(OsLibrary_GetProc(library, "GetControllerState"));
        ASSERT_TRUE(initialize && configure && getState);
        services = TestServices();
        ASSERT_EQ(initialize(&services), 0);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp fails, so the library may not have been
        // loaded. It is released while the backend is still running.
        if (library)
            OsLibrary_Free(library);
        OsJoystick_InjectDevice(0, nullptr);
        OsBackend_Stop();
        OsClock_SetManual(0);
    }
    _AppServices services{};
    OsWindow parent = nullptr;
    OsLibrary* library = nullptr;
    DriverInitializeFunc initialize = nullptr;
    DriverConfigureFunc configure = nullptr;
    InputGetControllerStateFunc getState = nullptr;
};

TEST_F(JoyLibraryTest, Identity)
{
    OsStringTable* strings = OsStrings_Open(MR_GAME_DIR "/drivers/mrjstick.so");
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_KIND), "BRT INPUT DRIVER");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_NAME), "Joystick");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_VERSION_TEXT), "Version 0.1 (7/3/96)");
    OsStrings_Close(strings);
}

// Control ids of the dialog's source fields, shared by both dialog tests.
constexpr int32_t FIELD_FORWARD = 1171, FIELD_FIRE = 1172, FIELD_SUPER_FIRE = 1224, FIELD_RELOAD = 1232;

// Each step runs on an idle turn of the dialog's loop and checks what the step before it caused.
// The clock stands still unless a step advances it, so a step that wants the dialog to notice the
// joystick moves it by 100 ms. A button already down when the dialog opens must come up before a
// press of it is typed.
TEST_F(JoyLibraryTest, DialogTypesNewSourcesMarksConflictsAndAcceptMakesThemEffective)
{
    OsJoystick_InjectButton(0, 3, 1);   // held while the dialog opens
    dialogscript::Script script;
    script.steps = {
        [](OsDialog d) {
            ASSERT_TRUE(d);
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_FORWARD), "Y Axis Forward");
            EXPECT_EQ(OsDialog_GetCheck(d, JOY_ID_ACTIVE), 1);
            EXPECT_EQ(OsDialog_GetCheck(d, JOY_ID_GAMEPAD), 0);
            OsDialog_ClickItem(d, 1008);
        },
        [](OsDialog d) {
            OsDialog_SetFocusItem(d, FIELD_FIRE);
            OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 0);   // an axis is no source for Fire
            OsClock_Advance(100);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_FIRE), "Button 1");
            OsClock_Advance(100);   // button 3 is still held: nothing
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_FIRE), "Button 1");
            OsJoystick_InjectButton(0, 3, 0);
            OsClock_Advance(100);
        },
        [](OsDialog) {
            OsJoystick_InjectButton(0, 3, 1);   // pressed again: typed
            OsClock_Advance(100);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_FIRE), "Button 3");
            // Button 3 is also Jump's: both fields and both pages are marked.
            EXPECT_EQ(dialogscript::ControlBackground(d, FIELD_FIRE), 0x800000u);
            EXPECT_EQ(dialogscript::ControlBackground(d, FIELD_SUPER_FIRE), 0xFFFFFFu);
            // Focus decides which field receives the source. Button 3 is still down from the step
            // before, yet Reload takes button 5, the newly pressed one.
            OsDialog_SetFocusItem(d, FIELD_RELOAD);
            OsJoystick_InjectButton(0, 5, 1);
            OsClock_Advance(100);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_RELOAD), "Button 5");
            OsDialog_SetFocusItem(d, FIELD_SUPER_FIRE);
            dialogscript::Key(0x53);   // Delete
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_SUPER_FIRE), "");
            OsDialog_ClickItem(d, JOY_ID_GAMEPAD);
            // Accept closes the dialog in the last step, as Run expects; a dialog left open fails
            // the test.
            OsDialog_ClickItem(d, JOY_ID_ACCEPT);
        },
    };
    script.Run([&] { configure(parent); });
    EXPECT_EQ(joyValue("Fire"), "Button 3");
    EXPECT_EQ(joyValue("Super Fire"), "");
    EXPECT_EQ(joyValue("Reload"), "Button 5");
    EXPECT_EQ(joyValue("Digital Mode"), "Y");

    // Effective at once: digital mode, Reload on button 5, nothing on button 2.
    OsJoystick_InjectButton(0, 3, 0);
    OsJoystick_InjectButton(0, 2, 1);
    // The script left the X axis at 0 and button 5 down. Centring X removes the turn, and button 5
    // is what makes Reload read 1 below.
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_X, 32768);
    OsJoystick_InjectAxis(0, OS_JOY_AXIS_Y, 0);
    OsClock_Advance(20);
    CONTROLLER_STATE s = Fresh();
    ASSERT_EQ(getState(&s), 0);
    // Digital mode gives the fixed 5120, where proportional mode would give 4915 for the same
    // stick position.
    EXPECT_EQ(s.channel[0].value, 5120);
    EXPECT_EQ(s.channel[18].value, 1);
    EXPECT_EQ(s.channel[16].value, 0);
    for (const auto& [name, value] : prefs)
        EXPECT_EQ(name.rfind("0:JOYSTICK\\", 0), 0u) << name;
}

TEST_F(JoyLibraryTest, DefaultsThenCancelStoresNothingDefaultsThenAcceptRestoresTheTable)
{
    // Fills the stored bindings with a text that differs from defaults such as "Y Axis Forward",
    // so a write by the cancelled dialog would show in the comparison of the whole map.
    for (const JoyBinding& b : Joy_bindings)
        joyValue(b.action) = "Button 9";
    auto before = prefs;
    dialogscript::Script cancel;
    cancel.steps = {
        [](OsDialog d) { OsDialog_ClickItem(d, JOY_ID_DEFAULTS); },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_FORWARD), "Y Axis Forward");
            EXPECT_STREQ(OsDialog_ItemText(d, FIELD_RELOAD), "");
            OsDialog_ClickItem(d, JOY_ID_CANCEL);
        },
    };
    cancel.Run([&] { configure(parent); });
    EXPECT_EQ(prefs, before);
    dialogscript::Script accept;
    accept.steps = {
        [](OsDialog d) { OsDialog_ClickItem(d, JOY_ID_DEFAULTS); },
        [](OsDialog d) { OsDialog_ClickItem(d, JOY_ID_ACCEPT); },
    };
    accept.Run([&] { configure(parent); });
    // An action with no default, such as Reload, must be stored as empty text in place of its
    // "Button 9".
    for (const JoyBinding& b : Joy_bindings)
        EXPECT_EQ(joyValue(b.action), b.defaultSource) << b.action;
}

}  // namespace
