/*
 * Tests the shell's platform layer on the headless backend. A test injects scans, focus changes,
 * minimising or closing, or posts raw messages. Platform_ProcessMessages then delivers what is
 * queued, and the effect is read back from the keyboard module, the game clock, Main_status or the
 * order in which Platform_hooks were called. The OS clock is manual, so expected times are exact
 * numbers. Hooks are lambdas without captures, so what they record lives in namespace-scope or
 * static variables that must be reset for every run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/GameClock.h"
#include "core/Term.h"
#include "core/List.h"
#include "core/Memory.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"
#include "devices/Movie.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMessageBox.h"
#include "platform/OsMouse.h"
#include "shell/Main.h"
#include "shell/Platform.h"
#include "tests/TempDir.h"
#include "tests/core/TermLines.h"

namespace fs = std::filesystem;

namespace {

// Hook names in call order. The RECORD lambdas capture nothing, so the log has to be reachable at
// namespace scope; it outlives a test, and SetUp empties it.
std::vector<std::string> calls;
int ticks;

// Scan codes serve both as indexes into the keyboard's state table and as the values
// Kbd_GetTypedKey returns.
constexpr uint32_t SCAN_A = 0x1E, SCAN_P = 0x19, SCAN_B = 0x30, SCAN_M = 0x32, SCAN_ALT = 0x38,
                   SCAN_CTRL = 0x1D, SCAN_LSHIFT = 0x2A;

// Each test starts with a visible 640 by 480 main window and game time 0 at OS time 10000.
class PlatformTest : public ::testing::Test {
protected:
    // Borrowed from the platform module and never destroyed here directly. A test that builds a
    // new main window must fetch the handle again.
    OsWindow main = nullptr;

    void SetUp() override
    {
        // The manual OS clock is fixed before the game clock is set, because game time runs on
        // from it: after GameClock_Set(5000) and an advance of 10, game time is 5010.
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        GameClock_Reset();
        GameClock_Set(0);
        // The service table is filled before it is handed to the modules below.
        Services_FillDefaults(&Main_services);
        Main_status = GameStatus{};
        Main_runActive = 1;
        Main_exclusiveDisplay = 0;
        Main_windowedDriver = 0;
        Main_driverFlag4 = 0;
        calls.clear();
        ticks = 0;
        Platform_ResetHooks();
        // Main_status, the hooks and the preset answer are process-wide. The message box test
        // leaves OS_ID_YES behind, for example, and TearDown does not clear it.
        OsMessageBox_SetPresetAnswer(OS_ID_NONE);
        ASSERT_EQ(OsBackend_StartKind(OS_BACKEND_HEADLESS), OS_BACKEND_HEADLESS);
        // The keyboard comes up before the platform, whose pump delivers keys to it; TearDown
        // takes them down the other way round.
        ASSERT_EQ(Kbd_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Kbd_SysStartup(), 0);
        ASSERT_EQ(Platform_SysInitialize(&Main_services, nullptr), 0);
        ASSERT_EQ(Platform_SysStartup(), 0);
        // Success is 1 here, while the SysInitialize and SysStartup calls report it as 0.
        ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, 640, 480), 1);
        main = Platform_GetMainWindow();
        ASSERT_NE(main, nullptr);
        // Handles whatever creating the window queued, so that a test's first pump deals with its
        // own messages.
        Platform_ProcessMessages();
    }
    void TearDown() override
    {
        // Hooks are reset after the shutdown, so those a test installed are still in place while
        // the platform goes down. They must not refer to the test's locals.
        Platform_SysShutdown();
        Platform_SysTerminate();
        Kbd_SysShutdown();
        Kbd_SysTerminate();
        OsBackend_Stop();
        Platform_ResetHooks();
        Main_runActive = 0;
        Main_status = GameStatus{};
        GameClock_Reset();
        // Lets the OS clock run by itself again for other tests in the same process.
        OsClock_SetManual(0);
        Term_ClearMark();   // LifeCycleAndSaveHeader reads the console's lines
    }

    // A key message as the platform's keyboard sends it.
    void postKey(uint32_t message, uint32_t scan, uint32_t repeat, uint32_t flags = 0)
    {
        // Posting directly, instead of injecting a scan, lets the test choose the repeat count and
        // flags. The scan code goes in twice, as the first parameter and packed into the second.
        OsWindow_Post(main, message, scan, OsKeyboard_MakeKeyParam(repeat, scan, flags));
    }
};

// Fits hooks without parameters. The name should be a literal, since a local variable could not be
// used without a capture.
#define RECORD(name) [] { calls.push_back(name); }

TEST_F(PlatformTest, MainWindowHasTheGameSizeAndTitle)
{
    int width = 0, height = 0;
    ASSERT_EQ(OsWindow_GetClientSize(main, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    char text[64];
    OsWindow_GetTitle(main, text, sizeof text);
    EXPECT_STREQ(text, "Mesarider");
    OsWindow_GetClassName(main, text, sizeof text);
    EXPECT_STREQ(text, "BrightmoorMesariderWClass");
    EXPECT_EQ(OsWindow_GetStyle(main), uint32_t(OS_WS_VISIBLE | OS_WS_CAPTION));
    // The answer 1 means that a main window exists, not that this call made one: title and size
    // are ignored and the handle stays the same.
    EXPECT_EQ(Platform_CreateMainWindow("Other", 0, 0, 320, 200), 1);   // made once
    EXPECT_EQ(Platform_GetMainWindow(), main);
    EXPECT_EQ(Platform_GetWindowSlot(4), nullptr);
    // Destroying slot 0 must leave the main window alive.
    Platform_DestroyWindowSlot(0);
    EXPECT_TRUE(OsWindow_IsWindow(main));
}

TEST_F(PlatformTest, KeysReachTheKeyboardContextsWithGameClockTimes)
{
    // Game time is set well away from the OS time of 10000, so a stamp taken from the wrong clock
    // would show.
    GameClock_Set(5000);
    OsClock_Advance(10);
    OsKeyboard_InjectScan(SCAN_A, 0, 1, 1);   // at game time 5010
    OsClock_Advance(40);                      // the pump runs later
    Platform_ProcessMessages();
    // The table is live: the same pointer shows the release further down without being fetched
    // again.
    KbdKeyState* keys = Kbd_GetKeyStates(nullptr, nullptr);
    EXPECT_EQ(keys[SCAN_A].state & KBD_KEY_DOWN, KBD_KEY_DOWN);
    // Pressed at 5010 but pumped at 5050. The stamp is the moment of the key event, not of its
    // delivery.
    EXPECT_EQ(keys[SCAN_A].pressTime, 5010u);
    OsKeyboard_InjectScan(SCAN_A, 0, 0, 1);
    Platform_ProcessMessages();
    EXPECT_EQ(keys[SCAN_A].state, 0u);
    EXPECT_EQ(keys[SCAN_A].releaseTime, 5050u);
    // A typed key outlasts its release. Reading takes it out of the queue, and 0 means that
    // nothing is left.
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), SCAN_A);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), 0u);
}

TEST_F(PlatformTest, OnlySingleRepeatPressesCountButEveryReleaseDoes)
{
    postKey(OS_MSG_KEYDOWN, SCAN_A, 1);
    postKey(OS_MSG_KEYDOWN, SCAN_A, 1, OS_KEY_PREVIOUS);   // auto-repeat: a press again
    postKey(OS_MSG_KEYDOWN, SCAN_A, 3, OS_KEY_PREVIOUS);   // several repeats in one message: not passed
    postKey(OS_MSG_KEYUP, SCAN_A, 2, OS_KEY_RELEASE);
    Platform_ProcessMessages();
    // Of the three key-downs, those with counts 1 and 1 are typed and the one with count 3 is
    // dropped, which leaves two entries.
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), SCAN_A);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), SCAN_A);
    EXPECT_EQ(Kbd_GetTypedKey(nullptr), 0u);
    // The release had a count of 2. Were releases filtered like presses, the key would stay down.
    EXPECT_EQ(Kbd_GetKeyState(nullptr, SCAN_A), 0u);

    // Right Shift reads as left Shift; the extended bit is not passed on.
    postKey(OS_MSG_KEYDOWN, 0x36, 1);
    postKey(OS_MSG_KEYDOWN, 0x48, 1, OS_KEY_EXTENDED);
    Platform_ProcessMessages();
    // Code asking for Shift can look at 0x2A alone, because 0x36 never shows as down.
    EXPECT_EQ(Kbd_GetKeyState(nullptr, SCAN_LSHIFT), KBD_KEY_DOWN);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, 0x36), 0u);
    EXPECT_EQ(Kbd_GetKeyState(nullptr, 0x48), KBD_KEY_DOWN);
}

TEST_F(PlatformTest, PumpKeyCommandsMatchExactly)
{
    Platform_hooks.showPaused = [](int noBox) { calls.push_back("paused " + std::to_string(noBox)); };
    Platform_hooks.toggleTextMode = RECORD("text");
    Platform_hooks.toggleVoiceMode = RECORD("voice");
    Platform_hooks.toggleMusicMode = RECORD("music");
    // Presses the keys in the given order, releases them in reverse and pumps once, so modifiers
    // must come first in the list. All keys are up again before the pump runs, so a command has to
    // be matched from the sequence of messages.
    auto chord = [](std::vector<uint32_t> keys) {
        for (uint32_t k : keys)
            OsKeyboard_InjectScan(k, 0, 1, 1);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            OsKeyboard_InjectScan(*k, 0, 0, 1);
        Platform_ProcessMessages();
    };
    chord({SCAN_ALT, SCAN_P});
    chord({SCAN_ALT, SCAN_LSHIFT, SCAN_P});   // Alt+Shift+P is not Alt+P
    chord({SCAN_ALT, 0x14});
    chord({SCAN_ALT, 0x2F});
    chord({SCAN_ALT, SCAN_M});
    Main_status.gameType = GAMETYPE_NETHOST;
    chord({SCAN_ALT, SCAN_M});                // no music toggle in a network game
    Main_status.gameType = GAMETYPE_NETCLIENT;
    chord({SCAN_ALT, SCAN_M});
    // Seven chords give four calls: the one with the extra Shift and the two music chords in
    // network games add nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"paused 0", "text", "voice", "music"}));
    // Checked beforehand, so that the next chord is what sets the bit.
    EXPECT_EQ(Main_status.gameFlags & GAMEFLAG_ONEFRAME, 0u);
    chord({SCAN_CTRL, SCAN_ALT, SCAN_B});
    EXPECT_EQ(Main_status.gameFlags & GAMEFLAG_ONEFRAME, GAMEFLAG_ONEFRAME);
}

TEST_F(PlatformTest, ConsoleReadsKeysUnlessTheDriverIsWindowed)
{
    static int reads;
    // A static is initialised once per process, so a repeated run needs the explicit reset.
    reads = 0;
    ModuleServices services{};
    Services_FillDefaults(&services);
    ASSERT_EQ(Term_SysInitialize(&services, nullptr), 0);
    TermKeySource source{};
    // Answers 0, no key, and just counts how often the console asks.
    source.getTypedKey = [](void*) -> uint32_t { reads++; return 0; };
    Term_SetKeySource(&source);
    postKey(OS_MSG_KEYDOWN, SCAN_A, 1);
    postKey(OS_MSG_KEYDOWN, SCAN_A, 2);   // every key-down, whatever its repeat count
    Platform_ProcessMessages();
    EXPECT_EQ(reads, 2);
    // With a windowed driver the pump leaves the console alone, so the count stays at 2.
    Main_windowedDriver = 1;
    postKey(OS_MSG_KEYDOWN, SCAN_A, 1);
    Platform_ProcessMessages();
    EXPECT_EQ(reads, 2);
    // The source is a local variable and must be detached before it goes out of scope.
    Term_SetKeySource(nullptr);
    Term_SysTerminate();
}

TEST_F(PlatformTest, MinimisingStopsTheGameClockAndRestoringResumesIt)
{
    OsClock_Advance(100);
    EXPECT_EQ(GameClock_GetTime(), 100u);
    // No pump follows: the minimised state and the stopped clock take effect during the injection
    // itself.
    OsWindow_InjectMinimize(main, 1);
    EXPECT_TRUE(Platform_IsMinimized());
    EXPECT_TRUE(Platform_IsAway());
    OsClock_Advance(5000);
    EXPECT_EQ(GameClock_GetTime(), 100u);
    OsWindow_InjectMinimize(main, 0);
    EXPECT_FALSE(Platform_IsMinimized());
    EXPECT_FALSE(Platform_IsAway());
    OsClock_Advance(25);
    // 100 before minimising plus 25 after restoring; the 5000 in between do not count.
    EXPECT_EQ(GameClock_GetTime(), 125u);
}

TEST_F(PlatformTest, GoingAwayAndComingBackInOrder)
{
    static int paused;
    paused = 1;   // the display module reports itself paused once
    Platform_hooks.displayIsPaused = [] { return paused; };
    // Clears the flag, so displayIsPaused answers 0 from here on. The platform has to remember for
    // itself that the display was paused.
    Platform_hooks.displayResume = [] { calls.push_back("display resume"); paused = 0; };
    Platform_hooks.displayPause = RECORD("display pause");
    Platform_hooks.displaySaveState = RECORD("save state");
    Platform_hooks.musicPause = RECORD("music pause");
    Platform_hooks.displayDesktopPause = RECORD("desktop pause");
    Platform_hooks.pauseGame = RECORD("pause game");
    Platform_hooks.resumeGame = RECORD("resume game");
    Platform_hooks.displayDesktopResume = RECORD("desktop resume");
    Platform_hooks.clearScreens = RECORD("clear screens");
    Platform_hooks.displayTouchBackBuffer = RECORD("touch back buffer");
    Platform_hooks.screenInvalidate = RECORD("invalidate");
    Platform_hooks.musicResume = RECORD("music resume");
    Platform_hooks.displayRestoreState = RECORD("restore state");
    // The argument reads the other way from the name: 1 means the program is going away, 0 that it
    // is coming back.
    Platform_OnActivateApp(1);
    Platform_OnActivateApp(1);   // once only
    // A paused display is resumed before its state is saved. The game is paused last.
    EXPECT_EQ(calls, (std::vector<std::string>{"display resume", "save state", "music pause", "desktop pause",
                                               "pause game"}));
    calls.clear();
    Platform_OnActivateApp(0);
    Platform_OnActivateApp(0);
    // The game, paused last, resumes first. The display pause at the end puts back the pause found
    // when the program went away, although the hook now reports none.
    EXPECT_EQ(calls, (std::vector<std::string>{"resume game", "desktop resume", "clear screens",
                                               "touch back buffer", "invalidate", "music resume",
                                               "restore state", "display pause"}));
}

// A movie playing while the program goes away holds its sound until the
// program comes back, through the movie module and its bound driver.
TEST_F(PlatformTest, GoingAwayPausesAPlayingMoviesStreamAndComingBackResumesIt)
{
    static std::vector<std::string> stream;
    stream.clear();
    static char heapData[1 << 20];
    // The heap becomes global before the list, driver and movie modules start and is destroyed
    // after they have ended, so nothing they hold outlives it.
    HandleHeap* heap = Memory_CreateHeap(heapData, sizeof heapData, 256);
    Memory_SetGlobalHeap(heap);
    ASSERT_EQ(List_SysInitialize(&Main_services, nullptr), 0);
    ASSERT_EQ(List_SysStartup(), 0);
    ASSERT_EQ(Drivers_SysInitialize(&Main_services, nullptr), 0);
    DriversHost host{};
    host.getProgramPath = [] { return MR_GAME_DIR "/mr"; };
    Drivers_SetHost(&host);
    ASSERT_EQ(Movie_SysInitialize(&Main_services, nullptr), 0);
    ASSERT_EQ(Movie_SysStartup(), 0);
    MovieHostServices services{};
    // The stream callbacks record the request in place of touching a real sound stream.
    services.pauseStream = [](SoundStreamBuffer*) {
        stream.push_back("pause");
        return 0;
    };
    services.resumeStream = [](SoundStreamBuffer*) {
        stream.push_back("resume");
        return 0;
    };
    services.allocate = Movie_HostAllocate;
    services.free = Movie_HostFree;
    // Driver, buffers, then the movie: the teardown below undoes these three steps in reverse.
    ASSERT_EQ(Movie_OpenDriver("brtflick.so", &services), 0);
    ASSERT_NE(Movie_Allocate(MOVIE_BUDGET_CUTSCENE, 640, 480), nullptr);
    ASSERT_EQ(Movie_Open(MR_GAME_DIR "/intro.flk", MovieOpen_AutoZoom), 0);

    Platform_OnActivateApp(1);
    EXPECT_EQ(stream, std::vector<std::string>{"pause"});
    Platform_OnActivateApp(0);
    EXPECT_EQ(stream, (std::vector<std::string>{"pause", "resume"}));
    // Paused by the user before going away: still paused on coming back.
    Movie_Pause();
    Platform_OnActivateApp(1);
    Platform_OnActivateApp(0);
    // Only the last entry matters. A "resume" here would mean that coming back had overridden the
    // user's own pause.
    EXPECT_EQ(stream.back(), "pause");
    Movie_Resume();
    EXPECT_EQ(stream.back(), "resume");

    Movie_Close();
    Movie_Free();
    Movie_CloseDriver();
    Movie_SysShutdown();
    Movie_SysTerminate();
    // The host structure is local, so it is detached before the test returns.
    Drivers_SetHost(nullptr);
    Drivers_SysTerminate();
    List_SysShutdown();
    List_SysTerminate();
    Memory_SetGlobalHeap(nullptr);
    Memory_DestroyHeap(heap);
}

TEST_F(PlatformTest, MinimisedPumpKeepsTheWorldTickingUntilRestored)
{
    static OsWindow window;
    static int drops;
    // The hook cannot capture the fixture's member, so the handle is copied to a static.
    window = main;
    drops = 0;
    // The third step restores the window. The pump does not return while the window is minimised,
    // so without this the test would hang.
    Platform_hooks.tickWorld = [] {
        if (++ticks == 3)
            OsWindow_InjectMinimize(window, 0);
    };
    Platform_hooks.dropQueuedSounds = [] { drops++; };
    OsWindow_InjectMinimize(main, 1);
    EXPECT_EQ(Platform_ProcessMessages(), 1);
    EXPECT_EQ(ticks, 3);
    // Queued sounds are dropped once per world step, so they do not pile up while minimised.
    EXPECT_EQ(drops, 3);
    EXPECT_FALSE(Platform_IsMinimized());
}

TEST_F(PlatformTest, NestedTimerStepsTheWorldOnlyWhileOpen)
{
    Platform_hooks.tickWorld = [] { ticks++; };
    Platform_StopTimer();   // a stop without a start does nothing
    EXPECT_EQ(Platform_GetTimerNest(), 0);
    Platform_StartTimer();
    Platform_StartTimer();
    EXPECT_EQ(Platform_GetTimerNest(), 2);
    // The timer period is 100: nothing happens at 99, and one more unit gives the first step.
    OsClock_Advance(99);
    Platform_ProcessMessages();
    EXPECT_EQ(ticks, 0);
    OsClock_Advance(1);
    Platform_ProcessMessages();
    EXPECT_EQ(ticks, 1);
    // Takes the nesting from 2 to 1, so the timer keeps running.
    Platform_StopTimer();
    // A blocking call's own loop dispatches the timer too.
    OsMessage message;
    // No line here advances the manual clock, so the wait itself has to reach the next period.
    ASSERT_EQ(OsWindow_Get(&message, nullptr, 0, 0), 1);   // waits for the next period
    EXPECT_EQ(message.message, OS_MSG_TIMER);
    // Dispatching is enough to step the world; Platform_ProcessMessages is not involved.
    OsWindow_Dispatch(&message);
    EXPECT_EQ(ticks, 2);
    Platform_StopTimer();
    // Five periods pass with the nesting at 0, and no step follows.
    OsClock_Advance(500);
    Platform_ProcessMessages();
    EXPECT_EQ(ticks, 2);
    // A timer message that arrives after the last stop does nothing.
    OsWindow_Post(main, OS_MSG_TIMER, 1, 0);
    Platform_ProcessMessages();
    EXPECT_EQ(ticks, 2);
}

TEST_F(PlatformTest, CloseEndsTheMainLoop)
{
    OsWindow_InjectClose(main);
    Platform_ProcessMessages();
    EXPECT_EQ(Main_status.loopFlags & LOOPFLAG_QUIT, LOOPFLAG_QUIT);
    EXPECT_FALSE(OsWindow_IsWindow(main));
    // The platform forgets its handle along with the window, so nobody is handed a dead one.
    EXPECT_EQ(Platform_GetMainWindow(), nullptr);
    // The quit message posted by the destruction sets the bit as well.
    Main_status.loopFlags = 0;
    // The flag was cleared first, so only the quit message can have set it again. The empty queue
    // below shows that the pump consumed the message.
    OsWindow_PostQuit(0);
    Platform_ProcessMessages();
    EXPECT_EQ(Main_status.loopFlags & LOOPFLAG_QUIT, LOOPFLAG_QUIT);
    EXPECT_EQ(OsWindow_QueueLength(), 0);
}

using PlatformDeathTest = PlatformTest;

// EXPECT_EXIT runs its statement in a child process, so the fixture's window and modules are still
// there for TearDown.
TEST_F(PlatformDeathTest, CloseWhileMinimisedEndsTheProgramWithStatusOne)
{
    OsWindow_InjectMinimize(main, 1);
    OsWindow_InjectClose(main);
    // The same close on a window that is not minimised just sets LOOPFLAG_QUIT; here the process
    // itself ends.
    EXPECT_EXIT(Platform_ProcessMessages(), ::testing::ExitedWithCode(1), "");
}

TEST_F(PlatformDeathTest, FatalErrorEndsTheProcessWithFailure)
{
    // The last argument is a regular expression searched for in the child's stderr. A fatal error
    // exits with 1, a failed assertion with 3.
    EXPECT_EXIT(Platform_FatalError("Out of %s", "luck"), ::testing::ExitedWithCode(1), "Out of luck");
    EXPECT_EXIT(Platform_Exit("pHeap != 0", "heap.cpp", 12), ::testing::ExitedWithCode(3),
                "Assertion failed: pHeap != 0, file heap.cpp, line 12");
}

TEST_F(PlatformTest, InputDriversPauseWhenTheProgramLosesTheFocus)
{
    Platform_hooks.controlPauseDrivers = RECORD("pause input");
    Platform_hooks.controlResumeDrivers = RECORD("resume input");
    OsWindow_InjectFocus(nullptr);   // another program
    // Neither focus change is pumped: the hooks run during the injection.
    OsWindow_InjectFocus(main);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause input", "resume input"}));
}

TEST_F(PlatformTest, ExclusiveDisplayMinimisesWhenAnotherProgramTakesOver)
{
    // The main window is made once, so the fixture's windowed one has to go before an exclusive
    // one can be created.
    Platform_SysTerminate();
    OsBackend_Stop();
    ASSERT_EQ(Platform_SysInitialize(&Main_services, nullptr), 0);
    // Must be set before the window is created, since it decides the style.
    Main_exclusiveDisplay = 1;
    ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, 640, 480), 1);
    main = Platform_GetMainWindow();
    EXPECT_EQ(OsWindow_GetStyle(main), uint32_t(OS_WS_FULLSCREEN | OS_WS_VISIBLE));
    Platform_ProcessMessages();
    OsWindow_InjectFocus(nullptr);
    // Giving the focus back on the first step ends the minimised loop inside the pump; otherwise
    // the call below would not return.
    Platform_hooks.tickWorld = [] {
        // While minimised, the user comes back.
        if (++ticks == 1)
            OsWindow_InjectFocus(Platform_GetMainWindow());
    };
    Platform_ProcessMessages();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(Platform_IsMinimized());
    EXPECT_FALSE(OsWindow_IsMinimized(main));
}

TEST_F(PlatformTest, MessageBoxesAnswerTheirPresetAndUseTheStringTable)
{
    Platform_hooks.controlPauseDrivers = RECORD("pause input");
    Platform_hooks.displayPause = RECORD("pause display");
    Platform_hooks.displayResume = RECORD("resume display");
    Platform_hooks.controlResumeDrivers = RECORD("resume input");
    char text[400];
    OsMessageBox_SetPresetAnswer(OS_ID_CANCEL);
    // A text of "&" and a number is looked up in the string table; other texts are printf formats.
    // Cancel answers 1 and OK answers 0.
    EXPECT_EQ(Platform_MessageBox("&1000"), 1);
    OsMessageBox_LastText(text, sizeof text);
    EXPECT_STREQ(text, "Mesarider");
    // Input and display are paused around the box and resumed in reverse order.
    EXPECT_EQ(calls, (std::vector<std::string>{"pause input", "pause display", "resume display", "resume input"}));
    OsMessageBox_SetPresetAnswer(OS_ID_OK);
    EXPECT_EQ(Platform_MessageBox("%d apples", 3), 0);
    OsMessageBox_LastText(text, sizeof text);
    EXPECT_STREQ(text, "3 apples");
    EXPECT_EQ(Platform_MessageBox("%s", std::string(500, 'z').c_str()), 0);
    // The 500 characters are cut to 299. The local buffer holds 400, so the cut comes from the
    // platform and not from this read.
    EXPECT_EQ(OsMessageBox_LastText(text, sizeof text), 299);

    OsMessageBox_SetPresetAnswer(OS_ID_NO);
    // No answers 1 and Yes answers 0, so the result must not be read as "start in safe mode".
    EXPECT_EQ(Platform_AskSafeMode(), 1);
    OsMessageBox_LastText(text, sizeof text);
    EXPECT_STREQ(text, "Mesarider has detected that the last execution didn't exit cleanly.\n\n"
                       "Do you wish to start Mesarider in 'safe' mode?");
    OsMessageBox_SetPresetAnswer(OS_ID_YES);
    EXPECT_EQ(Platform_AskSafeMode(), 0);
}

TEST_F(PlatformTest, LifeCycleAndSaveHeader)
{
    termlines::List printed;   // the console's lines since the mark
    printed.clear();
    // The "(S)" lines expected at the end need this flag. TearDown does not reset it, so the test
    // does so itself.
    Services_debugFlags = DEBUGFLAG_LOG;
    // SetUp has already initialised the module, so this second attempt fails.
    EXPECT_EQ(Platform_SysInitialize(&Main_services, nullptr), 1);
    static std::vector<uint8_t> bytes;
    static size_t readAt, reads;
    bytes.clear();
    EXPECT_EQ(Platform_Save([](void* b, uint32_t n) {
                  bytes.insert(bytes.end(), (uint8_t*)b, (uint8_t*)b + n);
                  return 0;
              }),
              0);
    // Twelve bytes: the tag, then eight more of which the first is 1. Restore takes them in three
    // reads.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'P', 'l', 't', 'B', 1, 0, 0, 0, 0, 0, 0, 0}));
    auto reader = [](void* b, uint32_t n) {
        reads++;
        // A read past the end is refused with 1, the failure code, before anything is copied.
        if (readAt + n > bytes.size())
            return 1;
        memcpy(b, &bytes[readAt], n);
        readAt += n;
        return 0;
    };
    readAt = reads = 0;
    EXPECT_EQ(Platform_Restore(reader), 0);
    EXPECT_EQ(reads, 3u);
    // One wrong tag byte makes Restore give up before it reads any further.
    bytes[0] = 'Q';
    readAt = reads = 0;
    EXPECT_EQ(Platform_Restore(reader), 1);
    EXPECT_EQ(reads, 1u);   // only the tag is read
    Services_debugFlags = 0;
    // Compared character for character: the "Restoring" text ends in a space, the "Saving" text
    // does not.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "(S) Initialize: Platform System ", "(S) (Fail)\n",
                           "(E) Platform_SysInitialize: Attempt to reinitialize Platform system\n",
                           "(S) Saving: Veduzura System", "(S) (Success)\n",
                           "(S) Restoring: Veduzura System ", "(S) (Success)\n",
                           "(S) Restoring: Veduzura System ", "(S) (Fail)\n"}));
}

TEST_F(PlatformTest, SaveDirectoryBesideTheProgram)
{
    const fs::path dir = fs::path(testdir::Make("platform-savedir")).parent_path();
    // With an empty path, the files below would land in the working directory.
    ASSERT_FALSE(dir.empty());
    std::string program = (dir / "mr").string();
    Platform_SetProgram(nullptr, program.c_str());
    char buffer[512];
    ASSERT_EQ(Platform_MakeSaveDir(buffer, sizeof buffer), 0);
    // The returned path ends in a backslash, while the directory on disk is plain SAVE.
    EXPECT_EQ(std::string(buffer), dir.string() + "/SAVE\\");
    EXPECT_TRUE(fs::is_directory(dir / "SAVE"));
    EXPECT_EQ(Platform_MakeSaveDir(buffer, sizeof buffer), 0);   // already there: fine
    char small[8];
    EXPECT_EQ(Platform_MakeSaveDir(small, sizeof small), 1);
    // On failure the buffer holds an empty string, not a truncated path.
    EXPECT_STREQ(small, "");

    Platform_AppendDebugFile("%s=%d\n", "x", 1);
    Platform_AppendDebugFile("y\n");
    // The debug file sits beside the program and is named after it: mr gives mr.dbg.
    std::FILE* file = std::fopen((dir / "mr.dbg").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[32] = {};
    // The second call appends to the first: 4 bytes of "x=1\n" and 2 of "y\n" make 6. The zeroed
    // array keeps the text terminated.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 6u);
    std::fclose(file);
    EXPECT_STREQ(text, "x=1\ny\n");
    // The program path is global, so it is cleared before its directory is removed.
    Platform_SetProgram(nullptr, "");
    fs::remove_all(dir);
}

TEST_F(PlatformTest, MouseInLogicalCoordinatesWithTheClickLatch)
{
    int x = 0, y = 0, buttons = 0;
    OsMouse_InjectMove(main, 320, 240);
    Platform_ProcessMessages();
    Platform_GetMouseState(&x, &y, &buttons);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    EXPECT_EQ(buttons, 0);
    OsMouse_InjectButton(main, OS_BUTTON_LEFT, 1);
    OsMouse_InjectButton(main, OS_BUTTON_LEFT, 0);
    Platform_ProcessMessages();
    Platform_GetMouseState(&x, &y, &buttons);
    // Press and release arrive in the same pump. Without the latch, a click shorter than one poll
    // would be lost; the next poll reads 0.
    EXPECT_EQ(buttons, OS_BUTTON_LEFT);   // released before the poll, still seen once
    Platform_GetMouseState(&x, &y, &buttons);
    EXPECT_EQ(buttons, 0);
    OsWindow_InjectFocus(nullptr);
    Platform_GetMouseState(&x, &y, &buttons);
    // Without the focus the position reads as -1, -1 instead of the last known point.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST_F(PlatformTest, ClocksAndHostServices)
{
    // The manual clock stands still between these calls, so a base 40 back gives exactly 40.
    Platform_SetTimeBase(OsClock_GetTime() - 40);
    EXPECT_EQ(Platform_GetTime(), 40u);
    GameClock_Set(7);
    Platform_SyncTickOffset();
    // The offset is game time minus OS time: 7 - 10000 = -9993, hence the signed type.
    EXPECT_EQ(Platform_GetTickOffset(), int32_t(7 - OsClock_GetTime()));
    char name[256] = "unchanged";
    Platform_GetComputerName(name, sizeof name);
    EXPECT_GT(strlen(name), 0u);
    uint64_t physical = 0, address = 0;
    EXPECT_EQ(Platform_GetMemoryStatus(&physical, &address), 0);
    EXPECT_GT(physical, 0u);
    EXPECT_GT(address, 0u);
    EXPECT_NE(Platform_GetInstance(), nullptr);
    // The title is a printf format, so a literal percent sign has to be doubled.
    Platform_SetWindowTitle("Level %d", 2);
    char title[40];
    OsWindow_GetTitle(main, title, sizeof title);
    EXPECT_STREQ(title, "Level 2");
}

}  // namespace
