// The main window, its procedure, the message pump and the world-step timer.
#include <cstdlib>
#include <cstring>

#include "core/GameClock.h"
#include "core/Term.h"
#include "devices/Kbd.h"
#include "devices/Movie.h"
#include "platform/OsClock.h"
#include "platform/OsInstance.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMouse.h"
#include "shell/Main.h"
#include "shell/Platform.h"

const char Platform_className[] = "BrightmoorMesariderWClass";
char Platform_gameTitle[40] = "Mesarider";

namespace {

constexpr uintptr_t PLATFORM_TIMER_ID = 1;
// In milliseconds, so about ten world steps a second while the timer runs and its messages are
// dispatched.
constexpr uint32_t PLATFORM_TIMER_PERIOD = 100;
// platform_OnActivate compares this with the class of the window on the other side of a switch; on
// a match the display is neither paused nor resumed.
const char platform_otherDisplayClass[] = "WinDirect32Window";

// Key commands of the pump: scan code with the keyboard module's modifier bits.
enum : uint32_t {
    // platform_KeyCommands compares the whole value, modifiers included, so a command with one
    // modifier too many does not match and the key is dropped.
    PLATFORM_KEY_PAUSE = KBD_MOD_ALT | 0x19,                  // Alt+P
    PLATFORM_KEY_TEXTMODE = KBD_MOD_ALT | 0x14,               // Alt+T
    PLATFORM_KEY_VOICEMODE = KBD_MOD_ALT | 0x2F,              // Alt+V
    PLATFORM_KEY_MUSICMODE = KBD_MOD_ALT | 0x32,              // Alt+M
    PLATFORM_KEY_ONEFRAME = KBD_MOD_CTRL | KBD_MOD_ALT | 0x30,   // Ctrl+Alt+B
};

// Wrappers are needed because the hooks are called without arguments, while GameClock_Pause takes
// the state to set.
void platform_PauseClock(void) { GameClock_Pause(1); }
void platform_ResumeClock(void) { GameClock_Pause(0); }

}  // namespace

// Without the main loop's pause, pausing the game stops its clock.
static constexpr PlatformHooks platform_DefaultHooks(void)
{
    // Hooks not set here stay null, which their callers take as not provided. Being constexpr, the
    // table is filled at compile time, before any static initialiser could call through it.
    PlatformHooks hooks{};
    hooks.pauseGame = platform_PauseClock;
    hooks.resumeGame = platform_ResumeClock;
    return hooks;
}

constinit PlatformHooks Platform_hooks = platform_DefaultHooks();

void Platform_ResetHooks(void)
{
    Platform_hooks = platform_DefaultHooks();
}

static OsWindow platform_slots[PLATFORM_SLOTS];
// Follows OS_MSG_SIZE. While it is 1, Platform_ProcessMessages keeps looping and does not return
// to its caller.
static int platform_minimized;
// 1 between the leaving and the returning half of Platform_OnActivateApp, so a repeated call of
// the same kind does nothing.
static int platform_away;
static int platform_displayWasPaused;
// 1 while the display is held for the desktop or for one of the program's own boxes. It lets
// platform_OnActivate tell that pause from one made for another reason, which it leaves alone.
static int platform_desktop;
// Whole program active, as against platform_windowActive for the main window alone. Both start at
// 0 when the window is created, so the first activation counts as a change.
static int platform_appActive;
static int platform_windowActive;
static OsWindow platform_windowFocus;     // focus remembered at the last window deactivation
static OsWindow platform_appFocus;        // focus remembered at the last application deactivation
// Shared by both activation handlers. One switch can bring both messages, and the flag keeps the
// input drivers from being paused or resumed twice.
static int platform_inputPaused;
// 1 while an activation handler runs. Setting the focus or draining the queue can bring further
// activation messages; those get the default handling instead of starting a nested switch.
static int platform_activationGuard;
static int platform_timerNest;
static int platform_pauseFuncSet;

