// The sound driver's "Audio Configuration" dialog, run by the real brtdsnd.so
// headless and answered by control id from inside its own loop: what it
// shows for the stored settings, what Ok and Cancel store, and the speaker
// test, whose pan sweep is read back from the clock-driven mix.
#include "SoundFixture.h"

#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "tests/drivers/DialogScript.h"
#include "tests/drivers/TestPrefs.h"

#include <string>
#include <vector>

using namespace soundtest;
using dialogscript::Script;

namespace {

// Control ids the script uses to find the dialog's items. They have to match the ids the driver's
// dialog was built with, since a step has no other handle on a control.
enum : int32_t { ID_OK = 1, ID_CANCEL = 2, ID_QUALITY = 1014, ID_CHANNELS = 1015, ID_TEST = 1017, ID_LEFT = 1018,
                 ID_RIGHT = 1019 };
// Background colours expected of the two speaker fields while lit and while not.
constexpr uint32_t LIT = 0x30C030;
constexpr uint32_t QUIET = 0xA0A0A0;

// Returns a reference, so the same call seeds a setting before Run and reads it back after.
// Stored("Flags"), for instance, is the entry "1:DirectSound\Flags".
std::string& Stored(const char* name)
{
    return testprefs::prefs[std::string("1:DirectSound\\") + name];
}

std::string Text(OsDialog d, int32_t id)
{
    const char* text = OsDialog_ItemText(d, id);
    return text ? text : "<none>";
}

std::vector<std::string> Strings(OsDialog d, int32_t id)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < OsDialog_GetStringCount(d, id); ++i) {
        char text[128];
        OsDialog_GetString(d, id, i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

// Each test gets a freshly loaded driver with its settings kept in testprefs. A test fills
// script.steps first and then calls Run, which returns once the dialog has closed.
class BrtDsndDialogTest : public ::testing::Test {
protected:
    SoundDriver d;
    DriverConfigureFunc configure = nullptr;
    OsWindow parent = nullptr;
    _AppServices services{};
    Script script;

    void SetUp() override
    {
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_HEADLESS), OS_BACKEND_HEADLESS);
        // With the clock set by hand, the sweep's timing depends on how far a step moves the time
        // and not on the machine's speed.
        OsClock_SetManual(1);
        OsClock_SetTime(5000);
        // The settings are global and outlive a test, so whatever the previous one stored must go.
        testprefs::prefs.clear();
        parent = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 640, 480);
        ASSERT_TRUE(parent);
        ASSERT_TRUE(d.Load()) << OsLibrary_LastError();
        configure = reinterpret_cast<DriverConfigureFunc>(OsLibrary_GetProc(d.library, "Configure"));
        ASSERT_TRUE(configure);
        services.getKey = testprefs::getKey;
        services.setKey = testprefs::setKey;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the library may not have been
        // loaded.
        if (d.library) {
            d.Shutdown();
            d.Terminate();
        }
        d.Unload();
        OsClock_SetManual(0);
        OsBackend_Stop();
    }
    // Initializes the driver on every call, so a test that runs the dialog twice calls d.Terminate
    // in between. A failed assertion here leaves Run only, not the calling test.
    void Run()
    {
        ASSERT_EQ(d.Initialize(&services), 0);
        // Ok, Cancel, closing and quitting all have to return 0, so the tests tell them apart by
        // the stored settings and the messages left behind.
        script.Run([&] { EXPECT_EQ(configure(parent), 0); });
    }
};

