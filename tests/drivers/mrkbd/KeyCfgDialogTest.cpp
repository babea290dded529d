/*
 * Runs the key configuration dialog of the built mrkbd.so on the headless backend. The fixture
 * loads the library, hands it services that read and write an in-memory preference map, and calls
 * Configure while a script injects keys and clicks one step at a time. Steps check item texts, the
 * status line and colours; after the dialog closes, the tests compare the map with the expected
 * bindings. The map and the pause counters are shared globals, so SetUp fills and resets them
 * before the driver is initialised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "drivers/common/DrvLib.h"
#include "drivers/input/KeyCfg.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsDialog.h"
#include "platform/OsKeyboard.h"
#include "platform/OsLibrary.h"
#include "tests/drivers/DialogScript.h"
#include "tests/drivers/TestPrefs.h"

namespace {

using dialogscript::Key;
using dialogscript::KeyDown;
using dialogscript::KeyUp;

using testprefs::getKey;
using testprefs::prefs;
using testprefs::setKey;
// Counted by the two services below and reset in SetUp, so one dialog run can be checked for
// exactly one pause and one resume.
int pauses, resumes;

int pauseSystem()
{
    ++pauses;
    return 0;
}
int resumeSystem()
{
    ++resumes;
    return 0;
}
// Gives the store entry under the full name the shared map uses, such as "0:Keys\Move Forward".
// Map indexing creates an empty entry for an absent name, so a misspelt action reads as "" and
// does not fail by itself.
std::string& keyValue(const char* action)
{
    return prefs[std::string("0:Keys\\") + action];
}

constexpr uint32_t SCAN_ENTER = 0x1C, SCAN_DELETE = 0x53, SCAN_ESCAPE = 0x01, SCAN_Q = 0x10, SCAN_F11 = 0x57;
// Item ids of key fields; the suffix tells the first from the second key of an action. With the
// defaults, FORWARD_1 shows "Up" and FORWARD_2 shows "W".
constexpr int32_t FORWARD_1 = 1171, FORWARD_2 = 1173, SUPER_FIRE_2 = 1226, STRAFE_1 = 1281;

class KeyCfgDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        OsClock_SetManual(1);
        prefs.clear();
        pauses = resumes = 0;
        // The driver finds every action at its default, which the expected texts and chords in the
        // tests build on.
        for (const KeyCfgAction& action : KeyCfg_actions)
            keyValue(action.name) = action.defaultValue;
        parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 800, 600);
        ASSERT_TRUE(parent);
        library = OsLibrary_Load(MR_GAME_DIR "/drivers/mrkbd.so");
        ASSERT_TRUE(library) << OsLibrary_LastError();
        initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
        terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
        configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(library, "Configure"));
        ASSERT_TRUE(initialize && terminate && configure);
        // Value initialisation leaves the services that are not set here null.
        _AppServices services{};
        services.getKey = getKey;
        services.setKey = setKey;
        services.pauseSystem = pauseSystem;
        services.resumeSystem = resumeSystem;
        ASSERT_EQ(initialize(&services), 0);
        // This test's own copy of the binding code reads the same store.
        DrvLib_CopyServices(&services);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT ended SetUp early, hence the null checks. Terminate
        // has to come before the library is freed, because the pointer leads into its code.
        if (terminate)
            terminate();
        if (library)
            OsLibrary_Free(library);
        DrvLib_ResetServices();
        OsBackend_Stop();
        OsKeyboard_ResetState();
        OsClock_SetManual(0);
    }
    // Configure is called from inside the script's run. A script with steps must end by clicking
    // Accept or Cancel, since that is what closes the dialog.
    void RunDialog(dialogscript::Script& script)
    {
        script.Run([&] { configure(parent); });
    }
    OsWindow parent = nullptr;
    OsLibrary* library = nullptr;
    DriverInitializeFunc initialize = nullptr;
    DriverTerminateFunc terminate = nullptr;
    DriverConfigureFunc configure = nullptr;
};

TEST_F(KeyCfgDialogTest, CapturedKeyIsStoredUnderKeysAndReadBackByTheDriver)
{
    dialogscript::Script script;
    script.steps = {
        [](OsDialog d) {
            // A failed ASSERT inside a step returns from that lambda only; the test itself goes
            // on.
            ASSERT_TRUE(d);
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Up");
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_2), "W");
            EXPECT_STREQ(OsDialog_ItemText(d, KEYCFG_ID_STATUS), KEYCFG_STATUS_NORMAL);
            // The dialog covers the parent's client area.
            int32_t w = 0, h = 0;
            OsDialog_GetClientSize(d, &w, &h);
            EXPECT_EQ(w, 800);
            EXPECT_EQ(h, 600);
            // Enter on a focused field starts the capture. Its effect is checked in the next step,
            // not in this one.
            OsDialog_SetFocusItem(d, FORWARD_1);
            Key(SCAN_ENTER);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, KEYCFG_ID_STATUS), KEYCFG_STATUS_CAPTURE);
            // Press and release are in separate steps, which shows that the field takes the new
            // name while the key is still held.
            KeyDown(SCAN_Q);
            OsKeyboard_InjectScan(SCAN_Q, 0, 1, 1);   // auto-repeat changes nothing more
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Q");
            KeyUp(SCAN_Q);
        },
        [](OsDialog d) {
            // Q is also Super Fire's second key: both fields and both page buttons are red.
            EXPECT_STREQ(OsDialog_ItemText(d, KEYCFG_ID_STATUS), KEYCFG_STATUS_CONFLICT);
            EXPECT_EQ(dialogscript::ControlBackground(d, FORWARD_1), 0x800000u);
            EXPECT_EQ(dialogscript::ControlBackground(d, FORWARD_2), 0xFFFFFFu);
            // Item 1008 turns to the page that holds Super Fire, so the Move Forward fields are
            // hidden afterwards.
            OsDialog_ClickItem(d, 1008);
        },
        [](OsDialog d) {
            EXPECT_TRUE(OsDialog_IsVisible(d, SUPER_FIRE_2));
            EXPECT_FALSE(OsDialog_IsVisible(d, FORWARD_1));
            EXPECT_EQ(dialogscript::ControlBackground(d, SUPER_FIRE_2), 0x800000u);
            OsDialog_ClickItem(d, KEYCFG_ID_ACCEPT);
        },
    };
    RunDialog(script);
    EXPECT_FALSE(OsDialog_IsDialog(OsDialog_Find("CONFIG")));
    // Only the first field was captured, so "Up;W" becomes "Q;W". Look Forward is rebuilt from it:
    // its own key Center stays, and the chords with F change from F-Up;F-W to F-Q;F-W. Strafe Left
    // does not depend on Move Forward and keeps its value.
    EXPECT_EQ(keyValue("Move Forward"), "Q;W");
    EXPECT_EQ(keyValue("Strafe Left"), "Comma;A;Alt-Left");
    EXPECT_EQ(keyValue("Look Forward"), "Center;F-Q;F-W");
    KeyCfgKeys read = KeyCfg_LoadBinding(KeyCfg_FindAction("Move Forward"));
    EXPECT_EQ(read.key1, "Q");
    EXPECT_EQ(read.key2, "W");
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    // A reverse search that starts at position 0 can match only there, so this tests the prefix.
    for (const auto& [name, value] : prefs)
        EXPECT_EQ(name.rfind("0:Keys\\", 0), 0u) << name;

    // Opened again, the dialog shows what was stored.
    dialogscript::Script again;
    again.steps = {[](OsDialog d) {
        EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Q");
        OsDialog_ClickItem(d, KEYCFG_ID_CANCEL);
    }};
    RunDialog(again);
}

TEST_F(KeyCfgDialogTest, EscapeAndUnnamedKeysKeepTheKeyDeleteEmptiesIt)
{
    dialogscript::Script script;
    script.steps = {
        [](OsDialog d) {
            OsDialog_SetFocusItem(d, FORWARD_1);
            Key(SCAN_ENTER);
        },
        [](OsDialog) { Key(SCAN_ESCAPE); },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Up");
            EXPECT_TRUE(OsDialog_IsDialog(d));   // Escape was the captured key, not Cancel
            // Enter works again without setting the focus, so the field must have kept it after
            // the cancelled capture.
            Key(SCAN_ENTER);
        },
        [](OsDialog) { Key(SCAN_F11); },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Up");
            EXPECT_STREQ(OsDialog_ItemText(d, KEYCFG_ID_STATUS), KEYCFG_STATUS_NORMAL);
            OsDialog_SetFocusItem(d, FORWARD_2);
            // Delete acts on the focused field directly, with no capture started first.
            Key(SCAN_DELETE);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_2), "");
            // A double click on a field starts the capture too.
            OsDialog_DoubleClickItem(d, STRAFE_1);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, KEYCFG_ID_STATUS), KEYCFG_STATUS_CAPTURE);
            Key(0x2D);   // X
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, STRAFE_1), "X");
            OsDialog_ClickItem(d, KEYCFG_ID_ACCEPT);
        },
    };
    RunDialog(script);
    // With the second key empty, the value is the first key alone, without a trailing separator.
    EXPECT_EQ(keyValue("Move Forward"), "Up");
    EXPECT_EQ(keyValue("Strafe On"), "X");
    // The new Strafe On key replaces Alt in the chord: Alt-Left turns into X-Left, while the plain
    // keys Comma and A stay.
    EXPECT_EQ(keyValue("Strafe Left"), "Comma;A;X-Left");
}

TEST_F(KeyCfgDialogTest, DefaultsRestoreTheTableAndOnlyAcceptStoresThem)
{
    // Every action gets the same non-default value, so it shows afterwards which ones the dialog
    // has rewritten.
    for (const KeyCfgAction& action : KeyCfg_actions)
        keyValue(action.name) = "P";
    auto before = prefs;
    dialogscript::Script cancel;
    cancel.steps = {
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "P");
            OsDialog_ClickItem(d, 1004);
        },
        [](OsDialog d) {
            EXPECT_STREQ(OsDialog_ItemText(d, FORWARD_1), "Up");
            OsDialog_ClickItem(d, KEYCFG_ID_CANCEL);
        },
    };
    RunDialog(cancel);
    // Comparing whole maps also catches an entry that was added, not just a changed value.
    EXPECT_EQ(prefs, before);

    dialogscript::Script accept;
    accept.steps = {
        [](OsDialog d) { OsDialog_ClickItem(d, 1004); },
        [](OsDialog d) { OsDialog_ClickItem(d, KEYCFG_ID_ACCEPT); },
    };
    RunDialog(accept);
    // Every action with a row holds its default's plain keys; those without keep theirs.
    const char* withoutRow[] = {"Very Fast", "Super Map", "Use Weapon", "Fire (Other)", "Exit Game", "Kick"};
    // Accept adds chords to these values, so the plain-key comparison in the loop does not fit
    // them. Two of them are compared in full after it.
    const char* chords[] = {"Strafe Left", "Strafe Right", "Look Left", "Look Right", "Look Forward", "Look Back"};
    for (const KeyCfgAction& action : KeyCfg_actions) {
        if (std::find_if(std::begin(withoutRow), std::end(withoutRow),
                         [&](const char* n) { return strcmp(n, action.name) == 0; }) != std::end(withoutRow)) {
            EXPECT_EQ(keyValue(action.name), "P") << action.name;
            continue;
        }
        if (std::find_if(std::begin(chords), std::end(chords),
                         [&](const char* n) { return strcmp(n, action.name) == 0; }) != std::end(chords))
            continue;
        // The default "Up;W" splits into Up and W and is joined to "Up;W" again. Chords in a
        // default are skipped by the split, so they are not expected in the stored value.
        KeyCfgKeys keys = KeyCfg_SplitBinding(action.defaultValue);
        EXPECT_EQ(keyValue(action.name), KeyCfg_FormatBinding(keys.key1, keys.key2)) << action.name;
    }
    EXPECT_EQ(keyValue("Strafe Left"), "Comma;A;Alt-Left");
    EXPECT_EQ(keyValue("Look Left"), "F-Left");
}

TEST_F(KeyCfgDialogTest, NothingHappensBeforeInitialize)
{
    terminate();
    dialogscript::Script none;
    // The script has no steps that could close a dialog, so Configure has to return by itself,
    // without pausing the system.
    none.Run([&] { configure(parent); });
    EXPECT_EQ(pauses, 0);
    initialize(nullptr);   // keeps the use count for TearDown
}

}  // namespace