// Skips a null hook and drops any result. Hooks whose answer matters, such as displayIsPaused, are
// therefore tested and called by hand.
#define PLATFORM_CALL(hook, ...) \
    do { if (Platform_hooks.hook) Platform_hooks.hook(__VA_ARGS__); } while (0)

static OsWindow platform_DisplayWindow(void)
{
    if (Platform_hooks.displayGetMainWindow)
        return Platform_hooks.displayGetMainWindow();
    return platform_slots[PLATFORM_SLOT_MAIN];
}

static int platform_DisplayIsPaused(void)
{
    return Platform_hooks.displayIsPaused ? Platform_hooks.displayIsPaused() : 0;
}

OsWindow Platform_GetMainWindow(void)
{
    return platform_slots[PLATFORM_SLOT_MAIN];
}

OsWindow Platform_GetWindowSlot(int slot)
{
    return slot >= 0 && slot < PLATFORM_SLOTS ? platform_slots[slot] : nullptr;
}

void Platform_DestroyWindowSlot(int slot)
{
    // Slot 0 is refused here, as are numbers out of range and empty slots.
    if (slot < 1 || slot >= PLATFORM_SLOTS || !platform_slots[slot])
        return;
    OsWindow window = platform_slots[slot];
    // The slot is emptied before the window goes, so code reached by messages during the
    // destruction no longer finds the handle.
    platform_slots[slot] = nullptr;
    OsWindow_Destroy(window);
}

int Platform_IsMinimized(void)
{
    return platform_minimized;
}

int Platform_IsAway(void)
{
    return platform_away;
}

int Platform_GetTimerNest(void)
{
    return platform_timerNest;
}

int Platform_CreateMainWindow(const char* title, int x, int y, int width, int height)
{
    // A second call keeps the living window. A handle left from a window that no longer exists
    // fails the test and is replaced.
    if (platform_slots[PLATFORM_SLOT_MAIN] && OsWindow_IsWindow(platform_slots[PLATFORM_SLOT_MAIN]))
        return 1;
    uint32_t style = Main_exclusiveDisplay ? (OS_WS_FULLSCREEN | OS_WS_VISIBLE) : (OS_WS_VISIBLE | OS_WS_CAPTION);
    if (Main_exclusiveDisplay)
        y = 0;
    OsWindow window = OsWindow_Create(Platform_className, title, Platform_MainWindowProc, style, x, y, width, height);
    if (!window)
        return 0;
    // Messages sent during creation reach Platform_MainWindowProc before this line, so its
    // handlers must not count on the slot being filled.
    platform_slots[PLATFORM_SLOT_MAIN] = window;
    OsMouse_SetScreen(window, width, height);
    OsWindow_SetFocus(window);
    return 1;
}

// The key's time on the game clock: the event's platform time, moved by the
// same distance the game clock stands from the platform clock now.
static uint32_t platform_KeyTime(uint32_t eventTime)
{
    // With the platform clock at 5000, the game clock at 3000 and an event at 4990, the result is
    // 4990 - 2000 = 2990. Unsigned wrap-around cancels out if the game clock is ahead.
    return eventTime - (OsClock_GetTime() - GameClock_GetTime());
}

static uint32_t platform_ScanByte(const OsMessage& message, bool release)
{
    uint32_t scan = OsKeyboard_ScanCode(message.lParam) & 0x7F;
    if (scan == 0x36)   // right Shift reads as left Shift
        scan = 0x2A;
    return scan | (release ? uint32_t(KBD_KEY_RELEASE) : 0u);
}