TEST_F(BrtDsndDialogTest, StoredSettingsChooseTheEntriesAndOkStoresThem)
{
    // Stored values beside the list entry they select and the text Ok writes back; null means not
    // stored. Out-of-range values go to the nearest end: quality "7" selects index 2 and is saved
    // as "3", "-3" selects 0 and is saved as "1". Channel counts between entries also settle on
    // one: "5" and "12" both select index 1 and are saved as "8".
    struct Case {
        const char* quality;
        const char* channels;
        int32_t qualityIndex;
        int32_t channelsIndex;
        const char* savedQuality;
        const char* savedChannels;
    } cases[] = {
        {nullptr, nullptr, 1, 1, "2", "8"}, {"0", "12", 0, 1, "1", "8"},  {"1", "4", 0, 0, "1", "4"},
        {"2", "5", 1, 1, "2", "8"},         {"3", "16", 2, 2, "3", "16"}, {"7", "40", 2, 2, "3", "16"},
        {"-3", "0", 0, 0, "1", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quality ? c.quality : "-") + " " + (c.channels ? c.channels : "-"));
        testprefs::prefs.clear();
        if (c.quality)
            Stored("Movie Sound Quality") = c.quality;
        if (c.channels)
            Stored("Mixing Buffers") = c.channels;
        Stored("Flags") = "256";
        // Capturing c by reference is fine because Run plays the step before this pass of the loop
        // ends.
        script.steps = {[&c](OsDialog dlg) {
            ASSERT_TRUE(dlg);
            EXPECT_EQ(Strings(dlg, ID_QUALITY), (std::vector<std::string>{"Low quality (fastest)",
                                                                         "High quality (default)",
                                                                         "Very high quality (slowest)"}));
            EXPECT_EQ(Strings(dlg, ID_CHANNELS), (std::vector<std::string>{"4 channels (fastest)",
                                                                          "8 channels (default)",
                                                                          "16 channels (slowest)"}));
            EXPECT_EQ(OsDialog_GetSelection(dlg, ID_QUALITY), c.qualityIndex);
            EXPECT_EQ(OsDialog_GetSelection(dlg, ID_CHANNELS), c.channelsIndex);
            EXPECT_EQ(Text(dlg, ID_TEST), "Start test");
            EXPECT_EQ(OsSound_IsOpen(), 1);   // the dialog opened the device itself
            OsDialog_ClickItem(dlg, ID_OK);
        }};
        Run();
        EXPECT_EQ(Stored("Movie Sound Quality"), c.savedQuality);
        EXPECT_EQ(Stored("Mixing Buffers"), c.savedChannels);
        EXPECT_EQ(Stored("Flags"), "256");   // no control edits it: kept as stored
        EXPECT_EQ(OsSound_IsOpen(), 0);        // and closed it again
        // Pairs with the Initialize in Run, which the next case calls again.
        d.Terminate();
    }
}

TEST_F(BrtDsndDialogTest, CancelStoresNoChoiceAndOkStoresTheNewOnes)
{
    Stored("Movie Sound Quality") = "2";
    Stored("Mixing Buffers") = "8";
    // Both choices differ from the stored ones: index 0 would be saved as "1" instead of "2",
    // index 2 as "16" instead of "8". A Cancel that stored them would therefore show.
    auto choose = [](OsDialog dlg) {
        OsDialog_SetSelection(dlg, ID_QUALITY, 0);
        OsDialog_SetSelection(dlg, ID_CHANNELS, 2);
    };
    script.steps = {[&](OsDialog dlg) {
        choose(dlg);
        OsDialog_ClickItem(dlg, ID_CANCEL);
    }};
    Run();
    EXPECT_EQ(Stored("Movie Sound Quality"), "2");
    EXPECT_EQ(Stored("Mixing Buffers"), "8");

    script.steps = {[&](OsDialog dlg) {
        choose(dlg);
        OsDialog_ClickItem(dlg, ID_OK);
    }};
    // The settings are not cleared here, so the second dialog opens on the values Cancel left.
    d.Terminate();
    Run();
    EXPECT_EQ(Stored("Movie Sound Quality"), "1");
    EXPECT_EQ(Stored("Mixing Buffers"), "16");
    // This test never seeds Flags, so the "0" was written by the driver.
    EXPECT_EQ(Stored("Flags"), "0");
}