// Removes, translates and dispatches every waiting message; with
// dropActivate, activation messages are dropped instead.
static void platform_Drain(bool dropActivate)
{
    OsMessage message;
    // The null window takes messages for all windows of this thread. A quit message is turned into
    // the loop flag, because once removed from the queue it would otherwise be lost to the main
    // loop.
    while (OsWindow_Peek(&message, nullptr, 0, 0, OS_PEEK_REMOVE)) {
        if (message.message == OS_MSG_QUIT) {
            Main_status.loopFlags |= LOOPFLAG_QUIT;
            continue;
        }
        if (dropActivate && message.message == OS_MSG_ACTIVATE)
            continue;
        OsWindow_Translate(&message);
        OsWindow_Dispatch(&message);
    }
}

// Handles one message taken from the queue by the pump.
static void platform_PumpMessage(const OsMessage& message, OsWindow displayWindow)
{
    bool dispatch = true;
    switch (message.message) {
    case OS_MSG_QUIT:
        Main_status.loopFlags |= LOOPFLAG_QUIT;
        return;
    case OS_MSG_KEYDOWN:
    case OS_MSG_SYSKEYDOWN:
        // A message that stands for several merged repeats is not passed to the keyboard module.
        // Releases below are passed without this test.
        if (OsKeyboard_RepeatCount(message.lParam) == 1)
            Kbd_KeyEvent(platform_ScanByte(message, false), platform_KeyTime(message.time));
        if (!Main_windowedDriver)
            Term_HandleKey();
        // Plain key presses for the display window stop here and so are not translated into
        // character messages. Alt combinations and keys for other windows still go on to their
        // window procedure.
        if (message.message == OS_MSG_KEYDOWN && message.window == displayWindow)
            dispatch = false;
        break;
    case OS_MSG_KEYUP:
    case OS_MSG_SYSKEYUP:
        Kbd_KeyEvent(platform_ScanByte(message, true), platform_KeyTime(message.time));
        break;
    default:
        break;
    }
    if (dispatch) {
        OsWindow_Translate(&message);
        OsWindow_Dispatch(&message);
    }
}

static void platform_KeyCommands(void)
{
    KbdContext* context = Platform_GetKeyContext();
    if (!context)
        return;
    // Reads until the context gives 0. Keys that are no command are taken out as well, so they do
    // not come up again in the next round.
    while (uint32_t key = Kbd_GetTypedKeyEx(context)) {
        switch (key) {
        case PLATFORM_KEY_PAUSE:
            PLATFORM_CALL(showPaused, 0);
            break;
        case PLATFORM_KEY_TEXTMODE:
            PLATFORM_CALL(toggleTextMode);
            break;
        case PLATFORM_KEY_VOICEMODE:
            PLATFORM_CALL(toggleVoiceMode);
            break;
        case PLATFORM_KEY_MUSICMODE:
            // In a network game, as host or client, the music key does nothing.
            if (Main_status.gameType != GAMETYPE_NETCLIENT && Main_status.gameType != GAMETYPE_NETHOST)
                PLATFORM_CALL(toggleMusicMode);
            break;
        case PLATFORM_KEY_ONEFRAME:
            Main_status.gameFlags |= GAMEFLAG_ONEFRAME;
            break;
        default:
            break;
        }
    }
}

// Another start of the program asked this one to come to the front.
static void platform_Raise(void)
{
    Main_services.statusPrint("Platform: another start asked for the window\n");
    OsWindow main = platform_slots[PLATFORM_SLOT_MAIN];
    if (!main)
        return;
    // The restore is only posted. Platform_ProcessMessages calls this before it empties the queue,
    // so the message is handled in the same pass.
    if (platform_minimized)
        OsWindow_Post(main, OS_MSG_SYSCOMMAND, OS_SC_RESTORE, 0);
    OsWindow_SetActive(main);
    OsWindow_SetFocus(main);
}

int Platform_ProcessMessages(void)
{
    if (OsInstance_TakeRaiseRequest())
        platform_Raise();
    // Tried again on each pump until the display accepts the callback. From then on the display
    // itself can report leaving and returning.
    if (!platform_pauseFuncSet && Platform_hooks.displaySetPauseFunc)
        platform_pauseFuncSet = Platform_hooks.displaySetPauseFunc(Platform_OnActivateApp) ? 1 : 0;
    OsWindow main = platform_slots[PLATFORM_SLOT_MAIN];
    if (main)
        OsWindow_SetActive(main);
    OsWindow displayWindow = platform_DisplayWindow();
    for (;;) {
        OsMessage message;
        while (OsWindow_Peek(&message, nullptr, 0, 0, OS_PEEK_REMOVE))
            platform_PumpMessage(message, displayWindow);
        platform_KeyCommands();
        if (!platform_minimized)
            break;
        // Minimised: the world goes on, and the pump stays until the window
        // comes back.
        PLATFORM_CALL(tickWorld);
        PLATFORM_CALL(dropQueuedSounds);
    }
    // Read again because the messages just handled may have destroyed the window, in which case
    // OS_MSG_NCDESTROY has emptied the slot.
    main = platform_slots[PLATFORM_SLOT_MAIN];
    if (main)
        OsWindow_SetActive(main);
    return 1;
}

void Platform_OnActivateApp(int away)
{
    if (away) {
        if (platform_away)
            return;
        platform_away = 1;
        // Resumes the display until it no longer reports a pause, so that its state is saved
        // unpaused. Without a resume hook the loop would not end, hence the break.
        while (platform_DisplayIsPaused()) {
            if (!Platform_hooks.displayResume)
                break;
            Platform_hooks.displayResume();
            platform_displayWasPaused = 1;
        }
        PLATFORM_CALL(displaySaveState);
        PLATFORM_CALL(musicPause);
        // A movie playing now holds its picture and its sound until the
        // program comes back (the platform's audio would play on).
        Movie_Pause();
        platform_desktop = 1;
        PLATFORM_CALL(displayDesktopPause);
        PLATFORM_CALL(pauseGame);
        return;
    }
    if (!platform_away)
        return;
    platform_away = 0;
    PLATFORM_CALL(resumeGame);
    platform_desktop = 0;
    PLATFORM_CALL(displayDesktopResume);
    PLATFORM_CALL(clearScreens);
    PLATFORM_CALL(displayTouchBackBuffer);
    // Releases of keys let go while another program had the focus did not arrive here; without the
    // reset such keys would still read as held.
    Kbd_ResetAll();
    PLATFORM_CALL(screenInvalidate);
    PLATFORM_CALL(musicResume);
    Movie_Resume();
    PLATFORM_CALL(displayRestoreState);
    // Puts the pause back that the leaving half lifted, after the display state is restored. One
    // pause is made, however many resumes were needed.
    if (platform_displayWasPaused) {
        PLATFORM_CALL(displayPause);
        platform_displayWasPaused = 0;
    }
}