TEST_F(BrtDsndDialogTest, LaidOutInTheMiddleOfTheParentWithEveryControlUsable)
{
    script.steps = {[](OsDialog dlg) {
        int32_t w = 0, h = 0;
        OsDialog_GetClientSize(dlg, &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        // The older rescaler keeps sizes and moves by half the growth (80, 69).
        int32_t r[4];
        // The rectangle holds left, top, right and bottom. Ok therefore starts at 350, 375 and
        // keeps its width of 94, ending at 444.
        ASSERT_EQ(OsDialog_GetItemRect(dlg, ID_OK, r), 0);
        EXPECT_EQ(r[0], 270 + 80);
        EXPECT_EQ(r[1], 306 + 69);
        EXPECT_EQ(r[2] - r[0], 94);
        for (int32_t id : {ID_OK, ID_CANCEL, ID_QUALITY, ID_CHANNELS, ID_TEST})
            EXPECT_EQ(OsDialog_IsEnabled(dlg, id), 1) << id;
        EXPECT_EQ(dialogscript::ControlBackground(dlg, ID_LEFT), QUIET);
        EXPECT_EQ(dialogscript::ControlBackground(dlg, ID_RIGHT), QUIET);
        OsDialog_ClickItem(dlg, ID_CANCEL);
    }};
    Run();
}

TEST_F(BrtDsndDialogTest, SpeakerTestSweepsFromTheLeftSpeakerToTheRight)
{
    struct Reading {
        MixLevel mix;
        uint32_t left, right;
    };
    std::vector<Reading> readings;
    script.steps.push_back([](OsDialog dlg) { OsDialog_ClickItem(dlg, ID_TEST); });
    script.steps.push_back([](OsDialog dlg) {
        EXPECT_EQ(Text(dlg, ID_TEST), "Stop test");
        // Drops what was captured before the first reading, so that reading 0 covers just its own
        // 100 ms.
        OsSound_ClearCapture();
    });
    // 100 ms per turn of the loop; each turn moves the pan on.
    for (int i = 0; i < 26; ++i)
        script.steps.push_back([&readings](OsDialog dlg) {
            // The time moves before the colours are read, but the dialog's loop gets no turn in
            // between. The colours thus belong to the pass before this reading's 100 ms.
            MixLevel m = RunFor(100);
            readings.push_back({m, dialogscript::ControlBackground(dlg, ID_LEFT),
                                dialogscript::ControlBackground(dlg, ID_RIGHT)});
        });
    // Nobody clicked the button again: after 2.6 s the test has ended by itself, and the mix must
    // be exactly silent.
    script.steps.push_back([](OsDialog dlg) {
        EXPECT_EQ(Text(dlg, ID_TEST), "Start test");
        EXPECT_EQ(dialogscript::ControlBackground(dlg, ID_LEFT), QUIET);
        EXPECT_EQ(dialogscript::ControlBackground(dlg, ID_RIGHT), QUIET);
        MixLevel after = RunFor(200);
        EXPECT_EQ(after.left, 0.0);
        EXPECT_EQ(after.right, 0.0);
        OsDialog_ClickItem(dlg, ID_CANCEL);
    });
    Run();
    // The loops below index up to 25, so a script cut short has to stop the test here.
    ASSERT_EQ(readings.size(), 26u);
    // The sound lasts about 2.42 s: 24 full readings.
    for (size_t i = 0; i < 24; ++i)
        ASSERT_GT(readings[i].mix.left + readings[i].mix.right, 1000.0) << i;
    // Left only at first, right only at the end, and never back towards the left.
    EXPECT_LT(readings[0].mix.right * 100, readings[0].mix.left);
    // Reading 23 covers 2.3 to 2.4 s, and its bound is a tenth where the first reading's is a
    // hundredth.
    EXPECT_LT(readings[23].mix.left * 10, readings[23].mix.right);
    // Above the largest possible balance of 1, so the first reading always passes.
    double previous = 2;
    for (size_t i = 0; i < 24; ++i) {
        const MixLevel& m = readings[i].mix;
        // Runs from 1 (left only) through 0 (equal) to -1 (right only); levels of 3000 and 1000
        // give 0.5. The loudness check above keeps the divisor from being zero, which is why the
        // last two readings are left out.
        double balance = (m.left - m.right) / (m.left + m.right);
        EXPECT_LE(balance, previous + 1e-9) << i;
        previous = balance;
    }
    // Readings from either side of the middle show that the pan crosses over gradually instead of
    // jumping at the end.
    EXPECT_GT(readings[5].mix.left, readings[5].mix.right);
    EXPECT_LT(readings[18].mix.left, readings[18].mix.right);
    // The left speaker is lit for the first half, the right one for the second.
    for (size_t i = 0; i < 26; ++i) {
        // Reading 12 moves the clock to 1.3 s but reads the colours before the dialog's next pass,
        // so it still finds the left speaker lit. Reading 13 is the first to see the change.
        bool firstHalf = i < 13;   // the halves turn at the first pass after 1.25 s
        EXPECT_EQ(readings[i].left, firstHalf ? LIT : QUIET) << i;
        EXPECT_EQ(readings[i].right, firstHalf ? QUIET : LIT) << i;
    }
}

// The one button both starts and stops the test, so its effect depends on whether a sweep is
// running.
TEST_F(BrtDsndDialogTest, TestButtonDuringTheSweepStopsTheSoundAtOnce)
{
    script.steps = {[](OsDialog dlg) { OsDialog_ClickItem(dlg, ID_TEST); },
                    [](OsDialog dlg) {
                        MixLevel m = RunFor(300);
                        EXPECT_GT(m.left, 1000.0);
                        OsDialog_ClickItem(dlg, ID_TEST);
                    },
                    [](OsDialog dlg) {
                        EXPECT_EQ(Text(dlg, ID_TEST), "Start test");
                        EXPECT_EQ(dialogscript::ControlBackground(dlg, ID_LEFT), QUIET);
                        MixLevel m = RunFor(300);
                        EXPECT_EQ(m.left + m.right, 0.0);
                        // Again from the start: full left.
                        OsDialog_ClickItem(dlg, ID_TEST);
                    },
                    [](OsDialog) {
                        // Without this, the reading could include sound from before the restart.
                        // The hardly audible right side then shows that the pan began anew and did
                        // not resume.
                        OsSound_ClearCapture();
                        MixLevel m = RunFor(100);
                        EXPECT_GT(m.left, 1000.0);
                        EXPECT_LT(m.right * 100, m.left);
                    },
                    // Closed in the middle of the sweep: the sound and the device go.
                    [](OsDialog dlg) { OsWindow_Post(OsDialog_Window(dlg), OS_MSG_CLOSE, 0, 0); }};
    Run();
    EXPECT_EQ(OsSound_IsOpen(), 0);
}

// The dialog's own loop takes the quit message, so it has to post it again for the host's loop to
// end too. The exit code 3 shows that the value survives.
TEST_F(BrtDsndDialogTest, QuitDuringTheTestEndsTheDialogAndReachesTheHost)
{
    script.steps = {[](OsDialog dlg) { OsDialog_ClickItem(dlg, ID_TEST); },
                    [](OsDialog) { OsWindow_PostQuit(3); }};
    Run();
    EXPECT_EQ(OsSound_IsOpen(), 0);
    EXPECT_FALSE(OsDialog_Find("CONFIG"));
    OsMessage m;
    // An assertion, because m holds nothing to compare when no message is waiting.
    ASSERT_TRUE(OsWindow_Peek(&m, nullptr, 0, 0, OS_PEEK_REMOVE));
    EXPECT_EQ(m.message, uint32_t(OS_MSG_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(BrtDsndDialogTest, AfterStartupTheDialogLeavesTheDeviceClosed)
{
    ASSERT_EQ(d.Initialize(&services), 0);
    ASSERT_EQ(d.Startup(nullptr), 0);
    script.steps = {[](OsDialog dlg) { OsDialog_ClickItem(dlg, ID_CANCEL); }};
    // Calls the script directly because Run would initialize the driver a second time.
    script.Run([&] { EXPECT_EQ(configure(parent), 0); });
    // The host runs Startup again before it plays anything.
    EXPECT_EQ(d.Pause(), 1);
    // Pause gives 1 while the dialog has left the driver without its device, and 0 once Startup
    // has brought it back.
    EXPECT_EQ(d.Startup(nullptr), 0);
    EXPECT_EQ(d.Pause(), 0);
}

}  // namespace