static intptr_t platform_OnActivate(OsWindow window, uintptr_t wParam, intptr_t lParam)
{
    // Done before the guard test, so the keys are cleared even for an activation message that
    // arrives inside another one.
    Kbd_ResetAll();
    if (platform_activationGuard)
        return OsWindow_DefaultProc(window, OS_MSG_ACTIVATE, wParam, lParam);
    platform_activationGuard = 1;
    bool active = OsWindow_LoWord(wParam) != OS_ACTIVE_NONE;
    // Runs once. The loop form lets each break leave early and still reach the line that clears
    // the guard; a plain return would leave both handlers blocked.
    do {
        if (active) {
            if (platform_inputPaused) {
                PLATFORM_CALL(controlResumeDrivers);
                platform_inputPaused = 0;
            }
            if (platform_windowActive)
                break;
            platform_windowActive = 1;
            if (platform_windowFocus)
                OsWindow_SetFocus(platform_windowFocus);
        } else {
            if (!platform_inputPaused) {
                PLATFORM_CALL(controlPauseDrivers);
                platform_inputPaused = 1;
            }
            if (!platform_windowActive)
                break;
            platform_windowActive = 0;
            platform_windowFocus = OsWindow_GetFocus();
        }
        if (platform_minimized || !platform_appActive)
            break;
        // Only changes towards another window of this program go on; other
        // programs are handled by the application activation.
        OsWindow other = reinterpret_cast<OsWindow>(lParam);
        if (!other || !OsWindow_IsWindow(other))
            break;
        // Goes on only for a running game in exclusive display. A display paused for another
        // reason than platform_desktop keeps its pause.
        if (!Main_exclusiveDisplay || !Main_runActive || (platform_DisplayIsPaused() && !platform_desktop))
            break;
        char className[120];
        OsWindow_GetClassName(other, className, sizeof className);
        if (!strcmp(className, platform_otherDisplayClass))
            break;
        if (active) {
            platform_desktop = 0;
            PLATFORM_CALL(displayResume);
            // Activation messages still waiting belong to the switch just finished; dispatching
            // them could turn the display back again.
            platform_Drain(true);
        } else {
            // A box or dialog of the game itself must be seen.
            platform_desktop = 1;
            PLATFORM_CALL(displayPause);
        }
    } while (false);
    platform_activationGuard = 0;
    return 0;
}

static intptr_t platform_OnActivateApp(OsWindow window, uintptr_t wParam, intptr_t lParam)
{
    // With no game running there is nothing to pause, so only the flag is kept up to date.
    if (!Main_runActive) {
        platform_appActive = wParam ? 1 : 0;
        return OsWindow_DefaultProc(window, OS_MSG_ACTIVATEAPP, wParam, lParam);
    }
    if (platform_activationGuard)
        return OsWindow_DefaultProc(window, OS_MSG_ACTIVATEAPP, wParam, lParam);
    platform_activationGuard = 1;
    if (wParam) {
        if (platform_inputPaused) {
            PLATFORM_CALL(controlResumeDrivers);
            platform_inputPaused = 0;
        }
        if (!platform_appActive) {
            platform_appActive = 1;
            if (platform_appFocus)
                OsWindow_SetFocus(platform_appFocus);
            // Posted, so it is handled after this handler has returned. The size message it leads
            // to clears platform_minimized and calls Platform_OnActivateApp(0).
            if (Main_exclusiveDisplay)
                OsWindow_Post(window, OS_MSG_SYSCOMMAND, OS_SC_RESTORE, 0);
        }
    } else {
        if (!platform_inputPaused) {
            PLATFORM_CALL(controlPauseDrivers);
            platform_inputPaused = 1;
        }
        if (platform_appActive) {
            platform_appActive = 0;
            platform_appFocus = OsWindow_GetFocus();
            // Minimising is what starts the leaving half of Platform_OnActivateApp, through
            // OS_MSG_SIZE. It is left out once the program is quitting.
            if (Main_exclusiveDisplay && !(Main_status.loopFlags & LOOPFLAG_QUIT)) {
                OsWindow_Post(window, OS_MSG_SYSCOMMAND, OS_SC_MINIMIZE, 0);
                // Handles the posted minimise at once instead of at the next pump. The guard is
                // still set, so activation messages met here get the default handling.
                if (Main_driverFlag4)
                    platform_Drain(false);
            }
        }
    }
    platform_activationGuard = 0;
    return 0;
}

intptr_t Platform_MainWindowProc(OsWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_CREATE:
        platform_appActive = 0;
        platform_windowActive = 0;
        platform_windowFocus = nullptr;
        platform_appFocus = nullptr;
        return 0;
    case OS_MSG_DESTROY:
        OsWindow_PostQuit(0);
        return 0;
    case OS_MSG_NCDESTROY:
        OsWindow_PostQuit(0);
        // This is the last message a window gets, so its handle must leave the table now. Any slot
        // can match, not just the main one.
        for (OsWindow& slot : platform_slots)
            if (slot == window)
                slot = nullptr;
        return 0;
    case OS_MSG_SIZE:
        if (!Main_runActive)
            break;
        if (wParam == OS_SIZE_MINIMIZED) {
            // Set before the call so that code reached from it already sees the window as
            // minimised.
            platform_minimized = 1;
            Platform_OnActivateApp(1);
            return 0;
        }
        if (wParam == OS_SIZE_RESTORED || wParam == OS_SIZE_MAXIMIZED) {
            platform_minimized = 0;
            Platform_OnActivateApp(0);
        }
        break;
    case OS_MSG_ACTIVATE:
        return platform_OnActivate(window, wParam, lParam);
    case OS_MSG_ACTIVATEAPP:
        return platform_OnActivateApp(window, wParam, lParam);
    case OS_MSG_PAINT:
        PLATFORM_CALL(screenInvalidate);
        return 0;
    case OS_MSG_CLOSE:
        // The quit flag alone would not help here: the pump stays in its loop while minimised, and
        // the main loop would not get to read the flag.
        if (platform_minimized)
            std::exit(1);   // the at-exit functions still run
        Main_status.loopFlags |= LOOPFLAG_QUIT;
        OsWindow_Destroy(window);
        return 0;
    case OS_MSG_KEYDOWN:
    case OS_MSG_KEYUP:
    case OS_MSG_SYSKEYDOWN:
    case OS_MSG_SYSKEYUP:
        // The pump has already fed these to the keyboard module. Returning 0 also keeps the
        // Windows default handling of Alt keys, such as opening the window menu, from running.
        return 0;
    case OS_MSG_TIMER:
        // A timer message already in the queue when the timer is killed still arrives; the count
        // keeps it from stepping the world.
        if (platform_timerNest > 0)
            PLATFORM_CALL(tickWorld);
        return 0;
    default:
        break;
    }
    return OsWindow_DefaultProc(window, message, wParam, lParam);
}

void Platform_StartTimer(void)
{
    // Starts nest and the first one sets the system timer. After start, start, stop the count is 1
    // and the timer still runs; one more stop kills it.
    if (platform_timerNest == 0 && platform_slots[PLATFORM_SLOT_MAIN])
        OsWindow_SetTimer(platform_slots[PLATFORM_SLOT_MAIN], PLATFORM_TIMER_ID, PLATFORM_TIMER_PERIOD, nullptr);
    platform_timerNest++;
}

void Platform_StopTimer(void)
{
    if (platform_timerNest <= 0)
        return;
    if (--platform_timerNest == 0 && platform_slots[PLATFORM_SLOT_MAIN])
        OsWindow_KillTimer(platform_slots[PLATFORM_SLOT_MAIN], PLATFORM_TIMER_ID);
}

void Platform_RestoreWindow(void)
{
    if (!platform_minimized || !Main_exclusiveDisplay || !platform_slots[PLATFORM_SLOT_MAIN])
        return;
    OsWindow_Post(platform_slots[PLATFORM_SLOT_MAIN], OS_MSG_SYSCOMMAND, OS_SC_RESTORE, 0);
    // Emptying the queue carries out the restore before this returns, rather than at the next
    // pump.
    platform_Drain(false);
}

void Platform_FocusDisplayWindow(void)
{
    OsWindow window = platform_DisplayWindow();
    if (window)
        OsWindow_SetFocus(window);
}

void Platform_ResetWindowState(void)
{
    // Forgets the handles without destroying windows or killing the system timer. The hooks are
    // kept, and the pump will offer its pause callback to the display again.
    for (OsWindow& slot : platform_slots)
        slot = nullptr;
    platform_minimized = platform_away = platform_displayWasPaused = platform_desktop = 0;
    platform_appActive = platform_windowActive = platform_inputPaused = platform_activationGuard = 0;
    platform_windowFocus = platform_appFocus = nullptr;
    platform_timerNest = 0;
    platform_pauseFuncSet = 0;
}
